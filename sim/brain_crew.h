// A crew of worker threads that sweeps groups of brains for the thread that
// calls it. A world hires its own crew; nothing is shared between worlds.
#pragma once

#include <cstdint>

#include "sim/brain.h"

inline constexpr int brain_threads_most = 64;
// The most groups one brain_crew_run hands out.
inline constexpr int brain_crew_groups_most = 128;

struct brain_crew;

// Brains swept together, side by side where they are more than one.
struct brain_group {
    std::uint8_t* const* brains;
    const brain_rule* rules;
    int count; // 1 to brain_lanes
};

// The calling thread and up to count - 1 workers; nullptr when count is 1
// or less or no worker could be had.
brain_crew* brain_crew_hire(int count);
void brain_crew_dismiss(brain_crew* crew);
// Threads that sweep, the caller included: 1 for no crew.
int brain_crew_members(const brain_crew* crew);

// Sweeps the groups (at most brain_crew_groups_most), each member taking
// one not yet taken until none is left; returns when every group is done.
// With the caller's working memory `scratch` every member sweeps side by
// side in its own; without it, one brain at a time.
void brain_crew_run(brain_crew& crew, brain_lanes_buffer* scratch, const brain_group* groups,
                    int count);
