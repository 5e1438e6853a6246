// The integer line walker, and line of sight over the island built on it.
#pragma once

#include <cstdint>

#include "core/map.h"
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

// The same walk with a visitor the compiler can see into: `visit(walk)`
// returns true to stop.
template <typename Visit>
inline bool line_walk_each(line_walker& walk, Visit&& visit) {
    if (visit(walk)) return true;
    if (walk.dx == 0) {
        const std::int32_t end = walk.y + walk.dy;
        if (walk.dy < 0) {
            while (walk.y > end) {
                --walk.y;
                if (visit(walk)) return true;
            }
        } else {
            while (walk.y < end) {
                ++walk.y;
                if (visit(walk)) return true;
            }
        }
        return false;
    }
    const std::int32_t sy = walk.dy > 0 ? 1 : (walk.dy < 0 ? -1 : 0);
    const std::int32_t ady = walk.dy < 0 ? -walk.dy : walk.dy;
    const std::int32_t dx = walk.dx;
    if (dx >= ady) {
        std::int32_t e = dx >> 1;
        for (std::int32_t n = 0; n < dx; ++n) {
            e += ady;
            if (e >= dx) {
                e -= dx;
                walk.y += sy;
            }
            ++walk.x;
            if (visit(walk)) return true;
        }
    } else {
        std::int32_t e = ady >> 1;
        for (std::int32_t n = 0; n < ady; ++n) {
            e += dx;
            if (e >= ady) {
                e -= ady;
                ++walk.x;
            }
            walk.y += sy;
            if (visit(walk)) return true;
        }
    }
    return false;
}

// 1 when the being at `current` can see the location (x, y), else 0. A place
// more than a quarter turn from its facing is not seen, unless it is the
// being's very own; one it faces is seen when the line of sight to it is
// clear.
int being_can_see(const group& g, std::uint16_t x, std::uint16_t y);

// being_can_see for a place other than the being's own that it is known to
// face (sight_faces): the line of sight alone.
int being_sees_faced(const group& g, std::uint16_t x, std::uint16_t y);

// The facing of the being at `current` as being_can_see tests it, for
// testing many places against one facing: the vector shifted by 9, -53..52.
struct sight_facing {
    std::int32_t fx;
    std::int32_t fy;
};
sight_facing being_sight_facing(const group& g);

// Whether the place (dx, dy) location units away lies no more than a quarter
// turn from the facing.
inline bool sight_faces(sight_facing f, std::int32_t dx, std::int32_t dy) {
    // The differences by 6 round toward minus infinity, so a point just
    // behind counts as a cell behind.
    return f.fx * location_cell(dx) + f.fy * location_cell(dy) >= 0;
}
