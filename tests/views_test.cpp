// The four views and the dispatcher that draws, erases and refreshes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/user_control.h"
#include "core/error_list.h"
#include "core/trig.h"
#include "draw/brain_view.h"
#include "draw/canvas.h"
#include "draw/draw_views.h"
#include "draw/font.h"
#include "draw/map_view.h"
#include "draw/meters_view.h"
#include "draw/terrain_view.h"
#include "sim/land.h"
#include "sim/rate.h"
#include "test_world.h"
#include "tests/terrain_plain.h"
#include "tests/test_canvas.h"
#include "tests/test_world.h"
#include "view_world.h"

namespace {

// Read before any test runs: the values the program starts with.
const std::uint8_t angle_at_start = test_screen().view.brain_view_angle;
const std::uint8_t spin_at_start = test_screen().view.brain_spin;
const std::uint8_t countdown_at_start = test_screen().view.about_countdown;

// A row is 32 bytes for 256 pixels, the highest bit is the leftmost pixel, and a 0 bit is black.
// Pixel (10, 2) is in byte 2 * 32 + 1 = 65 under mask 128 >> 2 = 32. There is no range check, so x
// must stay within 0 to 255 and y within the buffer.
bool ink(const std::uint8_t* mono, int x, int y) {
    return (mono[y * 32 + x / 8] & (128 >> (x % 8))) == 0;
}

// Black pixels are 0 bits, so each byte adds 8 less its number of set bits: 0xFF adds 0 and 0x3C
// adds 4. A result of 0 therefore means an entirely white buffer.
int ink_count(const std::uint8_t* mono, std::size_t bytes) {
    int n = 0;
    for (std::size_t i = 0; i < bytes; ++i) n += 8 - __builtin_popcount(mono[i]);
    return n;
}

// The 64-bit FNV-1a hash, which depends on the order of the bytes as well as their values. The
// product wraps modulo 2^64, which unsigned arithmetic defines, so the golden values are the same
// on every platform.
std::uint64_t fnv1a(const std::uint8_t* p, std::size_t n) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

std::vector<std::uint8_t> copy_of(const std::uint8_t* p, std::size_t n) {
    return std::vector<std::uint8_t>(p, p + n);
}

// The world and the screen outlive a single test, so the constructor puts back the view state, the
// error list and the rate that an earlier test may have changed. The land is flat at height 150,
// below the mark values 254 and 255, so marks on the Map can be told from land.
class Views : public testing::Test {
  protected:
    group& g = test_world_flat(150);

    Views() {
        error_list_reset(test_world().errors);
        test_screen().view.about_countdown = 0;
        test_screen().view.brain_view_angle = 244;
        test_screen().view.brain_spin = 0;
        test_world().rate = rate_counter{};
        // Whitens the display buffers together. The mono views are drawn in black on white, so any
        // ink a test finds was drawn after this point.
        std::memset(g.arena, 0xFF, arena_display_size);
    }
    std::uint8_t* meters() { return arena_meters(g); }
    std::uint8_t* brain() { return arena_brain_view(g); }
    std::uint8_t* terrain() { return arena_terrain(g); }
    std::uint8_t* map() { return arena_map(g); }

    being& add(std::uint16_t x, std::uint16_t y, std::uint8_t facing = 0) {
        return g.beings[test_add_being(g, x, y, facing)];
    }
    // The readings of one being and land on a white Meters buffer.
    void readings(std::uint8_t mode) {
        // All drawing here goes through the one shared test_target, so it is pointed at the Meters
        // buffer again before each pass, whatever canvas was set before.
        test_set_target(meters(), meters_rows);
        meters_draw(test_target, g, mode);
    }
};

} // namespace

TEST(ViewState, StartValues) {
    EXPECT_EQ(angle_at_start, 244);
    EXPECT_EQ(spin_at_start, 0);
    EXPECT_EQ(countdown_at_start, 0);
}

// ---- Meters ----

TEST_F(Views, MetersFrameHasItsTicksSquaresAndScale) {
    // Refresh mode draws only the fixed parts. No being has been added, so the dial centre (25,
    // 25) must be blank and no hand can cover a tick.
    test_set_target(meters(), meters_rows);
    meters_draw(test_target, g, draw_mode_refresh);
    struct tick {
        int x, y, dx, dy;
    };
    // Each entry is a tick's inner end and the offset to its outer end. The first eight surround
    // the compass centre (75, 25), the next twelve surround the clock centre (25, 25), and the
    // last six are scale marks beside the energy box.
    const tick ticks[] = {
        {75, 41, 0, 4},   {86, 36, 3, 3},   {91, 25, 4, 0},   {86, 14, 3, -3}, {75, 9, 0, -4},
        {64, 14, -3, -3}, {59, 25, -4, 0},  {64, 36, -3, 3},  {25, 41, 0, 4},  {33, 39, 2, 4},
        {39, 33, 4, 2},   {41, 25, 4, 0},   {39, 17, 4, -2},  {33, 11, 2, -4}, {25, 9, 0, -4},
        {17, 11, -2, -4}, {11, 17, -4, -2}, {9, 25, -4, 0},   {11, 33, -4, 2}, {17, 39, -2, 4},
        {123, 25, -1, 0}, {131, 25, 1, 0},  {123, 15, -2, 0}, {131, 15, 2, 0}, {123, 35, -2, 0},
        {131, 35, 2, 0},
    };
    for (const tick& t : ticks) {
        SCOPED_TRACE(testing::Message() << "tick at (" << t.x << ", " << t.y << ")");
        EXPECT_TRUE(ink(meters(), t.x, t.y));
        EXPECT_TRUE(ink(meters(), t.x + t.dx, t.y + t.dy));
    }
    // Dotted squares: every other pixel from the corner.
    const int dots[][2] = {{5, 5},   {45, 45},  {7, 45},  {55, 5},   {95, 45},
                           {105, 5}, {113, 45}, {123, 5}, {131, 45}, {113, 7}};
    for (const auto& d : dots) EXPECT_TRUE(ink(meters(), d[0], d[1])) << d[0] << "," << d[1];
    const int gaps[][2] = {{6, 5}, {45, 44}, {56, 45}, {106, 5}, {105, 6}, {130, 45}, {25, 25}};
    for (const auto& d : gaps) EXPECT_FALSE(ink(meters(), d[0], d[1])) << d[0] << "," << d[1];
    // The probes above say which part is wrong, and the hash covers every pixel they do not visit.
    // An intended change to the frame needs a new value here.
    EXPECT_EQ(fnv1a(meters(), arena_meters_size), 0x859c508fbf36cc8eull) << "golden frame";
}

