// A world whose brains nobody sees may leave their sweeps out: everything
// else it holds, every file it writes and every view but the Brain view come
// out as in the same world sweeping its brains, through births, deaths and
// scripts. Both run from the end of a pinned golden run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "draw/draw_views.h"
#include "script/script_compile.h"
#include "script/script_state.h"
#include "sim/brain.h"
#include "sim/world.h"
#include "tests/test_files.h"
#include "tests/test_script.h"
#include "tests/test_world.h"

namespace {

namespace fs = std::filesystem;

const fs::path source = fs::path(__FILE__).parent_path();

// Grazes by the grass underfoot; on day 7, from minute 400, loops until its
// run fails, so that the beings go on natively from then on.
constexpr char failing_later[] = "function(being){"
                                 "biology_operator=biology_grass;"
                                 "test_x=location_x;test_y=location_y;"
                                 "here=biology_output;"
                                 "if(here<100){facing=facing+5;}"
                                 "if(date>6){if(time>400){while(1){}}}}";

void start(world& w, const std::string& script) {
    ASSERT_TRUE(test_world_load(w, test_read_file(source / "golden_seed1.qvs")));
    script_set_pause_handler(w, test_no_pause);
    if (!script.empty()) {
        ASSERT_EQ(test_script_load(w, script), 0);
    }
}

// The Meters, Terrain and Map buffers as a frame draws them.
std::vector<std::uint8_t> drawn(world& w) {
    constexpr std::uint8_t seen = view_meters | view_terrain | view_map;
    view_state remembered;
    draw_views(w, remembered, draw_mode_draw, seen);
    const std::uint8_t* a = w.g.arena;
    const std::uint8_t* meters = a + arena_meters_offset;
    const std::uint8_t* terrain = a + arena_terrain_offset; // the Map follows it
    std::vector<std::uint8_t> views(meters, meters + arena_meters_size);
    views.resize(arena_meters_size + arena_map_offset + arena_map_size - arena_terrain_offset);
    std::copy(terrain, a + arena_map_offset + arena_map_size, views.begin() + arena_meters_size);
    draw_views(w, remembered, draw_mode_erase, seen);
    return views;
}

struct script_case {
    const char* name;
    std::string script;
    bool births_and_deaths;
    bool dropped; // the script failed a run and was dropped
};

TEST(SweepSkipSlow, EverythingButTheBrainsIsTheSameWithoutSweeps) {
    const script_case cases[] = {
        {"native", "", true, false},
        {"a script that fails on day 7", failing_later, true, true},
        {"seek_grassland.qs", test_read_file(source.parent_path() / "examples/seek_grassland.qs"),
         false, false},
    };
    for (const script_case& c : cases) {
        SCOPED_TRACE(c.name);
        world sweeping;
        world skipping;
        start(sweeping, c.script);
        start(skipping, c.script);
        ASSERT_FALSE(HasFatalFailure());
        // The crew is another way of sweeping; it must change nothing either.
        brain_set_threads(sweeping, 3);
        skipping.brains.sweep = false;

        std::uint32_t births = 0;
        std::uint32_t deaths = 0;
        for (int cycle = 1; cycle <= 2500; ++cycle) {
            const std::uint32_t before = sweeping.g.number_beings;
            const std::uint32_t counted = sweeping.rate.count;
            sim_batch(sweeping);
            sim_batch(skipping);
            const std::uint32_t survivors = sweeping.rate.count - counted;
            deaths += before - survivors;
            births += sweeping.g.number_beings - survivors;
            if (cycle % 100 != 0) continue;
            SCOPED_TRACE(testing::Message() << "cycle " << cycle);
            ASSERT_EQ(test_world_text(skipping), test_world_text(sweeping));
            ASSERT_EQ(skipping.g.selected, sweeping.g.selected);
            ASSERT_EQ(std::memcmp(skipping.g.beings, sweeping.g.beings,
                                  sizeof(being) * sweeping.g.max_beings),
                      0);
            ASSERT_EQ(drawn(skipping), drawn(sweeping));
            ASSERT_EQ(script_loaded(skipping) == nullptr, script_loaded(sweeping) == nullptr);
        }
        if (c.births_and_deaths) {
            EXPECT_GT(births, 0u);
            EXPECT_GT(deaths, 0u);
        }
        EXPECT_EQ(script_loaded(sweeping) == nullptr, c.script.empty() || c.dropped);
        EXPECT_TRUE(brain_readable(sweeping));
        EXPECT_FALSE(brain_readable(skipping));
        EXPECT_NE(std::memcmp(being_brain(skipping.g, skipping.g.beings[0]),
                              being_brain(sweeping.g, sweeping.g.beings[0]), brain_size),
                  0)
            << "the sweeps were left out";
    }
}

// A script that names brain_value has the brains swept though the world
// leaves its sweeps out, so the script reads what it would read anyway.
TEST(SweepSkipSlow, AScriptThatTouchesBrainsHasThemSwept) {
    const std::string script = test_read_file(source.parent_path() / "examples/brain_hunger.qs");
    world sweeping;
    world skipping;
    start(sweeping, script);
    start(skipping, script);
    ASSERT_FALSE(HasFatalFailure());
    skipping.brains.sweep = false;
    for (int cycle = 0; cycle < 300; ++cycle) {
        sim_batch(sweeping);
        sim_batch(skipping);
    }
    ASSERT_NE(script_loaded(skipping), nullptr);
    EXPECT_TRUE(brain_readable(skipping));
    EXPECT_EQ(std::memcmp(skipping.g.arena, sweeping.g.arena, sweeping.g.arena_size), 0);
}

} // namespace
