// Where a refused file or a failed script went wrong, told in one form for
// every command: PATH:LINE:COLUMN: error: MESSAGE, a line for each message,
// innermost first, at its place in the text as written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/script_place.h"
#include "file/sim_file.h"
#include "script/script_run.h"

struct world;

// Loads the behaviour script at `path` as Open Script does into `source`; on
// failure prints where it was refused on standard error, then says it was
// refused, and returns false.
bool cli_script_load_placed(world& w, const std::string& path, script_source& source);

// A behaviour script for a run, whose runs are watched so that a failed one
// can tell where it failed. Watching changes nothing of what the runs do.
struct cli_script {
    std::string path; // empty: the run has no script
    script_source source;
    script_watch watch{};
    std::uint64_t failed_cycle = 0; // the cycle in which a run failed, 0 while none has
    std::uint16_t failed_date = 0;
    std::uint16_t failed_time = 0;
};

// cli_script_load_placed, then watching every run of `w` into `script`,
// which must stay where it is while the world runs.
bool cli_script_load(world& w, const std::string& path, cli_script& script);
// After each cycle of the run: notes the one whose run failed.
void cli_script_cycle(const world& w, cli_script& script, std::uint64_t cycle);
// Stops watching and, when a run of the script failed, prints where and
// when on standard error; true when one failed.
bool cli_script_report(world& w, cli_script& script);
