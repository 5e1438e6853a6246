// The preconditions that headers state are asserted in the Debug builds (the
// sanitizer, thread and fuzzing builds) and compiled out of Release.
#include <gtest/gtest.h>

#include "app/user_control.h"
#include "core/text_buffer.h"
#include "file/sim_file.h"
#include "script/script_run.h"
#include "script/script_state.h"
#include "sim/being.h"
#include "sim/land.h"
#include "sim/world.h"
#include "tests/test_script.h"
#include "tests/test_world.h"

namespace {

#ifndef NDEBUG

// Each call breaks one stated precondition; the message is the assertion's.
TEST(PreconditionDeathTest, ABrokenPreconditionStopsADebugBuild) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    group& g = test_world_flat();
    test_add_being(g, 1000, 1000);
    g.current = g.number_beings; // one past the last being
    EXPECT_DEATH(being_awake(g), "g.current < g.number_beings");
    EXPECT_DEATH(being_behave(g), "g.current < g.number_beings");
    EXPECT_DEATH(being_mate(g), "g.current < g.number_beings");
    EXPECT_DEATH(being_birth(g, 5), "mate == -1");
    g.current = 0;
    EXPECT_DEATH(sim_init(test_world(), 3, 0), "kind == sim_kind_rebuild");
    EXPECT_DEATH(land_cycle(*g.land, 3), "mode >= 0");
    EXPECT_DEATH(being_steer(g.beings[0], 4, steer_shift), "amount <= 3");
    EXPECT_DEATH(being_steer(g.beings[0], 1, 7), "mode == steer_turn");
    EXPECT_DEATH(file_write_sim(test_world(), nullptr, nullptr), "size != nullptr");
    text_buffer text{3, 0, nullptr};
    EXPECT_DEATH(text_strip(text), "text.data != nullptr");

    ASSERT_EQ(test_script_load(test_world(), test_steering_script), 0);
    EXPECT_DEATH(script_run_being(test_world(), *script_loaded(test_world()), g.number_beings),
                 "index < w.g.number_beings");
    script_release(test_world());
    sim_close(test_world());
}

#else

TEST(PreconditionDeathTest, ABrokenPreconditionStopsADebugBuild) {
    GTEST_SKIP() << "a Release build compiles the assertions out";
}

#endif

} // namespace
