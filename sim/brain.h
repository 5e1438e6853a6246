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

// Steps the brains of half 0 (beings 0..n/2-1) or half 1 (the rest).
void brain_pass(group& g, int half);