TEST_F(Views, MetersHandsFollowTheClockCalendarAndFacing) {
    struct hand_case {
        const char* name;
        std::uint16_t time, date;
        std::uint8_t facing;
        int end_x, end_y;       // the hand's last pixel
        int beyond_x, beyond_y; // one pixel further on, white
    };
    // The minute hand turns once in 60 and the hour hand once in 720, so time 180 puts the hour
    // hand a quarter turn round, pointing right. The first calendar hand turns once in 28 and the
    // second once in 364: date 91 is 3 * 28 + 7, so both point right. Facings count 64 to a turn,
    // with 16 pointing down because y grows downwards.
    const hand_case cases[] = {
        {"minute hand up at time 0", 0, 0, 0, 25, 12, 25, 11},
        {"hour hand at time 90", 90, 0, 0, 32, 18, 33, 17},
        {"minute hand down at time 90", 90, 0, 0, 25, 38, 25, 39},
        {"hour hand right at time 180", 180, 0, 0, 35, 25, 36, 25},
        {"first calendar hand up at date 0", 0, 0, 0, 33, 21, 33, 20},
        {"second calendar hand up at date 0", 0, 0, 0, 17, 21, 17, 20},
        {"first calendar hand right at date 7", 0, 7, 0, 37, 25, 38, 25},
        {"first calendar hand right at date 91", 0, 91, 0, 37, 25, 38, 25},
        {"second calendar hand right at date 91", 0, 91, 0, 21, 25, 22, 25},
        {"needle right for facing 0", 0, 0, 0, 88, 25, 89, 25},
        {"needle down for facing 16", 0, 0, 16, 75, 38, 75, 39},
        {"needle diagonal for facing 8", 0, 0, 8, 84, 34, 85, 35},
        {"needle left for facing 32", 0, 0, 32, 62, 25, 61, 25},
    };
    for (const hand_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The hands of the last case would still be in the buffer and could ink the pixel that
        // must stay white. The fixed frame is not drawn either, so no tick beyond a hand's end can
        // disturb the check.
        std::memset(meters(), 0xFF, arena_meters_size);
        g.number_beings = 0;
        add(1000, 1000, c.facing);
        g.land->time = c.time;
        g.land->date = c.date;
        readings(draw_mode_draw);
        EXPECT_TRUE(ink(meters(), c.end_x, c.end_y));
        EXPECT_FALSE(ink(meters(), c.beyond_x, c.beyond_y));
    }
}

TEST_F(Views, MetersBarsMarkSpeedAndEnergyInsideTheirBoxes) {
    struct bar_case {
        std::uint8_t speed;
        std::uint16_t energy;
        int speed_row, energy_row; // -1 for no mark
    };
    // The row is 45 less the speed, or 45 less energy / 128 rounded down, and never above row 6.
    // Energy 3855 gives 30 and so row 15, and 127 gives 0, which draws no mark. Speed 40 would
    // give row 5, outside the box, and is held at 6.
    const bar_case cases[] = {
        {39, 3855, 6, 15},
        {0, 127, -1, -1},
        {1, 128, 44, 44},
        {20, 2560, 25, 25},
        // Values only a file can load stay in the box, at its top row.
        {40, 4992, 6, 6},
        {45, 5120, 6, 6},
        {46, 5887, 6, 6},
        {255, 5888, 6, 6},
        {200, 65535, 6, 6},
    };
    for (const bar_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << int(c.speed) << " energy " << c.energy);
        std::memset(meters(), 0xFF, arena_meters_size);
        g.number_beings = 0;
        being& b = add(1000, 1000);
        b.speed = c.speed;
        b.energy = c.energy;
        readings(draw_mode_draw);
        // Scans the full height of both boxes, so a mark must fill its row from side to side and
        // no other row may hold ink. This also finds a mark that has left its box upwards or
        // downwards.
        for (int y = 0; y < 50; ++y) {
            for (int x = 106; x <= 112; ++x) {
                ASSERT_EQ(ink(meters(), x, y), y == c.speed_row) << "speed box " << x << "," << y;
            }
            for (int x = 124; x <= 130; ++x) {
                ASSERT_EQ(ink(meters(), x, y), y == c.energy_row) << "energy box " << x << "," << y;
            }
            EXPECT_FALSE(ink(meters(), 105, y) || ink(meters(), 113, y) || ink(meters(), 123, y));
        }
    }
}

TEST_F(Views, MetersShowSexGenesAndState) {
    struct gene_case {
        std::uint16_t id;
        int bars[8]; // bars per gene
    };
    // A gene is two bits of the id, lowest pair first: 0 draws no bar, 1 and 2 draw one, and 3
    // draws two. 0x1B6C holds the pairs 0, 3, 2, 1, 3, 2, 1, 0 and so gives 0, 2, 1, 1, 2, 1, 1, 0
    // bars.
    const gene_case genes[] = {
        {0x0000, {0, 0, 0, 0, 0, 0, 0, 0}},
        {0xFFFF, {2, 2, 2, 2, 2, 2, 2, 2}},
        {0x1B6C, {0, 2, 1, 1, 2, 1, 1, 0}}, // genes 1 and 2 look the same
    };
    for (const gene_case& c : genes) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id);
        std::memset(meters(), 0xFF, arena_meters_size);
        g.number_beings = 0;
        add(1000, 1000).id_number = c.id;
        readings(draw_mode_draw);
        for (int i = 0; i < 8; ++i) {
            // Genes are 5 rows apart from row 6. The first bar lies on that row and the second
            // directly below it, both within columns 190 to 195.
            const int y = 6 + 5 * i;
            EXPECT_EQ(ink(meters(), 190, y) && ink(meters(), 195, y), c.bars[i] >= 1) << i;
            EXPECT_EQ(ink(meters(), 192, y + 1), c.bars[i] == 2) << i;
            EXPECT_FALSE(ink(meters(), 196, y) || ink(meters(), 189, y));
        }
        // The lowest bit of the id decides the sex, and it is also part of the first gene's pair.
        // The circle is common to both signs, a female adds the cross below it, and a male adds
        // the arrow at the upper right.
        const bool female = c.id & 1;
        EXPECT_TRUE(ink(meters(), 155, 20) && ink(meters(), 160, 31) && ink(meters(), 165, 20));
        EXPECT_EQ(ink(meters(), 160, 36) && ink(meters(), 158, 33) && ink(meters(), 162, 33),
                  female);
        EXPECT_EQ(ink(meters(), 169, 16) || ink(meters(), 167, 16) || ink(meters(), 169, 18),
                  !female);
    }

    struct state_case {
        std::uint16_t state;
        bool upper_right, lower_right, upper_left, lower_left;
    };
    // State 1 lights the two lower marks, state 2 the two on the left, state 3 all but the upper
    // right, and state 4 all four. Any larger value must look like 4, which 65535 checks.
    const state_case states[] = {
        {0, false, false, false, false}, {1, false, true, false, true},
        {2, false, false, true, true},   {3, false, true, true, true},
        {4, true, true, true, true},     {65535, true, true, true, true},
    };
    for (const state_case& c : states) {
        SCOPED_TRACE(testing::Message() << "state " << c.state);
        std::memset(meters(), 0xFF, arena_meters_size);
        g.number_beings = 0;
        add(1000, 1000).state = c.state;
        readings(draw_mode_draw);
        EXPECT_EQ(ink(meters(), 174, 21) && ink(meters(), 174, 22), c.upper_right);
        EXPECT_EQ(ink(meters(), 174, 29) && ink(meters(), 174, 30), c.lower_right);
        EXPECT_EQ(ink(meters(), 146, 21) && ink(meters(), 146, 22), c.upper_left);
        EXPECT_EQ(ink(meters(), 146, 29) && ink(meters(), 146, 30), c.lower_left);
    }
}

