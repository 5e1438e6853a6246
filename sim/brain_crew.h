// A crew of worker threads that sweeps groups of brains for the thread that
// calls it. A world hires its own crew; nothing is shared between worlds.
#pragma once

#include <cstdint>

#include "sim/brain.h"

inline constexpr int brain_threads_most = 64;
// The most brains, and so the most groups, one round hands out.
inline constexpr int brain_crew_groups_most = 128;

struct brain_crew;

// A cell a pass sets before it steps a brain.
struct brain_stir {
    std::uint16_t at; // 0 to 32767
    std::uint8_t value;
};

// Brains swept together, side by side where they are more than one, each
// first stirred where `stirs` says.
struct brain_group {
    std::uint8_t* const* brains;
    const brain_rule* rules;
    const brain_stir* stirs; // nullptr: none
    int count;               // 1 to brain_lanes
};

// Stirs and sweeps one group on the calling thread.
void brain_group_sweep(brain_lanes_buffer* scratch, const brain_group& group);

// One round of work: the brains in the order they are grouped, their rules
// and stirs, and the groups, which point into them.
struct brain_round {
    std::uint8_t* brains[brain_crew_groups_most];
    brain_rule rules[brain_crew_groups_most];
    brain_stir stirs[brain_crew_groups_most];
    brain_group groups[brain_crew_groups_most];
    int count = 0; // groups
    // How the last round's brains were cut and what for, so that the passes
    // of a steady population are not worked out again every time.
    std::uint64_t cut_for = ~std::uint64_t{0};
    int narrow_groups = 0;
    int wide_groups = 0;
};

// The calling thread and up to count - 1 workers; nullptr when count is 1
// or less or no worker could be had. Each worker makes its working memory on
// its own thread, so hiring returns before they are all ready; a round does
// not wait for one that is not.
brain_crew* brain_crew_hire(int count);
void brain_crew_dismiss(brain_crew* crew);
// Has every thread but the caller end once the rounds handed out are done,
// without waiting for them; the crew then has the caller alone, and its
// dismissal joins them.
void brain_crew_let_go(brain_crew& crew);
// Threads that sweep, the caller included: 1 for no crew.
int brain_crew_members(const brain_crew* crew);
// Threads the crew has, the caller included, whether they sweep or not.
int brain_crew_hired(const brain_crew* crew);
// Has `count` of the crew's threads sweep (at least the caller, at most all
// it has) and the others wait, asleep, until they are engaged again; returns
// how many sweep.
int brain_crew_engage(brain_crew& crew, int count);

// The place of the next round, which the caller fills before handing it out
// and leaves alone until it is done. A crew keeps a few rounds under way;
// when all its places are taken, this sweeps alongside the crew until the
// oldest round is done.
brain_round& brain_crew_next_round(brain_crew& crew);

// Hands out the round just filled and sweeps alongside the crew, each member
// taking a group not yet taken, until it and every round before it are
// done. With the caller's working memory `scratch` every member sweeps side
// by side in its own; without it, one brain at a time.
void brain_crew_run(brain_crew& crew, brain_lanes_buffer* scratch);

// The same round handed to the crew, returning at once so that the caller
// can do other work meanwhile, a next round included: a group of a round
// that holds the brains of a group of the round before is swept after it, so
// every brain is swept in the order of its rounds. brain_crew_finish then has
// the caller sweep alongside the crew and returns when every round is done.
void brain_crew_start(brain_crew& crew, brain_lanes_buffer* scratch);
void brain_crew_finish(brain_crew& crew);
// Whether a round was handed out and is not yet done.
bool brain_crew_busy(const brain_crew& crew);
