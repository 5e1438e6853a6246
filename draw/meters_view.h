// The Meters view: the selected being's clock, compass, bars, sex, genes and
// the weather, on the 256 × 50 one-bit Meters buffer.
#pragma once

#include <cstdint>

#include "draw/canvas.h"
#include "sim/records.h"

// One icon per weather code: 32 rows of 32 pixels, a row's first byte the
// leftmost 8 pixels, 1 bits ink.
extern const std::uint32_t weather_icons[7][32];

// Highest row a speed or energy mark is drawn at: the top row inside its box.
inline constexpr std::int32_t meters_mark_top_row = 6;

// Draws the fixed frame (mode 255), or inks (1) or erases (0) the readings of
// the selected being and the land, on the canvas `t`.
void meters_draw(const draw_target& t, const group& g, std::uint8_t mode);

// Replaces the 32 × 32 area at column 216, rows 8 to 39, with the icon.
void weather_icon_draw(const draw_target& t, const std::uint32_t icon[32]);
