// Keys and held pointer input on the selected being.
#include <gtest/gtest.h>

#include "app/user_control.h"
#include "test_world.h"
#include "tests/test_world.h"

namespace {

// GoogleTest constructs a new fixture for each test, so test_world_flat() runs again before every
// body. The reference g stays valid for that whole test.
class UserControl : public testing::Test {
  protected:
    group& g = test_world_flat();
    being& add(std::uint16_t x, std::uint16_t y, std::uint8_t facing = 0) {
        return g.beings[test_add_being(g, x, y, facing)];
    }
};

} // namespace

TEST_F(UserControl, NothingHappensWithoutASelection) {
    add(1000, 1000, 5);
    g.selected = -1;
    being before;
    std::memcpy(&before, &g.beings[0], sizeof before); // padding included
    const std::uint8_t angle = test_screen().view.brain_view_angle;
    // The last four codes are the first four plus 2048 (28 + 2048 = 2076). The table in
    // ArrowKeysTurnStepAndShift uses 2076 and 2077 as the control arrows.
    const int codes[] = {28, 29, 30, 31, 2076, 2077, 2078, 2079};
    for (int window = 0; window < 4; ++window) {
        for (int code : codes) EXPECT_EQ(key_action(g, window, code), 0) << window << " " << code;
        EXPECT_EQ(pointer_action(test_world().g, test_screen().view, window, 10, 10, false), 0);
        EXPECT_EQ(pointer_action(test_world().g, test_screen().view, window, 200, 200, true), 0);
    }
    EXPECT_EQ(g.selected, -1);
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): a byte copy of a zeroed record
    EXPECT_EQ(std::memcmp(&before, &g.beings[0], sizeof before), 0);
    EXPECT_EQ(test_screen().view.brain_view_angle, angle);
}

// Windows 0 to 2 turn and step the being by its facing, while window 3 shifts it 100 units along
// the map axes. Wrapping is not modular: 50 - 100 lands on 16383, not 16334, and 16300 + 100 lands
// on 0, not 16. A step forward is 52 units and a step back is 53.
TEST_F(UserControl, ArrowKeysTurnStepAndShift) {
    struct key_case {
        const char* name;
        int window;
        int code;
        std::uint16_t x, y;
        std::uint8_t facing;
        std::uint16_t expect_x, expect_y;
        std::uint8_t expect_facing;
    };
    const key_case cases[] = {
        {"map left", 3, 28, 5000, 5000, 0, 4900, 5000, 0},
        {"map right", 3, 29, 5000, 5000, 0, 5100, 5000, 0},
        {"map up", 3, 30, 5000, 5000, 0, 5000, 4900, 0},
        {"map down", 3, 31, 5000, 5000, 0, 5000, 5100, 0},
        {"map left wraps", 3, 28, 50, 5000, 0, 16383, 5000, 0},
        {"map down wraps", 3, 31, 5000, 16300, 0, 5000, 0, 0},
        {"left turns -1", 0, 28, 5000, 5000, 0, 5000, 5000, 63},
        {"right turns +1", 2, 29, 5000, 5000, 63, 5000, 5000, 0},
        {"up steps forward", 1, 30, 5000, 5000, 0, 5052, 5000, 0},
        {"down steps back, one unit more", 0, 31, 5000, 5000, 0, 4947, 5000, 0},
        {"up facing 16 goes down the map", 2, 30, 5000, 5000, 16, 5000, 5052, 16},
        {"step wraps at the edge", 0, 30, 16380, 0, 0, 0, 0, 0},
        {"control left turns in the map", 3, 2076, 5000, 5000, 10, 5000, 5000, 9},
        {"control right turns", 0, 2077, 5000, 5000, 10, 5000, 5000, 11},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptying the list makes the new being the one under selection, so each case starts from
        // its own place and facing instead of the last case's result.
        g.number_beings = 0;
        being& b = add(c.x, c.y, c.facing);
        EXPECT_EQ(key_action(g, c.window, c.code), 13);
        EXPECT_EQ(b.location_x, c.expect_x);
        EXPECT_EQ(b.location_y, c.expect_y);
        EXPECT_EQ(b.facing, c.expect_facing);
    }
}

