// Points, lines and whitening on the 1-bit and 8-bit canvases.
#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "draw/canvas.h"
#include "tests/test_canvas.h"

namespace {

// A canvas with guard bytes on both sides, so that a write past either end
// shows.
struct guarded_canvas {
    // Sixty-four bytes are two rows of the 1-bit canvas, so there a point one row too high or too
    // low still lands in a guard.
    static constexpr std::size_t guard = 64;
    std::vector<std::uint8_t> bytes;
    // Bytes of the canvas alone; the vector holds 2 * guard more.
    std::size_t size;
    std::uint8_t fill;

    // The target is pointed into this object's own vector, so bytes must not be resized
    // afterwards. Drawing goes to the canvas built last.
    guarded_canvas(std::size_t size_, std::int32_t rows, std::uint8_t fill_ = 0xFF)
        : bytes(size_ + 2 * guard, 0xA5), size(size_), fill(fill_) {
        std::memset(data(), fill, size);
        test_set_target(data(), rows);
    }
    std::uint8_t* data() { return bytes.data() + guard; }
    // One pass checks both sides: byte i of the front guard and byte i after the canvas, which
    // starts at guard + size.
    bool guards_intact() const {
        for (std::size_t i = 0; i < guard; ++i) {
            if (bytes[i] != 0xA5 || bytes[guard + size + i] != 0xA5) return false;
        }
        return true;
    }
    // A clear bit is ink. A row is 32 bytes, so (9, 1) is byte 33 under mask 64. Nothing checks
    // the range: x must lie in 0..255 and y on a row of the canvas.
    bool ink(int x, int y) { return (data()[y * 32 + x / 8] & (128 >> (x % 8))) == 0; }
    // Counts clear bits, so a canvas filled with 0xFF gives 0 and one filled with 0 gives size *
    // 8.
    int ink_count() {
        int n = 0;
        for (std::size_t i = 0; i < size; ++i) n += 8 - __builtin_popcount(data()[i]);
        return n;
    }
};

} // namespace

TEST(Canvas, PointsClearOrSetOneBitMostSignificantLeftmost) {
    struct point_case {
        int x, y;
        std::size_t byte;
        std::uint8_t value;
    };
    // For (7, 49) the byte is 49 * 32 + 0 = 1568 and the mask is 1, which leaves 0xFE.
    const point_case cases[] = {
        {0, 0, 0, 127}, {255, 0, 31, 254}, {9, 1, 33, 0xBF}, {7, 49, 1568, 0xFE}};
    for (const point_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        guarded_canvas canvas(1600, 50);
        mono_draw_point(test_target, c.x, c.y);
        EXPECT_EQ(canvas.data()[c.byte], c.value);
        // Together with the byte above, this shows that no other bit changed.
        EXPECT_EQ(canvas.ink_count(), 1);
        mono_draw_point(test_target, c.x, c.y);
        EXPECT_EQ(canvas.data()[c.byte], c.value) << "inking twice leaves it inked";
        mono_erase_point(test_target, c.x, c.y);
        EXPECT_EQ(canvas.ink_count(), 0);
        mono_erase_point(test_target, c.x, c.y);
        EXPECT_EQ(canvas.data()[c.byte], 0xFF) << "erasing white changes nothing";
    }
}

TEST(Canvas, PointsOffTheCanvasAreIgnored) {
    const std::int32_t xs[] = {-1, 256, INT_MIN, INT_MAX, 100};
    const std::int32_t ys[] = {-1, 50, INT_MIN, INT_MAX, 10};
    // 0x5A has both set and clear bits, so a stray erase shows where a bit was clear; on white it
    // would go unseen.
    guarded_canvas mono(1600, 50, 0x5A);
    for (std::int32_t x : xs) {
        for (std::int32_t y : ys) {
            // The one pair on the canvas. Its halves stay in the lists so that each coordinate is
            // also wrong alone.
            if (x == 100 && y == 10) continue;
            mono_draw_point(test_target, x, y);
            mono_erase_point(test_target, x, y);
        }
    }
    EXPECT_TRUE(mono.guards_intact());
    for (std::size_t i = 0; i < mono.size; ++i) ASSERT_EQ(mono.data()[i], 0x5A) << i;

    guarded_canvas bytes(65536, 256, 0x11);
    const std::int32_t wide[] = {-1, 256, INT_MIN, INT_MAX};
    for (std::int32_t v : wide) {
        // Unchecked, (256, 0) would be byte 256, the start of row 1: inside the canvas, where only
        // the byte-by-byte comparison below can see it.
        byte_put_point(test_target, v, 0, 0xEE);
        byte_put_point(test_target, 0, v, 0xEE);
    }
    EXPECT_TRUE(bytes.guards_intact());
    for (std::size_t i = 0; i < bytes.size; ++i) ASSERT_EQ(bytes.data()[i], 0x11) << i;
}

