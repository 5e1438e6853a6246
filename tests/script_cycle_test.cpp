// A loaded script in the simulation cycle: it takes every awake being in
// place of native behaviour, and a run that fails hands that being and every
// later one back to native behaviour for good.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/land.h"
#include "tests/script_fixture.h"

namespace {

// Four males (no births) on flat land by day, in the fixture's world.
class script_cycle_test : public script_world {
  protected:
    void SetUp() override {
        script_world::SetUp();
        test_add_being(world(), 5000, 6000, 20, 0, 2500, 0x0002);
        test_add_being(world(), 9000, 300, 40, 2, 3800, 0x0100);
        test_add_being(world(), 12000, 15000, 60, 9, 1000, 0x4444);
    }
};

// Holds its own copies of the land record and the beings, because the expected cycle and the real
// one both run in the same world and overwrite it.
struct snapshot {
    land land_record;
    std::vector<being> beings;
    std::uint32_t number_beings;

    explicit snapshot(const group& g)
        : land_record(*g.land), beings(g.beings, g.beings + g.number_beings),
          number_beings(g.number_beings) {}
    void restore(group& g) const {
        *g.land = land_record;
        std::memcpy(g.beings, beings.data(), beings.size() * sizeof(being));
        g.number_beings = number_beings;
        g.selected = 0;
    }
};

// What the cycle must do when the script sets speed 7 for the first
// `scripted` awake beings and the rest behave natively.
void expected_cycle(group& g, std::uint32_t scripted) {
    land_cycle(*g.land, 2);
    beings_move(g);
    beings_remove_dead(g);
    // being_awake and being_behave are passed only the group, so g.current has to be the loop
    // counter itself; a local index would leave them without the being they must work on.
    for (g.current = 0; g.current < g.number_beings; ++g.current) {
        if (being_awake(g) == 0) continue;
        // The limit is an index, so a sleeping being below it still uses up a place: with scripted
        // 2, only beings 0 and 1 can get speed 7.
        if (g.current < scripted) {
            g.beings[g.current].speed = 7;
        } else {
            being_behave(g);
        }
    }
}

void expect_same_world(const snapshot& expected, const group& g) {
    EXPECT_EQ(std::memcmp(&expected.land_record, g.land, sizeof(land)), 0);
    // The count is an ASSERT since the loop indexes the copied vector up to g.number_beings; a
    // larger count would read past its end.
    ASSERT_EQ(expected.number_beings, g.number_beings);
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        EXPECT_EQ(std::memcmp(&expected.beings[i], &g.beings[i], being_saved_size), 0)
            << "being " << i;
    }
}

TEST_F(script_cycle_test, a_failing_run_hands_that_being_and_later_ones_to_native_behaviour) {
    const snapshot start(world());
    // For k from 0 to 3 the script fails at being k; 4 matches no index, so in that pass no run
    // fails and the script stays loaded.
    for (std::uint32_t k = 0; k <= 4; ++k) {
        SCOPED_TRACE(testing::Message() << "fails at being " << k);
        start.restore(world());
        expected_cycle(world(), k);
        const snapshot expected(world());

        start.restore(world());
        error_list_reset(test_world().errors);
        // f is never defined, so run(f) fails after speed=7 is already set. A failed run stores
        // nothing, so with k 2 beings 0 and 1 keep speed 7 while 2 and 3 behave natively.
        ASSERT_EQ(script_load_text("function(being){speed=7;if(current_being==" +
                                   std::to_string(k) + "){run(f);}}"),
                  0);
        EXPECT_EQ(sim_cycle(test_world()), view_meters | view_terrain | view_map);
        expect_same_world(expected, world());
        if (k < 4) {
            EXPECT_EQ(script_loaded(test_world()), nullptr);
            // One message even for k 0, where three more beings follow, shows that the script is
            // not tried again in that cycle.
            EXPECT_EQ(error_texts(), std::vector<std::string>{"Function out of range"});
        } else {
            EXPECT_NE(script_loaded(test_world()), nullptr);
            EXPECT_TRUE(error_texts().empty());
        }
    }
}

TEST_F(script_cycle_test, after_a_failure_every_later_cycle_is_native) {
    const snapshot start(world());
    for (int i = 0; i < 5; ++i) expected_cycle(world(), 0);
    const snapshot expected(world());

    start.restore(world());
    // Division by zero gives 0 and is no error; the run fails at run(speed), because 0 is not the
    // value of a defined function.
    ASSERT_EQ(script_load_text("function(being){speed=energy/0;run(speed);}"), 0);
    for (int i = 0; i < 5; ++i) sim_cycle(test_world());
    expect_same_world(expected, world());
    EXPECT_EQ(error_texts(), std::vector<std::string>{"Function out of range"});
}

TEST_F(script_cycle_test, asleep_beings_get_neither_script_nor_native_behaviour) {
    world().land->time = 0; // night
    world().beings[1].speed = 0;
    world().beings[1].energy = 3000;
    ASSERT_EQ(script_load_text("function(being){speed=7;}"), 0);
    sim_cycle(test_world());
    ASSERT_GT(world().land->weather, 2);
    EXPECT_EQ(world().beings[1].speed, 0); // asleep: on land, fed and still
    EXPECT_EQ(world().beings[3].speed, 7); // hungry beings stay awake at night
    EXPECT_NE(script_loaded(test_world()), nullptr);
}

TEST_F(script_cycle_test, the_being_takes_the_stored_values_wrapped_and_clamped) {
    ASSERT_EQ(script_load_text("function(being){if(current_being){speed=45;energy=5000;facing=64;}"
                               "if(current_being==0){speed=0-3;energy=7;facing=0-1;}}"),
              0);
    sim_cycle(test_world());
    EXPECT_EQ(first().speed, 0);
    EXPECT_EQ(first().energy, 7);
    // -1 comes back as 62 and not 63, and 64 comes back as 0 below, which fits a wrap at 64 that
    // also drops the lowest bit.
    EXPECT_EQ(first().facing, 62);
    for (std::uint32_t i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(world().beings[i].speed, 39);
        EXPECT_EQ(world().beings[i].energy, 3840);
        EXPECT_EQ(world().beings[i].facing, 0);
    }
}

TEST_F(script_cycle_test, new_and_open_keep_the_script_and_close_releases_it) {
    ASSERT_EQ(script_load_text("function(being){speed=1;}"), 0);
    // The same pointer afterwards shows that the program was kept, not released and compiled anew.
    script_program* loaded = script_loaded(test_world());
    sim_init(test_world(), sim_kind_new, 99);
    EXPECT_EQ(script_loaded(test_world()), loaded);
    sim_init(test_world(), sim_kind_rebuild, 0);
    EXPECT_EQ(script_loaded(test_world()), loaded);
    sim_cycle(test_world());
    EXPECT_EQ(script_loaded(test_world()), loaded);
    sim_close(test_world());
    EXPECT_EQ(script_loaded(test_world()), nullptr);
}

} // namespace
