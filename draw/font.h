// The stroke font of the monochrome windows, and the About screen.
#pragma once

#include <cstdint>

#include "draw/canvas.h"
#include "draw/view_state.h"

struct group;

// A character cell is 7 × 9 pixels; characters advance by this many columns.
inline constexpr std::int32_t font_advance = 8;
inline constexpr std::int32_t font_height = 9;

// Glyph number of each character code from 32 to 127.
extern const std::uint8_t font_char_map[96];
// Stroke masks, one per glyph number.
extern const std::uint16_t font_glyphs[60];

// The stroke mask drawn for a byte of text; bytes 128 to 255 have no shape
// and draw as blanks.
std::uint16_t font_mask(std::uint8_t c);

// Draws `text` with its first cell's top-left pixel at (x, y) on the canvas
// `t`; stops at the first byte of value 31 or less. Only inks.
void mono_draw_text(const draw_target& t, const char* text, std::int32_t x, std::int32_t y);

// The dedication of the About screen; its other lines are the texts that
// head every simulation file.
extern const char* const about_dedication[5];

// What the desktop passes to about_show.
extern const char about_platform_text[];
extern const char about_interface_text[];

// Whitens the Brain buffer of the arena, draws the About text into it and
// sets the views' about_countdown to 255: while it is 2 or more, the display
// dispatcher leaves the Brain buffer alone.
void about_show(const group& g, view_state& view, const char* platform, const char* interface);
