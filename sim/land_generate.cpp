// Growing the island's height map from the two land genetics words.
#include <cassert>
#include <cstring>

#include "sim/land.h"

namespace {

// One 3 × 3 box blur over the torus, truncating division by 9. Each row
// first sums its three rows column by column, with the columns on either
// side of the wrap copied to the ends, so that the loops over the row have
// no wrapping left in them and the compiler can take them wide.
void blur(const std::uint8_t* source, std::uint8_t* target) {
    std::uint16_t columns[258];
    for (int y = 0; y < 256; ++y) {
        const std::uint8_t* up = source + ((y + 255) & 255) * 256;
        const std::uint8_t* row = source + y * 256;
        const std::uint8_t* down = source + ((y + 1) & 255) * 256;
        for (int x = 0; x < 256; ++x) {
            columns[x + 1] = static_cast<std::uint16_t>(up[x] + row[x] + down[x]);
        }
        columns[0] = columns[256];
        columns[257] = columns[1];
        std::uint8_t* out = target + y * 256;
        for (int x = 0; x < 256; ++x) {
            const auto sum =
                static_cast<std::uint16_t>(columns[x] + columns[x + 1] + columns[x + 2]);
            out[x] = static_cast<std::uint8_t>(sum / 9);
        }
    }
}

// Adds ±20 to every square of every group of octave o, one draw per group.
void raise_octave(land& l, std::uint8_t* heights, int octave) {
    const int n = 64 >> octave;
    const int groups = 1 << octave;
    // Octaves 2, 3 and 6 carry each cell onto the diagonal lattice.
    const bool diagonal = (octave & 2) != 0;
    for (int gy = 0; gy < groups; ++gy) {
        for (int gx = 0; gx < groups; ++gx) {
            const std::uint16_t r = math_random(l);
            for (int sq = 0; sq < 16; ++sq) {
                const int l_row = sq >> 2;
                const int m_col = sq & 3;
                const std::uint8_t step = ((r >> sq) & 1) ? 20 : static_cast<std::uint8_t>(-20);
                const int x0 = (4 * gx + m_col) * n;
                const int y0 = (4 * gy + l_row) * n;
                for (int cy = 0; cy < n; ++cy) {
                    for (int cx = 0; cx < n; ++cx) {
                        const int x = x0 + cx;
                        const int y = y0 + cy;
                        const std::uint32_t at =
                            diagonal ? map_index(x + y, x - y) : map_index(x, y);
                        heights[at] = static_cast<std::uint8_t>(heights[at] + step);
                    }
                }
            }
        }
    }
}

} // namespace

void land_generate(land& l, std::uint8_t* heights, int kind, std::uint8_t* scratch) {
    assert(heights != nullptr && scratch != nullptr);
    assert(kind == sim_kind_rebuild || kind == sim_kind_new || kind == sim_kind_first);
    if (kind != sim_kind_rebuild) {
        l.time = 0;
        l.date = 0;
        const std::uint16_t r1 = math_random(l);
        const std::uint16_t r2 = math_random(l);
        const std::uint16_t r3 = math_random(l);
        const std::uint16_t r4 = math_random(l);
        l.genetics[0] = static_cast<std::uint16_t>((r1 & 255) * 256 + (r2 & 255));
        l.genetics[1] = static_cast<std::uint16_t>((r3 & 255) * 256 + (r4 & 255));
    }

    // The island depends on the genetics alone: draw from them for a while and
    // give the simulation its own state back afterwards.
    const std::uint16_t kept[2] = {l.random_state[0], l.random_state[1]};
    l.random_state[0] = l.genetics[0];
    l.random_state[1] = l.genetics[1];

    std::memset(heights, 128, map_cells);
    for (int octave = 0; octave < 7; ++octave) {
        raise_octave(l, heights, octave);
        blur(heights, scratch);
        blur(scratch, heights);
        blur(heights, scratch);
        blur(scratch, heights);
    }

    l.random_state[0] = kept[0];
    l.random_state[1] = kept[1];

    l.weather = 0;
    land_cycle(l, kind);
}
