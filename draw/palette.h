// The view palette: 256 colours for the 8-bit Terrain and Map buffers, the
// island's colour scale by height with two reds on top for the being marks.
#pragma once

#include <cstdint>

// Key colours (index, red, green, blue), indexes rising from 0 to 255.
extern const std::uint8_t palette_keys[8][4];

// Palette indexes of the two mark colours.
inline constexpr std::uint8_t palette_unseen_mark = 254;
inline constexpr std::uint8_t palette_seen_mark = 255;

// Fills `table` (16-bit red, green, blue) by linear interpolation between
// the keys.
void palette_build(std::uint16_t table[256][3], const std::uint8_t keys[8][4]);

// The whole palette: built from palette_keys, entries 254 and 255 replaced by
// the two reds, each component reduced to its high byte.
void view_palette_build(std::uint8_t palette[256][3]);
