// A behaviour script loaded as Open Script loads it, keeping what it takes to
// place every message of its compile, or of a run of it that failed, at a
// line and column of the text as written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/script_compile.h"
#include "script/script_run.h"

struct world;

// One message, at a place in the text as it was written.
struct script_check_message {
    std::uint32_t line;   // from 1
    std::uint32_t column; // from 1, in bytes
    std::string text;
};

struct script_source {
    std::vector<std::uint8_t> text;    // as written
    std::vector<std::uint32_t> origin; // per byte of the stripped text
    std::unique_ptr<script_compile_trace> trace;
    // The first line of the error list that the load added.
    int first_line = 0;
    // The code length of the script the load put in place, 0 when none.
    std::int32_t code_length = 0;
};

// Loads the `size` bytes of `text` (nullptr stands for no buffer) as
// file_load_script does, keeping a copy in `source`. 0 when a compiled
// script is now in place, else -1.
int script_load_placed(world& w, const std::uint8_t* text, std::uint32_t size,
                       script_source& source);

// Every message the failed load added, innermost first, where the compile
// stopped.
std::vector<script_check_message> script_load_messages(const world& w, const script_source& source);

// Every message of the last failed run that `watch` saw, innermost first,
// each at the statement, expression or operand where it arose.
std::vector<script_check_message> script_run_messages(const world& w, const script_source& source,
                                                      const script_watch& watch);

// The messages, a line each: PATH:LINE:COLUMN: error: MESSAGE.
std::string script_placed_lines(const std::string& path,
                                const std::vector<script_check_message>& messages);

// The line that tells which run of a script failed and when: the being, the
// cycle counted from the start of the run, and the day and minute.
std::string script_run_note(const std::string& path, std::uint32_t being, std::uint64_t cycle,
                            std::uint16_t date, std::uint16_t time);
