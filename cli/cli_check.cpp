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

// The first minute of the day, which lasts to minute 1151.
constexpr std::uint16_t morning = 384;

// Runs of a check need not leave time to a desktop that is not there.
void no_pause(int) {}

// A first start, whose clock reads midnight, moved on to the start of the day
// so that every being is awake and the script runs from the first cycle.
bool morning_world(world& w) {
    if (sim_init(w, sim_kind_first, 0) == nullptr) {
        std::fprintf(stderr, "%s: %s\n", cli_name, sim_no_memory_message);
        return false;
    }
    land& l = *w.g.land;
    l.time = morning;
    land_cycle(l, 0);
    return true;
}

std::string counted(std::uint64_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string joined(const std::vector<std::string>& names) {
    if (names.empty()) return "nothing";
    std::string line;
    for (const std::string& name : names) line += (line.empty() ? "" : ", ") + name;
    return line;
}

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
    const bool loaded = options.world.empty() ? morning_world(w)
                                              : cli_load_world(w, options.world, arena_sizes[0]);
    if (!loaded) return cli_exit_refused;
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
    std::string out = cli_placed_lines(path, report.messages);
    if (report.failed && report.compiled) {
        out += cli_run_note(path, report.being, report.cycle, l.date, l.time);
    }
    if (!report.failed) {
        out += path + ": clean for " + counted(options.cycles, "cycle") + ": " +
               counted(report.runs, "run") + ", at most " +
               counted(static_cast<std::uint64_t>(report.statements_most), "statement") +
               " in a run; read " + joined(report.read) + "; wrote " + joined(report.written) +
               "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        cli_complain("standard output", "the report could not be written");
        return cli_exit_refused;
    }
    return report.failed ? cli_exit_refused : cli_exit_ok;
}
