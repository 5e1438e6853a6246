// Who each being is: a serial number for every being of a run, kept beside
// the records and moved with them by the removal pass, and the hook through
// which births and deaths are told to whoever keeps a pedigree. None of it
// is saved in a simulation file; it counts from the last sim_init (or from
// whoever numbers the beings afresh), and nothing in the world reads it.
#pragma once

#include <cstdint>

struct group;

// The most slots any arena has (the largest arena's; sim/arena.h checks it).
inline constexpr std::uint32_t lineage_slots = 92;

// What a keeper of the pedigree hears. Nobody listens while a member is
// nullptr, and then a birth or a death costs one test more.
struct lineage_hook {
    void* context = nullptr;
    // A child was just born at slot `child` (its number set, number_beings
    // counting it) to the mother at `current`; `father` is his slot at that
    // moment, -1 when the birth did not say.
    void (*born)(void* context, const group& g, std::uint32_t child, std::int32_t father) = nullptr;
    // The removal pass drops the being at slot `index`: its record and its
    // number are still there, and nothing at or after `index` has moved yet.
    void (*died)(void* context, const group& g, std::uint32_t index) = nullptr;
};

// Every birth appends a number one higher than the last and the removal pass
// keeps the order, so the living sorted by number are the living in index
// order.
struct being_lineage {
    std::uint64_t number[lineage_slots] = {}; // the being in each slot, for the living
    std::uint64_t next = 0;                   // the number of the next child
    lineage_hook hook;
};

// Numbers the living 0, 1, 2, ... in index order; the next child gets
// number_beings. The hook stays as it is.
void lineage_restart(group& g);
