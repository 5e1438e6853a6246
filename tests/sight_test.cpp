// Line of sight from the being at `current` over the island's heights.
#include <gtest/gtest.h>

#include <vector>

#include "sim/line_walk.h"
#include "tests/test_world.h"

namespace {

// Height for one map cell that differs from the case's ground. x and y count cells, not location
// units, so {105, 100, 141} covers the locations from 6720 to 6783 across.
struct cell_height {
    int x, y, height;
};

// One viewer, one target and the expected answer. The initialisers are positional, so in the table
// the viewer's place and facing come before the target's place. Locations are in units of 64 to a
// cell.
struct sight_case {
    const char* name;
    int ground; // height of every cell not listed
    std::vector<cell_height> cells;
    std::uint16_t vx, vy;
    // 64 steps make a full turn: 0 looks east, 16 south, 32 west and 48 north, with y growing to
    // the south.
    std::uint8_t facing;
    std::uint16_t tx, ty;
    int visible;
};

// Mid-cell location of map cell c.
constexpr std::uint16_t mid(int c) {
    // mid(100) is 6432 and mid(110) is 7072, ten cells or 640 units apart. The sum is an int, and
    // the cast is exact for the 256 cells of a row, since mid(255) is 16352.
    return static_cast<std::uint16_t>(64 * c + 32);
}

} // namespace

// The view reaches a quarter turn to either side, the edge included. Facing 8 is south-east, so a
// target at (640, -600) lies about 88 degrees off and is seen, while (640, -700) lies about 93
// degrees off and is not.
TEST(BeingCanSee, ListedCases) {
    // A cell hides the target only when it stands above the line: going from 140 up to 150 the
    // line is at 145 over cell 105, and a height of 145 there does not block. Ends under water
    // count as 128, which is why a cell of 100 between them is clear and one of 129 is not.
    const sight_case cases[] = {
        {"target on the viewer", 140, {}, 1000, 1000, 32, 1000, 1000, 1},
        {"10 west in the same cell, facing east",
         140,
         {},
         mid(100),
         mid(100),
         0,
         mid(100) - 10,
         mid(100),
         0},
        {"10 east in the same cell", 140, {}, mid(100), mid(100), 0, mid(100) + 10, mid(100), 1},
        {"behind", 140, {}, mid(100), mid(100), 0, mid(90), mid(100), 0},
        {"at a right angle", 140, {}, mid(100), mid(100), 0, mid(100), mid(110), 1},
        {"a quarter turn less a little",
         140,
         {},
         mid(100),
         mid(100),
         8,
         mid(100) + 640,
         mid(100) - 600,
         1},
        {"a quarter turn and a little",
         140,
         {},
         mid(100),
         mid(100),
         8,
         mid(100) + 640,
         mid(100) - 700,
         0},
        {"north while facing south, 10 units",
         140,
         {},
         mid(100),
         mid(100),
         16,
         mid(110),
         mid(100) - 10,
         0},
        {"flat land", 140, {}, mid(100), mid(100), 0, mid(110), mid(100), 1},
        {"a higher cell between",
         140,
         {{105, 100, 141}},
         mid(100),
         mid(100),
         0,
         mid(110),
         mid(100),
         0},
        {"a higher cell beside the line",
         140,
         {{105, 101, 200}},
         mid(100),
         mid(100),
         0,
         mid(110),
         mid(100),
         1},
        {"a rise the line clears",
         140,
         {{105, 100, 145}, {110, 100, 150}},
         mid(100),
         mid(100),
         0,
         mid(110),
         mid(100),
         1},
        {"water between ends of water",
         10,
         {{105, 100, 100}},
         mid(100),
         mid(100),
         0,
         mid(110),
         mid(100),
         1},
        {"land between ends of water",
         10,
         {{105, 100, 129}},
         mid(100),
         mid(100),
         0,
         mid(110),
         mid(100),
         0},
        {"down into water", 60, {{100, 100, 160}}, mid(100), mid(100), 0, mid(110), mid(100), 1},
        // Falling from 160 to 128 over ten cells, the line over cell 105 is
        // (105 × -1638) >> 9 = -336 above its base of 480: 144, floored.
        {"a falling line rounds down",
         60,
         {{100, 100, 160}, {105, 100, 145}},
         mid(100),
         mid(100),
         0,
         mid(110),
         mid(100),
         0},
        {"diagonal with a bump on it",
         140,
         {{105, 105, 141}},
         mid(100),
         mid(100),
         8,
         mid(110),
         mid(110),
         0},
        {"diagonal with a bump beside it",
         140,
         {{105, 104, 200}},
         mid(100),
         mid(100),
         8,
         mid(110),
         mid(110),
         1},
        // kx is 170: over the far cell the line is still at 140, below 141.
        {"the far end hides itself",
         90,
         {{0, 5, 140}, {1, 5, 140}, {2, 5, 140}, {3, 5, 141}},
         0,
         320,
         0,
         192,
         320,
         0},
        {"the same rise one cell east",
         90,
         {{1, 5, 140}, {2, 5, 140}, {3, 5, 140}, {4, 5, 141}},
         64,
         320,
         0,
         256,
         320,
         1},
        {"looking west walks from the target",
         90,
         {{0, 5, 140}, {1, 5, 140}, {2, 5, 140}, {3, 5, 141}},
         192,
         320,
         32,
         0,
         320,
         0},
        {"looking west one cell east",
         90,
         {{1, 5, 140}, {2, 5, 140}, {3, 5, 140}, {4, 5, 141}},
         256,
         320,
         32,
         64,
         320,
         1},
        // 192 - 63 = 129 ends the walk in cell 2, one short of the target's cell 3.
        {"the walk ends one cell short",
         90,
         {{0, 5, 140}, {1, 5, 140}, {2, 5, 141}, {3, 5, 140}},
         63,
         320,
         0,
         192,
         320,
         1},
        {"the cell past the walk's end is not read",
         90,
         {{0, 5, 140}, {1, 5, 140}, {2, 5, 140}, {3, 5, 255}},
         63,
         320,
         0,
         192,
         320,
         1},
        // From row 255 to row 0 the line crosses the whole map, not the edge.
        {"across the map, flat", 140, {}, mid(100), 16383, 48, mid(100), 0, 1},
        {"across the map over a hill", 140, {{100, 100, 141}}, mid(100), 16383, 48, mid(100), 0, 0},
    };
    for (const sight_case& c : cases) {
        SCOPED_TRACE(c.name);
        group& g = test_world_flat(c.ground);
        // The listed cells go in after the flat ground, which would otherwise level them again.
        for (const cell_height& h : c.cells) test_set_height(g, h.x, h.y, h.height);
        // Being 0 stands elsewhere facing the other way; the viewer is `current`.
        test_add_being(g, c.tx, c.ty, static_cast<std::uint8_t>((c.facing + 32) & 63));
        // Added second, so the viewer has index 1. The being at the target faces the opposite way,
        // 48 becoming (48 + 32) & 63 = 16, so a check that used being 0's facing would fail the
        // cases that depend on direction.
        test_add_being(g, c.vx, c.vy, c.facing);
        g.current = 1;
        // The viewer is not an argument: its place and facing come from `current`, which must be
        // set before the call.
        EXPECT_EQ(being_can_see(g, c.tx, c.ty), c.visible);
        // The question must not move `current`, even where the line is walked from the target's
        // end, as when looking west.
        EXPECT_EQ(g.current, 1u);
    }
}
