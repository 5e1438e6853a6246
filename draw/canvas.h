// Software drawing into the display buffers: points on the 1-bit and 8-bit
// canvases, lines on the 1-bit canvas, and whitening a buffer.
#pragma once

#include <cstdint>

#include "sim/line_walk.h"

// Rows of the display buffers; every canvas is 256 pixels wide.
inline constexpr std::int32_t canvas_width = 256;
inline constexpr std::int32_t meters_rows = 50;
inline constexpr std::int32_t brain_view_rows = 256;
inline constexpr std::int32_t byte_canvas_rows = 256;
inline constexpr std::int32_t mono_row_bytes = 32;

// Line and point modes: 1 inks, 0 erases.
inline constexpr std::uint8_t mono_erase = 0;
inline constexpr std::uint8_t mono_ink = 1;

// The buffer that the point operations write into, and its height in rows.
// A point outside 0..255 × 0..rows-1 is ignored, so that no value a caller
// computes can reach past the buffer.
struct draw_target {
    std::uint8_t* buffer = nullptr;
    std::int32_t rows = 0;
};

// 1-bit canvas: 0 is ink, 1 is paper, the most significant bit leftmost.
void mono_draw_point(const draw_target& t, std::int32_t x, std::int32_t y);
void mono_erase_point(const draw_target& t, std::int32_t x, std::int32_t y);
// 8-bit canvas: one palette index per pixel.
void byte_put_point(const draw_target& t, std::int32_t x, std::int32_t y, std::uint8_t value);

// The line from (x, y) to (x + dx, y + dy), both ends included, inked
// (mode 1) or erased (mode 0).
void mono_draw_line(const draw_target& t, std::int32_t x, std::int32_t y, std::int32_t dx,
                    std::int32_t dy, std::uint8_t mode);

// A walk that draws or erases on a canvas: the walker the line visitors
// below take.
struct line_on_canvas : line_walker {
    draw_target target;
};
bool line_draw_visit(line_walker& walk);
bool line_erase_visit(line_walker& walk);

// Sets bytes / 4 whole words to white; a remainder of 1 to 3 bytes is left.
void buffer_whiten(void* buffer, std::uint32_t bytes);