TEST_F(Views, MetersWeatherIconReplacesItsArea) {
    add(1000, 1000);
    // On a black buffer a white pixel can only come from the icon, which proves that the icon
    // overwrites its area instead of adding ink to it. It covers 32 by 32 pixels from (216, 8).
    std::memset(meters(), 0x00, arena_meters_size);
    g.land->weather = 3;
    readings(draw_mode_draw);
    // The clear night: black but for the moon and the stars.
    int white = 0;
    for (int y = 8; y < 40; ++y) {
        for (int x = 216; x < 248; ++x) white += !ink(meters(), x, y);
    }
    // Of the icon's 1024 pixels only the moon and the stars are white, so a few dozen are
    // expected. An icon that was not drawn would give 0, and an inverted one nearly all.
    EXPECT_GT(white, 10);
    EXPECT_LT(white, 40);
    EXPECT_TRUE(ink(meters(), 216, 8));
    EXPECT_FALSE(ink(meters(), 220, 12)) << "the moon";
    EXPECT_FALSE(ink(meters(), 237, 10)) << "a star";
    // Around the icon the buffer stays as it was.
    for (int y = 0; y < 50; ++y) {
        EXPECT_TRUE(ink(meters(), 215, y) && ink(meters(), 248, y));
        if (y < 8 || y >= 40) {
            EXPECT_TRUE(ink(meters(), 230, y)) << y;
        }
    }
    // The sun on white, and the erase pass leaves the icon.
    g.land->weather = 0;
    std::memset(meters(), 0xFF, arena_meters_size);
    readings(draw_mode_draw);
    // The copy is taken between the two passes, so the comparison below shows that erasing leaves
    // the icon exactly as drawing made it.
    const std::vector<std::uint8_t> drawn = copy_of(meters(), arena_meters_size);
    EXPECT_TRUE(ink(meters(), 218, 24) && !ink(meters(), 232, 24)) << "the sun's middle row";
    readings(draw_mode_erase);
    for (int y = 8; y < 40; ++y) {
        for (int x = 216; x < 248; ++x) ASSERT_EQ(ink(meters(), x, y), ink(drawn.data(), x, y));
    }
}

TEST_F(Views, MetersEraseLeavesTheFrameForAnyFieldValues) {
    test_set_target(meters(), meters_rows);
    meters_draw(test_target, g, draw_mode_refresh);
    const std::vector<std::uint8_t> frame = copy_of(meters(), arena_meters_size);
    // Keeps the first two rows of the Brain view buffer as a guard, to show whether a large speed
    // or energy makes the Meters write beyond their own rows.
    const std::vector<std::uint8_t> after = copy_of(brain(), 64);
    struct field_case {
        std::uint16_t x, y, energy, id, state, time, date;
        std::uint8_t facing, speed, weather;
    };
    const field_case cases[] = {
        {1000, 1000, 3855, 0, 0, 0, 0, 0, 0, 0},
        {16383, 16383, 1, 0xFFFF, 1, 1439, 65535, 63, 39, 6},
        {65535, 65535, 65535, 0xFFFF, 65535, 65535, 65535, 255, 255, 255},
        {0, 0, 5120, 0x5555, 2, 719, 364, 128, 40, 3},
        {7, 7, 5887, 0xAAAA, 3, 60, 28, 200, 45, 7},
    };
    // The buffer is not whitened between cases and the frame is drawn only once, so anything one
    // case leaves behind, or any tick it damages, also shows in the cases after it.
    for (const field_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << int(c.speed) << " energy " << c.energy);
        g.number_beings = 0;
        being& b = add(c.x, c.y, c.facing);
        b.energy = c.energy;
        b.id_number = c.id;
        b.state = c.state;
        b.speed = c.speed;
        g.land->time = c.time;
        g.land->date = c.date;
        g.land->weather = c.weather;
        readings(draw_mode_draw);
        // The erase pass gets the same field values as the draw pass. It has to find the same
        // hands and marks again to take them away, so no field may change between the two.
        readings(draw_mode_erase);
        for (int y = 0; y < 50; ++y) {
            for (int x = 0; x < 256; ++x) {
                if (x >= 216 && x < 248 && y >= 8 && y < 40) continue; // the icon stays
                ASSERT_EQ(ink(meters(), x, y), ink(frame.data(), x, y)) << x << "," << y;
            }
        }
        EXPECT_EQ(copy_of(brain(), 64), after) << "nothing past the Meters buffer";
    }
}

// ---- Map ----

