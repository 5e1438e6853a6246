// Presenting the display buffers: one backing image per window, refreshed
// from its buffer when the window's view bit is in a frame's flags.
#pragma once

#include <cstdint>

class QImage;
struct world;

// Builds the palette and the four backing images (white until presented).
void present_start();
void present_stop();

// Reloads the images of the windows whose bits are in `view_bits` from their
// buffers and puts them on the screen at once; other windows are untouched.
void present_buffers(const world& w, std::uint8_t view_bits);

// The backing image of window index 1..4.
const QImage& present_image(int index);

// A 1-bit buffer of 32-byte rows (most significant bit leftmost, 1 white)
// as a monochrome image, and an 8-bit buffer of 256-byte rows of palette
// indexes as an indexed image with the view palette.
void present_load_mono(QImage& image, const std::uint8_t* buffer);
void present_load_indexed(QImage& image, const std::uint8_t* buffer);
QImage present_new_mono(int rows);
QImage present_new_indexed();
