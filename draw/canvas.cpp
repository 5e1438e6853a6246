// Points, lines and whitening on the display buffers.
#include "draw/canvas.h"

#include <cstring>

namespace {

// The unsigned casts fold both bounds into one comparison: -1 becomes 4294967295 and fails like
// any x past 255. A target without a buffer takes no points at all.
bool on_canvas(const draw_target& t, std::int32_t x, std::int32_t y) {
    return t.buffer != nullptr &&
           static_cast<std::uint32_t>(x) < static_cast<std::uint32_t>(canvas_width) &&
           static_cast<std::uint32_t>(y) < static_cast<std::uint32_t>(t.rows);
}

// Sums in unsigned arithmetic: an extent near the limits of 32 bits wraps
// instead of overflowing.
std::int32_t wrap_add(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrap_negate(std::int32_t a) {
    return static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(a));
}

} // namespace

void mono_draw_point(const draw_target& t, std::int32_t x, std::int32_t y) {
    if (!on_canvas(t, x, y)) return;
    // Clears one bit, since ink is 0: x = 10, y = 2 selects byte 2 × 32 + 1 = 65 and mask 128 >> 2
    // = 32.
    t.buffer[y * mono_row_bytes + (x >> 3)] &= static_cast<std::uint8_t>(~(128u >> (x & 7)));
}

void mono_erase_point(const draw_target& t, std::int32_t x, std::int32_t y) {
    if (!on_canvas(t, x, y)) return;
    t.buffer[y * mono_row_bytes + (x >> 3)] |= static_cast<std::uint8_t>(128u >> (x & 7));
}

void byte_put_point(const draw_target& t, std::int32_t x, std::int32_t y, std::uint8_t value) {
    if (!on_canvas(t, x, y)) return;
    t.buffer[y * canvas_width + x] = value;
}

bool line_draw_visit(line_walker& walk) {
    // The cast holds only for a walker that is the base of a line_on_canvas, as in mono_draw_line;
    // a plain line_walker has no target to read.
    mono_draw_point(static_cast<line_on_canvas&>(walk).target, walk.x, walk.y);
    return false;
}

bool line_erase_visit(line_walker& walk) {
    mono_erase_point(static_cast<line_on_canvas&>(walk).target, walk.x, walk.y);
    return false;
}

void mono_draw_line(const draw_target& t, std::int32_t x, std::int32_t y, std::int32_t dx,
                    std::int32_t dy, std::uint8_t mode) {
    // A line without extent is a single point and is set here without starting a walk.
    if (dx == 0 && dy == 0) {
        if (mode == mono_ink) {
            mono_draw_point(t, x, y);
        } else {
            mono_erase_point(t, x, y);
        }
        return;
    }
    line_on_canvas walk{{x, y, dx, dy}, t};
    // The walker only goes rightwards: a leftward line is walked from its far
    // end, which gives the same pixels.
    if (dx < 0) {
        // From x = 10 with dx = -4 and dy = 3, the walk starts at x = 6, y + 3 and runs by (4,
        // -3).
        walk.x = wrap_add(x, dx);
        walk.y = wrap_add(y, dy);
        walk.dx = wrap_negate(dx);
        walk.dy = wrap_negate(dy);
    }
    // Every mode other than mono_ink erases, as for the single point above.
    line_walk(walk, mode == mono_ink ? line_draw_visit : line_erase_visit);
}

void buffer_whiten(void* buffer, std::uint32_t bytes) {
    std::memset(buffer, 0xFF, static_cast<std::size_t>(bytes / 4) * 4);
}
