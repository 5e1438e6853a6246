// The brain: a 32 × 32 × 32 cube of byte cells stepped by a local rule, with
// the current state in the first half and the previous state in the second.
#pragma once

#include <cstdint>

#include "sim/records.h"

struct brain_rule {
    std::uint16_t r1; // weight of the six neighbours' sum
    std::uint16_t r2; // weight of the cell's own value
    std::uint16_t r3; // weight of the cell's last change
};

// The rule that leaves a brain alone: the pass skips it without a draw.
inline bool brain_rule_is_idle(brain_rule r) {
    return r.r1 == 0 && r.r2 == 1024 && r.r3 == 0;
}

// One in-place sweep over all 32768 cells, lowest index first.
void brain_step(std::uint8_t* brain, brain_rule rule);

// How many brains are swept side by side, one in each lane of a wide register.
inline constexpr int brain_lanes = 8;

// Steps `count` different brains, brain i under rules[i]: the same bytes as
// brain_step on each in turn. Where the processor has wide registers the
// brains are swept brain_lanes at a time, else one after the other.
void brain_steps(std::uint8_t* const* brains, const brain_rule* rules, int count);

// Turns the side-by-side sweep on (the default, where the processor has it)
// or off, for comparing the two; returns whether it is now in use.
bool brain_set_lanes(bool on);

// How many threads sweep the groups of brain_lanes brains that brain_steps
// (and so the pass) is given: the calling thread and count - 1 workers,
// which only sweep. One, the default, starts no thread. The bytes are the
// same for every count. Returns the number in use, which may be fewer than
// asked if the system grants fewer threads.
inline constexpr int brain_threads_most = 64;
int brain_set_threads(int count);

// Steps the brains of half 0 (beings 0..n/2-1) or half 1 (the rest).
void brain_pass(group& g, int half);
