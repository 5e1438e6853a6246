// The stroke font, text drawing and the About screen.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/version.h"
#include "draw/canvas.h"
#include "draw/font.h"
#include "file/sim_file.h"
#include "sim/records.h"
#include "tests/test_canvas.h"
#include "tests/test_world.h"

namespace {

// Checks the font's character map, its stroke masks and the pixels it draws, on a canvas of 256 ×
// 256 pixels at one bit each. Constructing a mono_canvas points the shared test_target at its own
// bytes, so mono_draw_text draws into whichever canvas was made last while earlier ones keep their
// pixels for comparison. A clear bit is ink and a set bit is paper, which makes the default fill
// of 0xFF a blank sheet. The About test points the same target at a plain vector instead and
// compares that with what about_show leaves in the arena.
struct mono_canvas {
    std::vector<std::uint8_t> bytes;
    explicit mono_canvas(std::uint8_t fill = 0xFF) : bytes(8192, fill) {
        test_set_target(bytes.data(), 256);
    }
    // A row takes 32 bytes and the leftmost pixel is the highest bit. For (10, 2) that is byte 2 *
    // 32 + 1 = 65 and mask 128 >> 2 = 32. Nothing checks the range, so both coordinates must lie
    // in 0 to 255.
    bool ink(int x, int y) const {
        return (bytes[static_cast<std::size_t>(y * 32 + x / 8)] & (128 >> (x % 8))) == 0;
    }
    // The 8 × 9 pixels from (x, y) as rows of '#' (ink) and '.' (paper).
    std::string cell(int x, int y) const {
        std::string s;
        for (int r = 0; r < 9; ++r) {
            for (int c = 0; c < 8; ++c) s += ink(x + c, y + r) ? '#' : '.';
            s += '\n';
        }
        return s;
    }
    // Each byte adds its clear bits, so an untouched white canvas gives 0 and an all-black one
    // 65536.
    int ink_count() const {
        int n = 0;
        for (std::uint8_t b : bytes) n += 8 - __builtin_popcount(b);
        return n;
    }
};

// Every row gets its newline, the last one too, because cell() ends its rows the same way and the
// two strings are compared whole.
std::string picture(std::initializer_list<const char*> rows) {
    std::string s;
    for (const char* r : rows) s += std::string(r) + '\n';
    return s;
}

} // namespace

TEST(Font, GlyphsInkTheirStrokes) {
    // Between them these five characters use every one of the sixteen
    // strokes; the eighth column is the gap to the next character.
    struct glyph_case {
        const char* text;
        std::string cell;
    };
    const glyph_case cases[] = {
        {"A", picture({".#####..", "#.....#.", "#.....#.", "#.....#.", ".##.##..", "#.....#.",
                       "#.....#.", "#.....#.", "........"})},
        {"0", picture({".#####..", "#.....#.", "#.....#.", "#.....#.", "........", "#.....#.",
                       "#.....#.", "#.....#.", ".#####.."})},
        {"*", picture({"........", ".#.#.#..", "..###...", "...#....", ".##.##..", "...#....",
                       "..###...", ".#.#.#..", "........"})},
        {"!", picture({"........", "...#....", "...#....", "...#....", "........", "........",
                       "........", "........", "...#...."})},
        {":", picture({"........", "........", "...#....", "........", "........", "........",
                       "........", "........", "...#...."})},
        {"K", picture({"........", "#....#..", "#...#...", "#.......", ".##.....", "#.......",
                       "#...#...", "#....#..", "........"})},
    };
    for (const glyph_case& c : cases) {
        SCOPED_TRACE(c.text);
        mono_canvas canvas;
        mono_draw_text(test_target, c.text, 16, 30);
        EXPECT_EQ(canvas.cell(16, 30), c.cell);
        // The cell comparison cannot see stray pixels elsewhere, so the ink of the whole canvas
        // must equal the number of '#' in the expected picture.
        int in_cell = 0;
        for (char ch : c.cell) in_cell += ch == '#';
        EXPECT_EQ(canvas.ink_count(), in_cell) << "nothing outside the cell";
    }
}

TEST(Font, CharacterCodesMapToTheirGlyphs) {
    // The map starts at the space, code 32. '9' is code 57, slot 25, and must hold 10.
    for (int d = 0; d < 10; ++d) EXPECT_EQ(font_char_map['0' + d - 32], 1 + d);
    // Both cases of a letter share one glyph number, from 12 for A to 37 for Z.
    for (int l = 0; l < 26; ++l) {
        EXPECT_EQ(font_char_map['A' + l - 32], 12 + l);
        EXPECT_EQ(font_char_map['a' + l - 32], 12 + l);
    }
    struct code_case {
        char code;
        std::uint16_t mask;
    };
    // A mask has one bit for each stroke, so shapes can be checked against each other: '+' is '-'
    // with '|' (0x00C0 | 0x0021 = 0x00E1), and '!' is '.' with the apostrophe (0x8000 | 0x0001). A
    // mask of 0 means the character draws nothing.
    const code_case cases[] = {
        {' ', 0},      {'#', 0},      {'$', 0},       {'%', 0},       {'&', 0},      {'<', 0},
        {'>', 0},      {'@', 0},      {'^', 0},       {'~', 0},       {'-', 0x00C0}, {'*', 0x00FF},
        {'+', 0x00E1}, {'!', 0x8001}, {'"', 0x0101},  {'\'', 0x0001}, {'(', 0x0014}, {')', 0x000A},
        {',', 0x0008}, {'.', 0x8000}, {'/', 0x000C},  {':', 0xC000},  {';', 0x4008}, {'=', 0x04C0},
        {'?', 0xA004}, {'[', 0x2700}, {'\\', 0x0012}, {']', 0x3402},  {'_', 0x0400}, {'`', 0x0002},
        {'{', 0x244A}, {'|', 0x0021}, {'}', 0x2494},  {'M', 0x1B06},  {'Z', 0x240C}, {'5', 0x2DC0},
        {'9', 0x3DC0},
    };
    for (const code_case& c : cases) {
        // The cast makes the code unsigned, as plain char may be signed.
        EXPECT_EQ(font_mask(static_cast<std::uint8_t>(c.code)), c.mask) << "'" << c.code << "'";
    }
    EXPECT_EQ(font_mask(127), 0);
    EXPECT_EQ(font_mask(128), 0);
    EXPECT_EQ(font_mask(255), 0);
}

