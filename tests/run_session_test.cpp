// The run loop every front end runs its worlds through: when its rows and
// checkpoints fall, a run stopped part-way against a run of that length, a
// sink that cannot keep its lines, a front end's own batch, and the watch
// on the script.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/run_session.h"
#include "app/run_stats.h"
#include "app/script_place.h"
#include "script/script_state.h"
#include "sim/world.h"
#include "tests/test_files.h"
#include "tests/test_world.h"

namespace {

namespace fs = std::filesystem;

// The end of a pinned golden run: beings die within its first 200 cycles and
// are born by cycle 1000.
void start(world& w) {
    ASSERT_TRUE(
        test_world_load(w, test_read_file(fs::path(__FILE__).parent_path() / "golden_seed1.qvs")));
    w.brains.sweep = false; // nothing here looks at them
}

// Everything a run hands its sink, and when it asks to stop.
struct seen {
    std::string stats;
    std::string beings;
    std::vector<std::uint64_t> checkpoints;
    std::vector<std::uint64_t> cycled;
    std::uint64_t stop_at = 0; // 0: never
    int batches = 0;
    // Which call of the stats or the being sink fails, from 1; 0: none.
    int stats_fails = 0;
    int beings_fails = 0;
    int stats_calls = 0;
    int beings_calls = 0;
};

bool take_stats(void* context, const std::string& lines) {
    seen& s = *static_cast<seen*>(context);
    if (++s.stats_calls == s.stats_fails) return false;
    s.stats += lines;
    return true;
}

bool take_beings(void* context, const std::string& lines) {
    seen& s = *static_cast<seen*>(context);
    if (++s.beings_calls == s.beings_fails) return false;
    s.beings += lines;
    return true;
}

void take_checkpoint(void* context, world&, std::uint64_t cycle) {
    static_cast<seen*>(context)->checkpoints.push_back(cycle);
}

bool take_cycle(void* context, world&, std::uint64_t cycle) {
    seen& s = *static_cast<seen*>(context);
    s.cycled.push_back(cycle);
    return cycle != s.stop_at;
}

run_sink full_sink(seen& s) {
    return run_sink{&s, take_stats, take_beings, take_checkpoint, take_cycle, nullptr};
}

// The first column of every row of a table, below its header.
std::vector<std::uint64_t> cycles_of(const std::string& table, const char* header) {
    std::vector<std::string> lines = test_lines_of(table);
    EXPECT_FALSE(lines.empty());
    if (lines.empty()) return {};
    EXPECT_EQ(lines[0] + "\n", header);
    std::vector<std::uint64_t> cycles;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::uint64_t cycle = std::stoull(lines[i].substr(0, lines[i].find(',')));
        if (cycles.empty() || cycles.back() != cycle) cycles.push_back(cycle);
    }
    return cycles;
}

TEST(RunSession, RowsAndCheckpointsFallAtTheStartEveryKAndAtTheEnd) {
    struct schedule_case {
        std::uint64_t cycles, stats_every, beings_every, checkpoint_every;
        std::vector<std::uint64_t> stats, beings, checkpoints;
    };
    const schedule_case cases[] = {
        {250, 100, 60, 100, {0, 100, 200, 250}, {0, 60, 120, 180, 240, 250}, {100, 200}},
        // A checkpoint never falls at the end, where the run writes it all.
        {200, 100, 200, 50, {0, 100, 200}, {0, 200}, {50, 100, 150}},
        // Every 0: the first and the last rows only.
        {90, 0, 0, 0, {0, 90}, {0, 90}, {}},
        {0, 60, 60, 1, {0}, {0}, {}},
        {3, 1, 2, 1, {0, 1, 2, 3}, {0, 2, 3}, {1, 2}},
    };
    for (const schedule_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cycles << " cycles, stats every " << c.stats_every
                                        << ", beings every " << c.beings_every);
        world w;
        start(w);
        ASSERT_FALSE(HasFatalFailure());
        const std::uint32_t founders = w.g.number_beings;
        seen s;
        const run_result r = run_session(
            w, {c.cycles, c.stats_every, c.beings_every, c.checkpoint_every}, full_sink(s));
        EXPECT_EQ(r.outcome, run_outcome::done);
        EXPECT_EQ(r.cycle, c.cycles);
        EXPECT_EQ(cycles_of(s.stats, run_stats_header), c.stats);
        EXPECT_EQ(cycles_of(s.beings, run_beings_header), c.beings);
        EXPECT_EQ(s.checkpoints, c.checkpoints);
        EXPECT_EQ(s.cycled.size(), c.cycles);
        // Every birth and death counts in exactly one row.
        std::int64_t born_less_dead = 0;
        const std::vector<std::string> rows = test_lines_of(s.stats);
        for (std::size_t i = 1; i < rows.size(); ++i) {
            const std::vector<std::string> f = test_split(rows[i], ',');
            born_less_dead += std::stoll(f[6]) - std::stoll(f[7]);
        }
        EXPECT_EQ(born_less_dead, std::int64_t{w.g.number_beings} - founders);
        sim_close(w);
    }
}

