// Where the views stand in one picture.
#include "app/view_layout.h"

#include <algorithm>
#include <climits>

#include "draw/canvas.h"
#include "sim/world.h"

namespace {

// A window of the desktop: where its frame stands on the screen, how large
// the frame is and the rows of its client area. The frame is 3 pixels wide at
// the sides and the bottom; the rest of its height is above the client, the
// caption (and, for Meters, the menu bar).
struct desktop_window {
    std::uint8_t bit;
    std::int32_t x, y;
    std::int32_t outer_width, outer_height;
    std::int32_t rows;
};

constexpr std::int32_t frame_side = 3;

constexpr desktop_window desktop_windows[view_count] = {
    {view_meters, 10, 50, canvas_width + 6, meters_rows + 52, meters_rows},
    {view_brain, 10, 457, canvas_width + 6, brain_view_rows + 32, brain_view_rows},
    {view_terrain, 286, 165, canvas_width + 6, byte_canvas_rows + 32, byte_canvas_rows},
    {view_map, 10, 165, canvas_width + 6, byte_canvas_rows + 32, byte_canvas_rows},
};

} // namespace

view_layout view_layout_of(std::uint8_t view_bits) {
    view_layout layout;
    std::int32_t left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
    for (const desktop_window& d : desktop_windows) {
        if ((view_bits & d.bit) == 0) continue;
        view_place& p = layout.places[layout.count++];
        p.bit = d.bit;
        p.x = d.x + frame_side;
        p.y = d.y + d.outer_height - frame_side - d.rows;
        p.width = canvas_width;
        p.rows = d.rows;
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x + p.width);
        bottom = std::max(bottom, p.y + p.rows);
    }
    if (layout.count == 0) return layout;
    for (int k = 0; k < layout.count; ++k) {
        layout.places[k].x -= left;
        layout.places[k].y -= top;
    }
    layout.width = right - left;
    layout.rows = bottom - top;
    return layout;
}
