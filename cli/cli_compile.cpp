// The tool's behaviour scripts: compile one and print its byte code, or load
// one for a run as the Open Script command does.
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_diagnose.h"
#include "script/script_compile.h"
#include "script/script_state.h"
#include "sim/world.h"

int cli_compile(const std::string& path) {
    // A signal stops a wait to read (a FIFO) with the tool's line.
    cli_interrupt_catch();
    // Compiling needs no arena, only the names table and the error list.
    world w;
    watched_script script;
    const bool loaded = cli_script_load(w, path, script);
    watched_script_stop(w, script);
    if (!loaded) return cli_exit_refused;
    const script_program& s = *script_loaded(w);
    std::string line;
    for (std::int32_t i = 0; i < s.length; ++i) {
        if (i > 0) line += ' ';
        line += std::to_string(s.image[i]);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        cli_complain("standard output", "the image could not be written");
        return cli_exit_refused;
    }
    return cli_exit_ok;
}
