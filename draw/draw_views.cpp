// The display dispatcher and the error display.
#include "draw/draw_views.h"

#include "core/error_list.h"
#include "core/memory.h"
#include "draw/brain_view.h"
#include "draw/canvas.h"
#include "draw/font.h"
#include "draw/map_view.h"
#include "draw/meters_view.h"
#include "draw/terrain_view.h"
#include "sim/world.h"

namespace {

// Drawing only adds ink, so both other modes, refresh included, whiten the whole buffer first.
// Error lines take the place of the cloud; with neither errors nor a selection, a draw pass adds
// nothing.
void draw_brain_window(world& w, view_state& view, std::uint8_t mode) {
    const group& g = w.g;
    std::uint8_t* buffer = arena_brain_view(g);
    if (mode != draw_mode_draw) {
        buffer_whiten(buffer, arena_brain_view_size);
        return;
    }
    const draw_target t{buffer, brain_view_rows};
    const int lines = error_lines(w.errors);
    if (lines > 0) {
        for (int k = 0; k < lines; ++k) {
            mono_draw_text(t, error_line(w.errors, k), error_display_x,
                           error_display_row_step * (k + 1));
        }
    } else if (g.selected != -1) {
        brain_view(t, being_brain(g, g.beings[g.selected]), view.brain_view_angle, w.rate.shown,
                   view.brain_spin);
    }
}

} // namespace

void draw_views(world& w, view_state& view, std::uint8_t mode, std::uint8_t view_bits) {
    group& g = w.g;
    const bool selection = g.selected != -1;

    // Without a selection not even the fixed frame of the refresh mode is drawn.
    if ((view_bits & view_meters) && selection) {
        meters_draw(draw_target{arena_meters(g), meters_rows}, g, mode);
    }

    std::uint8_t& countdown = view.about_countdown;
    // The countdown falls by one on each call without the Brain bit, whatever the mode: from 255,
    // 254 such calls bring it to 1. Until then, calls with the bit neither draw nor whiten the
    // buffer.
    if (!(view_bits & view_brain)) {
        if (countdown > 0) --countdown;
    } else if (countdown < 2) {
        draw_brain_window(w, view, mode);
    }

    // The Terrain view takes its colours from the Map buffer, so the marks
    // are drawn for it even while the Map window is hidden.
    if (view_bits & (view_map | view_terrain)) {
        // A refresh needs no selection: it puts the heights back over the whole map, marks
        // included.
        if (mode == draw_mode_refresh) {
            memory_copy(land_heights(g), arena_map(g), map_cells);
        } else if (selection) {
            map_view_draw(draw_target{arena_map(g), byte_canvas_rows}, g, mode);
        }
    }

    // This must follow the Map marks, since the rays read their colours there. Rendering
    // overwrites every pixel, so no erase pass is needed.
    if ((view_bits & view_terrain) && mode == draw_mode_draw) {
        if (selection) {
            terrain_draw(g);
        } else {
            buffer_whiten(arena_terrain(g), arena_terrain_size);
        }
    }
}
