// Growing the island from the land genetics.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "sim/land.h"

namespace {

using map_bytes = std::vector<std::uint8_t>;

struct grown {
    land l{};
    map_bytes heights = map_bytes(map_cells);
    map_bytes scratch = map_bytes(map_cells);
};

land land_of(std::uint16_t g0, std::uint16_t g1) {
    land l{};
    l.genetics[0] = g0;
    l.genetics[1] = g1;
    return l;
}

grown generate(const land& start, int kind) {
    grown out;
    out.l = start;
    std::memset(out.heights.data(), 0x5A, map_cells);
    std::memset(out.scratch.data(), 0xA5, map_cells);
    land_generate(out.l, out.heights.data(), kind, out.scratch.data());
    return out;
}

std::uint8_t& cell(map_bytes& m, int x, int y) {
    return m[static_cast<std::size_t>((y & 255) * 256 + (x & 255))];
}

map_bytes box_blur(map_bytes& source) {
    map_bytes target(map_cells);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            int sum = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) sum += cell(source, x + dx, y + dy);
            cell(target, x, y) = static_cast<std::uint8_t>(sum / 9);
        }
    }
    return target;
}

// One octave's ±20 steps, worked out cell by cell from the number drawn for
// the cell's group: the inverse view of the generator's square-by-square loop.
void raise_octave_by_cell(map_bytes& heights, int octave, const std::vector<std::uint16_t>& draws) {
    const int n = 64 >> octave;
    const int groups = 1 << octave;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int r = draws[static_cast<std::size_t>((y / (4 * n)) * groups + x / (4 * n))];
            const int bit = 4 * ((y / n) % 4) + (x / n) % 4;
            const int step = ((r >> bit) & 1) ? 20 : -20;
            std::uint8_t& target = (octave & 2) ? cell(heights, x + y, x - y) : cell(heights, x, y);
            target = static_cast<std::uint8_t>(target + step);
        }
    }
}

std::vector<std::uint16_t> draw_octave(land& l, int octave) {
    std::vector<std::uint16_t> draws(static_cast<std::size_t>(1) << (2 * octave));
    for (std::uint16_t& r : draws) r = math_random(l);
    return draws;
}

// The whole growth, written independently: the final heights and the third
// blur of the last octave.
struct model_result {
    map_bytes heights, third_blur;
};

model_result model_generate(std::uint16_t g0, std::uint16_t g1) {
    land l = land_of(0, 0);
    l.random_state[0] = g0;
    l.random_state[1] = g1;
    model_result out{map_bytes(map_cells, 128), {}};
    for (int octave = 0; octave < 7; ++octave) {
        raise_octave_by_cell(out.heights, octave, draw_octave(l, octave));
        map_bytes first = box_blur(out.heights);
        map_bytes second = box_blur(first);
        out.third_blur = box_blur(second);
        out.heights = box_blur(out.third_blur);
    }
    return out;
}

} // namespace

TEST(Land, MatchesAnIndependentModelOfTheGrowth) {
    const std::uint16_t genetics[][2] = {{0x1234, 0xBEEF}, {7, 0}};
    for (const auto& gen : genetics) {
        SCOPED_TRACE(testing::Message() << "genetics " << gen[0] << ", " << gen[1]);
        const grown g = generate(land_of(gen[0], gen[1]), sim_kind_rebuild);
        const model_result m = model_generate(gen[0], gen[1]);
        EXPECT_TRUE(g.heights == m.heights);
        EXPECT_TRUE(g.scratch == m.third_blur) << "scratch is not the third blur of octave 6";
        EXPECT_FALSE(g.heights == g.scratch);
    }
}

TEST(Land, EqualGeneticsGiveIdenticalMaps) {
    land a = land_of(0x4242, 0x0C0C);
    land b = a;
    b.random_state[0] = 999;
    b.random_state[1] = 31337;
    b.time = 1000;
    b.date = 4000;
    b.weather = 5;
    const grown ga = generate(a, sim_kind_rebuild);
    const grown gb = generate(b, sim_kind_rebuild);
    EXPECT_TRUE(ga.heights == gb.heights);

    // Different genetics do give a different island, with land and water.
    const grown gc = generate(land_of(0x4242, 0x0C0D), sim_kind_rebuild);
    EXPECT_FALSE(ga.heights == gc.heights);
}

TEST(Land, ZeroGeneticsGrowTheReseededIsland) {
    const grown zero = generate(land_of(0, 0), sim_kind_rebuild);
    const grown pair = generate(land_of(38386, 19883), sim_kind_rebuild);
    EXPECT_TRUE(zero.heights == pair.heights);
}