TEST_F(Views, MapMarksWrapAtTheEdges) {
    // The first being is the selected one and has the larger mark. It stands far away so that only
    // the plain 3 by 3 mark of the second being falls in the tested corner.
    add(100 * 64, 100 * 64);
    add(10, 20); // cell (0, 0)
    draw_views(test_world(), test_screen().view, draw_mode_refresh, view_map);
    draw_views(test_world(), test_screen().view, draw_mode_draw, view_map);
    for (int y = -2; y <= 2; ++y) {
        for (int x = -2; x <= 2; ++x) {
            // map_index wraps, so column -1 is column 255 and row -1 is row 255. The patch round
            // cell (0, 0) therefore lies in all four corners of the buffer.
            const std::uint8_t v = map()[map_index(x, y)];
            const bool in_patch = x >= -1 && x <= 1 && y >= -1 && y <= 1;
            EXPECT_EQ(v >= 254, in_patch) << x << "," << y;
        }
    }
    draw_views(test_world(), test_screen().view, draw_mode_erase, view_map);
    EXPECT_EQ(std::memcmp(map(), land_heights(g), map_cells), 0);
}

TEST_F(Views, MapSelectedMarkIsASquareWithARing) {
    // The offsets 5 and 63 are the remainders within a cell of 64 units, so the being belongs to
    // cell (50, 60). Rounding to the nearest cell would move the mark down to row 61.
    add(50 * 64 + 5, 60 * 64 + 63);
    draw_views(test_world(), test_screen().view, draw_mode_refresh, view_map);
    draw_views(test_world(), test_screen().view, draw_mode_draw, view_map);
    for (int y = 56; y <= 64; ++y) {
        for (int x = 46; x <= 54; ++x) {
            const int dx = std::abs(x - 50);
            const int dy = std::abs(y - 60);
            // A 5 by 5 square without its four corners, 21 cells in all. The loop goes two cells
            // beyond it on each side to catch a mark that is too large.
            const bool marked = dx <= 2 && dy <= 2 && !(dx == 2 && dy == 2);
            EXPECT_EQ(map()[y * 256 + x], marked ? 255 : 150) << x << "," << y;
        }
    }
}

TEST_F(Views, MapMarksShowWhatTheSelectedBeingSeesLastIndexOnTop) {
    // Facing 0 looks along +x: 10 units west in the same cell is behind it.
    const std::uint16_t x = 100 * 64 + 32;
    const std::uint16_t y = 100 * 64 + 32;
    struct order_case {
        const char* name;
        std::int32_t dx_second, dx_third;
        std::uint8_t shown;
    };
    // A being that the selected one sees is marked 255, and one that it does not see 254. All
    // three share cell (100, 100), since 6432 - 10 and 6432 + 10 both divide to 100, so the cell
    // shows whichever mark was written last.
    const order_case cases[] = {
        {"behind, then in front", -10, 10, 255},
        {"in front, then behind", 10, -10, 254},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.name);
        g.number_beings = 0;
        add(x, y, 0);
        add(static_cast<std::uint16_t>(x + c.dx_second), y);
        add(static_cast<std::uint16_t>(x + c.dx_third), y);
        draw_views(test_world(), test_screen().view, draw_mode_refresh, view_map);
        draw_views(test_world(), test_screen().view, draw_mode_draw, view_map);
        EXPECT_EQ(map()[100 * 256 + 100], c.shown);
        // Two rows above the centre lies only the ring of the selected being. The 3 by 3 marks of
        // the others do not reach it, so it is 255 in both orders.
        EXPECT_EQ(map()[98 * 256 + 100], 255) << "the ring";
        EXPECT_EQ(g.current, 3u) << "current is left at number_beings";
    }
    // Far behind, on the far side of the map.
    g.number_beings = 0;
    add(x, y, 0);
    add(20 * 64, 100 * 64);
    add(140 * 64, 100 * 64);
    draw_views(test_world(), test_screen().view, draw_mode_refresh, view_map);
    draw_views(test_world(), test_screen().view, draw_mode_draw, view_map);
    EXPECT_EQ(map()[100 * 256 + 20], 254);
    EXPECT_EQ(map()[100 * 256 + 140], 255);
}

TEST_F(Views, MapEraseRestoresTheHeightsByteForByte) {
    wavy_land(g);
    // The spots cover the corners, two beings in one cell (8000 / 64 and 8010 / 64 are both 125),
    // and a location beyond the world's last unit, 16383. Overlapping marks matter because erasing
    // must bring back the land and not another mark.
    const std::uint16_t spots[][2] = {{0, 0},       {16383, 16383}, {16383, 0},     {64, 16320},
                                      {8000, 8000}, {8010, 8000},   {65535, 65535}, {300, 9000}};
    std::uint8_t facing = 0;
    for (const auto& s : spots) add(s[0], s[1], facing += 9);
    // Index 6 is the being at (65535, 65535), so the larger mark and the test of what is seen also
    // start from a location outside the world.
    for (std::int32_t selected : {0, 1, 6}) {
        SCOPED_TRACE(selected);
        g.selected = selected;
        draw_views(test_world(), test_screen().view, draw_mode_refresh, view_map);
        draw_views(test_world(), test_screen().view, draw_mode_draw, view_map);
        // Makes sure that marks were drawn at all. Without this the comparison after the erase
        // would also hold if neither pass did anything.
        EXPECT_NE(std::memcmp(map(), land_heights(g), map_cells), 0);
        draw_views(test_world(), test_screen().view, draw_mode_erase, view_map);
        EXPECT_EQ(std::memcmp(map(), land_heights(g), map_cells), 0);
    }
}

// ---- Brain ----

TEST_F(Views, BrainRateTextShowsTenthsRightAligned) {
    struct rate_case {
        std::uint32_t rate;
        const char* text;
    };
    // The rate counts tenths, so 1234 reads 123.4. The number fills 8 characters, which leaves six
    // digits before the point, and higher digits are dropped: 4294967295 is 429496729.5 and shows
    // as 496729.5. The text is 19 characters long, so 20 bytes just hold it with its ending zero.
    const rate_case cases[] = {
        {0, "     0.0 BCPS      "},           {7, "     0.7 BCPS      "},
        {1234, "   123.4 BCPS      "},        {99, "     9.9 BCPS      "},
        {100, "    10.0 BCPS      "},         {9999999, "999999.9 BCPS      "},
        {4294967295u, "496729.5 BCPS      "},
    };
    for (const rate_case& c : cases) {
        char text[20];
        brain_rate_text(c.rate, text);
        EXPECT_STREQ(text, c.text) << c.rate;
    }
}

