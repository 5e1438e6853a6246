// Native behaviour: eating, target speeds, keeping away from water, the mate
// search with births, and the random turn.
#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "sim/being.h"
#include "sim/land.h"
#include "sim/line_walk.h"
#include "tests/test_world.h"

namespace {

constexpr std::uint16_t centre = 64 * 100 + 32; // middle of cell 100

// A generator state whose next draw & 127 is `wanted`, found by trying states.
void set_next_draw(land& l, int wanted) {
    for (std::uint32_t s = 1; s < 0x10000u; ++s) {
        land copy = l;
        copy.random_state[0] = static_cast<std::uint16_t>(s * 7919u);
        copy.random_state[1] = static_cast<std::uint16_t>(s);
        if ((math_random(copy) & 127) == wanted) {
            l.random_state[0] = static_cast<std::uint16_t>(s * 7919u);
            l.random_state[1] = static_cast<std::uint16_t>(s);
            return;
        }
    }
    FAIL() << "no state gives " << wanted;
}

// Makes sure the random turn leaves the facing alone in the next call.
void quiet_turn(group& g) {
    set_next_draw(*g.land, 1);
}

// Runs behaviour for the being at `index` as the cycle would.
void behave(group& g, std::uint32_t index) {
    g.current = index;
    being_behave(g);
}

} // namespace

TEST(BeingBehave, StandingStillOnLandEatsUpTo3840) {
    group& g = test_world_flat();
    test_add_being(g, centre, centre, 0, 0, 1000);
    int expected = 1000;
    while (expected < 3840) {
        SCOPED_TRACE(expected);
        behave(g, 0);
        expected += 240;
        ASSERT_EQ(g.beings[0].energy, expected);
        ASSERT_EQ(g.beings[0].speed, 0);
    }
    EXPECT_EQ(expected, 3880);
    behave(g, 0);
    EXPECT_EQ(g.beings[0].energy, 3880) << "fed: no more eating";
    EXPECT_EQ(g.beings[0].speed, 1) << "and off it goes";

    struct eat_case {
        const char* name;
        int ground;
        std::uint8_t speed;
        std::uint16_t energy;
        std::uint16_t energy_after;
        std::uint8_t speed_after;
    };
    const eat_case cases[] = {
        {"3700 eats once more", 140, 0, 3700, 3940, 0},
        {"3839 eats", 140, 0, 3839, 4079, 0},
        {"3840 is fed", 140, 0, 3840, 3840, 1},
        {"moving and 3000 is not hungry", 140, 5, 3000, 3000, 6},
        {"moving and hungry stops without eating", 140, 5, 1000, 1000, 3},
        {"in water nobody eats", 100, 0, 1000, 1000, 1},
    };
    for (const eat_case& c : cases) {
        SCOPED_TRACE(c.name);
        group& w = test_world_flat(c.ground);
        test_add_being(w, centre, centre, 0, c.speed, c.energy);
        behave(w, 0);
        EXPECT_EQ(w.beings[0].energy, c.energy_after);
        EXPECT_EQ(w.beings[0].speed, c.speed_after);
    }
}

TEST(BeingBehave, SpeedClimbsTowardsTheTarget) {
    struct climb_case {
        const char* name;
        int ground;
        int weather;
        std::uint8_t speed;
        std::uint16_t energy;
        std::vector<int> speeds; // after each call
    };
    const climb_case cases[] = {
        {"flat land by day", 140, 0, 0, 5000, {1, 2, 3}},
        {"flat land settles at 17", 140, 0, 15, 5000, {16, 17, 17, 17}},
        {"too fast falls by 2", 140, 0, 30, 5000, {28, 26}},
        {"water by day", 100, 0, 10, 5000, {11, 12, 12}},
        {"hungry in water: 1000 >> 7", 100, 0, 12, 1000, {10, 8, 7, 7}},
        {"hungry in water from rest", 100, 0, 5, 1000, {6, 7, 7}},
        {"water at night", 100, 3, 12, 5000, {12, 12}},
        {"night on land slows by 2", 140, 3, 10, 5000, {8, 6, 4}},
        {"night on land from 1", 140, 4, 1, 5000, {0}},
    };
    for (const climb_case& c : cases) {
        SCOPED_TRACE(c.name);
        group& g = test_world_flat(c.ground);
        g.land->weather = static_cast<std::uint8_t>(c.weather);
        test_add_being(g, centre, centre, 0, c.speed, c.energy);
        for (int expected : c.speeds) {
            behave(g, 0);
            EXPECT_EQ(g.beings[0].speed, expected);
        }
    }
}

