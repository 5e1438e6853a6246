// The tables a run writes: when a row is due, the stats row, the births and
// deaths of a batch, and the being table against the records it reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/run_stats.h"
#include "sim/being.h"
#include "sim/land.h"
#include "tests/test_files.h"
#include "tests/test_world.h"

namespace {

// Each row holds cycle, interval, run length and the expected answer. The start, a multiple of the
// interval and the last cycle are each enough alone: 5 of 5 with interval 10 is due as the end,
// though 5 is no multiple of 10.
TEST(RunStats, ARowIsDueAtTheStartEveryKCyclesAndAtTheEnd) {
    struct due_case {
        std::uint64_t cycle, every, cycles;
        bool due;
    };
    const due_case cases[] = {
        {0, 60, 100, true},   {59, 60, 100, false}, {60, 60, 100, true},
        {99, 60, 100, false}, {100, 60, 100, true}, {0, 1, 0, true},
        {7, 1, 9, true},      {5, 10, 5, true},     {4, 10, 5, false},
    };
    for (const due_case& c : cases) {
        EXPECT_EQ(run_row_due(c.cycle, c.every, c.cycles), c.due)
            << "cycle " << c.cycle << " every " << c.every << " of " << c.cycles;
    }
}

TEST(RunStats, TheMinuteCountsWholeDaysAndTheMinuteOfTheDay) {
    land l{};
    // The last pair is the largest clock value, 65535 * 1440 + 1439 = 94371839, so the result
    // needs more than 16 bits.
    const std::uint16_t times[][2] = {{0, 0}, {1, 0}, {1439, 0}, {0, 1}, {17, 3}, {1439, 65535}};
    for (const auto& [time, date] : times) {
        l.time = time;
        l.date = date;
        EXPECT_EQ(run_minute(l), std::uint32_t{date} * 1440u + time) << date << " " << time;
    }
}

TEST(RunStats, TheStatsRowReadsTheWorldAndTheCounts) {
    group& g = test_world_flat();
    // Bit 0 of the id decides the sex: 3 and 1 are odd and 2 is even, so the sixth column of the
    // row below is 2.
    test_add_being(g, 640, 640, 0, 0, 1000, 0x0003); // a female
    test_add_being(g, 1280, 640, 0, 0, 2001, 0x0002);
    test_add_being(g, 1920, 640, 0, 0, 3000, 0x0001); // a female
    g.land->time = 77;
    g.land->date = 2;
    g.land->weather = 5;
    const std::string row = run_stats_row(test_world(), 120, {4, 1});
    // The mean energy is truncated: 6001 / 3.
    EXPECT_EQ(row, "120,77,2,5,3,2,4,1,2000," + std::to_string(2 * 1440 + 77) + "\n");
    EXPECT_EQ(test_split(row, ',').size(), test_split(run_stats_header, ',').size());

    // With no beings there is nothing to divide the energy by, and the mean must come out as 0.
    // The land is untouched, so the minute stays 2 * 1440 + 77 = 2957.
    g.number_beings = 0;
    EXPECT_EQ(run_stats_row(test_world(), 0, {}), "0,77,2,5,0,0,0,0,0,2957\n");
}

TEST(RunStats, ABatchCountsItsDeathsAndNeverGoesBelowNone) {
    world w;
    ASSERT_NE(sim_init(w, sim_kind_first, 7), nullptr);
    const std::uint32_t founders = w.g.number_beings;
    // Three beings with their last unit of energy: the batch's movement
    // leaves them with none and they are removed.
    for (const std::uint32_t i : {1u, 4u, 9u}) w.g.beings[i].energy = 1;
    run_vital_counts counts;
    run_batch_counted(w, counts);
    EXPECT_EQ(counts.deaths, 3u);
    EXPECT_EQ(counts.births, 0u);
    EXPECT_EQ(w.g.number_beings, founders - 3);

    // Everyone dies; the batches after that count nothing.
    for (std::uint32_t i = 0; i < w.g.number_beings; ++i) w.g.beings[i].energy = 1;
    // The counts add up over batches that share one object: the 3 deaths from before plus the
    // remaining founders - 3 give founders.
    run_batch_counted(w, counts);
    EXPECT_EQ(counts.deaths, founders);
    EXPECT_EQ(w.g.number_beings, 0u);
    run_batch_counted(w, counts);
    run_batch_counted(w, counts);
    EXPECT_EQ(counts.deaths, founders);
    EXPECT_EQ(counts.births, 0u);
}

TEST(RunStats, TheBeingTableHoldsEveryRecordAsItIs) {
    world w;
    ASSERT_NE(sim_init(w, sim_kind_first, 0x2545F491u), nullptr);
    for (int i = 0; i < 300; ++i) sim_batch(w);
    group& g = w.g;
    // Values set by hand after the batches, so that the table is seen to copy fields unchanged;
    // 65535 must not turn into -1 or be clamped.
    g.beings[2].speed = 7;
    g.beings[3].state = 65535;
    g.beings[4].brain_rules[4] = 65535;
    g.current = 5;
    const std::string rows = run_beings_rows(w, 300);
    EXPECT_EQ(g.current, 5u) << "the world's own current being is left alone";

    const std::vector<std::string> header = test_split(run_beings_header, ',');
    const std::vector<std::string> lines = test_lines_of(rows);
    // Asserted, not expected, because the loop below indexes lines by being.
    ASSERT_EQ(lines.size(), g.number_beings);
    ASSERT_EQ(rows.back(), '\n');
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        SCOPED_TRACE("being " + std::to_string(i));
        const being& b = g.beings[i];
        std::vector<long> v;
        for (const std::string& f : test_split(lines[i], ',')) v.push_back(std::stol(f));
        ASSERT_EQ(v.size(), header.size());
        // being_awake judges the group's current being, so a copy is pointed at each being in turn
        // and the world's own group keeps its value.
        group at = g;
        at.current = i;
        std::vector<long> expected{300,
                                   static_cast<long>(run_minute(*g.land)),
                                   static_cast<long>(i),
                                   b.id_number,
                                   b.location_x,
                                   b.location_y,
                                   b.facing,
                                   b.speed,
                                   b.energy,
                                   b.id_number & 1,
                                   b.date_of_birth,
                                   b.state,
                                   being_awake(at)};
        // Eight genes of two bits, lowest pair first: an id of 0x1234 gives 0, 1, 3, 0, 2, 0, 1,
        // 0. Gene 0 includes the bit already written as the sex.
        for (int gene = 0; gene < 8; ++gene) expected.push_back((b.id_number >> (2 * gene)) & 3);
        for (const std::uint16_t rule : b.brain_rules) expected.push_back(rule);
        EXPECT_EQ(v, expected);
    }
}

} // namespace
