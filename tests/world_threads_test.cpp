// Several worlds in one process: each on its own thread, at the same time,
// ends byte for byte as it does when it runs alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/error_list.h"
#include "draw/draw_views.h"
#include "script/script_compile.h"
#include "sim/brain.h"
#include "sim/brain_crew.h"
#include "sim/land.h"
#include "sim/world.h"
#include "tests/test_script.h"
#include "tests/test_world.h"

namespace {

// What one world is asked to do: its seed, a script or none, its sweep
// threads.
struct world_plan {
    std::uint32_t seed;
    const char* script; // nullptr: native behaviour
    int sweep_threads;
    bool starving = false; // now and then a being left all but out of energy
    // The crew asked for 3 threads a quarter of the way, 1 halfway, and
    // sweep_threads again three quarters of the way.
    bool regauged = false;
    // Batches run ahead of their sweeps, which end only where the brains are
    // drawn and at the end, as a run does.
    bool ahead = false;
    // The crew let go halfway, so that the caller sweeps alone, and threads
    // asked for again three quarters of the way.
    bool let_go = false;
};

// Native worlds, the script that steers by the land and writes into the
// brain, and the one that fails on its first run, so that the worlds' names
// tables, compiled scripts and error lists all differ.
const world_plan plans[] = {
    {0x00010002u, nullptr, 1},
    {0x2545F491u, test_steering_script, 1},
    {0x00C0FFEEu, test_failing_script, 1},
    {0x12345678u, test_steering_script, 3},
};

// Everything a run leaves: the whole arena (display buffers, land, beings
// and brains), the error list and whether the script is still in place.
struct run_end {
    std::vector<std::uint8_t> arena;
    std::vector<std::string> errors;
    bool script_in_place = false;
    bool deaths = false;             // a cycle ended with fewer beings than it began with
    std::vector<int> threads_in_use; // what each brain_set_threads answered
    bool same_crew = false;          // the world kept the crew it first hired
    int members_let_go = 0;          // the threads sweeping once the crew was let go
};

run_end run(const world_plan& plan, int cycles) {
    world w;
    run_end end;
    if (sim_init(w, sim_kind_first, plan.seed) == nullptr) return end;
    // Ten in the morning: every being is awake and the scripts run.
    w.g.land->time = 600;
    land_cycle(*w.g.land, 0);
    script_set_pause_handler(w, test_no_pause);
    if (plan.script != nullptr) test_script_load(w, plan.script);
    end.threads_in_use.push_back(brain_set_threads(w, plan.sweep_threads));
    const brain_crew* const first_crew = w.brains.crew;
    // Drawing keeps state of its own (the Brain view's spin, the canvas),
    // which must stay with its world too.
    view_state views;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        if (plan.regauged && cycle % (cycles / 4) == 0 && cycle < cycles) {
            const int asked[] = {3, 1, plan.sweep_threads};
            end.threads_in_use.push_back(brain_set_threads(w, asked[cycle / (cycles / 4) - 1]));
        }
        if (plan.let_go && cycle == cycles / 2) {
            brain_threads_let_go(w);
            end.members_let_go = brain_crew_members(w.brains.crew);
        }
        if (plan.let_go && cycle == cycles / 4 * 3) {
            end.threads_in_use.push_back(brain_set_threads(w, plan.sweep_threads));
        }
        // It dies in the next cycle, before it can eat.
        if (plan.starving && cycle % 7 == 0 && w.g.number_beings > 1) {
            w.g.beings[static_cast<std::uint32_t>(cycle) % (w.g.number_beings - 1)].energy = 1;
        }
        const std::uint32_t before = w.g.number_beings;
        if (plan.ahead) {
            sim_batch_ahead(w);
        } else {
            sim_batch(w);
        }
        end.deaths = end.deaths || w.g.number_beings < before;
        if (cycle % 25 == 0) {
            brain_passes_end(w);
            draw_views(w, views, draw_mode_refresh, view_all);
            draw_views(w, views, draw_mode_draw, view_all);
        }
    }
    brain_passes_end(w);
    end.arena.assign(w.g.arena, w.g.arena + w.g.arena_size);
    end.errors = test_error_texts(w.errors);
    end.script_in_place = script_loaded(w) != nullptr;
    end.same_crew = w.brains.crew == first_crew;
    return end;
}

