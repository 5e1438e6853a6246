// The arena: one block holding every display buffer and the whole world.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/records.h"

// The sizes asked for, largest first; each gives fewer slots than the last.
inline constexpr std::size_t arena_sizes[3] = {6291456, 4718592, 3538944};

inline constexpr std::uint32_t arena_capacity(std::size_t size) {
    return static_cast<std::uint32_t>((size - arena_beings_offset) / being_slot_size);
}

static_assert(arena_capacity(arena_sizes[0]) == 92);
static_assert(arena_capacity(arena_sizes[1]) == 68);
static_assert(arena_capacity(arena_sizes[2]) == 50);
static_assert(arena_capacity(arena_sizes[0]) == lineage_slots);

// Allocates the arena, largest size first but none above `limit` (0: no
// limit), and lays out the group's records in it. Returns false, with the
// group untouched, when no size is granted.
bool arena_allocate(group& g, std::size_t limit);
void arena_release(group& g);

// Clears the brains of slots 0..count-1 (count taken as 16 bits); the being
// records are left as they are.
void brains_clear(const group& g, std::uint32_t count);