TEST_F(Views, BrainViewDrawsOnlyCellsWhoseTopBitsChanged) {
    // The two halves of the array are two states of the same cells, and the view draws a cell
    // where they differ in the top three bits. All zero means no difference, so each test changes
    // single cells in the first half.
    std::vector<std::uint8_t> cells(brain_size, 0);
    std::vector<std::uint8_t> expected(8192, 0xFF);
    test_set_target(expected.data(), brain_view_rows);
    mono_draw_text(test_target, "     0.0 BCPS      ", 8, 12);

    // No change, or a change of the low five bits only: the text alone.
    cells[5] = 31;
    std::memset(brain(), 0xFF, 8192);
    test_set_target(brain(), brain_view_rows);
    brain_view(test_target, cells.data(), 0, 0, test_screen().view.brain_spin);
    EXPECT_EQ(copy_of(brain(), 8192), expected);
    EXPECT_EQ(test_screen().view.brain_spin, 1);

    // 31 sets only the low five bits, while 32 sets the lowest of the top three. It is the
    // smallest value that counts as a change from 0, and so it must add ink beyond the text.
    cells[5] = 32;
    std::memset(brain(), 0xFF, 8192);
    brain_view(test_target, cells.data(), 0, 0, test_screen().view.brain_spin);
    EXPECT_GT(ink_count(brain(), 8192), ink_count(expected.data(), 8192));

    // The call advances the spin it is given by one, and the spin runs from 0 to 127. One more
    // step from 127 has to start again at 0.
    test_screen().view.brain_spin = 127;
    brain_view(test_target, cells.data(), 0, 0, test_screen().view.brain_spin);
    EXPECT_EQ(test_screen().view.brain_spin, 0);
}

TEST_F(Views, BrainProjectionAtAngleZero) {
    // With A = 0 and S = 0 larger x is nearer, z runs right and y down, at
    // 4.5 pixels a cell; near cells are drawn as a plus.
    struct cell_case {
        int x, y, z;
        int px, py;
        bool near;
    };
    // Half pixels are cut off: z = 17 lies at 128 + 4.5 and gives 132, and z = 15 lies at 123.5
    // and gives 123. Without perspective the far corner would be at 56 and the near one at 195;
    // they are drawn at 58 and 197 because distance shrinks and nearness enlarges.
    const cell_case cases[] = {
        {16, 16, 16, 128, 128, false}, {17, 16, 16, 128, 128, true},  {16, 16, 17, 132, 128, false},
        {16, 17, 16, 128, 132, false}, {16, 16, 15, 123, 128, false}, {16, 16, 31, 195, 128, false},
        {0, 0, 0, 58, 58, false},      {31, 31, 31, 197, 197, true}, // perspective
    };
    std::vector<std::uint8_t> cells(brain_size, 0);
    for (const cell_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cell " << c.x << "," << c.y << "," << c.z);
        const std::size_t i = static_cast<std::size_t>(c.x + 32 * c.y + 1024 * c.z);
        cells[i] = 0xE0;
        std::vector<std::uint8_t> canvas(8192, 0xFF);
        test_set_target(canvas.data(), brain_view_rows);
        // The previous case's call advanced the spin, so it must go back to 0 or the expected
        // positions would belong to a turned cube.
        test_screen().view.brain_spin = 0;
        brain_view(test_target, cells.data(), 0, 0, test_screen().view.brain_spin);
        cells[i] = 0;
        // Leave out the rate text in rows 12 to 20.
        std::vector<std::pair<int, int>> inked;
        // The scan goes row by row and from left to right within a row. The expected list for a
        // near cell keeps that order, from top through left, centre and right to bottom, because
        // the vectors are compared element by element.
        for (int y = 0; y < 256; ++y) {
            if (y >= 12 && y <= 20) continue;
            for (int x = 0; x < 256; ++x) {
                if (ink(canvas.data(), x, y)) inked.emplace_back(x, y);
            }
        }
        std::vector<std::pair<int, int>> want{{c.px, c.py}};
        if (c.near) {
            want = {{c.px, c.py - 1},
                    {c.px - 1, c.py},
                    {c.px, c.py},
                    {c.px + 1, c.py},
                    {c.px, c.py + 1}};
        }
        EXPECT_EQ(inked, want);
    }
}

// ---- Terrain ----

namespace {

// A patch round (100, 100) of flat land at `height`, whose Map buffer may
// carry marks; the rays of facing 0 run along +x.
struct terrain_fixture {
    std::vector<std::uint8_t> heights = std::vector<std::uint8_t>(map_cells);
    std::vector<std::uint8_t> map = std::vector<std::uint8_t>(map_cells);
    // The picture starts as 7, a value that none of the fixture's tests use for land or marks, so
    // a pixel the render leaves out can be told from a drawn one.
    std::vector<std::uint8_t> out = std::vector<std::uint8_t>(65536, 7);
    std::int32_t cx = 100;
    std::int32_t cy = 100;
    explicit terrain_fixture(std::uint8_t height) {
        std::memset(heights.data(), height, map_cells);
        std::memset(map.data(), height, map_cells);
    }
    // Marks every cell of patch column c (map column cx - 64 + c).
    void mark_column(std::int32_t c, std::uint8_t mark = 255) {
        // Only the Map buffer gets the mark. The heights stay flat, so the shape of the land does
        // not change and any shift in the picture comes from the colours alone.
        for (int y = 0; y < 256; ++y) map[map_index(cx - 64 + c, y)] = mark;
    }
    void render(std::uint8_t facing = 0) {
        // The patch is built anew for each render, so changes that a test makes to heights, marks
        // or the centre take effect. Its column 64 is the being's own column, map column cx.
        terrain_patch patch;
        terrain_patch_build(patch, heights.data(), map.data(), cx, cy);
        terrain_render(out.data(), patch, facing);
    }
    // The rows of screen column x that hold `value`.
    std::vector<int> rows_of(int x, std::uint8_t value) const {
        std::vector<int> rows;
        for (int y = 0; y < 256; ++y) {
            if (out[static_cast<std::size_t>(y * 256 + x)] == value) rows.push_back(y);
        }
        return rows;
    }
};

std::vector<int> row_range(int first, int last) {
    std::vector<int> rows;
    for (int r = first; r <= last; ++r) rows.push_back(r);
    return rows;
}

} // namespace

