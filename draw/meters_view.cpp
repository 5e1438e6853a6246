// The Meters view.
#include "draw/meters_view.h"

#include <algorithm>

#include "core/trig.h"
#include "draw/canvas.h"
#include "draw/draw_views.h"

// Draws the Meters view in two layers. The fixed frame goes down once as dots and ticks; the
// readings of the selected being and the land are then drawn as lines in ink and later removed by
// drawing the same lines in erase mode. Nothing is remembered between the two passes, so an erase
// must run while the being and the land still hold the values that were inked, or stale lines stay
// behind. The weather icon is the exception: it overwrites its whole area.
const std::uint32_t weather_icons[7][32] = {
    {
        0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00020000, 0x000A8000, 0x010A8400,
        0x048A8900, 0x024A9200, 0x092AA480, 0x049FC900, 0x02707200, 0x01603400, 0x00C01800,
        0x1F800FC0, 0x00800800, 0x3F800FE0, 0x00800800, 0x1F800FC0, 0x00C01800, 0x01603400,
        0x02707200, 0x049FC900, 0x092AA480, 0x024A9200, 0x048A8900, 0x010A8400, 0x000A8000,
        0x00020000, 0x00000000, 0x00000000, 0x00000000,
    },
    {
        0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00020000, 0x000A8000, 0x010A8400,
        0x048A8900, 0x024A9200, 0x092AA480, 0x049FC900, 0x02707200, 0x01603400, 0x00C01800,
        0x1F800FC0, 0x00B80800, 0x01C71C00, 0x0E00E300, 0x10000080, 0x20000040, 0x20000040,
        0x20000040, 0x10000080, 0x10000080, 0x10000080, 0x08000040, 0x08000040, 0x0801C040,
        0x078E3880, 0x00700700, 0x00000000, 0x00000000,
    },
    {
        0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
        0x00070000, 0x0038E380, 0x01C01C60, 0x02000010, 0x04000008, 0x04000008, 0x04000008,
        0x02000010, 0x02000010, 0x02000010, 0x01000008, 0x01000008, 0x01003808, 0x00F1D710,
        0x00AEAAE0, 0x01555540, 0x02AAAA80, 0x05555500, 0x0AAAAA00, 0x05555400, 0x0AAAA800,
        0x05554000, 0x00000000, 0x00000000, 0x00000000,
    },
    {
        0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFBFF, 0xFFFFFFFF, 0xF1FFFFFF, 0xE6FFFFFF, 0xE7FFFFFF,
        0xE6FFFFFF, 0xF1FFFFFF, 0xFFFBFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
        0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFBFF, 0xFFFFFFFF, 0xFBFFFFFF, 0xFFFFFFFF, 0xFFFBFFFF,
        0xFFFFFFFF, 0xFFFFEFFF, 0xFFFFFFDF, 0xFEFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
        0xFFF7FFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    },
    {
        0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFD7FFF, 0xF1EAAEBF, 0xE755555F, 0xE6AAAAAF,
        0xE7555557, 0xF2AAAAAF, 0xFF55555F, 0xFFAAAAAF, 0xFF55555F, 0xFBAAAAAF, 0xF5D55557,
        0xEAAAAAAF, 0xD5FDF7DF, 0xEBEFBEFF, 0xFF555757, 0xFAAAAAAF, 0xF5555557, 0xEAAAAAEB,
        0xF5555557, 0xFAAAAAAF, 0xF55555DF, 0xFAAAAAFF, 0xFD55557F, 0xFAAAAAFF, 0xFD55D57F,
        0xFFAFFAFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    },
    {
        0xFFFFFFFF, 0xFFFFFFFF, 0xFBFFFFFF, 0xFFFFBFFF, 0xFFFFFFBF, 0xFFFFFFFF, 0xFFFFFFFF,
        0xFFFFFFFF, 0xFFF8FFFF, 0xFFE23E7F, 0xFE00001F, 0xFC88888F, 0xDC00000F, 0xFE22222F,
        0xFE00001F, 0xFE88889F, 0xFE00001F, 0xFB22222F, 0xFF00000F, 0xFF88B88F, 0xFFF1D71F,
        0xFFAEAAFF, 0xFF55557F, 0xFEAAAAFF, 0xFD5555FF, 0xFAAAABFF, 0xFD5557FF, 0xFAAABFFF,
        0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
    },
    {
        0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
        0xFFFFFFFF, 0xFFD5FBFF, 0xFFAABFFF, 0x775555F5, 0xABA0AAAA, 0x55400155, 0xAA80002A,
        0x54000055, 0xA000002A, 0x40000055, 0xA000002A, 0x00000005, 0x0002000A, 0x000A8005,
        0x010A8402, 0x048A8905, 0x024A9202, 0x092AA480, 0x049FC900, 0x02707200, 0x01603400,
        0x00C01800, 0x1F800FC0, 0x00800800, 0xFFFFFFFF,
    },
};

