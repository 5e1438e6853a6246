// Where the views stand in one picture: a view alone at its own size, or
// several where the desktop puts their windows, as a screenshot of the
// desktop would show their client areas.
#pragma once

#include <cstdint>

inline constexpr int view_count = 4;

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