TEST(TerrainView, FlatLandIsOneColour) {
    for (const std::uint8_t facing : std::initializer_list<std::uint8_t>{0, 13, 32, 63}) {
        terrain_fixture t(150);
        t.render(facing);
        // Land at the height of the eye fills the whole picture, so no pixel may keep the starting
        // 7, whether the facing runs along an axis or at an angle.
        for (std::size_t i = 0; i < t.out.size(); ++i) ASSERT_EQ(t.out[i], 150) << i;
    }
}

TEST(TerrainView, RaysStepAQuarterCellFromFarBehindOneRowPerSample) {
    // Eye 150: sample n fills row 360 - n. The ray starts in patch column 6
    // and enters column c at sample 4 (c - 6). A marked column colours its
    // own cells and those one column before, so samples 4 × 33 to 4 × 34 + 3
    // show the mark, rows 221 to 228. Column 0's test j > top is one row
    // late.
    terrain_fixture t(150);
    t.mark_column(40);
    t.render();
    EXPECT_EQ(t.rows_of(0, 255), row_range(222, 229));
    for (int x : {1, 64, 128, 255}) EXPECT_EQ(t.rows_of(x, 255), row_range(221, 228)) << x;
    // The eight marked rows are the only ones that are not land: 256 - 8 = 248.
    EXPECT_EQ(t.rows_of(77, 150).size(), 248u);
}

TEST(TerrainView, EyeInTheWaterCountsAsTheSurface) {
    struct eye_case {
        std::uint8_t own_cell;
        int first_row;
    };
    // With the eye at 128 every sample sits 22 rows higher than with 150.
    const eye_case cases[] = {{100, 199}, {127, 199}, {128, 199}, {150, 221}};
    // The first marked row is 360 + eye - land - 139, which is 221 with the eye at 150 and 199
    // with the eye at 128. The own cells 100, 127 and 128 must give the same row because the eye
    // never goes below the surface at 128.
    for (const eye_case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.own_cell));
        terrain_fixture t(150);
        t.heights[map_index(t.cx, t.cy)] = c.own_cell;
        t.mark_column(40);
        t.render();
        // Column 20 looks along patch row 62, clear of the being's cell.
        EXPECT_EQ(t.rows_of(20, 255), row_range(c.first_row, c.first_row + 7));
    }
}

TEST(TerrainView, AMarkedCellColoursTheThreeCellsBeforeIt) {
    terrain_fixture t(150);
    // Cell (40, 70) of the patch: rows 69 and 70 are the rays of screen
    // columns 168 to 183 (row 64 + (x - 128) / 8).
    t.map[map_index(t.cx - 64 + 40, t.cy - 64 + 70)] = 254;
    t.render();
    // Looks at all the columns, so the mark must appear in exactly these 16 and nowhere beside
    // them. It is two rays' rows wide at 8 columns each, the cell's own row and the one before it.
    for (int x = 0; x < 256; ++x) {
        const bool marked = x >= 168 && x <= 183;
        EXPECT_EQ(t.rows_of(x, 254), marked ? row_range(221, 228) : std::vector<int>{}) << x;
    }
}

TEST(TerrainView, RaysBeyondThePatchReadTheWrappedMap) {
    // Low land and a high eye: the rays run 615 samples, to patch column
    // 159, far beyond the patch's 128 columns and, from a being near the
    // map's edge, across it.
    for (std::int32_t cx : {100, 250}) {
        SCOPED_TRACE(cx);
        terrain_fixture t(0);
        t.cx = cx;
        t.heights[map_index(t.cx, t.cy)] = 255;
        t.mark_column(150);
        t.render();
        // Samples 4 × 143 to 4 × 144 + 3 fill rows 615 - n.
        EXPECT_EQ(t.rows_of(20, 255), row_range(36, 43));
        EXPECT_EQ(t.rows_of(20, 0).size(), 248u);
    }
    // The same view from the heights read in place and from the patch
    // agree wherever the patch reaches: only the marks beyond it differ.
    terrain_fixture near(140);
    for (std::size_t i = 0; i < map_cells; ++i) {
        near.heights[i] = static_cast<std::uint8_t>(130 + (i * 2654435761u >> 27));
    }
    near.map = near.heights;
    near.render(16);
    terrain_fixture far = near;
    // Map column 100 - 64 + 200 = 236 is outside columns 36 to 163, which the patch covers. Facing
    // 16 looks along +y, so the view does not reach these marks and must not change.
    far.mark_column(200);
    far.render(16);
    EXPECT_EQ(near.out, far.out);
}

