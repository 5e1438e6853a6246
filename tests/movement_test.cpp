// The awake test, the movement pass with its energy costs, and the removal of
// the dead.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "sim/being.h"
#include "sim/line_walk.h"
#include "tests/test_world.h"

// The answer is 2 by day (weather below 3) or in water (height below 128), whatever the energy or
// speed. At night on land it is 1 if energy is under 1280 or the being is moving, otherwise 0 for
// asleep. The pairs 1279 and 1280, and 127 and 128, pin both limits: height 128 is already land.
TEST(BeingAwake, WeatherWaterHungerAndSpeed) {
    struct awake_case {
        int weather, height;
        std::uint16_t energy;
        std::uint8_t speed;
        int awake;
    };
    const awake_case cases[] = {
        {0, 140, 5000, 0, 2}, {2, 140, 5000, 0, 2}, {3, 140, 5000, 0, 0}, {6, 128, 5000, 0, 0},
        {3, 140, 1279, 0, 1}, {3, 140, 1280, 0, 0}, {3, 140, 5000, 1, 1}, {3, 127, 5000, 0, 2},
        {5, 0, 0, 0, 2},      {0, 100, 5000, 7, 2},
    };
    for (const awake_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "weather " << c.weather << " height " << c.height
                                          << " energy " << c.energy << " speed " << int(c.speed));
        group& g = test_world_flat(c.height);
        g.land->weather = static_cast<std::uint8_t>(c.weather);
        // The other being stands on a different cell and must not be asked.
        test_add_being(g, 64, 64, 0, 0, 100);
        test_add_being(g, 6400, 6400, 0, c.speed, c.energy);
        // Location 64 is cell 1 and location 6400 is cell 100. Being 0 therefore stands on the
        // other side of the water line from being 1, and at night reading its height by mistake
        // would change the answer.
        test_set_height(g, 1, 1, c.height < 128 ? 200 : 50);
        g.current = 1;
        EXPECT_EQ(being_awake(g), c.awake);
    }
}

// Resting costs 1 on land and 2 in water. At speed 39 a flat step costs 31, a drop of 10 costs 22
// and a climb of 10 costs 42, so the two slopes are not mirror images because of the rounding. A
// being with less energy than the cost ends at 0; the unsigned field must not go below zero and
// come out near 65535.
TEST(BeingsMove, EnergyCostOfOneCycle) {
    struct cost_case {
        const char* name;
        int weather;
        int height;      // every cell
        int east, south; // heights of the cells east of and south of (10, 10), or -1
        std::uint8_t facing;
        std::uint8_t speed;
        std::uint16_t energy;
        std::uint16_t energy_after;
    };
    const cost_case cases[] = {
        {"asleep", 3, 140, -1, -1, 0, 0, 5000, 4999},
        {"asleep at 1", 3, 140, -1, -1, 0, 0, 1, 0},
        {"still on land", 0, 140, -1, -1, 0, 0, 5000, 4999},
        {"still in water", 3, 100, -1, -1, 0, 0, 5000, 4998},
        {"speed 10 flat", 0, 140, -1, -1, 0, 10, 5000, 4997},
        {"speed 10 swimming", 0, 100, -1, -1, 0, 10, 5000, 4996},
        {"speed 39 flat", 0, 140, -1, -1, 0, 39, 5000, 4969},
        {"speed 39 downhill", 0, 150, 140, -1, 0, 39, 5000, 4978},
        {"speed 39 uphill", 0, 140, 150, -1, 0, 39, 5000, 4958},
        // A negative slope is floored by the shift and truncated by the /3.
        {"speed 8 up 10", 0, 140, 150, -1, 0, 8, 5000, 4998},
        {"speed 14 up 29", 0, 140, 169, -1, 0, 14, 5000, 4990},
        {"speed 14 up 29 southward", 0, 140, -1, 169, 16, 14, 5000, 4990},
        {"energy 1 pays 3", 0, 140, -1, -1, 0, 10, 1, 0},
    };
    for (const cost_case& c : cases) {
        SCOPED_TRACE(c.name);
        group& g = test_world_flat(c.height);
        g.land->weather = static_cast<std::uint8_t>(c.weather);
        if (c.east >= 0) test_set_height(g, 11, 10, c.east);
        if (c.south >= 0) test_set_height(g, 10, 11, c.south);
        // Location 640 is the near edge of cell 10. Even the 63 units covered at speed 39 end at
        // 703, still in cell 10, so the slope is the one between this cell and the neighbour set
        // above.
        test_add_being(g, 640, 640, c.facing, c.speed, c.energy);
        beings_move(g);
        EXPECT_EQ(g.beings[0].energy, c.energy_after);
        EXPECT_EQ(g.number_beings, 1u) << "the movement pass removes nobody";
        // The pass uses current as its own index and leaves it one past the last being, so it has
        // to be set again before asking about a particular being.
        EXPECT_EQ(g.current, 1u);
    }
}

