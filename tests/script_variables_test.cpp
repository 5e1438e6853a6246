// The script's variables: what every built-in name reads and stores, their
// range checks, the being's values in and out, and the brain cell.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "script/script_biology.h"
#include "sim/land.h"
#include "sim/line_walk.h"
#include "tests/script_fixture.h"

namespace {

using lines = std::vector<std::string>;

// Three beings: the fixture's at (1000, 2000) and two more.
class script_variables_test : public script_world {
  protected:
    // The base set-up runs first, so being 0 is already in place and the two added here get the
    // indexes 1 and 2. Tests rely on that order: select_being=1 reaches the being at (9000,
    // 12000), and runs for index 2 use the one at (300, 400).
    void SetUp() override {
        script_world::SetUp();
        test_add_being(world(), 9000, 12000, 0, 0, 2000, 0x0F0F);
        world().beings[1].date_of_birth = 77;
        test_add_being(world(), 300, 400, 32, 3, 1500, 0x0001);
    }

    // Runs `body` as the body of `being` for being `index`; the run must
    // succeed.
    std::int32_t read(const std::string& body, const std::string& name, std::uint32_t index = 0) {
        // This is an EXPECT because an ASSERT cannot be used in a function that returns a value.
        // After a failed run the variable is still returned, so a second mismatch may follow the
        // first.
        EXPECT_EQ(run("function(being){" + body + "}", index), 0)
            << body << "\n"
            << testing::PrintToString(error_texts());
        return var(name);
    }
    lines failure(const std::string& body, std::uint32_t index = 0) {
        // Clearing the list first means the returned lines come from this run alone, so callers
        // can compare the whole list and not just look for a line in it.
        error_list_reset(test_world().errors);
        EXPECT_EQ(run("function(being){" + body + "}", index), -1) << body;
        return error_texts();
    }
};

// A full turn is 64 steps and the vector is 840 long, so 16 steps is a quarter turn and gives (0,
// 840). Negative angles are written as a subtraction from zero: 0-48 is -48, whose low six bits
// are 16, which gives the same vector as 16.
TEST_F(script_variables_test, vector_x_and_y_are_cosine_and_sine_of_the_angle) {
    const struct {
        const char* angle;
        std::int32_t x, y;
    } cases[] = {
        {"0", 840, 0},
        {"16", 0, 840},
        {"32", -840, 0},
        {"48", 0, -840},
        {"64", 840, 0},
        {"1", 835, 82},
        {"8", 593, 593},
        {"0-8", 593, -594},       // the shift floors: -19008 >> 5
        {"0-48", 0, 840},         // only the low six bits count
        {"65535*65535", 835, 82}, // -131071, whose low six bits are 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        // The angle is set again in each of the two runs, so neither reading depends on a value
        // left by the run before.
        const std::string set = std::string("vector_angle=") + c.angle + ";";
        EXPECT_EQ(read(set + "a=vector_x;", "a"), c.x);
        EXPECT_EQ(read(set + "a=vector_y;", "a"), c.y);
    }
}

TEST_F(script_variables_test, constants_and_the_clock) {
    static const char* const patterns[] = {
        "biology_area",      "biology_height", "biology_water",  "biology_moving_sun",
        "biology_total_sun", "biology_bush",   "biology_grass",  "biology_tree",
        "biology_insect",    "biology_mouse",  "biology_parrot", "biology_lizard",
        "biology_eagle",
    };
    // The order of the list is the check: each name must read as its position, from 0 for
    // biology_area to 12 for biology_eagle. These are the same numbers that biology_operator
    // accepts.
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(patterns[i]);
        EXPECT_EQ(read(std::string("a=") + patterns[i] + ";", "a"), i);
    }
    EXPECT_EQ(read("a=water_level;", "a"), 128);
    EXPECT_EQ(read("a=hungry;", "a"), 1280);
    // Three different values are put straight into the land, so a name that read the wrong field
    // would show up.
    world().land->time = 777;
    world().land->date = 42;
    world().land->weather = 5;
    EXPECT_EQ(read("a=time;", "a"), 777);
    EXPECT_EQ(read("a=date;", "a"), 42);
    EXPECT_EQ(read("a=weather;", "a"), 5);
    // A name added by a script reads 0 until set.
    EXPECT_EQ(read("a=nothing_yet;", "a"), 0);
}

