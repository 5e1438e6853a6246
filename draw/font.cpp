// The stroke font, text drawing and the About screen.
#include "draw/font.h"

#include "core/about_texts.h"
#include "draw/canvas.h"
#include "sim/records.h"

// Rows of 16 character codes: 32 to 47, 48 to 63, and so on.
const std::uint8_t font_char_map[96] = {
    0,  40, 41, 0,  0,  0,  0,  42,
    43, 44, 38, 39, 45, 11, 46, 47, // space ! " # $ % & ' ( ) * + , - . /
    1,  2,  3,  4,  5,  6,  7,  8,
    9,  10, 48, 49, 0,  50, 0,  51, // 0 to 9 : ; < = > ?
    0,  12, 13, 14, 15, 16, 17, 18,
    19, 20, 21, 22, 23, 24, 25, 26, // @ A to O
    27, 28, 29, 30, 31, 32, 33, 34,
    35, 36, 37, 52, 53, 54, 0,  55, // P to Z [ \ ] ^ _
    56, 12, 13, 14, 15, 16, 17, 18,
    19, 20, 21, 22, 23, 24, 25, 26, // ` a to o
    27, 28, 29, 30, 31, 32, 33, 34,
    35, 36, 37, 57, 58, 59, 0,  0, // p to z { | } ~ delete
};

const std::uint16_t font_glyphs[60] = {
    0x0000, 0x3F00, 0x1800, 0x36C0, 0x3CC0,
    0x19C0, 0x2DC0, 0x2FC0, 0x3800, 0x3FC0, // blank, 0-8
    0x3DC0, 0x00C0, 0x3BC0, 0x3CA1, 0x2700,
    0x3C21, 0x27C0, 0x23C0, 0x2F80, 0x1BC0, // 9 - A-H
    0x2421, 0x1E00, 0x0354, 0x0700, 0x1B06,
    0x1B12, 0x3F00, 0x33C0, 0x3F10, 0x33D0, // I-R
    0x2DC0, 0x2021, 0x1F00, 0x030C, 0x1B18,
    0x001E, 0x11E0, 0x240C, 0x00FF, 0x00E1, // S-Z * +
    0x8001, 0x0101, 0x0001, 0x0014, 0x000A,
    0x0008, 0x8000, 0x000C, 0xC000, 0x4008, // ! " ' ( ) , . / : ;
    0x04C0, 0xA004, 0x2700, 0x0012, 0x3402,
    0x0400, 0x0002, 0x244A, 0x0021, 0x2494, // = ? [ \ ] _ ` { | }
};

namespace {

struct stroke_pixel {
    std::int8_t column;
    std::int8_t row;
};

// The pixels of each stroke, listed from bit 15 down to bit 0. Each stroke
// has at most five pixels; unused places are marked by a negative column.
constexpr stroke_pixel stroke_none{-1, -1};
constexpr stroke_pixel font_strokes[16][5] = {
    {{3, 8}, stroke_none, stroke_none, stroke_none, stroke_none}, // 15 lower dot
    {{3, 2}, stroke_none, stroke_none, stroke_none, stroke_none}, // 14 upper dot
    {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}},                     // 13 top bar
    {{6, 1}, {6, 2}, {6, 3}, stroke_none, stroke_none},           // 12 right upper stem
    {{6, 5}, {6, 6}, {6, 7}, stroke_none, stroke_none},           // 11 right lower stem
    {{1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}},                     // 10 base bar
    {{0, 5}, {0, 6}, {0, 7}, stroke_none, stroke_none},           // 9 left lower stem
    {{0, 1}, {0, 2}, {0, 3}, stroke_none, stroke_none},           // 8 left upper stem
    {{4, 4}, {5, 4}, stroke_none, stroke_none, stroke_none},      // 7 middle bar, right
    {{1, 4}, {2, 4}, stroke_none, stroke_none, stroke_none},      // 6 middle bar, left
    {{3, 5}, {3, 6}, {3, 7}, stroke_none, stroke_none},           // 5 centre lower stem
    {{4, 6}, {5, 7}, stroke_none, stroke_none, stroke_none},      // 4 lower right diagonal
    {{2, 6}, {1, 7}, stroke_none, stroke_none, stroke_none},      // 3 lower left diagonal
    {{4, 2}, {5, 1}, stroke_none, stroke_none, stroke_none},      // 2 upper right diagonal
    {{1, 1}, {2, 2}, stroke_none, stroke_none, stroke_none},      // 1 upper left diagonal
    {{3, 1}, {3, 2}, {3, 3}, stroke_none, stroke_none},           // 0 centre upper stem
};

void draw_glyph(const draw_target& t, std::uint16_t mask, std::int32_t x, std::int32_t y) {
    for (int s = 0; s < 16; ++s) {
        if ((mask & (0x8000u >> s)) == 0) continue;
        for (const stroke_pixel& p : font_strokes[s]) {
            if (p.column < 0) break;
            mono_draw_point(t, x + p.column, y + p.row);
        }
    }
}

} // namespace

std::uint16_t font_mask(std::uint8_t c) {
    if (c < 32 || c > 127) return 0;
    return font_glyphs[font_char_map[c - 32]];
}

void mono_draw_text(const draw_target& t, const char* text, std::int32_t x, std::int32_t y) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text);
    for (std::int32_t i = 0; bytes[i] > 31; ++i) draw_glyph(t, font_mask(bytes[i]), x + 8 * i, y);
}

const char* const about_dedication[5] = {
    "For all who watch small", "worlds and wonder what", "their creatures think.",
    "Let the island grow,",    "and the apes wander.",
};

const char about_platform_text[] = "Linux";
const char about_interface_text[] = "Pavonet Interface";

void about_show(const group& g, view_state& view, const char* platform, const char* interface) {
    std::uint8_t* buffer = arena_brain_view(g);
    buffer_whiten(buffer, arena_brain_view_size);
    const draw_target t{buffer, brain_view_rows};
    struct about_line {
        std::int32_t x;
        std::int32_t y;
        const char* text;
    };
    const about_line lines[12] = {
        {8, 24, file_title_text},      {40, 36, file_version_text},   {8, 60, platform},
        {40, 72, interface},           {8, 96, file_copyright_text},  {40, 108, file_author_text},
        {40, 120, file_rights_text},   {8, 144, about_dedication[0]}, {8, 156, about_dedication[1]},
        {8, 168, about_dedication[2]}, {8, 192, about_dedication[3]}, {8, 204, about_dedication[4]},
    };
    for (const about_line& line : lines) mono_draw_text(t, line.text, line.x, line.y);
    view.about_countdown = 255;
}