// Facing counts 64 directions: 0 is +x, 16 is +y, 32 is -x and 48 is -y. Steps round down, so
// speed 1 moves 1 unit forwards along an axis but 2 units backwards. Crossing an edge drops the
// overshoot: 16380 + 63 is stored as 0, and 1 - 2 as 16383.
TEST(BeingsMove, StepsAlongTheFacingAndWrapsToTheOppositeEdge) {
    struct step_case {
        std::uint16_t x, y;
        std::uint8_t facing, speed;
        std::uint16_t x_after, y_after;
    };
    const step_case cases[] = {
        {1000, 1000, 0, 1, 1001, 1000},  {1000, 1000, 32, 1, 998, 1000},
        {1000, 1000, 16, 1, 1000, 1001}, {1000, 1000, 48, 1, 1000, 998},
        {1000, 1000, 0, 39, 1063, 1000}, {1000, 1000, 8, 10, 1011, 1011},
        {16380, 50, 0, 39, 0, 50},       {1, 50, 32, 1, 16383, 50},
        {50, 16383, 16, 1, 50, 0},       {50, 0, 48, 39, 50, 16383},
        {1000, 1000, 0, 0, 1000, 1000},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "from (" << c.x << ", " << c.y << ") facing "
                                          << int(c.facing) << " speed " << int(c.speed));
        group& g = test_world_flat();
        test_add_being(g, c.x, c.y, c.facing, c.speed, 5000);
        beings_move(g);
        EXPECT_EQ(g.beings[0].location_x, c.x_after);
        EXPECT_EQ(g.beings[0].location_y, c.y_after);
        EXPECT_EQ(g.beings[0].speed, c.speed);
    }
}

TEST(BeingsMove, SlopeIsReadWhereTheStepLandedBeforeTheWrap) {
    // 16380 + 63 = 16443 is column 256, read as column 0: flat there, while
    // column 255 where the step began falls away to the east.
    group& g = test_world_flat(140);
    // With column 255 at 200 and column 0 at 140, a slope taken from the starting cell would be a
    // drop of 60 instead of level ground.
    for (int y = 0; y < 256; ++y) test_set_height(g, 255, y, 200);
    test_add_being(g, 16380, 640, 0, 39, 5000);
    // A location left from a file load: 16440 + 63 is column 257, read as
    // column 1, though it is stored as 0. Column 1 climbs towards column 2.
    for (int y = 0; y < 256; ++y) test_set_height(g, 2, y, 150);
    test_add_being(g, 16440, 1280, 0, 39, 5000);
    beings_move(g);
    EXPECT_EQ(g.beings[0].location_x, 0);
    EXPECT_EQ(g.beings[0].energy, 5000 - 31) << "flat column 0";
    EXPECT_EQ(g.beings[1].location_x, 0);
    // 42 is the cost of climbing 10 at speed 39. Taken from the stored location 0, the slope would
    // be that between columns 0 and 1, both 140, and the cost only 31.
    EXPECT_EQ(g.beings[1].energy, 5000 - 42) << "uphill column 1";
}

