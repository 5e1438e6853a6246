// The tool's diagnostics: messages of the error list placed in the text of
// the file they are about, and the reasons for refusals the list is silent on.
#include "cli/cli_diagnose.h"

#include <cstdio>

#include "cli/cli.h"
#include "core/error_list.h"
#include "script/script_state.h"
#include "sim/world.h"

bool cli_script_load_placed(world& w, const std::string& path, script_source& source) {
    std::vector<std::uint8_t> bytes;
    if (!cli_read_file(path, cli_file_kind::script, bytes)) return false;
    bytes.push_back(0); // so that an empty file still has a buffer
    if (script_load_placed(w, bytes.data(), static_cast<std::uint32_t>(bytes.size() - 1), source) ==
        0) {
        return true;
    }
    const std::string lines = script_placed_lines(path, script_load_messages(w, source));
    std::fputs(lines.c_str(), stderr);
    cli_complain(path, "File processing failed");
    return false;
}

bool cli_script_load(world& w, const std::string& path, cli_script& script) {
    script.path = path;
    if (!cli_script_load_placed(w, path, script.source)) return false;
    script.watch = {};
    script_watch_runs(w, &script.watch);
    return true;
}

void cli_script_cycle(const world& w, cli_script& script, std::uint64_t cycle) {
    if (script.path.empty() || script.failed_cycle != 0 || script_loaded(w) != nullptr) return;
    script.failed_cycle = cycle;
    script.failed_date = w.g.land->date;
    script.failed_time = w.g.land->time;
}

bool cli_script_report(world& w, cli_script& script) {
    if (script.path.empty()) return false;
    script_watch_runs(w, nullptr);
    if (script.failed_cycle == 0) return false;
    const std::string lines =
        script_placed_lines(script.path, script_run_messages(w, script.source, script.watch)) +
        script_run_note(script.path, script.watch.failed_being, script.failed_cycle,
                     script.failed_date, script.failed_time);
    std::fputs(lines.c_str(), stderr);
    return true;
}
