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

// A behaviour script for a run, whose runs are watched so that a failed one
// can tell where and when it failed. Watching changes nothing of what the
// runs do. It must stay where it is while the world runs.
struct watched_script {
    std::string path; // empty: the run has no script
    script_source source;
    script_watch watch{};
    std::uint64_t failed_cycle = 0; // the cycle in which a run failed, 0 while none has
    std::uint16_t failed_date = 0;
    std::uint16_t failed_time = 0;
};

// Loads the `size` bytes of `text`, the script at `path`, as
// script_load_placed does and watches every run of `w` into `script`. 0 on
// success; else -1, the runs unwatched, `script.path` empty and the load's
// messages in script_load_messages(w, script.source).
int watched_script_load(world& w, const std::string& path, const std::uint8_t* text,
                        std::uint32_t size, watched_script& script);
// After each cycle of the run, counted from 1: notes the one whose run of the
// script failed, and when in the world's time.
void watched_script_cycle(const world& w, watched_script& script, std::uint64_t cycle);
// Stops watching; true when a run of the script failed.
bool watched_script_stop(world& w, watched_script& script);
// The failed run's messages, placed in the script as written.
std::vector<script_check_message> watched_script_messages(const world& w,
                                                          const watched_script& script);
// How a failed run is told: its messages a line each, then the note of its
// being and when it failed.
std::string watched_script_failure(const world& w, const watched_script& script);
