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

// Reads the behaviour script at `path` and loads it with watched_script_load;
// on failure prints where it was refused on standard error, then says it was
// refused, and returns false.
bool cli_script_load(world& w, const std::string& path, watched_script& script);
// Stops watching and, when a run of the script failed, prints where and
// when on standard error; true when one failed.
bool cli_script_report(world& w, watched_script& script);
