// The land's clock and weather.
#include <gtest/gtest.h>

#include <cstdint>

#include "sim/land.h"

namespace {

// The defaulted s1 is for tests that never look at the second random word. Tests that check the
// generator's state pass their own value or compare both words with a copy.
land land_at(std::uint16_t time, std::uint16_t date, std::uint8_t weather, std::uint16_t s0,
             std::uint16_t s1 = 4321) {
    // Value-initialised, so the fields not set below start the same on each run.
    land l{};
    l.time = time;
    l.date = date;
    l.weather = weather;
    l.random_state[0] = s0;
    l.random_state[1] = s1;
    return l;
}

// Noise word giving p = season + 0: with date 91 the cover is clear, with
// date 273 rain.
constexpr std::uint16_t noise_zero = 512;

} // namespace

// Mode 0 works the weather out afresh, so the starting code 0 has no say in the result. The code
// combines period and cover: the cover itself by day, cover + 3 at night, and 6 in twilight
// whatever the cover. Rain, cover 2, thus gives 2, 5 or 6.
TEST(Weather, PeriodsAtTheBoundaryMinutes) {
    struct period_case {
        std::uint16_t time;
        int period;
        std::uint8_t clear_code, rain_code;
    };
    // The rows pair the last minute of one period with the first of the next: twilight runs 352 to
    // 383 and 1152 to 1183, with day between them and night around midnight.
    const period_case cases[] = {
        {0, period_night, 3, 5},       {351, period_night, 3, 5},     {352, period_twilight, 6, 6},
        {383, period_twilight, 6, 6},  {384, period_day, 0, 2},       {1151, period_day, 0, 2},
        {1152, period_twilight, 6, 6}, {1183, period_twilight, 6, 6}, {1184, period_night, 3, 5},
        {1439, period_night, 3, 5},
    };
    for (const period_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time);
        EXPECT_EQ(land_period_of(c.time), c.period);
        land clear = land_at(c.time, 91, 0, noise_zero);
        land_cycle(clear, 0);
        EXPECT_EQ(clear.weather, c.clear_code);
        land rain = land_at(c.time, 273, 0, noise_zero);
        land_cycle(rain, 0);
        EXPECT_EQ(rain.weather, c.rain_code);
    }
}

TEST(Weather, CoverThresholdsAndSeason) {
    // p = (sine of date × 64 / 91, shifted by 5) + (s0 & 1023) - 512; in the
    // day the weather code is the cover itself.
    struct cover_case {
        std::uint16_t date, s0;
        std::uint8_t cover;
    };
    // The rows sit on both sides of the two limits: p of 420 or more is cover 0, -420 to 419 is
    // cover 1, and anything lower is cover 2.
    const cover_case cases[] = {
        {0, 932, 0},            // p = 420
        {0, 931, 1},            // 419
        {0, 92, 1},             // -420
        {0, 91, 2},             // -421
        {0, 932 + 5 * 1024, 0}, // only the low ten bits count
        {0, 91 + 63 * 1024, 2},
        {91, 92, 0}, // +840: 420
        {91, 91, 1},
        {273, 932, 1},  // -840: -420
        {273, 931, 2},  // -421
        {364, 932, 0},  // index 256 wraps to 0
        {182, 91, 2},   // index 128, sine 0
        {2000, 891, 0}, // index 126: +41; date × 64 must not wrap at 16 bits
        {2000, 890, 1},
        {65535, 728, 0}, // index 10: +204
        {65535, 727, 1},
    };
    for (const cover_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "date " << c.date << " s0 " << c.s0);
        // Minute 600 lies in the day, where the code can be compared with the cover directly.
        land l = land_at(600, c.date, 0, c.s0);
        land_cycle(l, 0);
        EXPECT_EQ(l.weather, c.cover);
    }
}

// The season adds 840 on date 91, so p runs from 328 to 1351 and cannot fall below -420. On date
// 273 it runs from -1352 to -329 and cannot reach 420. In each case 92 of the 1024 noise values
// give the middle cover.
TEST(Weather, SeasonalExtremesForEveryNoise) {
    int covers_91[3] = {0, 0, 0};
    int covers_273[3] = {0, 0, 0};
    for (int noise = 0; noise < 1024; ++noise) {
        land high = land_at(600, 91, 0, static_cast<std::uint16_t>(noise));
        land_cycle(high, 0);
        // Must stop the test, not just record a failure: the code is the index into a
        // three-element array on the next line.
        ASSERT_LE(high.weather, 2);
        ++covers_91[high.weather];
        land low = land_at(600, 273, 0, static_cast<std::uint16_t>(noise));
        land_cycle(low, 0);
        ASSERT_LE(low.weather, 2);
        ++covers_273[low.weather];
    }
    EXPECT_EQ(covers_91[2], 0) << "rain on date 91";
    EXPECT_EQ(covers_273[0], 0) << "clear on date 273";
    EXPECT_GT(covers_91[0], 0);
    EXPECT_GT(covers_91[1], 0);
    EXPECT_GT(covers_273[1], 0);
    EXPECT_GT(covers_273[2], 0);
}