TEST(BeingBehave, SlopeAheadSetsTheTarget) {
    // Facing east from cell (100, 100). Ground falling 30 to the east gives a
    // slope of ((30 × 840) >> 5) / 3 = 262 and a target of 542 >> 4 = 33;
    // climbing 30 gives ((-25200 >> 5) / 3 + 280) >> 4 = 1. Steeper ground
    // clamps the target to 0..39.
    struct slope_case {
        int east;
        std::uint8_t speed;
        std::uint8_t speed_after;
    };
    const slope_case cases[] = {{140, 17, 17}, {110, 30, 31}, {110, 38, 36},
                                {0, 38, 39},   {170, 5, 3},   {170, 1, 1},
                                {255, 1, 0},   {0, 45, 43}}; // a speed beyond 39 from a file load
    for (const slope_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "east " << c.east << " speed " << int(c.speed));
        group& g = test_world_flat(140);
        test_set_height(g, 101, 100, c.east);
        test_add_being(g, centre, centre, 0, c.speed, 5000);
        behave(g, 0);
        EXPECT_EQ(g.beings[0].speed, c.speed_after);
    }
}

TEST(BeingBehave, TurnsAwayFromWaterAhead) {
    // From the middle of cell (100, 100) facing east the look-ahead is cell
    // (103, 100); the two candidate look-aheads are cells (103, 101) for
    // facing 2 and (103, 99) for facing 62.
    struct water_case {
        const char* name;
        int ahead, right, left; // heights of (103, 100), (103, 101), (103, 99)
        std::uint8_t facing_after;
        std::uint8_t speed_after; // from 16: target 17, or 15 when turning
    };
    const water_case cases[] = {
        {"land ahead", 140, 140, 140, 0, 17},        {"left is higher", 100, 145, 150, 62, 15},
        {"right is higher", 100, 150, 145, 2, 15},   {"a tie turns right", 100, 150, 150, 2, 15},
        {"land ahead at 128", 128, 140, 150, 0, 17}, {"water ahead at 127", 127, 140, 150, 62, 15},
    };
    for (const water_case& c : cases) {
        SCOPED_TRACE(c.name);
        group& g = test_world_flat(140);
        test_set_height(g, 103, 100, c.ahead);
        test_set_height(g, 103, 101, c.right);
        test_set_height(g, 103, 99, c.left);
        test_add_being(g, centre, centre, 0, 16, 5000);
        quiet_turn(g);
        behave(g, 0);
        EXPECT_EQ(g.beings[0].facing, c.facing_after);
        EXPECT_EQ(g.beings[0].speed, c.speed_after);
    }

    // A swimmer turns too, from facing 30 past the wrap: 30 + 62 is 28.
    group& g = test_world_flat(100);
    test_set_height(g, 97, 101, 150);
    test_add_being(g, centre, centre, 30, 0, 5000);
    quiet_turn(g);
    behave(g, 0);
    EXPECT_EQ(g.beings[0].facing, 28);
}

namespace {

struct other_being {
    int dx, dy; // from the being that behaves, in location units
    std::uint16_t id_number;
};

struct mate_case {
    const char* name;
    std::uint16_t id_number;
    std::vector<other_being> others;
    int hill_x; // cell (hill_x, 100) is raised to 200 when not 0
    int facing_after;
    bool birth;
};

} // namespace

TEST(BeingBehave, MateSearchAndBirth) {
    // The being stands in the middle of cell (100, 100) facing east, at slot
    // 1; the others take slots 0, 2, 3, ...
    const mate_case cases[] = {
        {"a female gives birth at d = 2", 0x0001, {{1, 1, 0x0000}}, 0, -1, true},
        {"not at d = 4", 0x0001, {{2, 0, 0x0000}}, 0, 0, false},
        {"a male never gives birth", 0x0000, {{1, 1, 0x0001}}, 0, 7, false},
        {"turns towards a mate to the south", 0x0000, {{0, 1280, 0x0001}}, 0, 7, false},
        {"same sex is ignored", 0x0001, {{1, 0, 0x0003}, {0, 1280, 0x0000}}, 0, 7, false},
        {"same sex is ignored by a male", 0x0002, {{1, 0, 0x0000}}, 0, 0, false},
        {"hidden is ignored though nearest",
         0x0001,
         {{640, 0, 0x0000}, {0, 1280, 0x0000}},
         105,
         7,
         false},
        {"behind is ignored", 0x0000, {{-640, 0, 0x0001}, {0, 1280, 0x0001}}, 0, 7, false},
        {"the nearer of two", 0x0000, {{0, 1280, 0x0001}, {0, -640, 0x0001}}, 0, 57, false},
        {"a tie keeps the earlier slot",
         0x0000,
         {{0, -1280, 0x0001}, {0, 1280, 0x0001}},
         0,
         57,
         false},
        {"a tie keeps the earlier slot, swapped",
         0x0000,
         {{0, 1280, 0x0001}, {0, -1280, 0x0001}},
         0,
         7,
         false},
    };
    for (const mate_case& c : cases) {
        SCOPED_TRACE(c.name);
        group& g = test_world_flat(140);
        if (c.hill_x != 0) test_set_height(g, c.hill_x, 100, 200);
        auto add_other = [&](const other_being& o) {
            test_add_being(g, static_cast<std::uint16_t>(centre + o.dx),
                           static_cast<std::uint16_t>(centre + o.dy), 0, 0, 5000, o.id_number);
        };
        add_other(c.others[0]);
        test_add_being(g, centre, centre, 0, 17, 5000, c.id_number);
        for (std::size_t i = 1; i < c.others.size(); ++i) add_other(c.others[i]);
        const std::uint32_t population = g.number_beings;
        quiet_turn(g);
        land copy = *g.land;

        behave(g, 1);
        if (c.facing_after >= 0) {
            EXPECT_EQ(g.beings[1].facing, c.facing_after);
        }
        if (!c.birth) {
            EXPECT_EQ(g.number_beings, population);
            continue;
        }
        ASSERT_EQ(g.number_beings, population + 1);
        const being& child = g.beings[population];
        EXPECT_EQ(child.location_x, centre);
        EXPECT_EQ(child.location_y, centre);
        EXPECT_EQ(child.energy, 3855);
        EXPECT_EQ(child.id_number & ~1, 0) << "only the mother's mixed gene 0 can be set";
        // The mother's mixed gene draws two words, the facing one, then the
        // random turn the last.
        for (int i = 0; i < 4; ++i) math_random(copy);
        EXPECT_EQ(g.land->random_state[0], copy.random_state[0]);
        EXPECT_EQ(g.land->random_state[1], copy.random_state[1]);
    }
}