// The fast render against the plain one, pixel for pixel: islands of gentle
// and of steep land, water, low land under a high eye (rays far beyond the
// patch), marks of both colours sprinkled and in lines, beings near the
// map's edges, every facing.
TEST(TerrainView, EveryPixelAsThePlainRenderDrawsIt) {
    // The standard fixes the output of mt19937 for a given seed, so the islands are the same with
    // every library. Plain remainders are used because the standard's distributions may differ
    // between libraries.
    std::mt19937 gen(1357);
    std::vector<std::uint8_t> heights(map_cells), map(map_cells);
    std::vector<std::uint8_t> fast(65536), plain(65536);
    for (int island = 0; island < 12; ++island) {
        const int kind = island % 4;
        const int low = kind == 2 ? 0 : 100;
        // Twelve islands give each of the four kinds three times: a range of 12 is gentle, 156
        // steep, 20 above a base of 0 is low land, and 60 is used for noise. Base 100 plus the
        // steep range goes past 255, so the height is clamped before it becomes a byte.
        const int range = kind == 0 ? 12 : kind == 1 ? 156 : kind == 2 ? 20 : 60;
        // Smooth hills from a few waves, or noise for the steepest land.
        const int waves = 1 + static_cast<int>(gen() % 4);
        for (std::int32_t y = 0; y < 256; ++y) {
            for (std::int32_t x = 0; x < 256; ++x) {
                int h = 0;
                if (kind == 3) {
                    h = static_cast<int>(gen() % static_cast<unsigned>(range));
                } else {
                    for (int w = 1; w <= waves; ++w) {
                        h += (table_sin(x * w + 17 * island) + table_sin(y * (w + 1) + 5 * w)) /
                             (540 * waves) * range / 100;
                    }
                    h = range / 2 + h;
                }
                heights[map_index(x, y)] = static_cast<std::uint8_t>(std::clamp(low + h, 0, 255));
            }
        }
        // The marks go only into the copy. The heights keep the shape of the land, and a render
        // that took its shape from the Map buffer would show false peaks of 254 and 255.
        map = heights;
        for (int m = 0; m < 300; ++m) {
            map[gen() % map_cells] = static_cast<std::uint8_t>(254 + gen() % 2);
        }
        for (int y = 0; y < 256; y += 37) map[map_index(static_cast<int>(gen() % 256), y)] = 255;
        for (int place = 0; place < 4; ++place) {
            const auto cx = static_cast<std::int32_t>(place == 0   ? 0
                                                      : place == 1 ? 255
                                                                   : gen() % 256);
            // The first two places put the being on the first and last map column and the third
            // puts it on the last row, so the patch itself wraps. The fourth is random in both
            // directions.
            const auto cy = static_cast<std::int32_t>(place == 2 ? 255 : gen() % 256);
            // A high eye over low land sends the rays their farthest.
            if (kind == 2) heights[map_index(cx, cy)] = 255;
            terrain_patch patch;
            // Must follow the change of the being's own cell above, since that height gives the
            // eye. One patch then serves all 16 facings of this place.
            terrain_patch_build(patch, heights.data(), map.data(), cx, cy);
            // A quarter of the facings in each place, all of them on each island.
            for (int facing = place; facing < 64; facing += 4) {
                // The two pictures start with different values, so a pixel that neither render
                // writes counts as a difference instead of passing as equal.
                std::fill(fast.begin(), fast.end(), 7);
                std::fill(plain.begin(), plain.end(), 9);
                terrain_render(fast.data(), patch, static_cast<std::uint8_t>(facing));
                plain_terrain_render(plain.data(), patch, static_cast<std::uint8_t>(facing));
                const auto at = std::mismatch(fast.begin(), fast.end(), plain.begin());
                // The position in the message is worked out only when the check fails. On success
                // the iterator is at the end and names no pixel.
                ASSERT_TRUE(at.first == fast.end())
                    << "island " << island << ", cell (" << cx << ", " << cy << "), facing "
                    << facing << ": first difference at row " << (at.first - fast.begin()) / 256
                    << ", column " << (at.first - fast.begin()) % 256;
            }
        }
    }
}

// ---- The dispatcher ----

TEST_F(Views, ErrorLinesReplaceTheBrainView) {
    add(5000, 5000);
    // Fills one half of the being's brain with changed top bits, so the ordinary view would have
    // cells to draw. The buffer must still hold nothing but the error text.
    std::memset(being_brain(g, g.beings[0]), 0xE0, brain_half_size);
    struct error_case {
        int messages;
        int lines;
    };
    const error_case cases[] = {{5, 5}, {18, 19}, {25, 19}};
    for (const error_case& c : cases) {
        SCOPED_TRACE(c.messages);
        error_list_reset(test_world().errors);
        for (int i = 0; i < c.messages; ++i) {
            report_error(test_world().errors, ("Error number " + std::to_string(i)).c_str());
        }
        draw_views(test_world(), test_screen().view, draw_mode_erase, view_brain);
        draw_views(test_world(), test_screen().view, draw_mode_draw, view_brain);
        std::vector<std::uint8_t> expected(8192, 0xFF);
        test_set_target(expected.data(), brain_view_rows);
        for (int k = 0; k < error_lines(test_world().errors); ++k)
            mono_draw_text(test_target, error_line(test_world().errors, k), 8, 12 * (k + 1));
        EXPECT_EQ(copy_of(brain(), 8192), expected);
        EXPECT_EQ(error_lines(test_world().errors), c.lines);
        if (c.messages > 18) {
            // The overflow notice, last, at row 228.
            EXPECT_GT(ink_count(brain() + 228 * 32, 9 * 32), 0);
        }
        draw_views(test_world(), test_screen().view, draw_mode_erase, view_brain);
        EXPECT_EQ(ink_count(brain(), 8192), 0);
    }
    // The error list belongs to the shared world. Messages left in it would replace the Brain view
    // in any later test that does not reset it.
    error_list_reset(test_world().errors);
}

TEST_F(Views, NoSelectionLeavesMetersWhitensTerrainAndShowsPlainHeights) {
    wavy_land(g);
    // The pattern stands for whatever the Meters showed before. It has to survive the refresh as
    // well as both later passes, so no frame may be drawn without a selection.
    std::memset(meters(), 0x3C, arena_meters_size);
    std::memset(terrain(), 0x11, arena_terrain_size);
    draw_views(test_world(), test_screen().view, draw_mode_refresh, 15);
    for (std::uint8_t mode : {draw_mode_draw, draw_mode_erase}) {
        draw_views(test_world(), test_screen().view, mode, 15);
        for (std::size_t i = 0; i < arena_meters_size; ++i) ASSERT_EQ(meters()[i], 0x3C);
        EXPECT_EQ(std::memcmp(map(), land_heights(g), map_cells), 0);
        // This holds after the draw pass as well, so without a selection not even the rate text
        // appears.
        EXPECT_EQ(ink_count(brain(), 8192), 0);
    }
    for (std::size_t i = 0; i < arena_terrain_size; ++i) ASSERT_EQ(terrain()[i], 0xFF);
}

TEST_F(Views, RefreshRewritesTheMapAndTerrainAloneDrawsTheMarks) {
    add(100 * 64, 100 * 64, 48);
    add(100 * 64, 90 * 64); // ahead of the selected being, facing up
    for (std::uint8_t bits : {view_map, view_terrain}) {
        SCOPED_TRACE(static_cast<int>(bits));
        // Fills the Map with old marks. Refreshing either view has to remove them, because the
        // Terrain view takes its colours from the Map buffer.
        std::memset(map(), 254, map_cells);
        draw_views(test_world(), test_screen().view, draw_mode_refresh, bits);
        EXPECT_EQ(std::memcmp(map(), land_heights(g), map_cells), 0);
    }
    std::memset(terrain(), 0, arena_terrain_size);
    // Only the Terrain bit is set, yet the marks must be in the Map buffer before the land is
    // rendered, or the view would show no beings.
    draw_views(test_world(), test_screen().view, draw_mode_draw, view_terrain);
    EXPECT_EQ(map()[90 * 256 + 100], 255) << "marks for the Terrain view";
    int red = 0;
    for (std::size_t i = 0; i < arena_terrain_size; ++i) red += terrain()[i] >= 254;
    EXPECT_GT(red, 0) << "the Terrain view shows this frame's marks";
    // Since drawing the Terrain alone puts marks on the Map, erasing it alone has to take them off
    // again.
    draw_views(test_world(), test_screen().view, draw_mode_erase, view_terrain);
    EXPECT_EQ(std::memcmp(map(), land_heights(g), map_cells), 0);
}

