// Checking a behaviour script: compile it as Open Script does and, when it
// compiles, run it in the world in place as the simulation would, telling
// where in the text each message arose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/script_place.h"

struct land;
struct world;

struct script_check_report {
    bool compiled = false;
    bool failed = false;
    // The messages of the failed compile or of the first failed run,
    // innermost first.
    std::vector<script_check_message> messages;
    // The failed run: the index of its being and its cycle, from 1.
    std::uint32_t being = 0;
    std::uint64_t cycle = 0;
    // Runs made, and the most statements one of them took.
    std::uint64_t runs = 0;
    std::int32_t statements_most = 0;
    // Built-in names the runs read as values and assigned, in the order of
    // the names table.
    std::vector<std::string> read;
    std::vector<std::string> written;
    // The script's own variables that a run reads before it writes them:
    // the parameters `run --set` may start elsewhere than at 0.
    std::vector<std::string> parameters;
    bool stopped = false; // the caller's watch stopped the check before its cycles
};

// Asked after each cycle of a check: false stops it there.
struct script_check_watch {
    void* context = nullptr;
    bool (*cycled)(void* context, std::uint64_t cycle) = nullptr;
};

// Empties the world's error list, loads the `size` bytes of `text` as Open
// Script does (nullptr stands for no buffer), then, when that compiled, runs
// `cycles` batches of the world (none without an arena) until a run of the
// script fails. The script is released at the end.
script_check_report script_check(world& w, const std::uint8_t* text, std::uint32_t size,
                                 std::uint64_t cycles, const script_check_watch& watch = {});

// The check of the script file `text` (its bytes as read) that the tool's
// check command makes in `w`, a world of the check's own, which is closed
// after: its brains are swept only for a script that reads them, and its runs
// give no time back to a desktop. `after` is the land as the check left it.
script_check_report script_check_closing(world& w, std::vector<std::uint8_t> text,
                                         std::uint64_t cycles, land& after,
                                         const script_check_watch& watch = {});

// The world a check runs in when it is given none: the first start of seed 0,
// whose clock reads midnight, moved on to minute 384, the start of the day,
// so that every being is awake and the script runs from the first cycle.
// False when there was no memory for its arena.
bool script_check_morning(world& w);

// What a check of `cycles` cycles tells of the script at `path`: every
// message placed in the text, and for a failed run the note of its being and
// cycle (`l` is the land as the check left it); for a clean script one line
// of its runs, the most statements in one and the names it read and wrote.
std::string script_check_text(const std::string& path, const script_check_report& report,
                              std::uint64_t cycles, const land& l);
