// Where the views stand in one picture: a view alone at its own size, or
// several where the desktop puts their windows, as a screenshot of the
// desktop would show their client areas.
#pragma once

#include <cstdint>

#include "draw/canvas.h"
#include "sim/world.h"

inline constexpr int view_count = 4;

// A window of the desktop, in the order of the view bits: where its frame
// stands on the screen, the frame's height and the rows of its client area.
// The frame is 3 pixels wide at the sides and the bottom; the rest of its
// height is above the client: the caption and, for Meters, the menu bar.
struct view_desktop_window {
    std::uint8_t bit;
    std::int32_t x, y;
    std::int32_t outer_height;
    std::int32_t rows;
};
inline constexpr view_desktop_window view_desktop_windows[view_count] = {
    {view_meters, 10, 50, meters_rows + 52, meters_rows},
    {view_brain, 10, 457, brain_view_rows + 32, brain_view_rows},
    {view_terrain, 286, 165, byte_canvas_rows + 32, byte_canvas_rows},
    {view_map, 10, 165, byte_canvas_rows + 32, byte_canvas_rows},
};

// A view's client area in the picture.
struct view_place {
    std::uint8_t bit = 0; // its view bit
    std::int32_t x = 0;   // the top-left pixel, counted from the picture's
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t rows = 0;
};

struct view_layout {
    std::int32_t width = 0;
    std::int32_t rows = 0;
    int count = 0;
    view_place places[view_count]; // Meters, Brain, Terrain, Map: those asked for
};

// The colour of the picture between the windows (red, green, blue).
inline constexpr std::uint8_t view_layout_background[3] = {160, 160, 160};

// The picture of the views whose bits are in `view_bits` (bits outside the
// four views are ignored): each client area where the desktop places its
// window, moved together so that the smallest rectangle holding them all
// starts at (0, 0). One view is that view alone at its own size; the four
// together are 532 × 643. No view gives an empty layout.
view_layout view_layout_of(std::uint8_t view_bits);
