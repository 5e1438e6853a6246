// The integer line walker and its stopping visitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "sim/line_walk.h"

namespace {

using point = std::pair<int, int>;

// A walk that records every point it is handed and stops at the point
// numbered `stop_at` (0 is the first), or never when it is negative.
struct recording_walk : line_walker {
    // Borrowed from the caller, who owns the vector and must keep it alive until the walk has
    // returned.
    std::vector<point>* points;
    int stop_at;
};

// The downcast holds only because the walker handed in is the base of a recording_walk, so this
// visitor must not be paired with a plain line_walker. The point is stored before the stop test,
// so the point that stops the walk is in the list too. With stop_at -1 the test cannot match,
// because size() - 1 is at least 0 after the first append.
bool record_point(line_walker& walk) {
    recording_walk& r = static_cast<recording_walk&>(walk);
    r.points->emplace_back(r.x, r.y);
    return static_cast<int>(r.points->size()) - 1 == r.stop_at;
}

// Here x and y are the start and dx and dy the extent to the last point, not a direction. The
// result of line_walk is passed back only if the caller gave somewhere to put it.
std::vector<point> walk_points(int x, int y, int dx, int dy, bool* stopped = nullptr,
                               int stop_at = -1) {
    std::vector<point> points;
    recording_walk walk{};
    walk.x = x;
    walk.y = y;
    walk.dx = dx;
    walk.dy = dy;
    walk.points = &points;
    walk.stop_at = stop_at;
    const bool result = line_walk(walk, record_point);
    if (stopped != nullptr) *stopped = result;
    return points;
}

} // namespace

TEST(LineWalk, VisitsTheListedPoints) {
    struct walk_case {
        const char* name;
        int x, y, dx, dy;
        std::vector<point> points;
    };
    // The minor coordinate is the exact line rounded to the nearest cell. For extent (5, 2) the
    // exact y at x = 1 to 4 is 0.4, 0.8, 1.2 and 1.6, which gives 0, 1, 1 and 2.
    const walk_case cases[] = {
        {"a single point", 7, -3, 0, 0, {{7, -3}}},
        {"vertical upward", 3, 4, 0, -2, {{3, 4}, {3, 3}, {3, 2}}},
        {"vertical downward", 3, 4, 0, 3, {{3, 4}, {3, 5}, {3, 6}, {3, 7}}},
        {"horizontal", -2, 1, 3, 0, {{-2, 1}, {-1, 1}, {0, 1}, {1, 1}}},
        {"diagonal", 0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"diagonal upward", 0, 0, 2, -2, {{0, 0}, {1, -1}, {2, -2}}},
        {"x major", 0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {"y major upward", 0, 0, 1, -3, {{0, 0}, {0, -1}, {1, -2}, {1, -3}}},
        {"y major downward",
         10,
         10,
         2,
         5,
         {{10, 10}, {10, 11}, {11, 12}, {11, 13}, {12, 14}, {12, 15}}},
    };
    for (const walk_case& c : cases) {
        SCOPED_TRACE(c.name);
        bool stopped = true;
        EXPECT_EQ(walk_points(c.x, c.y, c.dx, c.dy, &stopped), c.points);
        EXPECT_FALSE(stopped);
    }
}

TEST(LineWalk, EveryLineEndsAtItsLastPointInUnitSteps) {
    // All 190 extents have dx at or above zero, so x never steps backwards here, while dy takes
    // both signs.
    for (int dx = 0; dx <= 9; ++dx) {
        for (int dy = -9; dy <= 9; ++dy) {
            SCOPED_TRACE(::testing::Message() << "extent (" << dx << ", " << dy << ")");
            const std::vector<point> points = walk_points(100, -50, dx, dy);
            const int major = std::max(dx, std::abs(dy));
            // The start counts as a point: extent (5, 2) gives 6 points and extent (0, 0) gives 1.
            ASSERT_EQ(points.size(), static_cast<std::size_t>(1 + major));
            EXPECT_EQ(points.front(), point(100, -50));
            EXPECT_EQ(points.back(), point(100 + dx, -50 + dy));
            for (std::size_t i = 1; i < points.size(); ++i) {
                const int sx = points[i].first - points[i - 1].first;
                const int sy = points[i].second - points[i - 1].second;
                EXPECT_TRUE(sx == 0 || sx == 1) << "step " << i;
                EXPECT_LE(std::abs(sy), 1) << "step " << i;
                // One unit along the major axis per step; x wins a 45° tie.
                EXPECT_EQ(dx >= std::abs(dy) ? sx : std::abs(sy), 1) << "step " << i;
            }
        }
    }
}

TEST(LineWalk, VisitorStopsTheWalk) {
    struct stop_case {
        int dx, dy, stop_at;
        std::vector<point> points;
    };
    // Stopping on the very last point, as in {1, 3, 3}, must still return true, which sets it
    // apart from a walk that ran to its end.
    const stop_case cases[] = {
        {5, 2, 0, {{0, 0}}},           {5, 2, 2, {{0, 0}, {1, 0}, {2, 1}}},
        {0, -4, 1, {{0, 0}, {0, -1}}}, {1, 3, 3, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {0, 0, 0, {{0, 0}}},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "extent (" << c.dx << ", " << c.dy << ") stop at " << c.stop_at);
        bool stopped = false;
        EXPECT_EQ(walk_points(0, 0, c.dx, c.dy, &stopped, c.stop_at), c.points);
        EXPECT_TRUE(stopped);
    }

    // Stopped at the first point, the walk has not moved.
    std::vector<point> points;
    // Built by hand because walk_points drops its walker, and this check needs the position left
    // in it.
    recording_walk walk{};
    walk.x = 4;
    walk.y = 9;
    walk.dx = 6;
    walk.dy = -1;
    walk.points = &points;
    walk.stop_at = 0;
    EXPECT_TRUE(line_walk(walk, record_point));
    EXPECT_EQ(walk.x, 4);
    EXPECT_EQ(walk.y, 9);
}
