// Where the views stand in one picture.
#include "app/view_layout.h"

#include <algorithm>
#include <climits>

#include "draw/canvas.h"
#include "sim/world.h"

namespace {

constexpr std::int32_t frame_side = 3;

} // namespace

view_layout view_layout_of(std::uint8_t view_bits) {
    view_layout layout;
    std::int32_t left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const view_desktop_window& d : view_desktop_windows) {
        if ((view_bits & d.bit) == 0) continue;
        // Counting only the views asked for keeps `places` packed from index 0.
        view_place& p = layout.places[layout.count++];
        p.bit = d.bit;
        p.x = d.x + frame_side;
        // Measured up from the frame's bottom, which leaves out the caption: Brain's client starts
        // at 457 + 32 - 3 = 486.
        p.y = d.y + d.outer_height - frame_side - d.rows;
        p.width = canvas_width;
        p.rows = d.rows;
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x + p.width);
        bottom = std::max(bottom, p.y + p.rows);
    }
    // Without a view the bounds still hold their extreme start values, and right - left would
    // overflow.
    if (layout.count == 0) return layout;
    for (int k = 0; k < layout.count; ++k) {
        layout.places[k].x -= left;
        layout.places[k].y -= top;
    }
    layout.width = right - left;
    layout.rows = bottom - top;
    return layout;
}