// Calls being_steer directly, which allows amounts that no key produces. The steps build on one
// another: the first leaves (16383, 16383), shift 1 takes 100 from y, and shift 2 adds 100 to x,
// which passes 16383 and becomes 0.
TEST_F(UserControl, StepsAndShiftsWrapBothCoordinates) {
    being& b = add(0, 0, 40);
    // Facing 40 points up and to the left: both coordinates go below zero.
    being_steer(b, 32, steer_step);
    EXPECT_EQ(b.location_x, 16383);
    EXPECT_EQ(b.location_y, 16383);
    being_steer(b, 1, steer_shift);
    EXPECT_EQ(b.location_y, 16283);
    being_steer(b, 2, steer_shift);
    EXPECT_EQ(b.location_x, 0) << "above 16383 becomes 0";
    // Amounts far outside what the keys use wrap like a step past the edge.
    being_steer(b, 2000000000, steer_step);
    EXPECT_EQ(b.location_y, 16383);
    // Only the range is checked here. Facings run from 0 to 63, and a negative or huge turn must
    // not leave that range.
    being_steer(b, -2000000000, steer_turn);
    EXPECT_LT(b.facing, 64);
}

// Five beings give indices 0 to 4, so next from 4 must return to 0 and previous from 0 must go to
// 4. The calls use different windows because the two keys work alike in each of them.
TEST_F(UserControl, NextAndPreviousCycleThroughTheBeings) {
    for (int i = 0; i < 5; ++i) add(static_cast<std::uint16_t>(100 * i), 100);
    g.selected = 4;
    EXPECT_EQ(key_action(g, 0, key_next_being), 13);
    EXPECT_EQ(g.selected, 0);
    EXPECT_EQ(key_action(g, 2, key_previous_being), 13);
    EXPECT_EQ(g.selected, 4);
    EXPECT_EQ(key_action(g, 1, key_previous_being), 13);
    EXPECT_EQ(g.selected, 3);
    EXPECT_EQ(key_action(g, 0, 65), 0) << "other codes do nothing";
    EXPECT_EQ(g.selected, 3);
}

// Clicks are in map cells of 64 location units, so a being at 100 * 64 stands in cell 100. A click
// 5 cells away (squared distance 25) selects it and one 6 cells away (36) does not.
TEST_F(UserControl, MapClickPicksTheNearestBeingWithinReach) {
    add(200 * 64, 200 * 64); // selected, far away
    add(100 * 64, 100 * 64);
    add(100 * 64, 120 * 64);
    add(100 * 64, 120 * 64); // same cell as being 2: the lower index wins
    struct click_case {
        int x, y;
        std::int32_t expect;
        std::uint8_t result;
    };
    const click_case cases[] = {
        {106, 100, 0, 0},                     // squared distance 36: too far
        {105, 100, 1, 13},                    // 25
        {105, 100, 1, 0},                     // already selected
        {100, 118, 2, 13}, {200, 203, 0, 13}, // back to the first
        {3, 3, 0, 0},
    };
    // The cases depend on their order, because each starts with the selection the last one left.
    // The second click on (105, 100) returns 0 only because being 1 is selected by then, and the
    // click on (3, 3) finds nobody and keeps being 0.
    for (const click_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(
            pointer_action(test_world().g, test_screen().view, window_type_map, c.x, c.y, false),
            c.result);
        EXPECT_EQ(g.selected, c.expect);
    }
}