TEST(WorldThreads, WorldsOnSeparateThreadsEqualEachAlone) {
    constexpr int cycles = 200;
    std::vector<run_end> alone;
    for (const world_plan& plan : plans) alone.push_back(run(plan, cycles));

    // Each plan twice at once, so that two worlds with equal state race too.
    std::vector<run_end> together(2 * std::size(plans));
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < together.size(); ++k) {
        threads.emplace_back(
            [&together, k] { together[k] = run(plans[k % std::size(plans)], cycles); });
    }
    for (std::thread& t : threads) t.join();

    for (std::size_t k = 0; k < together.size(); ++k) {
        SCOPED_TRACE(testing::Message() << "world " << k);
        const run_end& want = alone[k % std::size(plans)];
        ASSERT_FALSE(want.arena.empty());
        ASSERT_EQ(together[k].arena.size(), want.arena.size());
        EXPECT_EQ(std::memcmp(together[k].arena.data(), want.arena.data(), want.arena.size()), 0);
        EXPECT_EQ(together[k].errors, want.errors);
        EXPECT_EQ(together[k].script_in_place, want.script_in_place);
    }
    // The plans do differ, so equal ends above are not a coincidence.
    EXPECT_NE(alone[0].arena, alone[1].arena);
    EXPECT_TRUE(alone[1].script_in_place);
    EXPECT_FALSE(alone[2].script_in_place);
    EXPECT_FALSE(alone[2].errors.empty());
    EXPECT_TRUE(alone[0].errors.empty());
}

// A world's brains come out the same whatever size of crew sweeps them,
// also while another world with its own crew runs beside it: under a script
// that writes into the brains, which has them swept before the cycle, and
// natively, where the crew sweeps while the cycle runs, through deaths that
// move brains from slot to slot; batch by batch and with batches run ahead
// of their sweeps.
TEST(WorldThreads, EveryCrewSizeSweepsTheSameBrains) {
    constexpr int cycles = 60;
    const world_plan alone[] = {{0x2545F491u, test_steering_script, 1},
                                {0x2545F491u, nullptr, 1, true}};
    for (const world_plan& plan : alone) {
        SCOPED_TRACE(plan.script != nullptr ? "scripted" : "native, starving");
        const run_end want = run(plan, cycles);
        ASSERT_FALSE(want.arena.empty());
        if (plan.starving) {
            EXPECT_TRUE(want.deaths) << "the starving die within the run";
        }
        for (const int threads : {2, 3, 8, 15}) {
            for (const bool ahead : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << threads << " sweep threads" << (ahead ? ", run ahead" : ""));
                run_end got;
                run_end beside;
                std::thread other([&beside, ahead] {
                    beside = run({0x00010002u, nullptr, 2, false, false, ahead}, cycles);
                });
                got = run({plan.seed, plan.script, threads, plan.starving, false, ahead}, cycles);
                other.join();
                ASSERT_EQ(got.arena.size(), want.arena.size());
                EXPECT_EQ(std::memcmp(got.arena.data(), want.arena.data(), want.arena.size()), 0);
                EXPECT_FALSE(beside.arena.empty());
            }
        }
    }
}

// A crew asked for fewer threads keeps the others asleep and takes them back
// when asked again: the world keeps the crew it hired, and its brains come
// out as they do on one thread.
TEST(WorldThreads, ACrewAskedForFewerThreadsKeepsTheRestForLater) {
    constexpr int cycles = 60;
    const run_end want = run({0x2545F491u, nullptr, 1}, cycles);
    const run_end got = run({0x2545F491u, nullptr, 8, false, true}, cycles);
    ASSERT_FALSE(want.arena.empty());
    ASSERT_EQ(got.arena.size(), want.arena.size());
    EXPECT_EQ(std::memcmp(got.arena.data(), want.arena.data(), want.arena.size()), 0);
    EXPECT_EQ(got.threads_in_use, (std::vector<int>{8, 3, 1, 8}));
    EXPECT_TRUE(got.same_crew);
}

// A crew let go leaves its world's caller to sweep alone, and threads asked
// for after it are a new crew: the brains come out as on one thread.
TEST(WorldThreads, ACrewLetGoLeavesTheCallerAloneUntilThreadsAreAskedFor) {
    constexpr int cycles = 60;
    const run_end want = run({0x2545F491u, nullptr, 1}, cycles);
    world_plan plan{0x2545F491u, nullptr, 8};
    plan.ahead = true;
    plan.let_go = true;
    const run_end got = run(plan, cycles);
    ASSERT_FALSE(want.arena.empty());
    ASSERT_EQ(got.arena.size(), want.arena.size());
    EXPECT_EQ(std::memcmp(got.arena.data(), want.arena.data(), want.arena.size()), 0);
    EXPECT_EQ(got.members_let_go, 1);
    EXPECT_EQ(got.threads_in_use, (std::vector<int>{8, 8}));
}

// The names table belongs to its world: loading scripts into one world
// leaves another's indexes as they were.
TEST(WorldThreads, EachWorldHasItsOwnNamesTable) {
    world a;
    world b;
    ASSERT_EQ(test_script_load(a, "function(being){apple=1;pear=2;}"), 0);
    ASSERT_EQ(test_script_load(b, "function(being){pear=5;}"), 0);
    const script_name_table& na = script_names(a);
    const script_name_table& nb = script_names(b);
    EXPECT_EQ(na.count, 50u);
    EXPECT_EQ(nb.count, 49u);
    EXPECT_STREQ(na.names[49], "pear");
    EXPECT_STREQ(nb.names[48], "pear");
}

} // namespace
