// The plain records of the world: the land, a being and the group that ties
// them together, with the arena layout they live in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/map.h"
#include "sim/lineage.h"

// Byte offsets of the arena's regions. Every slot costs a 32-byte record and
// a 65536-byte brain; the records stand together, then the brains.
inline constexpr std::size_t arena_meters_offset = 0;
inline constexpr std::size_t arena_meters_size = 1600;
inline constexpr std::size_t arena_brain_view_offset = 1600;
inline constexpr std::size_t arena_brain_view_size = 8192;
inline constexpr std::size_t arena_terrain_offset = 9792;
inline constexpr std::size_t arena_terrain_size = 65536;
inline constexpr std::size_t arena_map_offset = 75328;
inline constexpr std::size_t arena_map_size = 65536;
inline constexpr std::size_t arena_land_offset = 140864;
inline constexpr std::size_t arena_heights_offset = 140884;
inline constexpr std::size_t arena_beings_offset = 206420;
inline constexpr std::size_t arena_display_size = arena_land_offset;

inline constexpr std::size_t brain_half_size = 32768;
inline constexpr std::size_t brain_size = 2 * brain_half_size;
inline constexpr std::size_t being_record_size = 32;
inline constexpr std::size_t being_slot_size = being_record_size + brain_size;

static_assert(arena_brain_view_offset == arena_meters_offset + arena_meters_size);
static_assert(arena_terrain_offset == arena_brain_view_offset + arena_brain_view_size);
static_assert(arena_map_offset == arena_terrain_offset + arena_terrain_size);
static_assert(arena_land_offset == arena_map_offset + arena_map_size);
static_assert(arena_heights_offset == arena_land_offset + 20);
static_assert(arena_beings_offset == arena_heights_offset + map_cells);
static_assert(being_slot_size == 65568);

// Heights below this are water.
inline constexpr int water_level = 128;

struct land {
    std::uint16_t random_state[2]; // the one random generator's state
    std::uint16_t time;            // minute of the day, 0..1439
    std::uint16_t date;            // day counter, wraps at 65536
    std::uint16_t genetics[2];     // seed of the height map
    std::uint8_t weather;          // 0..6: period of the day × 3 + cloud cover
    std::uint8_t reserved[3];
    std::uint32_t heights; // arena offset of the 256 × 256 height map
};

static_assert(sizeof(land) == 20);
static_assert(offsetof(land, random_state) == 0);
static_assert(offsetof(land, time) == 4);
static_assert(offsetof(land, date) == 6);
static_assert(offsetof(land, genetics) == 8);
static_assert(offsetof(land, weather) == 12);

struct being {
    std::uint16_t location_x; // 1/64 of a map cell, 0..16383
    std::uint16_t location_y;
    std::uint8_t facing; // 0..63, 64 steps to a turn
    std::uint8_t speed;
    std::uint16_t energy;
    std::uint16_t id_number; // eight 2-bit genes; bit 0 set is a female
    std::uint16_t date_of_birth;
    std::uint16_t state;
    std::uint16_t brain_rules[6]; // awake triple, then asleep triple
    std::uint32_t brain;          // arena offset of this slot's brain; never moves
};

static_assert(sizeof(being) == being_record_size);
static_assert(offsetof(being, location_x) == 0);
static_assert(offsetof(being, location_y) == 2);
static_assert(offsetof(being, facing) == 4);
static_assert(offsetof(being, speed) == 5);
static_assert(offsetof(being, energy) == 6);
static_assert(offsetof(being, id_number) == 8);
static_assert(offsetof(being, date_of_birth) == 10);
static_assert(offsetof(being, state) == 12);
static_assert(offsetof(being, brain_rules) == 14);
static_assert(offsetof(being, brain) == 28);

// Bytes of a being record that a file saves: everything before the brain.
inline constexpr std::size_t being_saved_size = offsetof(being, brain);

struct group {
    std::uint8_t* arena = nullptr;
    std::size_t arena_size = 0;
    struct land* land = nullptr;
    being* beings = nullptr;
    std::uint32_t number_beings = 0;
    std::uint32_t max_beings = 0;
    std::int32_t selected = -1;
    std::uint32_t current = 0;
    being_lineage lineage; // the beings' numbers, beside their records
};

inline std::uint8_t* land_heights(const group& g) {
    return g.arena + g.land->heights;
}
inline std::uint8_t* being_brain(const group& g, const being& b) {
    return g.arena + b.brain;
}

inline std::uint8_t* arena_meters(const group& g) {
    return g.arena + arena_meters_offset;
}
inline std::uint8_t* arena_brain_view(const group& g) {
    return g.arena + arena_brain_view_offset;
}
inline std::uint8_t* arena_terrain(const group& g) {
    return g.arena + arena_terrain_offset;
}
inline std::uint8_t* arena_map(const group& g) {
    return g.arena + arena_map_offset;
}