// A drop stops at the nearer edge, unlike a step, which crosses to the other side: column -5 gives
// 0, and column 300 gives 16383 because 300 * 64 = 19200 is too large. The last point would
// overflow 32 bits if it were multiplied by 64 before being limited.
TEST_F(UserControl, ControlClickOnTheMapDropsTheBeingClamped) {
    being& b = add(5000, 5000);
    const int points[][4] = {{255, 255, 16320, 16320},
                             {300, 10, 16383, 640},
                             {-5, 0, 0, 0},
                             {2000000000, -2000000000, 16383, 0}};
    for (const auto& p : points) {
        SCOPED_TRACE(testing::Message() << p[0] << "," << p[1]);
        EXPECT_EQ(
            pointer_action(test_world().g, test_screen().view, window_type_map, p[0], p[1], true),
            13);
        EXPECT_EQ(b.location_x, p[2]);
        EXPECT_EQ(b.location_y, p[3]);
    }
}

// The window splits along x = y and x + y = 256 into bottom 1, top 2, left 3 and right 4. The
// points on the diagonals fix the ties: (128, 128) belongs to the left, (129, 129) to the bottom,
// and (200, 56) to the top, while (201, 56) is already right.
TEST_F(UserControl, TerrainWindowIsCutByItsDiagonals) {
    struct region_case {
        int x, y, region;
    };
    const region_case cases[] = {
        {200, 128, 4}, {128, 200, 1}, {128, 20, 2}, {20, 128, 3}, {0, 0, 3}, {128, 128, 3},
        {129, 129, 1}, {255, 255, 1}, {200, 56, 2}, {201, 56, 4}, // on the other diagonal, s = 0
                                                                  // falls to the top
    };
    for (const region_case& c : cases) {
        EXPECT_EQ(view_region(window_type_terrain, c.x, c.y), c.region) << c.x << "," << c.y;
    }
    EXPECT_EQ(view_region(window_type_brain, 0, 127), 6);
    EXPECT_EQ(view_region(window_type_brain, 0, 128), 5);

    struct click_case {
        int x, y;
        std::uint16_t expect_x;
        std::uint8_t expect_facing;
    };
    // One click per region: the bottom steps back 53 units, the top steps forward 52, the left
    // turns by -1 (0 becomes 63) and the right turns by +1.
    const click_case clicks[] = {{128, 240, 5000 - 53, 0},
                                 {128, 10, 5000 + 52, 0},
                                 {10, 128, 5000, 63},
                                 {240, 128, 5000, 1}};
    for (const click_case& c : clicks) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        g.number_beings = 0;
        being& b = add(5000, 5000, 0);
        EXPECT_EQ(pointer_action(test_world().g, test_screen().view, window_type_terrain, c.x, c.y,
                                 false),
                  13);
        EXPECT_EQ(b.location_x, c.expect_x);
        EXPECT_EQ(b.facing, c.expect_facing);
    }
}

// The upper half of the Brain window raises the angle by one and the lower half lowers it. The
// angle is one byte, so 255 goes on to 0 and 0 goes back to 255. The clicks return 0, although the
// angle changes.
TEST_F(UserControl, BrainClicksTiltTheViewAndWrap) {
    add(5000, 5000);
    test_screen().view.brain_view_angle = 254;
    EXPECT_EQ(pointer_action(test_world().g, test_screen().view, window_type_brain, 30, 10, false),
              0);
    EXPECT_EQ(test_screen().view.brain_view_angle, 255);
    pointer_action(test_world().g, test_screen().view, window_type_brain, 30, 10, false);
    EXPECT_EQ(test_screen().view.brain_view_angle, 0);
    pointer_action(test_world().g, test_screen().view, window_type_brain, 30, 200, false);
    EXPECT_EQ(test_screen().view.brain_view_angle, 255);
    EXPECT_EQ(pointer_action(test_world().g, test_screen().view, window_type_meters, 30, 20, false),
              0);
    // The screen is shared between tests and this fixture does not set its angle, so the test puts
    // back 244, the value the view starts with.
    test_screen().view.brain_view_angle = 244;
}
