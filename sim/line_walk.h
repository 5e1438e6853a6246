// The integer line walker, and line of sight over the island built on it.
#pragma once

#include <cstdint>

#include "sim/records.h"

// The walk's state. A caller may derive a record from it to hand its own
// fields to the visitor.
struct line_walker {
    std::int32_t x; // current point; starts at the first point
    std::int32_t y;
    std::int32_t dx; // extent: the last point is (x + dx, y + dy); dx >= 0
    std::int32_t dy;
};

// The visitor returns true to stop the walk.
using line_visitor = bool (*)(line_walker&);

// Visits 1 + max(dx, |dy|) points from the first to the last. Returns true
// when the visitor stopped the walk, false when it reached the end.
bool line_walk(line_walker& walk, line_visitor visit);

// 1 when the being at `current` can see the location (x, y), else 0.
int being_can_see(const group& g, std::uint16_t x, std::uint16_t y);