// Speed 0 and energy above 1280 are both needed here, since a moving or hungry being counts as
// awake at night. Two cycles at 1 each take 2000 to 1998.
TEST(BeingsMove, AsleepBeingStopsAndStays) {
    group& g = test_world_flat();
    g.land->weather = 4;
    test_add_being(g, 3000, 3000, 5, 0, 2000);
    beings_move(g);
    beings_move(g);
    EXPECT_EQ(g.beings[0].location_x, 3000);
    EXPECT_EQ(g.beings[0].location_y, 3000);
    EXPECT_EQ(g.beings[0].speed, 0);
    EXPECT_EQ(g.beings[0].energy, 1998);
}

namespace {

// Four beings with distinct records and brains; slot i's brain is filled
// with 0x10 + i and its id_number is 100 + i.
group& four_beings(std::initializer_list<int> dead, std::int32_t selected) {
    group& g = test_world_flat();
    for (int i = 0; i < 4; ++i) {
        test_add_being(g, static_cast<std::uint16_t>(64 * i), 0, 0, 0, 500,
                       static_cast<std::uint16_t>(100 + i));
        std::memset(being_brain(g, g.beings[i]), 0x10 + i, brain_size);
    }
    // Energy 0 is what marks a being as dead. It is set after the records and brains are filled,
    // so the dead have contents that could be told apart if they were kept by mistake.
    for (int i : dead) g.beings[i].energy = 0;
    g.selected = selected;
    return g;
}

// Goes through the slot's own brain reference, so it checks the brain that the record leads to and
// not a fixed place in memory.
bool brain_filled(const group& g, std::uint32_t slot, std::uint8_t value) {
    const std::uint8_t* brain = being_brain(g, g.beings[slot]);
    for (std::size_t i = 0; i < brain_size; ++i) {
        if (brain[i] != value) return false;
    }
    return true;
}

} // namespace

// Survivors close up in their old order. The selection follows its being to the new slot; if that
// being died, or the selection was -1 or out of range, it becomes 0, and -1 is left only when
// nobody survives. With 0 and 2 dead and 3 selected, former 3 moves to slot 1 and so does the
// selection.
TEST(BeingsRemoveDead, CompactsRecordsAndBrainsAndFollowsTheSelection) {
    struct removal_case {
        std::initializer_list<int> dead;
        std::int32_t selected;
        std::uint32_t left;
        std::int32_t selected_after;
        std::initializer_list<int> survivors; // former indices, in order
    };
    const removal_case cases[] = {
        {{0, 2}, 3, 2, 1, {1, 3}},     {{0, 2}, 2, 2, 0, {1, 3}},    {{0, 1, 2, 3}, 1, 0, -1, {}},
        {{}, 2, 4, 2, {0, 1, 2, 3}},   {{}, -1, 4, 0, {0, 1, 2, 3}}, {{3}, 3, 3, 0, {0, 1, 2}},
        {{1}, 65535, 3, 0, {0, 2, 3}},
    };
    for (const removal_case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "selected " << c.selected << ", dead " << c.dead.size());
        group& g = four_beings(c.dead, c.selected);
        std::uint32_t refs[4];
        for (int i = 0; i < 4; ++i) refs[i] = g.beings[i].brain;

        beings_remove_dead(g);
        EXPECT_EQ(g.number_beings, c.left);
        EXPECT_EQ(g.selected, c.selected_after);
        std::uint32_t slot = 0;
        for (int former : c.survivors) {
            SCOPED_TRACE(::testing::Message() << "former " << former << " now " << slot);
            const being& b = g.beings[slot];
            EXPECT_EQ(b.id_number, 100 + former);
            EXPECT_EQ(b.location_x, 64 * former);
            EXPECT_EQ(b.energy, 500);
            EXPECT_TRUE(brain_filled(g, slot, static_cast<std::uint8_t>(0x10 + former)));
            ++slot;
        }
        // Brain references belong to the slot and do not travel with the record; the brain bytes
        // are copied instead. Moving the reference would leave two slots sharing one brain.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(g.beings[i].brain, refs[i]) << "slot " << i;
        // Slots past the survivors keep what they held.
        for (std::uint32_t i = c.left; i < 4; ++i) {
            // With 0 and 2 dead, former 3 is now in slot 1 but its old copy is still in slot 3.
            // Only number_beings tells which slots are live.
            EXPECT_EQ(g.beings[i].id_number, 100 + i) << "slot " << i;
            EXPECT_TRUE(brain_filled(g, i, static_cast<std::uint8_t>(0x10 + i))) << "slot " << i;
        }
    }
}

