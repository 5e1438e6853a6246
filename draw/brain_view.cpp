// The Brain view.
#include "draw/brain_view.h"

#include <cstring>

#include "core/trig.h"
#include "draw/canvas.h"
#include "draw/font.h"
#include "sim/records.h"

namespace {

constexpr std::int32_t rate_text_x = 8;
constexpr std::int32_t rate_text_y = 12;

// One step of a running sum per index of the cube: how depth, the horizontal
// and the vertical screen coordinate grow.
struct axis_step {
    std::int32_t depth;
    std::int32_t across;
    std::int32_t down;
};

} // namespace

void brain_rate_text(std::uint32_t rate, char text[20]) {
    std::memcpy(text, "     X.X BCPS      ", 20);
    static constexpr std::uint32_t divisors[5] = {1000000, 100000, 10000, 1000, 100};
    // A place above the units is filled only once the rate reaches its divisor, so leading places
    // stay blank: 12345 gives 1234.5 after two extra spaces. From 10000000 up, the remainder drops
    // the higher digits.
    for (int j = 0; j < 5; ++j) {
        if (rate >= divisors[j]) text[j] = static_cast<char>('0' + (rate / divisors[j]) % 10);
    }
    // Units and tenths are written whatever the rate, so 7 reads 0.7.
    text[5] = static_cast<char>('0' + (rate / 10) % 10);
    text[7] = static_cast<char>('0' + rate % 10);
}

void brain_view(const draw_target& target, const std::uint8_t* brain, std::uint8_t angle,
                std::uint32_t rate, std::uint8_t& spin) {
    char text[20];
    brain_rate_text(rate, text);
    mono_draw_text(target, text, rate_text_x, rate_text_y);

    // The table's amplitude 26880 divided by 105 is 256, so ca and sa carry 8 fraction bits, which
    // each >> 8 below takes off again.
    const std::int32_t ca = table_cos(angle) / 105;
    const std::int32_t sa = table_sin(angle) / 105;
    // Doubling spin spreads its 128 values over the table's 256 steps. The product peaks at 26880
    // × 1152, about 31 million, and so fits 32 bits.
    const std::int32_t cs = table_cos(2 * spin) * 1152 / 26880;
    const std::int32_t ss = table_sin(2 * spin) * 1152 / 26880;
    const std::int32_t p = -((ca * ss) >> 8);
    const std::int32_t q = (ca * cs) >> 8;
    const std::int32_t r = (sa * ss) >> 8;
    const std::int32_t t = -((sa * cs) >> 8);
    const std::int32_t sa2 = (sa * 1152) >> 8;
    const std::int32_t ca2 = (ca * 1152) >> 8;

    // Running sums from the corner (-16, -16, -16): x, the fastest index,
    // steps by (q, ss, t), y by (sa2, 0, ca2) and z by (p, cs, r).
    const axis_step sx{q, ss, t};
    const axis_step sy{sa2, 0, ca2};
    const axis_step sz{p, cs, r};
    const std::uint8_t* current = brain;
    const std::uint8_t* previous = brain + brain_half_size;
    axis_step at_z{-16 * (sx.depth + sy.depth + sz.depth),
                   -16 * (sx.across + sy.across + sz.across), -16 * (sx.down + sy.down + sz.down)};
    std::size_t cell = 0;
    for (int z = 0; z < 32; ++z) {
        axis_step at_y = at_z;
        for (int y = 0; y < 32; ++y) {
            axis_step at = at_y;
            for (int x = 0; x < 32; ++x, ++cell) {
                // Only a difference in the top three bits counts as a change: 31 to 32 shows, 32
                // to 63 does not.
                if (((current[cell] ^ previous[cell]) >> 5) != 0) {
                    // Perspective: the factor is 256 at depth 0 and grows as depth does. An across
                    // of 18432 lands at column 200 when depth is 0, but at 202 when depth is 18432
                    // and f is 265.
                    const std::int32_t f = (at.depth >> 11) + 256;
                    const std::int32_t px = ((at.across * f) >> 16) + 128;
                    const std::int32_t py = ((at.down * f) >> 16) + 128;
                    mono_draw_point(target, px, py);
                    // The near half is drawn larger.
                    if (at.depth > 0) {
                        mono_draw_point(target, px - 1, py);
                        mono_draw_point(target, px + 1, py);
                        mono_draw_point(target, px, py - 1);
                        mono_draw_point(target, px, py + 1);
                    }
                }
                at.depth += sx.depth;
                at.across += sx.across;
                at.down += sx.down;
            }
            // The next row steps on from at_y, which the x loop left untouched, so its 32 steps
            // need no undoing.
            at_y.depth += sy.depth;
            at_y.across += sy.across;
            at_y.down += sy.down;
        }
        at_z.depth += sz.depth;
        at_z.across += sz.across;
        at_z.down += sz.down;
    }
    // Wrapping at 128 closes a full turn, since 2 × 128 is the table's 256 steps.
    spin = static_cast<std::uint8_t>((spin + 1) & 127);
}
