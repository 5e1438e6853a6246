// The Map view: being marks drawn into the Map buffer over the heights, and
// the heights put back under them.
#pragma once

#include <cstdint>

#include "draw/canvas.h"
#include "sim/records.h"

enum map_mark_kind : int {
    map_mark_patch = 0,            // 3 × 3 cells, 255 seen by the selected being, else 254
    map_mark_selected = 1,         // 5 × 5 cells of 255 without the corners
    map_mark_restore = 2,          // heights back on the 3 × 3 cells
    map_mark_restore_selected = 3, // heights back on the 7 × 7 cells
};

// Marks (or restores) the cells around the being at `current`, on the Map
// buffer `t`; cells wrap at the edges of the map.
void map_marks(const draw_target& t, group& g, int kind);

// The draw pass (mode 1) or erase pass (mode 0) over every being; leaves
// `current` at number_beings. Needs a selection.
void map_view_draw(const draw_target& t, group& g, std::uint8_t mode);