TEST(BeingBehave, RandomTurn) {
    struct turn_case {
        int draw; // the draw & 127
        std::uint8_t facing;
        std::uint8_t facing_after;
    };
    const turn_case cases[] = {{0, 10, 11},  {15, 10, 9},   {1, 10, 10}, {14, 10, 10},
                               {16, 10, 10}, {127, 10, 10}, {0, 63, 0},  {15, 0, 63}};
    for (const turn_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "draw " << c.draw << " facing " << int(c.facing));
        group& g = test_world_flat(140);
        test_add_being(g, centre, centre, c.facing, 17, 5000);
        set_next_draw(*g.land, c.draw);
        land copy = *g.land;
        math_random(copy);
        behave(g, 0);
        EXPECT_EQ(g.beings[0].facing, c.facing_after);
        EXPECT_EQ(g.land->random_state[0], copy.random_state[0]) << "one draw only";
        EXPECT_EQ(g.land->random_state[1], copy.random_state[1]);
    }
}

namespace {

// The mate search as the rule states it: the other beings in index order,
// each of the other sex taken when nearer than the best so far and visible.
std::int32_t plain_mate(const group& g) {
    const being& self = g.beings[g.current];
    std::uint32_t best = 0xFFFFFFFFu;
    std::int32_t mate = -1;
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        const being& other = g.beings[i];
        if (i == g.current || (other.id_number & 1) == (self.id_number & 1)) continue;
        const auto ex = static_cast<std::uint32_t>(self.location_x - other.location_x);
        const auto ey = static_cast<std::uint32_t>(self.location_y - other.location_y);
        const std::uint32_t d = ex * ex + ey * ey;
        if (d < best && being_can_see(g, other.location_x, other.location_y)) {
            best = d;
            mate = static_cast<std::int32_t>(i);
        }
    }
    return mate;
}

// Random islands of hills and water, crowded or sparse, with beings that
// share places and distances (ties), stand on each other, face every way and
// lie anywhere a file may put them: every being's mate must be the one the
// search in index order finds.
TEST(BeingBehave, MateIsTheOneTheSearchInIndexOrderFinds) {
    std::mt19937 gen(4242);
    int mates = 0, hidden = 0;
    for (int trial = 0; trial < 60; ++trial) {
        group& g = test_world_flat(140);
        std::uint8_t* heights = land_heights(g);
        for (std::size_t i = 0; i < map_cells; ++i) {
            heights[i] = static_cast<std::uint8_t>(100 + gen() % (trial % 3 == 0 ? 20 : 120));
        }
        const auto beings = static_cast<std::uint32_t>(2 + gen() % 90);
        // Sparse worlds spread over the island, crowded ones over a few cells.
        const std::uint32_t spread = trial % 4 == 0 ? 65536 : trial % 4 == 1 ? 16384 : 640;
        for (std::uint32_t i = 0; i < beings; ++i) {
            std::uint16_t x, y;
            if (i > 0 && gen() % 5 == 0) {
                // Beside, or on, an earlier being: equal distances and d = 0.
                const being& other = g.beings[gen() % i];
                x = static_cast<std::uint16_t>(other.location_x + (gen() % 3) * 64);
                y = other.location_y;
            } else {
                x = static_cast<std::uint16_t>(8000 + gen() % spread);
                y = static_cast<std::uint16_t>(8000 + gen() % spread);
            }
            test_add_being(g, x, y, static_cast<std::uint8_t>(gen() % 64), 0, 5000,
                           static_cast<std::uint16_t>(gen()));
        }
        for (g.current = 0; g.current < g.number_beings; ++g.current) {
            const std::int32_t want = plain_mate(g);
            ASSERT_EQ(being_mate(g), want)
                << "trial " << trial << ", being " << g.current << " of " << beings;
            mates += want >= 0;
            hidden += want < 0;
        }
    }
    // Both outcomes occur often.
    EXPECT_GT(mates, 500);
    EXPECT_GT(hidden, 100);
}

} // namespace
