// The biology operator: the five measures, the patterns that combine them,
// the sun by day only, and the wrap of the neighbour cells.
#include <gtest/gtest.h>

#include <vector>

#include "script/script_biology.h"

namespace {

enum pattern : int {
    area = 0,
    height = 1,
    water = 2,
    moving_sun = 3,
    total_sun = 4,
    bush = 5,
    grass = 6,
    tree = 7,
    insect = 8,
    mouse = 9,
    parrot = 10,
    lizard = 11,
    eagle = 12,
};

struct biology_land {
    land record{};
    std::vector<std::uint8_t> heights = std::vector<std::uint8_t>(65536, 128);

    biology_land(int flat, int time, int weather = 0) {
        std::fill(heights.begin(), heights.end(), static_cast<std::uint8_t>(flat));
        record.time = static_cast<std::uint16_t>(time);
        record.weather = static_cast<std::uint8_t>(weather);
    }
    void set(int x, int y, int h) {
        heights[static_cast<std::size_t>((y & 255) * 256 + (x & 255))] =
            static_cast<std::uint8_t>(h);
    }
    std::int32_t score(int x, int y, int p) const {
        return land_operator(record, heights.data(), x, y, p);
    }
};

TEST(script_biology, flat_land_at_128_by_day) {
    for (int time : {352, 500, 720, 1000, 1183}) {
        for (int weather : {0, 1, 2, 4}) {
            SCOPED_TRACE(testing::Message() << "minute " << time << ", weather " << weather);
            const biology_land l(128, time, weather);
            EXPECT_EQ(l.score(10, 10, area), 0);
            EXPECT_EQ(l.score(10, 10, height), 64);
            EXPECT_EQ(l.score(10, 10, water), 64);
            EXPECT_EQ(l.score(10, 10, total_sun), 128);
            EXPECT_EQ(l.score(10, 10, moving_sun), 128);
            // Averages of those: bush (256-64 + 64 + 128) / 3, mouse (192 + 128) / 2.
            EXPECT_EQ(l.score(10, 10, bush), 128);
            EXPECT_EQ(l.score(10, 10, mouse), 160);
        }
    }
}

TEST(script_biology, moving_sun_counts_only_by_day) {
    for (int time : {0, 351, 1184, 1439}) {
        SCOPED_TRACE(time);
        const biology_land l(128, time);
        EXPECT_EQ(l.score(3, 3, moving_sun), 0); // nothing taken, nothing counted
        // Insect is water and the inverted sun: at night only water counts.
        EXPECT_EQ(l.score(3, 3, insect), 64);
    }
    EXPECT_EQ(biology_land(128, 352).score(3, 3, insect), (64 + 128) / 2);
}

TEST(script_biology, worked_scores) {
    // Height 200 at noon: height inverted 100, water 12, total sun 177.
    EXPECT_EQ(biology_land(200, 720).score(50, 60, bush), 96);

    // Height 100 with 110 to the east, noon, weather 0: cx and cy are 13.
    biology_land slope(100, 720, 0);
    slope.set(51, 60, 110);
    EXPECT_EQ(slope.score(50, 60, total_sun), 163);
    EXPECT_EQ(slope.score(50, 60, moving_sun), 170);
    EXPECT_EQ(slope.score(50, 60, area), 100); // (80 * 80) >> 6

    // Cloud raises the divisor: 135 gives cx = cy = 10, so (10 * -28 + 10 * 80) >> 4.
    biology_land cloudy(100, 720, 4);
    cloudy.set(51, 60, 110);
    EXPECT_EQ(cloudy.score(50, 60, moving_sun), 160);
}

TEST(script_biology, shifts_floor_and_the_average_truncates) {
    // Height 100 with 90 to the east: (11 * -28 + 11 * -80) >> 4 is -75.
    biology_land down(100, 720);
    down.set(51, 60, 90);
    EXPECT_EQ(down.score(50, 60, total_sun), 53);

    // Height 128 with 0 to the east at noon: water 64, moving sun -704 and
    // total sun -576 average to -1216 / 3, truncated to -405.
    biology_land cliff(128, 720);
    cliff.set(51, 60, 0);
    EXPECT_EQ(cliff.score(50, 60, moving_sun), -704);
    EXPECT_EQ(cliff.score(50, 60, total_sun), -576);
    EXPECT_EQ(cliff.score(50, 60, parrot), -405);
    EXPECT_EQ(cliff.score(50, 60, area), 16384); // off the 0..256 range
    // Tree inverts the area: (256 - 16384 + 64 + 64 - 576) / 4.
    EXPECT_EQ(cliff.score(50, 60, tree), -4144);
}

TEST(script_biology, neighbours_wrap_round_the_island) {
    biology_land l(100, 720);
    l.set(255, 60, 100);
    l.set(0, 60, 110);
    EXPECT_EQ(l.score(255, 60, total_sun), 163); // x neighbour from column 0
    biology_land m(100, 720);
    m.set(5, 0, 110);
    EXPECT_EQ(m.score(5, 255, area), 100);                          // y neighbour from row 0
    EXPECT_EQ(m.score(5, 255, total_sun), ((11 * -28) >> 4) + 128); // dy takes no part
    // Coordinates are taken modulo 256.
    EXPECT_EQ(l.score(255 + 256, 60 - 256, total_sun), 163);
}

TEST(script_biology, every_pattern_on_one_cell) {
    // Height 100 with 110 east and 120 south, noon, weather 0: measures area
    // 500, height 39, water 95, moving sun 170, total sun 163.
    biology_land l(100, 720, 0);
    l.set(51, 60, 110);
    l.set(50, 61, 120);
    const int a = 500, h = 39, w = 95, ms = 170, ts = 163;
    const int expected[13] = {
        a,
        h,
        w,
        ms,
        ts,
        (256 - h + w + ts) / 3,
        (w + ts) / 2,
        (256 - a + h + w + ts) / 4,
        (w + 256 - ms) / 2,
        (256 - w + 256 - ms) / 2,
        (w + ms + ts) / 3,
        (256 - a + h + 256 - ms) / 3,
        (w + 256 - ms + ts) / 3,
    };
    for (int p = 0; p < 13; ++p) EXPECT_EQ(l.score(50, 60, p), expected[p]) << "pattern " << p;
}

} // namespace
