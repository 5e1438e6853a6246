// The tool's diagnostics: messages of the error list placed in the text of
// the file they are about, and the reasons for refusals the list is silent on.
#include "cli/cli_diagnose.h"

#include <cstdio>

#include "cli/cli.h"
#include "core/error_list.h"
#include "script/script_state.h"
#include "sim/world.h"

bool cli_script_load(world& w, const std::string& path, watched_script& script) {
    std::vector<std::uint8_t> bytes;
    if (!cli_read_file(path, cli_file_kind::script, bytes)) return false;
    bytes.push_back(0); // so that an empty file still has a buffer
    if (watched_script_load(w, path, bytes.data(), static_cast<std::uint32_t>(bytes.size() - 1),
                            script) == 0) {
        return true;
    }
    const std::string lines = script_placed_lines(path, script_load_messages(w, script.source));
    std::fputs(lines.c_str(), stderr);
    cli_complain(path, "File processing failed");
    return false;
}

bool cli_script_report(world& w, watched_script& script) {
    if (!watched_script_stop(w, script)) return false;
    const std::string lines = watched_script_failure(w, script);
    std::fputs(lines.c_str(), stderr);
    return true;
}
