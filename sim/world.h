// The world's lifecycle and its heartbeat, the simulation cycle.
#pragma once

#include <cstdint>

#include "sim/land.h"
#include "sim/records.h"

// View bits: what a cycle or an action asks to redraw.
enum view_bit : std::uint8_t {
    view_meters = 1,
    view_brain = 2,
    view_terrain = 4,
    view_map = 8,
    view_all = 255,
};

// The one world of the process.
group& sim_group();

// Starts (kind 2), renews (kind 1) or rebuilds after a file read (kind 0) the
// world. Kinds 2 and 1 seed the generator from `seed`. Returns the arena, or
// nullptr when no arena could be had.
std::uint8_t* sim_init(int kind, std::uint32_t seed);

// What to tell the user when sim_init finds no memory for the arena.
inline constexpr const char sim_no_memory_message[] =
    "Not enough memory for the simulation: even the smallest world needs 3538944 bytes";

// Releases the arena and the compiled script.
void sim_close();

// Advances the world one minute; returns the view bits to redraw.
std::uint8_t sim_cycle();

// One batch of a frame: the brains of the first half of the population, of
// the second half, then sim_cycle. Returns the cycle's view bits.
std::uint8_t sim_batch();
