// Checking a behaviour script: compile it as Open Script does and, when it
// compiles, run it in the world in place as the simulation would, telling
// where in the text each message arose.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/script_place.h"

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
};

// Empties the world's error list, loads the `size` bytes of `text` as Open
// Script does (nullptr stands for no buffer), then, when that compiled, runs
// `cycles` batches of the world (none without an arena) until a run of the
// script fails. The script is released at the end.
script_check_report script_check(world& w, const std::uint8_t* text, std::uint32_t size,
                                 std::uint64_t cycles);