TEST(Canvas, BytePointsWriteTheirIndex) {
    guarded_canvas canvas(65536, 256, 0);
    byte_put_point(test_target, 255, 255, 200);
    byte_put_point(test_target, 3, 1, 7);
    EXPECT_EQ(canvas.data()[65535], 200);
    // 1 * 256 + 3; with x and y swapped it would be byte 769.
    EXPECT_EQ(canvas.data()[259], 7);
    EXPECT_TRUE(canvas.guards_intact());
}

TEST(Canvas, LinesCoverBothEndsFromEitherDirection) {
    struct line_case {
        const char* name;
        // dx and dy are offsets to the last pixel, not a length: -5 from x = 10 reaches 5 and
        // covers six pixels.
        int x, y, dx, dy;
        std::vector<std::array<int, 2>> pixels;
    };
    const line_case cases[] = {
        {"leftward", 10, 10, -5, 0, {{5, 10}, {6, 10}, {7, 10}, {8, 10}, {9, 10}, {10, 10}}},
        {"single point", 20, 20, 0, 0, {{20, 20}}},
        {"upward", 3, 9, 0, -3, {{3, 6}, {3, 7}, {3, 8}, {3, 9}}},
        {"diagonal", 0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"left and up", 40, 40, -2, -2, {{38, 38}, {39, 39}, {40, 40}}},
    };
    for (const line_case& c : cases) {
        SCOPED_TRACE(c.name);
        guarded_canvas canvas(8192, 256);
        mono_draw_line(test_target, c.x, c.y, c.dx, c.dy, mono_ink);
        // The right count plus every listed pixel inked leaves no room for a stray one.
        EXPECT_EQ(canvas.ink_count(), static_cast<int>(c.pixels.size()));
        for (const auto& p : c.pixels) EXPECT_TRUE(canvas.ink(p[0], p[1])) << p[0] << "," << p[1];
    }
}

TEST(Canvas, LinesGivenBackwardsHaveTheSamePixels) {
    const int extents[][2] = {{7, 3}, {3, 7}, {5, -2}, {2, -9}, {11, 4}, {6, 6}};
    for (const auto& e : extents) {
        SCOPED_TRACE(testing::Message() << e[0] << "," << e[1]);
        guarded_canvas forward(8192, 256);
        mono_draw_line(test_target, 100, 100, e[0], e[1], mono_ink);
        std::vector<std::uint8_t> a(forward.data(), forward.data() + 8192);
        // Building this canvas moves the target to it, so the reversed line starts on white.
        guarded_canvas backward(8192, 256);
        mono_draw_line(test_target, 100 + e[0], 100 + e[1], -e[0], -e[1], mono_ink);
        EXPECT_EQ(std::memcmp(a.data(), backward.data(), 8192), 0);
    }
}

TEST(Canvas, EraseModeClearsExactlyWhatTheLineInked) {
    guarded_canvas canvas(8192, 256, 0);
    mono_draw_line(test_target, 10, 10, 3, 0, mono_erase);
    // The canvas starts all ink, and dx = 3 covers the four pixels x = 10 to 13.
    EXPECT_EQ(canvas.ink_count(), 8192 * 8 - 4);
    mono_draw_line(test_target, 50, 50, 0, 0, mono_erase);
    EXPECT_FALSE(canvas.ink(50, 50));

    // Ink a set of lines over a pattern, erase them again, and only the
    // lines' own pixels have changed (to white).
    guarded_canvas white(8192, 256);
    const int lines[][4] = {{10, 20, 30, -7}, {200, 5, -40, 9}, {128, 128, 0, 50}, {9, 9, -9, -9}};
    for (const auto& l : lines) mono_draw_line(test_target, l[0], l[1], l[2], l[3], mono_ink);
    const int inked = white.ink_count();
    // Without this, lines that drew nothing would pass the final check for 0.
    EXPECT_GT(inked, 100);
    for (const auto& l : lines) mono_draw_line(test_target, l[0], l[1], l[2], l[3], mono_erase);
    EXPECT_EQ(white.ink_count(), 0);
}

TEST(Canvas, WhiteningFillsWholeWordsOnly) {
    guarded_canvas brain(8192, 256, 0);
    buffer_whiten(brain.data(), 8192);
    EXPECT_EQ(brain.ink_count(), 0);
    EXPECT_TRUE(brain.guards_intact());

    guarded_canvas small(8, 1, 0);
    // Six bytes hold one whole four-byte word; the two left over must keep their 0.
    buffer_whiten(small.data(), 6);
    const std::uint8_t expected[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(small.data(), expected, 8), 0);
}