// Births and deaths, so that the counts of the cut row matter.
TEST(RunSession, AStoppedRunEndsAsARunOfThatManyCyclesWould) {
    for (const std::uint64_t stop : {std::uint64_t{1}, std::uint64_t{130}, std::uint64_t{1020}}) {
        SCOPED_TRACE(testing::Message() << "stopped at " << stop);
        world stopped, short_run;
        start(stopped);
        start(short_run);
        ASSERT_FALSE(HasFatalFailure());
        seen a, b;
        a.stop_at = stop;
        const run_result r = run_session(stopped, {1100, 60, 100, 50}, full_sink(a));
        const run_result whole = run_session(short_run, {stop, 60, 100, 50}, full_sink(b));
        EXPECT_EQ(r.outcome, run_outcome::stopped);
        EXPECT_EQ(r.cycle, stop);
        EXPECT_EQ(whole.outcome, run_outcome::done);
        EXPECT_EQ(a.stats, b.stats);
        EXPECT_EQ(a.beings, b.beings);
        EXPECT_EQ(a.checkpoints, b.checkpoints);
        EXPECT_EQ(test_world_text(stopped), test_world_text(short_run));
        sim_close(stopped);
        sim_close(short_run);
    }
}

// A table whose lines cannot be kept ends the run where they were due, with
// no batch after it; a header that cannot be kept, before the first batch.
TEST(RunSession, ASinkThatCannotKeepItsLinesEndsTheRunThere) {
    struct failing_case {
        const char* name;
        int stats_fails, beings_fails;
        std::uint64_t cycle;
    };
    const failing_case cases[] = {
        {"the stats header", 1, 0, 0},
        {"the being header", 0, 1, 0},
        {"the first stats row", 2, 0, 0},
        {"the stats row of cycle 120", 4, 0, 120},
        {"the being rows of cycle 100", 0, 3, 100},
    };
    for (const failing_case& c : cases) {
        SCOPED_TRACE(c.name);
        world w;
        start(w);
        ASSERT_FALSE(HasFatalFailure());
        const std::uint16_t minute = w.g.land->time;
        seen s;
        s.stats_fails = c.stats_fails;
        s.beings_fails = c.beings_fails;
        const run_result r = run_session(w, {300, 60, 100, 0}, full_sink(s));
        EXPECT_EQ(r.outcome, run_outcome::failed);
        EXPECT_EQ(r.cycle, c.cycle);
        EXPECT_EQ(s.cycled.size(), c.cycle);
        EXPECT_EQ(w.g.land->time, (minute + c.cycle) % 1440);
        sim_close(w);
    }
}

int batches_run = 0;
std::uint8_t counted_batch(world& w) {
    ++batches_run;
    return sim_batch(w);
}

// The desktop hands its own batch; an empty sink is the batches alone. Both
// leave the world as sim_batch does, and the rows count the same.
TEST(RunSession, AFrontEndsBatchAndAnEmptySinkChangeNothing) {
    world plain, own, bare;
    start(plain);
    start(own);
    start(bare);
    ASSERT_FALSE(HasFatalFailure());
    seen a, b;
    run_session(plain, {1000, 100, 500, 0}, full_sink(a));
    run_sink sink = full_sink(b);
    sink.batch = counted_batch;
    batches_run = 0;
    run_session(own, {1000, 100, 500, 0}, sink);
    EXPECT_EQ(batches_run, 1000);
    EXPECT_EQ(run_session(bare, {1000, 100, 500, 0}, run_sink{}).cycle, 1000u);
    EXPECT_EQ(a.stats, b.stats);
    EXPECT_EQ(a.beings, b.beings);
    EXPECT_NE(a.stats.find(",8,0,"), std::string::npos) << "the eight births of cycle 1000";
    EXPECT_EQ(test_world_text(plain), test_world_text(own));
    EXPECT_EQ(test_world_text(plain), test_world_text(bare));
    EXPECT_EQ(std::memcmp(plain.g.beings, bare.g.beings, sizeof(being) * plain.g.max_beings), 0);
    sim_close(plain);
    sim_close(own);
    sim_close(bare);
}

// The first cycle in which the world has no script in place.
struct dropped_at {
    std::uint64_t cycle = 0;
    std::uint16_t date = 0, time = 0;
};

bool look_for_the_drop(void* context, world& w, std::uint64_t cycle) {
    dropped_at& d = *static_cast<dropped_at*>(context);
    if (d.cycle == 0 && script_loaded(w) == nullptr) d = {cycle, w.g.land->date, w.g.land->time};
    return true;
}

TEST(RunSession, TheScriptsWatchNotesTheCycleItsRunFailedIn) {
    world w;
    start(w);
    ASSERT_FALSE(HasFatalFailure());
    const std::uint16_t fail_after = static_cast<std::uint16_t>((w.g.land->time + 37) % 1440);
    const std::string text =
        "function(being){if(time>" + std::to_string(fail_after) + "){time=3;}speed=1;}";
    watched_script script;
    ASSERT_EQ(watched_script_load(w, "late.qs", reinterpret_cast<const std::uint8_t*>(text.data()),
                                  static_cast<std::uint32_t>(text.size()), script),
              0);
    dropped_at drop;
    run_sink sink;
    sink.context = &drop;
    sink.cycled = look_for_the_drop;
    run_session(w, {200, 60, 60, 0}, sink, &script);
    ASSERT_GT(drop.cycle, 0u) << "the script was never dropped";
    EXPECT_EQ(script.failed_cycle, drop.cycle);
    EXPECT_EQ(script.failed_date, drop.date);
    EXPECT_EQ(script.failed_time, drop.time);
    EXPECT_TRUE(watched_script_stop(w, script));
    sim_close(w);
}

} // namespace