TEST(BeingsRemoveDead, EnergyRunOutInMovementIsRemovedByTheNextPass) {
    group& g = test_world_flat();
    test_add_being(g, 640, 640, 0, 10, 1, 7);
    test_add_being(g, 1280, 640, 0, 0, 3000, 8);
    g.selected = 0;
    beings_move(g);
    ASSERT_EQ(g.number_beings, 2u);
    EXPECT_EQ(g.beings[0].energy, 0);
    beings_remove_dead(g);
    ASSERT_EQ(g.number_beings, 1u);
    EXPECT_EQ(g.beings[0].id_number, 8);
    // The selected being 7 is gone, so the selection falls back to 0, where being 8 has just
    // moved.
    EXPECT_EQ(g.selected, 0);
}

TEST(BeingsHostile, ExtremeFieldsStayInsideTheArena) {
    // Every field at the edge of its width, as a damaged file could leave it.
    group& g = test_world_flat();
    std::uint8_t* heights = land_heights(g);
    for (std::size_t i = 0; i < map_cells; ++i) {
        heights[i] = static_cast<std::uint8_t>((i * 37u) ^ (i >> 8));
    }
    g.land->date = 65535;
    const std::uint16_t places[] = {65535, 16384, 40000, 0, 16383, 65535, 65472, 30000};
    // Four free slots leave room for three births before the limit of one short of capacity, plus
    // one more for each being that dies.
    const std::uint32_t count = g.max_beings - 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Taken before the add, while number_beings still names the free slot that the new being
        // is about to fill.
        being& b = g.beings[g.number_beings];
        test_add_being(g, places[i % 8], places[(i + 3) % 8], 255, 255, 65535,
                       i % 2 ? 65535 : 65534);
        b.date_of_birth = 65535;
        b.state = 65535;
        for (std::uint16_t& rule : b.brain_rules) rule = 65535;
    }
    // Two founders share a spot so that births run up to the limit.
    g.beings[1].location_x = g.beings[0].location_x;
    g.beings[1].location_y = g.beings[0].location_y;
    // Almost no energy, so the removal pass also has a being close to death to deal with.
    g.beings[2].energy = 1;
    g.selected = 65535;

    for (int cycle = 0; cycle < 6; ++cycle) {
        SCOPED_TRACE(cycle);
        // Alternates clear day with night, so both branches of the awake test meet the extreme
        // fields.
        g.land->weather = static_cast<std::uint8_t>(cycle % 2 ? 6 : 0);
        beings_move(g);
        beings_remove_dead(g);
        ASSERT_LE(g.number_beings, g.max_beings);
        ASSERT_GT(g.number_beings, 0u);
        ASSERT_GE(g.selected, 0);
        ASSERT_LT(g.selected, static_cast<std::int32_t>(g.number_beings));
        // The calls below act on the being at current, so the loop counts with that field. The
        // bound is read again each time round, so a being appended during the pass gets its turn
        // too.
        for (g.current = 0; g.current < g.number_beings; ++g.current) {
            for (std::uint32_t j = 0; j < g.number_beings; ++j) {
                const int seen = being_can_see(g, g.beings[j].location_x, g.beings[j].location_y);
                ASSERT_TRUE(seen == 0 || seen == 1);
            }
            ASSERT_LE(being_can_see(g, 65535, 65535) + being_can_see(g, 0, 0), 2);
            if (being_awake(g) != 0) being_behave(g);
            // Facing began at 255. The check stands outside the if, so it must be within the 64
            // directions even for a being that did not behave this cycle.
            ASSERT_LT(g.beings[g.current].facing, 64);
        }
        ASSERT_LT(g.number_beings, g.max_beings);
    }
    // The pair on one spot kept giving birth up to one short of capacity.
    EXPECT_EQ(g.number_beings, g.max_beings - 1);
}