// Being 1 is read by runs for being 0 that change select_being first. Its id_number, 0x0F0F, is
// the last argument given to test_add_being in SetUp.
TEST_F(script_variables_test, beings_are_read_through_select_being) {
    EXPECT_EQ(read("a=current_being;", "a", 2), 2);
    EXPECT_EQ(read("a=number_beings;", "a", 2), 3);
    EXPECT_EQ(read("a=select_being;", "a", 2), 2);
    // As it starts, select_being is the being's own index.
    EXPECT_EQ(read("a=location_x;", "a", 2), 300);
    EXPECT_EQ(read("a=location_y;", "a", 2), 400);
    EXPECT_EQ(read("a=location_x;", "a"), 1000);
    EXPECT_EQ(read("select_being=1;a=location_x;", "a"), 9000);
    EXPECT_EQ(read("select_being=1;a=location_y;", "a"), 12000);
    EXPECT_EQ(read("select_being=1;a=id_number;", "a"), 0x0F0F);
    EXPECT_EQ(read("select_being=1;a=date_of_birth;", "a"), 77);
    // The being's facing, speed and energy come in as variables.
    EXPECT_EQ(read("", "facing", 2), 32);
    // The body is empty, so the variable can hold only what was copied in from the being before
    // the script ran.
    EXPECT_EQ(read("", "speed", 2), 3);
    EXPECT_EQ(read("", "energy", 2), 1500);

    // With three beings the valid indexes are 0 to 2, so 3 is the first one refused. The product
    // 65535*65535 wraps to -131071 and is refused as a negative index.
    const lines out{"Selected being out of range", "First value failed"};
    EXPECT_EQ(failure("select_being=3;a=location_x;"), out);
    EXPECT_EQ(failure("select_being=0-1;a=location_y;"), out);
    EXPECT_EQ(failure("select_being=65535*65535;a=id_number;"), out);
    // The failing name is now the right-hand operand, so the second error line speaks of the
    // second value and not the first.
    EXPECT_EQ(failure("select_being=3;a=1+date_of_birth;"),
              (lines{"Selected being out of range", "Second value failed"}));
}