TEST(Weather, ModeZeroRecomputesWithoutDrawingOrTicking) {
    land l = land_at(601, 273, 0, noise_zero, 999);
    land_cycle(l, 0);
    EXPECT_EQ(l.weather, 2); // off the boundary, yet recomputed to rain
    EXPECT_EQ(l.time, 601);
    EXPECT_EQ(l.date, 273);
    EXPECT_EQ(l.random_state[0], noise_zero);
    EXPECT_EQ(l.random_state[1], 999);
}

TEST(Weather, WhenTheCoverIsDueAndTheGeneratorSteps) {
    // date 273 with noise_zero would give rain, so a kept cover shows as such.
    struct due_case {
        const char* name;
        std::uint16_t time;
        std::uint8_t weather_before;
        int mode;
        bool due;
        std::uint8_t weather_after;
    };
    // A cover is due when the minute is a multiple of 32 (608 = 19 × 32) or when the stored code
    // belongs to another period than the clock. Minute 1185 is no multiple of 32, but code 0 is a
    // day code read at night, so that row is due.
    const due_case cases[] = {
        {"off boundary, same period, mode 1", 601, 1, 1, false, 1},
        {"off boundary, same period, mode 2", 601, 1, 2, false, 1},
        {"night rain carried", 1185, 5, 2, false, 5},
        {"night cloudy carried", 100, 4, 1, false, 4},
        {"day clear carried", 1000, 0, 2, false, 0},
        {"twilight stays twilight", 353, 6, 2, false, 6},
        {"boundary, mode 1", 608, 1, 1, true, 2},
        {"boundary, mode 2", 608, 0, 2, true, 2},
        {"period changed: day read at night", 1185, 0, 2, true, 5},
        {"period changed: night read at day", 601, 3, 1, true, 2},
        {"period changed: twilight read at day", 385, 6, 2, true, 2},
        {"period changed: day read at twilight", 353, 2, 2, true, 6},
    };
    for (const due_case& c : cases) {
        SCOPED_TRACE(c.name);
        land l = land_at(c.time, 273, c.weather_before, noise_zero, 999);
        // The reference copy takes one generator step if the cover is due and none otherwise, so
        // an extra or a missing draw shows in the state words.
        land stepped = l;
        if (c.due) math_random(stepped);
        land_cycle(l, c.mode);
        EXPECT_EQ(l.weather, c.weather_after);
        EXPECT_EQ(l.random_state[0], stepped.random_state[0]);
        EXPECT_EQ(l.random_state[1], stepped.random_state[1]);
        EXPECT_EQ(l.time, c.mode == 2 ? c.time + 1 : c.time);
    }
}

// Each start is the last minute of its period, with a day code stored so that a recompute is due.
// Were the minute added first, 383 would be read as day and give 0 instead of 6, and 351 as
// twilight and give 6 instead of 3.
TEST(Weather, WeatherIsWorkedOutBeforeTheMinuteIsAdded) {
    land l = land_at(383, 91, 0, noise_zero);
    land_cycle(l, 2);
    EXPECT_EQ(l.weather, 6);
    EXPECT_EQ(l.time, 384);
    l = land_at(351, 91, 0, noise_zero);
    land_cycle(l, 2);
    EXPECT_EQ(l.weather, 3);
    EXPECT_EQ(l.time, 352);
}

TEST(Weather, ClockWrapsAtMidnightAndDateWrapsAt65536) {
    struct clock_case {
        std::uint16_t time, date;
        std::uint16_t time_after, date_after;
    };
    const clock_case cases[] = {
        {0, 0, 1, 0},        {1438, 7, 1439, 7},      {1439, 7, 0, 8},
        {1439, 65535, 0, 0}, {1439, 65534, 0, 65535},
    };
    for (const clock_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time " << c.time << " date " << c.date);
        land l = land_at(c.time, c.date, 3, noise_zero);
        land_cycle(l, 2);
        EXPECT_EQ(l.time, c.time_after);
        EXPECT_EQ(l.date, c.date_after);
        // Mode 1 on the same start must leave the clock alone, even at midnight.
        land still = land_at(c.time, c.date, 3, noise_zero);
        land_cycle(still, 1);
        EXPECT_EQ(still.time, c.time);
        EXPECT_EQ(still.date, c.date);
    }
}

// 1440 minutes hold 45 multiples of 32, from 0 to 1408. The period changes at 352, 384, 1152 and
// 1184 are such multiples too, so they add no draws of their own. A change to either spacing
// alters this count.
TEST(Weather, ADayRecomputesTheCoverFortyFiveTimes) {
    land l = land_at(0, 40, 3, 0x7777, 0x1111);
    land expected = l;
    for (int i = 0; i < 45; ++i) math_random(expected);
    for (int minute = 0; minute < 1440; ++minute) {
        land_cycle(l, 2);
        ASSERT_LE(l.weather, 6);
    }
    EXPECT_EQ(l.time, 0);
    EXPECT_EQ(l.date, 41);
    // Equal state words after the whole day show 45 draws in total, though not at which minutes
    // they fell.
    EXPECT_EQ(l.random_state[0], expected.random_state[0]);
    EXPECT_EQ(l.random_state[1], expected.random_state[1]);
}