namespace {

// Counted in bytes: 27 × 8 is pixel column 216, so an icon row is copied as four whole bytes
// without shifting bits.
constexpr std::int32_t icon_column_byte = 27;
constexpr std::int32_t icon_top_row = 8;

// A hand of the clock or the calendar: angle 0 points up, angles grow
// clockwise, and the length is 26880 / divisor pixels.
void hand_line(const draw_target& t, std::int32_t x, std::int32_t y, int angle,
               std::int32_t divisor, std::uint8_t mode) {
    // Rows grow downwards, so the cosine is negated to make angle 0 point up. The division
    // truncates: divisor 2688 gives 10 pixels, 2016 gives 13 and 5440 gives 4.
    mono_draw_line(t, x, y, table_sin(angle) / divisor, -table_cos(angle) / divisor, mode);
}

// A tick of the clock face or the compass at angle a round (cx, 25).
void tick_line(const draw_target& t, std::int32_t cx, int angle) {
    // At full swing u is 26880 / 320 = 84, so a tick starts 84 / 5 = 16 pixels from the centre and
    // runs 84 / 17 = 4 more, ending at the square's side 20 pixels out. The hands reach 13 at
    // most, so erasing them leaves the ticks whole.
    const std::int32_t u = table_sin(angle) / 320;
    const std::int32_t v = table_cos(angle) / 320;
    mono_draw_line(t, cx + u / 5, 25 + v / 5, u / 17, v / 17, mono_ink);
}

void draw_frame(const draw_target& t) {
    // Steps of two make the sides dotted: 21 points from 5 to 45.
    for (std::int32_t i = 0; i <= 40; i += 2) {
        const std::int32_t b = 5 + i;
        // The clock square, the compass square and the sides of the bars.
        mono_draw_point(t, 5, b);
        mono_draw_point(t, 45, b);
        mono_draw_point(t, b, 45);
        mono_draw_point(t, b, 5);
        mono_draw_point(t, 55, b);
        mono_draw_point(t, 95, b);
        mono_draw_point(t, 55 + i, 45);
        mono_draw_point(t, 55 + i, 5);
        mono_draw_point(t, 113, b);
        mono_draw_point(t, 105, b);
        mono_draw_point(t, 131, b);
        mono_draw_point(t, 123, b);
    }
    for (std::int32_t i = 0; i <= 8; i += 2) {
        mono_draw_point(t, 105 + i, 5);
        mono_draw_point(t, 105 + i, 45);
        mono_draw_point(t, 123 + i, 5);
        mono_draw_point(t, 123 + i, 45);
    }
    for (int k = 0; k < 8; ++k) tick_line(t, 75, 32 * k);
    // Twelve does not divide 256, so the hour ticks round down: k = 1 gives 21, k = 3 exactly 64.
    for (int k = 0; k < 12; ++k) tick_line(t, 25, (256 * k / 12) & 255);
    // The energy scale: 2560 at row 25, 3840 at row 15, hunger at row 35.
    mono_draw_line(t, 123, 25, -1, 0, mono_ink);
    mono_draw_line(t, 131, 25, 1, 0, mono_ink);
    mono_draw_line(t, 123, 15, -2, 0, mono_ink);
    mono_draw_line(t, 131, 15, 2, 0, mono_ink);
    mono_draw_line(t, 123, 35, -2, 0, mono_ink);
    mono_draw_line(t, 131, 35, 2, 0, mono_ink);
}

// Reads the 16 bits as eight two-bit fields, the lowest on the top row. A field of 0 draws
// nothing, 1 and 2 both draw one line, and 3 draws two. For 0x000D the first field is 1, a line at
// row 6, and the second is 3, lines at rows 11 and 12.
void draw_genes(const draw_target& t, std::uint16_t genes, std::uint8_t mode) {
    for (int i = 0; i < 8; ++i) {
        const int g = (genes >> (2 * i)) & 3;
        const std::int32_t y = 6 + 5 * i;
        if (g != 0) mono_draw_line(t, 190, y, 5, 0, mode);
        if (g == 3) mono_draw_line(t, 190, y + 1, 5, 0, mode);
    }
}

void draw_sex(const draw_target& t, std::uint16_t genes, std::uint8_t mode) {
    mono_draw_line(t, 155, 20, 5, 11, mode);
    mono_draw_line(t, 160, 31, 5, -11, mode);
    mono_draw_line(t, 165, 20, -10, 0, mode);
    // Bit 0 also belongs to the lowest gene field, so the two drawings are not independent. Odd
    // numbers get the stem and crossbar, even ones the arrow.
    if (genes & 1) {
        mono_draw_line(t, 160, 30, 0, 6, mode);
        mono_draw_line(t, 158, 33, 4, 0, mode);
    } else {
        mono_draw_line(t, 165, 20, 4, -4, mode);
        mono_draw_line(t, 169, 16, -2, 0, mode);
        mono_draw_line(t, 169, 16, 0, 2, mode);
    }
}

// Up to four slanted double strokes tell the states apart: 1 has the two lower ones, 2 the two on
// the left, 3 all but the upper right, and anything above 3 all four. State 0 stays blank.
void draw_state(const draw_target& t, std::uint16_t state, std::uint8_t mode) {
    if (state == 0) return;
    auto pair = [&t, mode](std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy) {
        mono_draw_line(t, x, y, dx, dy, mode);
        mono_draw_line(t, x, y + 1, dx, dy, mode);
    };
    if (state > 3) pair(164, 11, 10, 10);
    if (state != 2) pair(164, 39, 10, -10);
    if (state != 1) pair(156, 11, -10, 10);
    pair(156, 39, -10, -10);
}

// A bar's mark at 45 - level, held inside its box for values that only a
// file can load.
void bar_mark(const draw_target& t, std::int32_t x, std::int32_t level, std::uint8_t mode) {
    // Level 20 lands on row 25; level 50 would be row -5 and is held at row 6.
    mono_draw_line(t, x, std::max(45 - level, meters_mark_top_row), 6, 0, mode);
}

void draw_readings(const draw_target& t, const group& g, std::uint8_t mode) {
    // Needs a selected being, since the index is used as it stands.
    const being& b = g.beings[g.selected];
    const land& l = *g.land;
    // The icon replaces its whole area, so it needs no erasing; a weather
    // code beyond the seven icons leaves the area as it was.
    if (mode == mono_ink && l.weather < 7) weather_icon_draw(t, weather_icons[l.weather]);
    draw_genes(t, b.id_number, mode);
    draw_sex(t, b.id_number, mode);
    draw_state(t, b.state, mode);
    // A full turn is 256, so this small hand goes round in 28 days and the next one in 364.
    hand_line(t, 33, 25, (l.date * 64 / 7) & 255, 5440, mode);
    hand_line(t, 17, 25, (l.date * 64 / 91) & 255, 5440, mode);
    // Time is in minutes, and this hand turns once in 720. At 13:30 it is 810 × 64 / 180 = 288,
    // masked to 32, halfway between one and two; the minute hand below gets 3456, masked to 128,
    // straight down.
    hand_line(t, 25, 25, (l.time * 64 / 180) & 255, 2688, mode);
    hand_line(t, 25, 25, (l.time * 64 / 15) & 255, 2016, mode);
    // The needle points the way the being walks on the map: facing 0 right,
    // 16 down.
    mono_draw_line(t, 75, 25, table_cos(4 * b.facing) / 2016, table_sin(4 * b.facing) / 2016, mode);
    // Level 0 would fall on row 45, the dotted bottom of the box, and erasing it would take the
    // frame's dots away. The energy test below does the same: under 128 the shift gives 0.
    if (b.speed != 0) bar_mark(t, 106, b.speed, mode);
    if (b.energy >= 128) bar_mark(t, 124, b.energy >> 7, mode);
}

} // namespace

void weather_icon_draw(const draw_target& t, const std::uint32_t icon[32]) {
    std::uint8_t* canvas = t.buffer;
    // The icon's last row is 39, so a canvas of fewer than 40 rows is left untouched rather than
    // written past its end.
    if (canvas == nullptr || t.rows < icon_top_row + 32) return;
    for (int row = 0; row < 32; ++row) {
        std::uint8_t* bytes = canvas + (icon_top_row + row) * mono_row_bytes + icon_column_byte;
        for (int k = 0; k < 4; ++k) {
            // Shifting takes the leftmost eight pixels first whatever the byte order of the
            // machine. The bits are inverted because a set icon bit is ink while the buffer holds
            // ink as 0: 0x80000001 is stored as 7F FF FF FE.
            bytes[k] = static_cast<std::uint8_t>(~(icon[row] >> (24 - 8 * k)));
        }
    }
}

void meters_draw(const draw_target& t, const group& g, std::uint8_t mode) {
    // The frame pass never reads the group, so it works without a selection. Any mode other than
    // refresh and draw erases.
    if (mode == draw_mode_refresh) {
        draw_frame(t);
    } else {
        draw_readings(t, g, mode == draw_mode_draw ? mono_ink : mono_erase);
    }
}