TEST(Land, RebuildKeepsClockGeneticsAndStateAndRecomputesWeather) {
    // Off a 32-minute boundary, in the day; the season (date 273) and the state
    // give rain, so a stale weather from the file can neither be kept nor be
    // carried over from the zero that generation sets.
    land start = land_of(0x2222, 0x3333);
    start.time = 601;
    start.date = 273;
    start.random_state[0] = 512;
    start.random_state[1] = 77;
    start.weather = 4;
    const grown g = generate(start, sim_kind_rebuild);
    EXPECT_EQ(g.l.time, 601);
    EXPECT_EQ(g.l.date, 273);
    EXPECT_EQ(g.l.genetics[0], 0x2222);
    EXPECT_EQ(g.l.genetics[1], 0x3333);
    EXPECT_EQ(g.l.random_state[0], 512);
    EXPECT_EQ(g.l.random_state[1], 77);
    EXPECT_EQ(g.l.weather, 2);
}

TEST(Land, NewWorldDrawsFourGeneticsNumbersThenOneWeatherStep) {
    struct kind_case {
        int kind;
        std::uint16_t time_after;
    };
    // A new simulation starts at minute 0, a first start at minute 1.
    const kind_case cases[] = {{sim_kind_new, 0}, {sim_kind_first, 1}};
    for (const kind_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        land start = land_of(1, 2);
        start.random_state[0] = 0xABCD;
        start.random_state[1] = 0x0123;
        start.time = 700;
        start.date = 55;
        start.weather = 1;

        land expected = start;
        std::uint16_t r[4];
        for (std::uint16_t& v : r) v = math_random(expected);
        const int noise = (expected.random_state[0] & 1023) - 512; // date 0: no season
        const int cover = noise >= 420 ? 0 : noise >= -420 ? 1 : 2;
        math_random(expected);

        const grown g = generate(start, c.kind);
        EXPECT_EQ(g.l.genetics[0], (r[0] & 255) * 256 + (r[1] & 255));
        EXPECT_EQ(g.l.genetics[1], (r[2] & 255) * 256 + (r[3] & 255));
        EXPECT_EQ(g.l.random_state[0], expected.random_state[0]);
        EXPECT_EQ(g.l.random_state[1], expected.random_state[1]);
        EXPECT_EQ(g.l.date, 0);
        EXPECT_EQ(g.l.time, c.time_after);
        EXPECT_EQ(g.l.weather, 3 + cover); // minute 0 is night

        // The island is the one its new genetics grow.
        const grown again = generate(land_of(g.l.genetics[0], g.l.genetics[1]), sim_kind_rebuild);
        EXPECT_TRUE(g.heights == again.heights);
    }
}

TEST(Land, OctaveZeroBitsSetTheSixteenSquaresRowByRow) {
    // Bit 4l + m of the one number drawn sets the 64 × 64 square at column m
    // and row l: bit 0 at the origin, bit 3 at the end of the first row.
    const std::vector<std::uint16_t> draws = {0x0009};
    map_bytes heights(map_cells, 128);
    raise_octave_by_cell(heights, 0, draws);
    struct square_case {
        int x, y, height;
    };
    const square_case cases[] = {
        {0, 0, 148},    {63, 63, 148}, {64, 0, 108}, {192, 0, 148},
        {255, 63, 148}, {191, 0, 108}, {0, 64, 108}, {255, 255, 108},
    };
    for (const square_case& c : cases)
        EXPECT_EQ(cell(heights, c.x, c.y), c.height) << "cell " << c.x << ", " << c.y;
}

TEST(Land, DiagonalOctavesTouchOnlyEvenCellsTwice) {
    // On the diagonal octaves the cells (x, y) and (x + 128, y + 128) land on
    // the same target, so even cells change by -40, 0 or +40 and odd ones stay.
    for (int octave : {2, 3, 6}) {
        SCOPED_TRACE(testing::Message() << "octave " << octave);
        land l = land_of(0, 0);
        l.random_state[0] = static_cast<std::uint16_t>(0x1357 + octave);
        l.random_state[1] = 0x2468;
        map_bytes heights(map_cells, 128);
        raise_octave_by_cell(heights, octave, draw_octave(l, octave));
        int changes[3] = {0, 0, 0};
        for (int v = 0; v < 256; ++v) {
            for (int u = 0; u < 256; ++u) {
                const int h = cell(heights, u, v);
                if ((u + v) % 2 != 0) {
                    ASSERT_EQ(h, 128) << "odd cell " << u << ", " << v;
                    continue;
                }
                ASSERT_TRUE(h == 88 || h == 128 || h == 168) << "cell " << u << ", " << v;
                ++changes[(h - 88) / 40];
            }
        }
        EXPECT_GT(changes[0], 0);
        EXPECT_GT(changes[1], 0);
        EXPECT_GT(changes[2], 0);
    }
}
