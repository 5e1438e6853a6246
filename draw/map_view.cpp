// The Map view's marks.
#include "draw/map_view.h"

#include "draw/canvas.h"
#include "draw/draw_views.h"
#include "draw/palette.h"
#include "sim/land.h"
#include "sim/line_walk.h"

namespace {

// Masking wraps coordinates round the map's edges, so a mark at column 0 also colours column 255
// instead of being clipped.
void put_cell(const draw_target& t, std::int32_t x, std::int32_t y, std::uint8_t value) {
    byte_put_point(t, x & 255, y & 255, value);
}

void fill_square(const draw_target& t, std::int32_t cx, std::int32_t cy, std::int32_t radius,
                 std::uint8_t value) {
    for (std::int32_t y = cy - radius; y <= cy + radius; ++y) {
        for (std::int32_t x = cx - radius; x <= cx + radius; ++x) put_cell(t, x, y, value);
    }
}

// Undoes marks by writing the land heights back, so nothing under a mark has to be saved
// beforehand.
void restore_square(const draw_target& t, const std::uint8_t* heights, std::int32_t cx,
                    std::int32_t cy, std::int32_t radius) {
    for (std::int32_t y = cy - radius; y <= cy + radius; ++y) {
        for (std::int32_t x = cx - radius; x <= cx + radius; ++x) {
            put_cell(t, x, y, heights[map_index(x, y)]);
        }
    }
}

} // namespace

// Marks the being at g.current, which the caller sets first. The patch kind also needs a valid
// g.selected, because it becomes the viewer.
void map_marks(const draw_target& t, group& g, int kind) {
    const being& b = g.beings[g.current];
    const std::int32_t cx = location_cell(b.location_x);
    const std::int32_t cy = location_cell(b.location_y);
    switch (kind) {
    case map_mark_patch: {
        // Line of sight is asked of the being at `current`: the viewer.
        const std::uint32_t marked = g.current;
        // The reference b was bound before this swap and still names the marked being while the
        // selected one looks at it.
        g.current = static_cast<std::uint32_t>(g.selected);
        const bool seen = being_can_see(g, b.location_x, b.location_y) != 0;
        // map_view_draw loops on g.current itself, so without this it would go on from the wrong
        // being.
        g.current = marked;
        fill_square(t, cx, cy, 1, seen ? palette_seen_mark : palette_unseen_mark);
        break;
    }
    case map_mark_selected:
        fill_square(t, cx, cy, 1, palette_seen_mark);
        // Three-cell bars two cells out on each side make the mark a 5 × 5 square without its
        // corners.
        for (std::int32_t k = -1; k <= 1; ++k) {
            put_cell(t, cx + k, cy - 2, palette_seen_mark);
            put_cell(t, cx + k, cy + 2, palette_seen_mark);
            put_cell(t, cx - 2, cy + k, palette_seen_mark);
            put_cell(t, cx + 2, cy + k, palette_seen_mark);
        }
        break;
    case map_mark_restore:
        restore_square(t, land_heights(g), cx, cy, 1);
        break;
    case map_mark_restore_selected:
        // Radius 3 restores 7 × 7 cells, which covers the selected mark's reach of 2.
        restore_square(t, land_heights(g), cx, cy, 3);
        break;
    default:
        break;
    }
}

void map_view_draw(const draw_target& t, group& g, std::uint8_t mode) {
    const bool drawing = mode == draw_mode_draw;
    g.current = static_cast<std::uint32_t>(g.selected);
    // The selected mark goes first, so the patches drawn afterwards, including the selected
    // being's own, lie on top of it.
    map_marks(t, g, drawing ? map_mark_selected : map_mark_restore_selected);
    // The index is the group's own field because map_marks reads it; it ends equal to
    // number_beings.
    for (g.current = 0; g.current < g.number_beings; ++g.current) {
        map_marks(t, g, drawing ? map_mark_patch : map_mark_restore);
    }
}
