// The geometry of a brain's sweep, shared by the plain and the wide sweeps:
// the cube's strides and the neighbours of a cell in each of the three
// ranges the sweep runs in.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

namespace brain_cells {

constexpr std::int32_t cells = 32768;
constexpr std::int32_t mask = cells - 1;
constexpr std::int32_t plane = 1024;
constexpr std::int32_t row = 32;

// The magnitudes of the rule's terms (r1 times six cells, r2 + r3 times one,
// r3 times one) add up to less than 2^31 for any 16-bit rule, so the update
// never leaves signed 32-bit range.
static_assert(std::int64_t{65535} * 255 * (6 + 2 + 1) < std::numeric_limits<std::int32_t>::max());

// The sweep runs in three ranges: the first plane (range 0), whose neighbours
// below index 0 wrap to the top of the array; the long middle (range 1), which
// reads its neighbours directly; and the last plane (range 2), whose
// neighbours above the top wrap to the bottom. These are the neighbours of
// cell i other than i - 1: i + 1, i + 32, i - 32, i + 1024 and i - 1024.
template <int range>
constexpr std::array<std::int32_t, 5> neighbours(std::int32_t i) {
    if constexpr (range == 0) {
        return {i + 1, i + row, (i - row) & mask, i + plane, (i - plane) & mask};
    } else if constexpr (range == 1) {
        return {i + 1, i + row, i - row, i + plane, i - plane};
    } else {
        return {(i + 1) & mask, (i + row) & mask, i - row, (i + plane) & mask, i - plane};
    }
}

} // namespace brain_cells