TEST_F(script_variables_test, heights_at_the_being_and_at_the_test_point) {
    // A height cell covers 64 units each way, so the being at (1000, 2000) stands in cell (15,
    // 31).
    test_set_height(world(), 1000 / 64, 2000 / 64, 201);
    test_set_height(world(), 255, 255, 7);
    test_set_height(world(), 0, 1, 99);
    EXPECT_EQ(read("a=location_z;", "a"), 201);
    // 16383 / 64 is 255, the last cell, which makes 16383 the largest valid coordinate. In the
    // next case 63 still falls in cell 0 while 64 is already in cell 1, so a swap of x and y would
    // miss the 99.
    EXPECT_EQ(read("test_x=16383;test_y=16383;a=test_z;", "a"), 7);
    EXPECT_EQ(read("test_x=63;test_y=64;a=test_z;", "a"), 99);

    const lines out{"Test value(s) out of range", "First value failed"};
    // Each entry puts one coordinate just outside 0 to 16383. All three names that use the test
    // point must refuse it with the same two lines.
    for (const char* bad : {"test_x=16384;", "test_x=0-1;", "test_y=16384;", "test_y=0-1;"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(failure(std::string(bad) + "a=test_z;"), out);
        EXPECT_EQ(failure(std::string(bad) + "a=is_visible;"), out);
        EXPECT_EQ(failure(std::string(bad) + "a=biology_output;"), out);
    }
}

TEST_F(script_variables_test, is_visible_looks_from_the_current_being) {
    // Being 0 faces 10 steps round from east; its own location is visible.
    EXPECT_EQ(read("test_x=location_x;test_y=location_y;a=is_visible;", "a"), 1);
    // Being 2 faces west (32): a point far to its east is behind it.
    world().current = 0;
    EXPECT_EQ(read("test_x=5000;test_y=400;a=is_visible;", "a", 2), 0);
    // The run for being 2 has moved current from 0 to 2, so the view was taken from the being that
    // runs and not from the one current before.
    EXPECT_EQ(world().current, 2u);
    world().current = 2;
    // The same two points are asked of being_can_see directly, so the script's answers are held
    // against the function as well as against the expected numbers. Being 2 stands at x 300, so
    // 100 lies ahead of it and 5000 behind.
    EXPECT_EQ(being_can_see(world(), 5000, 400), 0);
    EXPECT_EQ(being_can_see(world(), 100, 400), 1);
    EXPECT_EQ(read("test_x=100;test_y=400;a=is_visible;", "a", 2), 1);
}

TEST_F(script_variables_test, biology_output_scores_the_test_cell) {
    for (int x = 0; x < 256; ++x) {
        // The slopes differ along x and y and wrap at 256, so reading a neighbouring cell or
        // swapping the axes is likely to change a score.
        for (int y = 0; y < 256; ++y) test_set_height(world(), x, y, (x * 7 + y * 13) & 255);
    }
    for (int pattern = 0; pattern < 13; ++pattern) {
        SCOPED_TRACE(pattern);
        // The expected score comes from land_operator itself. Test point (2600, 16383) is cell
        // (40, 255), since 2600 / 64 is 40 and 16383 / 64 is 255, so the cell is on the edge of
        // the map.
        const std::int32_t expected =
            land_operator(*world().land, land_heights(world()), 40, 255, pattern);
        EXPECT_EQ(read("test_x=2600;test_y=16383;biology_operator=" + std::to_string(pattern) +
                           ";a=biology_output;",
                       "a"),
                  expected);
    }
    const lines out{"Operator out of range", "First value failed"};
    EXPECT_EQ(failure("biology_operator=13;a=biology_output;"), out);
    EXPECT_EQ(failure("biology_operator=0-1;a=biology_output;"), out);
    // The test point is checked before the pattern.
    EXPECT_EQ(failure("test_x=16384;biology_operator=13;a=biology_output;"),
              (lines{"Test value(s) out of range", "First value failed"}));
}

TEST_F(script_variables_test, random_draws_from_the_land_generator) {
    // The draws are made on a copy, so working out the expected numbers does not advance the
    // world's own generator.
    land expected = *world().land;
    const std::int32_t first_draw = math_random(expected);
    const std::int32_t second_draw = math_random(expected);
    ASSERT_EQ(run("function(being){a=random;b=random;}"), 0);
    EXPECT_EQ(var("a"), first_draw);
    EXPECT_EQ(var("b"), second_draw);
    // Equal states show that the run made exactly these two draws; an extra one would leave the
    // right numbers in a and b but move the state on.
    EXPECT_EQ(world().land->random_state[0], expected.random_state[0]);
    EXPECT_EQ(world().land->random_state[1], expected.random_state[1]);
}

TEST_F(script_variables_test, brain_value_reads_and_writes_one_cell_of_the_current_brain) {
    // The offset is x + 32 * y + 1024 * z. For (1, 2, 3) that is 1 + 64 + 3072 = 3137, and (31,
    // 31, 31) gives 32767, the last cell a script can reach.
    const struct {
        int x, y, z;
        std::size_t offset;
    } cells[] = {{0, 0, 0, 0}, {1, 2, 3, 3137}, {31, 31, 31, 32767}};
    for (const auto& c : cells) {
        SCOPED_TRACE(c.offset);
        const std::string at = "brain_x=" + std::to_string(c.x) +
                               ";brain_y=" + std::to_string(c.y) +
                               ";brain_z=" + std::to_string(c.z) + ";";
        ASSERT_EQ(run("function(being){" + at + "brain_value=200;a=brain_value;}", 1), 0);
        EXPECT_EQ(var("a"), 200);
        EXPECT_EQ(being_brain(world(), world().beings[1])[c.offset], 200);
        // The cell is cleared again because the sweep below expects every byte of every brain to
        // be 0.
        being_brain(world(), world().beings[1])[c.offset] = 0;
    }
    // Nothing else of any brain changed: not the second half, not the others.
    for (std::uint32_t b = 0; b < world().number_beings; ++b) {
        const std::uint8_t* brain = being_brain(world(), world().beings[b]);
        for (std::size_t i = 0; i < brain_size; ++i) ASSERT_EQ(brain[i], 0) << b << " " << i;
    }

    const lines value_out{"Brain value out of range", "Assign value failed"};
    // Both the location and the value are bad here, and the value is the one reported, so it is
    // checked first.
    EXPECT_EQ(failure("brain_z=99;brain_value=256;"), value_out);
    EXPECT_EQ(failure("brain_value=0-1;"), value_out);
    const lines where_out{"Brain location(s) out of range", "Assign value failed"};
    // 255 is the largest value a cell takes, so only the coordinate can be at fault; coordinates
    // run from 0 to 31.
    EXPECT_EQ(failure("brain_z=32;brain_value=255;"), where_out);
    EXPECT_EQ(failure("brain_x=0-1;brain_value=1;"), where_out);
    EXPECT_EQ(failure("brain_y=32;a=brain_value;"),
              (lines{"Brain location(s) out of range", "First value failed"}));
}

// Defining a function stores its body position under its name by the same route as an assignment,
// so this name sends the position into a brain cell, where the limit of 255 applies.
TEST_F(script_variables_test, a_function_named_brain_value_stores_its_body_in_the_cell) {
    // The body position, 9, fits a cell; cell (0, 0, 0) then holds it.
    ASSERT_EQ(run("function(brain_value){}function(being){a=brain_value;}"), 0);
    EXPECT_EQ(var("a"), 9);
    EXPECT_EQ(being_brain(world(), first())[0], 9);
}

TEST_F(script_variables_test, facing_speed_and_energy_go_back_wrapped_and_clamped) {
    // Each row sets one value, and the other two must come back as they were. Negative facings
    // follow 63 plus the remainder by 64: -1 gives 62 and -64 gives 63, so a plain mask of the low
    // six bits would not match. Speed is held to 0 to 39 and energy to 0 to 3840.
    const struct {
        std::string set;
        int facing, speed, energy;
    } cases[] = {
        {"facing=70;", 6, 5, 3000},
        {"facing=64;", 0, 5, 3000},
        {"facing=63;", 63, 5, 3000},
        {"facing=0-1;", 62, 5, 3000},
        {"facing=0-64;", 63, 5, 3000},
        {"facing=0-65;", 62, 5, 3000},
        {"facing=32768*32768;facing=facing+facing;", 63, 5, 3000}, // the most negative value
        {"speed=100;", 10, 39, 3000},
        {"speed=45;", 10, 39, 3000},
        {"speed=39;", 10, 39, 3000},
        {"speed=0-3;", 10, 0, 3000},
        {"energy=5000;", 10, 5, 3840},
        {"energy=3840;", 10, 5, 3840},
        {"energy=0-5;", 10, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        // The run writes back into the being, so the starting values must be restored before each
        // case.
        first().facing = 10;
        first().speed = 5;
        first().energy = 3000;
        ASSERT_EQ(run("function(being){" + c.set + "}"), 0);
        EXPECT_EQ(first().facing, c.facing);
        EXPECT_EQ(first().speed, c.speed);
        EXPECT_EQ(first().energy, c.energy);
    }
}

TEST_F(script_variables_test, read_and_write_of_names_without_a_value) {
    // An empty script is enough to have a program to call script_read and script_write on
    // directly, without running anything.
    ASSERT_EQ(script_load_text("function(being){}"), 0);
    script_program& s = *script_loaded(test_world());
    script_reset(s);
    std::int32_t value = 0;
    for (int keyword = 0; keyword <= 3; ++keyword) {
        EXPECT_EQ(script_read(test_world(), s, script_kind_name, static_cast<std::uint8_t>(keyword),
                              value),
                  -1);
    }
    EXPECT_EQ(script_read(test_world(), s, '(', 0, value), -1);
    EXPECT_EQ(script_read(test_world(), s, script_kind_operator, 1, value), -1);
    // Indexes 0 to 34 all refuse a write. Index 255, the highest that fits the argument, is an
    // ordinary variable and keeps the -7 given to it below.
    for (int index = 0; index < 35; ++index) {
        EXPECT_EQ(script_write(test_world(), s, static_cast<std::uint8_t>(index), 1), -1) << index;
    }
    EXPECT_TRUE(error_texts().empty()); // none of these says anything itself
    EXPECT_EQ(script_write(test_world(), s, 255, -7), 0);
    EXPECT_EQ(script_read(test_world(), s, script_kind_name, 255, value), 0);
    EXPECT_EQ(value, -7);
}

} // namespace
