// Map arithmetic on the torus: cell lookup, location cells and edge wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "sim/land.h"

// The index is (y & 255) * 256 + (x & 255), also for negative input. For (300, -300) the column is
// 44 and the row 256 - 44 = 212. The lowest int32 masks to column 0 and the highest to row 255, so
// neither extreme needs a range check.
TEST(Map, IndexWrapsBothCoordinatesModulo256) {
    struct index_case {
        std::int32_t x, y;
        std::uint32_t index;
    };
    const index_case cases[] = {
        {0, 0, 0},
        {255, 0, 255},
        {0, 1, 256},
        {255, 255, 65535},
        {256, 0, 0},
        {0, 256, 0},
        {-1, 0, 255},
        {0, -1, 65280},
        {-1, -1, 65535},
        {-256, 3, 768},
        {-257, -257, 65535},
        {300, -300, (256 - 44) * 256 + 44},
        {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
         255 * 256},
    };
    for (const index_case& c : cases) {
        EXPECT_EQ(map_index(c.x, c.y), c.index) << "cell (" << c.x << ", " << c.y << ")";
    }
}

TEST(Map, HeightReadsTheWrappedCell) {
    std::vector<std::uint8_t> heights(map_cells);
    // The factor 7 is odd, so the 256 cells of a row all differ and a read from the wrong column
    // shows up.
    for (std::size_t i = 0; i < map_cells; ++i) heights[i] = static_cast<std::uint8_t>(i * 7 + 3);
    EXPECT_EQ(map_height(heights.data(), 5, 9), heights[9 * 256 + 5]);
    EXPECT_EQ(map_height(heights.data(), -1, -1), heights[65535]);
    // Column 256 wraps to 0 and row 513 to 1, so the index is 1 * 256 + 0.
    EXPECT_EQ(map_height(heights.data(), 256, 513), heights[256]);
    EXPECT_EQ(map_height(heights.data(), -255, 0), heights[1]);
}

// A cell is 64 location units wide. Plain division would put -1 in cell 0 and make that cell twice
// as wide; the shift gives -1, and -65 gives -2. The result is not wrapped: 16384 gives 256, which
// the map lookup then reduces to column 0.
TEST(Map, LocationCellShiftsTowardMinusInfinity) {
    struct cell_case {
        std::int32_t location, cell;
    };
    const cell_case cases[] = {
        {0, 0}, {63, 0}, {64, 1}, {16383, 255}, {16384, 256}, {-1, -1}, {-64, -1}, {-65, -2},
    };
    for (const cell_case& c : cases) {
        EXPECT_EQ(location_cell(c.location), c.cell) << "location " << c.location;
    }
}

TEST(Map, LocationWrapGoesToTheOppositeEdge) {
    // A coordinate just off the map comes back at the far edge, not reduced
    // modulo 16384: 16400 becomes 0, not 16, and -50 becomes 16383.
    struct wrap_case {
        std::int32_t value;
        std::uint16_t stored;
    };
    const wrap_case cases[] = {
        {0, 0},          {1, 1},
        {16383, 16383},  {16384, 0},
        {16400, 0},      {40000, 0},
        {-1, 16383},     {-50, 16383},
        {-16384, 16383}, {std::numeric_limits<std::int32_t>::min(), 16383},
    };
    for (const wrap_case& c : cases) {
        EXPECT_EQ(location_wrap(c.value), c.stored) << "value " << c.value;
    }
}
