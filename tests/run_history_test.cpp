// The history a chart of a run keeps: its samples are the stats rows of the
// same run, before and after a full buffer is thinned.
#include <gtest/gtest.h>

#include <string>

#include "app/run_history.h"
#include "app/run_stats.h"
#include "sim/rate.h"
#include "sim/world.h"

namespace {

void start(world& w) {
    ASSERT_NE(sim_init(w, sim_kind_first, 0x00C0FFEEu), nullptr);
}

// Before the batch of `cycle` (from 1): every third cycle a being is left
// with its last unit of energy, which the batch takes, so that the rows count
// deaths at many cycles.
void doom(world& w, std::uint64_t cycle) {
    if (cycle % 3 == 0 && w.g.number_beings > 1) {
        w.g.beings[cycle % w.g.number_beings].energy = 1;
    }
}

// The stats table of `cycles` batches of the world with a row every `every`
// cycles, as the tool's run writes it but for the row of the last cycle.
std::string table_of(std::uint64_t cycles, std::uint64_t every) {
    world w;
    start(w);
    std::string table = run_stats_header;
    run_vital_counts counts;
    table += run_stats_row(w, 0, counts);
    for (std::uint64_t cycle = 1; cycle <= cycles; ++cycle) {
        doom(w, cycle);
        run_batch_counted(w, counts);
        if (cycle % every == 0) {
            table += run_stats_row(w, cycle, counts);
            counts = {};
        }
    }
    return table;
}

} // namespace

TEST(RunHistory, SamplesAreTheRowsOfTheSameRun) {
    world w;
    start(w);
    run_history h;
    run_history_start(h, w, 6, 64);
    for (std::uint64_t cycle = 1; cycle <= 120; ++cycle) {
        doom(w, cycle);
        run_history_batch(h, w);
    }
    EXPECT_EQ(h.samples.size(), 21u);
    EXPECT_EQ(h.thinned, 0u);
    const std::string table = run_history_table(h);
    EXPECT_EQ(table, table_of(120, 6));
    EXPECT_NE(table.find(",0,2,"), std::string::npos) << "rows count the deaths";
}

TEST(RunHistory, AFullBufferKeepsEveryOtherSampleAtTwiceTheStep) {
    // Capacities and runs that thin the buffer once, twice and three times.
    struct run_case {
        std::size_t capacity;
        std::uint64_t every;
        std::uint64_t cycles;
        std::uint64_t thinned;
        std::uint64_t last_every;
    };
    const run_case cases[] = {
        {4, 3, 12, 1, 6},   {4, 3, 13, 1, 6}, {4, 3, 48, 3, 24},
        {6, 2, 120, 4, 32}, {5, 1, 17, 3, 8}, {2, 5, 40, 3, 40},
    };
    for (const run_case& c : cases) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity) + ", " + std::to_string(c.cycles) +
                     " cycles");
        world w;
        start(w);
        run_history h;
        run_history_start(h, w, c.every, c.capacity);
        const std::size_t capacity = h.capacity;
        for (std::uint64_t cycle = 1; cycle <= c.cycles; ++cycle) {
            doom(w, cycle);
            run_history_batch(h, w);
        }
        EXPECT_EQ(h.thinned, c.thinned);
        EXPECT_EQ(h.every, c.last_every);
        EXPECT_LE(h.samples.size(), capacity);
        EXPECT_EQ(h.samples.capacity(), capacity) << "the buffer never grows";
        EXPECT_EQ(run_history_table(h), table_of(c.cycles, c.last_every));
    }
}

TEST(RunHistory, ABatchRunElsewhereIsCountedFromTheMarkBeforeIt) {
    // A frame closes the rate window between batches, which empties the
    // count the births and deaths are told from.
    world w;
    start(w);
    run_history h;
    run_history_start(h, w, 10, 16);
    for (std::uint32_t cycle = 1; cycle <= 60; ++cycle) {
        doom(w, cycle);
        run_history_before(h, w);
        sim_batch(w);
        run_history_after(h, w);
        rate_update(w.rate, 7000 * cycle);
    }
    EXPECT_EQ(run_history_table(h), table_of(60, 10));
}

TEST(RunHistory, StartingAgainForgetsTheOldRun) {
    world w;
    start(w);
    run_history h;
    run_history_start(h, w, 1, 4);
    for (int cycle = 0; cycle < 9; ++cycle) run_history_batch(h, w);
    ASSERT_GT(h.thinned, 0u);
    run_history_start(h, w, 60, 4);
    EXPECT_EQ(h.cycles, 0u);
    EXPECT_EQ(h.thinned, 0u);
    EXPECT_EQ(h.every, 60u);
    ASSERT_EQ(h.samples.size(), 1u);
    EXPECT_EQ(h.samples[0], run_stats_take(w, 0, {}));
}