TEST_F(Views, ErasePassesKeepThePersistentImagesOfARunningWorld) {
    sim_init(test_world(), sim_kind_first, 4242);
    std::memset(g.arena, 0xFF, arena_display_size);
    draw_views(test_world(), test_screen().view, draw_mode_refresh, 15);
    const std::vector<std::uint8_t> frame = copy_of(meters(), arena_meters_size);
    for (int frame_number = 0; frame_number < 40; ++frame_number) {
        SCOPED_TRACE(frame_number);
        // sim_batch returns the views that its steps have changed. The Brain bit is added so that
        // this view is drawn and erased in each frame, whatever the batch reports.
        const std::uint8_t bits = static_cast<std::uint8_t>(sim_batch(test_world()) | view_brain);
        // Changes the selection in frames 9, 19, 29 and 39. It comes before the draw pass, so the
        // draw and the erase of a frame deal with the same being.
        if (frame_number % 10 == 9) key_action(g, window_type_meters, key_next_being);
        draw_views(test_world(), test_screen().view, draw_mode_draw, bits);
        draw_views(test_world(), test_screen().view, draw_mode_erase, bits);
        ASSERT_EQ(std::memcmp(map(), land_heights(g), map_cells), 0);
        ASSERT_EQ(ink_count(brain(), 8192), 0);
        for (int y = 0; y < 50; ++y) {
            // Stops at column 216, where the weather icon starts. The icon stays after an erase
            // and may differ from the frame taken at the start.
            for (int x = 0; x < 216; ++x) ASSERT_EQ(ink(meters(), x, y), ink(frame.data(), x, y));
        }
    }
}

TEST_F(Views, HostileFieldsNeverReachPastTheBuffers) {
    // Every field at values that only a file or a fault could give.
    const std::uint16_t words[] = {0, 1, 127, 128, 16383, 16384, 32767, 32768, 65534, 65535};
    const std::uint8_t bytes[] = {0, 1, 39, 40, 45, 46, 63, 64, 127, 128, 254, 255};
    // The different strides and offsets give the fields of one being different extremes. For i = 0
    // they are x 0, y 128, speed 1 and energy 127, and 40 beings go through both tables more than
    // once.
    for (int i = 0; i < 40; ++i) {
        being& b = add(words[i % 10], words[(i * 7 + 3) % 10], bytes[i % 12]);
        b.speed = bytes[(i * 5 + 1) % 12];
        b.energy = words[(i * 3 + 2) % 10];
        b.id_number = words[(i * 9) % 10];
        b.state = words[(i + 4) % 10];
        // Every cell changed: the whole cube is projected.
        std::memset(being_brain(g, b), 0xFF, brain_half_size);
    }
    // Half of the land gets 255, the same value as a mark. Restoring the Map must therefore copy
    // the heights and cannot go by which cells look marked.
    std::memset(land_heights(g), 255, map_cells / 2);
    land& l = *g.land;
    std::uint8_t* const world = g.arena + arena_land_offset;
    // Covers the arena from the land up to the end of the last possible being record, including
    // records that are not in use, so a stray write between or behind the beings also shows.
    const std::size_t world_size =
        arena_beings_offset - arena_land_offset + being_record_size * g.max_beings;
    for (int k = 0; k < 12; ++k) {
        SCOPED_TRACE(k);
        g.selected = (k * 7) % 40;
        l.time = words[k % 10];
        l.date = words[(k + 5) % 10];
        l.weather = bytes[k];
        test_screen().view.brain_view_angle = bytes[(k + 3) % 12];
        test_screen().view.brain_spin = bytes[(k + 6) % 12];
        // The copy is taken after the land's fields are set, because they lie inside the compared
        // range. The view angle and spin are set on the screen, not in this range.
        const std::vector<std::uint8_t> before = copy_of(world, world_size);
        draw_views(test_world(), test_screen().view, draw_mode_refresh, 15);
        draw_views(test_world(), test_screen().view, draw_mode_draw, 15);
        draw_views(test_world(), test_screen().view, draw_mode_erase, 15);
        EXPECT_EQ(std::memcmp(map(), land_heights(g), map_cells), 0);
        EXPECT_EQ(std::memcmp(world, before.data(), world_size), 0)
            << "the land, its heights and the beings are untouched";
    }
}

TEST_F(Views, GoldenImagesOfAFixedWorld) {
    // Builds its own world over the fixture's and sets angle 236 and spin 17. These replace the
    // constructor's values, and the hashes below depend on them.
    group& w = view_world();
    std::memset(w.arena, 0xFF, arena_display_size);
    draw_views(test_world(), test_screen().view, draw_mode_refresh, 15);
    draw_views(test_world(), test_screen().view, draw_mode_draw, 15);
    struct golden {
        const char* view;
        const std::uint8_t* buffer;
        std::size_t size;
        std::uint64_t hash;
    };
    // The hashes cover the buffers after one refresh and one draw, before any erase, so the marks,
    // hands and cells are part of the images.
    const golden images[] = {
        {"meters", arena_meters(w), arena_meters_size, 0x3a2fbbdbf182cda1ull},
        {"brain", arena_brain_view(w), arena_brain_view_size, 0x773bd61c1f052e1ull},
        {"terrain", arena_terrain(w), arena_terrain_size, 0x1553509564b02d06ull},
        {"map", arena_map(w), arena_map_size, 0xc3d7ef5d77df39bbull},
    };
    for (const golden& i : images) {
        // A failure prints the new hash in hexadecimal, ready to be put in the table once a change
        // in the picture is known to be intended.
        EXPECT_EQ(fnv1a(i.buffer, i.size), i.hash)
            << i.view << " 0x" << std::hex << fnv1a(i.buffer, i.size);
    }
    // The spin went from 17 to 18, so the draw pass advanced it once and the refresh pass did not.
    EXPECT_EQ(test_screen().view.brain_spin, 18);
}
