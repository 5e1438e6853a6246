// The brain rule written as plainly as possible, for checking the fast step
// and pass against, and as the baseline of the benchmarks.
#pragma once

#include <cstdint>

#include "sim/being.h"
#include "sim/brain.h"
#include "sim/land.h"
#include "sim/records.h"

// Every neighbour index reduced modulo the cell count, one cell after the
// other, in place.
inline void plain_step(std::uint8_t* brain, brain_rule rule) {
    constexpr int cells = static_cast<int>(brain_half_size);
    std::uint8_t* current = brain;
    std::uint8_t* previous = brain + cells;
    const auto at = [&](int i) { return std::int32_t{current[((i % cells) + cells) % cells]}; };
    for (int i = 0; i < cells; ++i) {
        const std::int32_t sum =
            at(i + 1) + at(i - 1) + at(i + 32) + at(i - 32) + at(i + 1024) + at(i - 1024);
        const std::int32_t old = current[i];
        const std::int32_t p = previous[i];
        previous[i] = static_cast<std::uint8_t>(old);
        const std::int32_t v =
            (std::int32_t{rule.r1} * sum + (std::int32_t{rule.r2} + std::int32_t{rule.r3}) * old -
             std::int32_t{rule.r3} * p) >>
            10;
        current[i] = static_cast<std::uint8_t>(v);
    }
}

// The pass being by being: the awake test, the triple, the idle skip, two
// draws, the stirred cell, then the plain step.
inline void plain_pass(group& g, int half) {
    const std::uint32_t n = g.number_beings;
    const std::uint32_t m = n >> 1;
    const std::uint32_t first = half == 0 ? 0 : m;
    const std::uint32_t last = half == 0 ? m : n;
    for (g.current = first; g.current < last; ++g.current) {
        being& b = g.beings[g.current];
        const std::uint16_t* r = being_awake(g) != 0 ? b.brain_rules : b.brain_rules + 3;
        const brain_rule rule{r[0], r[1], r[2]};
        if (rule.r1 == 0 && rule.r2 == 1024 && rule.r3 == 0) continue;
        std::uint8_t* brain = being_brain(g, b);
        const std::uint16_t at = math_random(*g.land);
        const std::uint16_t value = math_random(*g.land) & 255;
        brain[at & (brain_half_size - 1)] = static_cast<std::uint8_t>(value);
        plain_step(brain, rule);
    }
}