TEST(Font, TextStopsAtControlBytesAndAdvancesOverBlanks) {
    {
        // The three strings start on different rows, so none could hide ink left by another. The
        // AB after each control byte must not appear.
        mono_canvas canvas;
        mono_draw_text(test_target, "", 0, 0);
        mono_draw_text(test_target, "\nAB", 0, 20);
        mono_draw_text(test_target, "\tAB", 0, 40);
        EXPECT_EQ(canvas.ink_count(), 0);
    }
    {
        // A byte without a shape, and bytes 128 to 255, leave their cells
        // blank and the next character starts 8 columns on.
        mono_canvas spaced;
        // The literal is split because a hex escape takes every hex digit after it, and A is one.
        // From x = 8 the cells are '#' at 8, A at 16, 0x80 at 24, A at 32, 0xFF at 40 and A at 48;
        // the newline then ends the text before the last A.
        mono_draw_text(test_target,
                       "#A\x80"
                       "A\xFF"
                       "A\nA",
                       8, 8);
        mono_canvas plain;
        mono_draw_text(test_target, "A", 16, 8);
        mono_draw_text(test_target, "A", 32, 8);
        mono_draw_text(test_target, "A", 48, 8);
        EXPECT_EQ(spaced.bytes, plain.bytes);
    }
    {
        // Comparing whole canvases covers every letter of the word at once, along with its
        // position.
        mono_canvas lower;
        mono_draw_text(test_target, (std::string("quenvale ") + release_version).c_str(), 8, 100);
        mono_canvas upper;
        mono_draw_text(test_target, (std::string("QUENVALE ") + release_version).c_str(), 8, 100);
        EXPECT_EQ(lower.bytes, upper.bytes);
    }
}

TEST(Font, TextOnlyInks) {
    mono_canvas canvas;
    mono_draw_text(test_target, "HELLO, APES", 8, 50);
    const std::vector<std::uint8_t> once = canvas.bytes;
    // Drawing the same text over itself must change nothing, which would fail if strokes inverted
    // pixels instead of setting them.
    mono_draw_text(test_target, "HELLO, APES", 8, 50);
    EXPECT_EQ(canvas.bytes, once);

    // On an all-black canvas, text that also painted its paper would leave white pixels behind,
    // and the count would fall below 65536.
    mono_canvas black(0);
    mono_draw_text(test_target, "HELLO, APES", 8, 50);
    EXPECT_EQ(black.ink_count(), 8192 * 8);
}

TEST(Font, AboutScreenHoldsTwelveLinesOnWhite) {
    // The arena starts at 0, which reads as black, so the comparison below also proves that
    // about_show whitens the whole Brain buffer. The vector must outlive g, which holds only a
    // pointer to it.
    std::vector<std::uint8_t> arena(arena_display_size, 0);
    // The About screen needs the display buffers alone.
    group g;
    g.arena = arena.data();
    view_state view;
    about_show(g, view, about_platform_text, about_interface_text);
    EXPECT_EQ(view.about_countdown, 255);

    struct about_line {
        int x, y;
        const char* text;
    };
    // Lines within a block are 12 rows apart and blocks 24. Each line starts at x = 8 or is
    // indented to x = 40.
    const about_line lines[12] = {
        {8, 24, file_title_text},      {40, 36, file_version_text},
        {8, 60, about_platform_text},  {40, 72, about_interface_text},
        {8, 96, file_copyright_text},  {40, 108, file_author_text},
        {40, 120, file_rights_text},   {8, 144, about_dedication[0]},
        {8, 156, about_dedication[1]}, {8, 168, about_dedication[2]},
        {8, 192, about_dedication[3]}, {8, 204, about_dedication[4]},
    };
    std::vector<std::uint8_t> expected(8192, 0xFF);
    test_set_target(expected.data(), 256);
    for (const about_line& l : lines) {
        SCOPED_TRACE(l.text);
        // At 8 columns a character, 31 characters from x = 8 and 27 from x = 40 both end exactly
        // at column 256.
        EXPECT_LE(std::strlen(l.text), l.x == 8 ? 31u : 27u) << "the line fits the window";
        mono_draw_text(test_target, l.text, l.x, l.y);
    }
    EXPECT_EQ(std::memcmp(arena.data() + arena_brain_view_offset, expected.data(), 8192), 0);
    // Nothing but the Brain buffer is touched.
    for (std::size_t i = 0; i < arena_brain_view_offset; ++i) ASSERT_EQ(arena[i], 0) << i;
    // ASSERT stops at the first byte that differs, where EXPECT could report thousands.
    for (std::size_t i = arena_brain_view_offset + 8192; i < arena.size(); ++i) {
        ASSERT_EQ(arena[i], 0) << i;
    }
    EXPECT_STREQ(file_title_text, "the Quenvale Simulation ");
}
