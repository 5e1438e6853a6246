// The display dispatcher: which buffers a frame draws, erases or refreshes.
#pragma once

#include <cstdint>

#include "draw/view_state.h"
#include "sim/world.h"

// Modes: the draw pass before presenting, the erase pass after it, and the
// refresh of the persistent images after the world changed.
enum draw_mode : std::uint8_t {
    draw_mode_erase = 0,
    draw_mode_draw = 1,
    draw_mode_refresh = 255,
};

// Draws, erases or refreshes (a draw_mode) the views in `view_bits` of
// the world's display buffers, with what the views remember in `view` (the
// Brain view turns it, the About countdown runs down in it). Moves the
// group's `current` index when it draws the Map marks.
void draw_views(world& w, view_state& view, std::uint8_t mode, std::uint8_t view_bits);

// Line k of the error list is drawn in the Brain buffer at (8, 12 × (k + 1)).
inline constexpr std::int32_t error_display_x = 8;
inline constexpr std::int32_t error_display_row_step = 12;
