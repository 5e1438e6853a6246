// The tool's script checker: every message of a faulty script as
// SCRIPT:LINE:COLUMN, or one line saying what a clean script did.
#include <string>
#include <utility>
#include <vector>

#include "app/script_check.h"
#include "cli/cli.h"
#include "cli/cli_diagnose.h"
#include "script/script_state.h"
#include "sim/arena.h"
#include "sim/land.h"
#include "sim/world.h"

int cli_check(const cli_check_options& options) {
    std::vector<file_target> none;
    if (const int checked = cli_paths_check(
            "check", {{"SCRIPT", options.script}, {"--world", options.world}}, {}, none);
        checked != cli_exit_ok) {
        return checked;
    }
    // A signal stops a wait to read (a FIFO) with the tool's line; once
    // read, the check ends at a signal as the signal ends a program.
    cli_interrupt_catch();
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
    cli_interrupt_default();
    land l{};
    const script_check_report report = script_check_closing(w, std::move(text), options.cycles, l);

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
