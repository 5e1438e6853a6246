// The side-by-side sweep: up to sixteen brains stepped together, one in each
// lane of the processor's wide registers.
#pragma once

#include <cstdint>

#include "sim/brain.h"

// Whether this processor can sweep side by side.
bool brain_lanes_possible();

// Whether the sixteen-lane sweep takes the rule: all three weights below
// 32768. Other rules are swept brain_lanes_any_rule brains at a time.
inline bool brain_rule_is_narrow(brain_rule r) {
    return r.r1 < 32768 && r.r2 < 32768 && r.r3 < 32768;
}
inline constexpr int brain_lanes_any_rule = brain_lanes / 2;

// The scratch one sweeping thread needs: the sixteen-lane sweep's ring of
// planes and its rows, and the eight-lane sweep's two halves of eight brains
// (768 KiB in all). nullptr where the processor cannot sweep side by side,
// or when there is no memory for it.
struct brain_lanes_buffer;
brain_lanes_buffer* brain_lanes_buffer_new();
void brain_lanes_buffer_free(brain_lanes_buffer* buffer);

// Steps brains 0..count-1 (1 to brain_lanes of them) side by side, with
// `scratch` as working memory: the same bytes as brain_step on each. Only
// where brain_lanes_possible().
void brain_lanes_step(brain_lanes_buffer& scratch, std::uint8_t* const* brains,
                      const brain_rule* rules, int count);
