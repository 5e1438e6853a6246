// The example scripts: each one drives a fresh world for 1000 cycles without
// a single error, and does what its comment says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sim/land.h"
#include "tests/script_fixture.h"

namespace {

// Built from the path of this source as given to the compiler: an absolute path works from any
// working directory, a relative one is resolved against the current directory.
const std::filesystem::path examples_dir =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "examples";

std::string read_example(const std::string& name) {
    std::ifstream in(examples_dir / name, std::ios::binary);
    // EXPECT does not stop here: an unreadable file yields an empty text, which the caller still
    // tries to load.
    EXPECT_TRUE(in.good()) << (examples_dir / name);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class script_examples_test : public script_world {
  protected:
    // A new world of 23 founders with the example loaded.
    void start(const std::string& name) {
        sim_init(test_world(), sim_kind_first, 0x00C0FFEEu);
        ASSERT_EQ(script_load_text(read_example(name)), 0) << name << "\n"
                                                           << testing::PrintToString(error_texts());
    }
    void expect_still_loaded(const std::string& name) {
        EXPECT_NE(script_loaded(test_world()), nullptr) << name;
        EXPECT_TRUE(error_texts().empty()) << name << "\n" << testing::PrintToString(error_texts());
    }
};

TEST_F(script_examples_test, every_example_runs_1000_cycles_without_an_error) {
    // Counts the scripts found, since an empty directory would otherwise let the test pass without
    // a single run.
    int examples = 0;
    for (const auto& entry : std::filesystem::directory_iterator(examples_dir)) {
        if (entry.path().extension() != ".qs") continue;
        const std::string name = entry.path().filename().string();
        SCOPED_TRACE(name);
        ++examples;
        start(name);
        // Stops once a failed run has released the script, because further cycles would be native
        // and prove nothing about the example.
        for (int cycle = 0; cycle < 1000 && script_loaded(test_world()) != nullptr; ++cycle)
            sim_cycle(test_world());
        expect_still_loaded(name);
    }
    EXPECT_GE(examples, 4);
}

TEST_F(script_examples_test, sleep_early_keeps_dry_apes_still_in_the_evening_and_night) {
    start("sleep_early.qs");
    int resting_checks = 0;
    for (int cycle = 0; cycle < 1000; ++cycle) {
        sim_cycle(test_world());
        const group& g = world();
        // The scripts of this cycle saw the clock as it stands now.
        const int t = g.land->time;
        // The span checked wraps around midnight: minutes 1140 and 419 are checked, 420 and 1139
        // are not.
        if (t < 1140 && t >= 420) continue;
        for (std::uint32_t i = 0; i < g.number_beings; ++i) {
            const being& b = g.beings[i];
            // A shift by 6 turns a location into a map cell, so 1000 lies in cell 15. Beings in
            // water are left out.
            if (land_height(g, b.location_x >> 6, b.location_y >> 6) < water_level) continue;
            ASSERT_EQ(b.speed, 0) << "being " << i << " at minute " << t;
            ++resting_checks;
        }
    }
    EXPECT_GT(resting_checks, 0);
    expect_still_loaded("sleep_early.qs");
}

TEST_F(script_examples_test, brain_hunger_draws_each_apes_energy_as_a_bar) {
    start("brain_hunger.qs");
    // A first start is at night, when fed apes sleep; run into the day.
    for (int cycle = 0; cycle < 400; ++cycle) sim_cycle(test_world());
    const group& g = world();
    int bars = 0;
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        // Steps of 32 and 1024 pick row 16 of layer 16, the 32 cells from offset 16896.
        const std::uint8_t* row = being_brain(g, g.beings[i]) + 32 * 16 + 1024 * 16;
        int lit = 0;
        while (lit < 32 && row[lit] == 255) ++lit;
        // After the leading cells of 255 the rest must be 0, so a gap or a half-lit cell fails; a
        // wholly dark row passes but is not counted as a bar.
        for (int x = lit; x < 32; ++x) ASSERT_EQ(row[x], 0) << "being " << i << " cell " << x;
        bars += lit > 0 ? 1 : 0;
    }
    EXPECT_GT(bars, 0);
    expect_still_loaded("brain_hunger.qs");
}

} // namespace
