// The sine table, facing vectors and turning towards a target.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/trig.h"

TEST(Trig, EverySineEntryIsTheFloorOfTheScaledSine) {
    const long double pi = 3.14159265358979323846264338327950288L;
    for (int i = 0; i < 256; ++i) {
        // Reduce to the first quadrant so the multiples of 64 come out exact
        // and the sign of the negative half is applied afterwards.
        const int k = i & 127;
        const int q = k <= 64 ? k : 128 - k;
        long double v = 26880.0L * std::sin(pi * q / 128.0L);
        if (q == 64) v = 26880.0L;
        if (i >= 128) v = -v;
        const long double floor_v = std::floor(v);
        // No entry lies close enough to an integer to make the floor doubtful.
        if (q != 0 && q != 64) {
            ASSERT_GT(v - floor_v, 1e-6L) << "entry " << i;
        }
        EXPECT_EQ(sine_table[i], static_cast<std::int32_t>(floor_v)) << "entry " << i;
    }
}

TEST(Trig, ListedEntriesAndShifts) {
    EXPECT_EQ(sine_table[0], 0);
    EXPECT_EQ(sine_table[1], 659);
    EXPECT_EQ(sine_table[64], 26880);
    EXPECT_EQ(sine_table[128], 0);
    EXPECT_EQ(sine_table[129], -660);
    EXPECT_EQ(sine_table[192], -26880);
    EXPECT_EQ(sine_table[64] >> 5, 840);
    EXPECT_EQ(sine_table[192] >> 5, -840);
    EXPECT_EQ(sine_table[32] >> 5, 593);
    // The shift floors a negative entry: -660 / 32 is -20.6, shifted -21.
    EXPECT_EQ(sine_table[129] >> 5, -21);
    EXPECT_EQ(sine_table[1] >> 5, 20);
}

TEST(Trig, FacingVectorsPointAlongTheMapAxes) {
    struct facing_case {
        int facing;
        std::int32_t cos, sin;
    };
    const facing_case cases[] = {
        {0, 840, 0},   {16, 0, 840}, {32, -840, 0},    {48, 0, -840},
        {8, 593, 593}, {64, 840, 0}, {40, -594, -594},
    };
    for (const facing_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "facing " << c.facing);
        EXPECT_EQ(facing_cos(c.facing), c.cos);
        EXPECT_EQ(facing_sin(c.facing), c.sin);
    }
    EXPECT_EQ(table_cos(-64), sine_table[0]);
    EXPECT_EQ(table_sin(-1), sine_table[255]);
}

TEST(Trig, TurnTowardsListedCases) {
    struct turn_case {
        std::int32_t dx, dy;
        int facing, level, result;
    };
    const turn_case cases[] = {
        {0, 1000, 0, 3, 7},   // 4, then 6, then 7
        {-1000, 0, 0, 0, 32}, // straight behind, full range
        {-1000, 0, 0, 3, 7},  // both ways tie; the forward try comes first
        {0, -1000, 0, 3, 57}, // forward fails, backward taken each level
        {0, 1000, 0, 0, 16},   {1000, 0, 40, 0, 0},
        {0, 0, 0, 0, 0}, // a zero vector ties everywhere: no turn
        {0, 0, 37, 0, 37},     {0, 0, 63, 3, 63},
        {0, 1000, 0, 6, 0}, // start level 6 never turns
        {-1000, 5, 21, 6, 21},
    };
    for (const turn_case& c : cases) {
        EXPECT_EQ(math_turn_towards(c.dx, c.dy, c.facing, c.level), c.result)
            << "dx " << c.dx << " dy " << c.dy << " facing " << c.facing << " level " << c.level;
    }
}

TEST(Trig, TurnFromLevelZeroReachesAnyFacingLevelThreeAtMostSeven) {
    for (int from = 0; from < 64; ++from) {
        for (int to = 0; to < 64; ++to) {
            SCOPED_TRACE(testing::Message() << "from " << from << " to " << to);
            const std::int32_t dx = facing_cos(to) * 16;
            const std::int32_t dy = facing_sin(to) * 16;
            EXPECT_EQ(math_turn_towards(dx, dy, from, 0), to);
            const int turned = math_turn_towards(dx, dy, from, 3);
            const int moved = (turned - from) & 63;
            EXPECT_TRUE(moved <= 7 || moved >= 57) << "turned to " << turned;
        }
    }
}

TEST(Trig, TurnTowardsHugeVectorsStaysInRange) {
    // The score wraps in 32 bits; any vector must give a facing and no fault.
    const std::int32_t big = std::numeric_limits<std::int32_t>::max();
    const std::int32_t small = std::numeric_limits<std::int32_t>::min();
    const std::int32_t vectors[][2] = {{big, big}, {small, small}, {big, small}, {small, 0}};
    for (const auto& v : vectors) {
        for (int level = 0; level <= 6; ++level) {
            const int f = math_turn_towards(v[0], v[1], 13, level);
            EXPECT_GE(f, 0);
            EXPECT_LE(f, 63);
        }
    }
}
