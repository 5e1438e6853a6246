// The tool's script checker: every message of a faulty script as
// SCRIPT:LINE:COLUMN, or one line saying what a clean script did.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_diagnose.h"
#include "app/script_check.h"
#include "script/script_state.h"
#include "sim/arena.h"
#include "sim/land.h"
#include "sim/world.h"

namespace {

// Runs of a check need not leave time to a desktop that is not there.
void no_pause(int) {}

} // namespace

int cli_check(const cli_check_options& options) {
    std::vector<file_target> none;
    if (const int checked = cli_paths_check(
            "check", {{"SCRIPT", options.script}, {"--world", options.world}}, {}, none);
        checked != cli_exit_ok) {
        return checked;
    }
    std::vector<std::uint8_t> text;
    if (!cli_read_file(options.script, cli_file_kind::script, text)) return cli_exit_refused;
    world w;
    if (options.world.empty() && !script_check_morning(w)) {
        std::fprintf(stderr, "%s: %s\n", cli_name, sim_no_memory_message);
        return cli_exit_refused;
    }
    if (!options.world.empty() && !cli_load_world(w, options.world, arena_sizes[0])) {
        return cli_exit_refused;
    }
    // The report shows nothing of the brains but what the script reads.
    w.brains.sweep = false;
    script_set_pause_handler(w, no_pause);
    text.push_back(0); // so that an empty file still has a buffer
    const script_check_report report =
        script_check(w, text.data(), static_cast<std::uint32_t>(text.size() - 1), options.cycles);
    const land l = *w.g.land;
    sim_close(w);

    const std::string& path = options.script;
    if (report.failed && report.messages.empty()) {
        cli_complain(path, "there was no memory to compile the script");
        return cli_exit_refused;
    }
    const std::string out = script_check_text(path, report, options.cycles, l);
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        cli_complain("standard output", "the report could not be written");
        return cli_exit_refused;
    }
    return report.failed ? cli_exit_refused : cli_exit_ok;
}
