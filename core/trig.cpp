// Fixed-point trigonometry: the sine table and turning towards a target.
#include "core/trig.h"

#include <cassert>

// Entry i is the floor of 26880 × sin(2π i / 256). The floor makes the
// negative half one lower than the mirror of the positive half.
const std::int32_t sine_table[256] = {
    0,      659,    1318,   1977,   2634,   3290,   3944,   4595,   5244,   5889,   6531,   7169,
    7802,   8431,   9055,   9673,   10286,  10892,  11492,  12085,  12671,  13249,  13819,  14380,
    14933,  15477,  16012,  16537,  17052,  17557,  18051,  18534,  19007,  19467,  19916,  20353,
    20778,  21190,  21590,  21976,  22349,  22709,  23055,  23387,  23706,  24009,  24299,  24573,
    24833,  25078,  25308,  25523,  25722,  25906,  26074,  26226,  26363,  26484,  26589,  26677,
    26750,  26807,  26847,  26871,  26880,  26871,  26847,  26807,  26750,  26677,  26589,  26484,
    26363,  26226,  26074,  25906,  25722,  25523,  25308,  25078,  24833,  24573,  24299,  24009,
    23706,  23387,  23055,  22709,  22349,  21976,  21590,  21190,  20778,  20353,  19916,  19467,
    19007,  18534,  18051,  17557,  17052,  16537,  16012,  15477,  14933,  14380,  13819,  13249,
    12671,  12085,  11492,  10892,  10286,  9673,   9055,   8431,   7802,   7169,   6531,   5889,
    5244,   4595,   3944,   3290,   2634,   1977,   1318,   659,    0,      -660,   -1319,  -1978,
    -2635,  -3291,  -3945,  -4596,  -5245,  -5890,  -6532,  -7170,  -7803,  -8432,  -9056,  -9674,
    -10287, -10893, -11493, -12086, -12672, -13250, -13820, -14381, -14934, -15478, -16013, -16538,
    -17053, -17558, -18052, -18535, -19008, -19468, -19917, -20354, -20779, -21191, -21591, -21977,
    -22350, -22710, -23056, -23388, -23707, -24010, -24300, -24574, -24834, -25079, -25309, -25524,
    -25723, -25907, -26075, -26227, -26364, -26485, -26590, -26678, -26751, -26808, -26848, -26872,
    -26880, -26872, -26848, -26808, -26751, -26678, -26590, -26485, -26364, -26227, -26075, -25907,
    -25723, -25524, -25309, -25079, -24834, -24574, -24300, -24010, -23707, -23388, -23056, -22710,
    -22350, -21977, -21591, -21191, -20779, -20354, -19917, -19468, -19008, -18535, -18052, -17558,
    -17053, -16538, -16013, -15478, -14934, -14381, -13820, -13250, -12672, -12086, -11493, -10893,
    -10287, -9674,  -9056,  -8432,  -7803,  -7170,  -6532,  -5890,  -5245,  -4596,  -3945,  -3291,
    -2635,  -1978,  -1319,  -660,
};

namespace {

// The dot product in wrapping 32-bit arithmetic, so no target vector can
// overflow into undefined behaviour.
std::int32_t facing_score(std::int32_t dx, std::int32_t dy, int facing) {
    const std::uint32_t x =
        static_cast<std::uint32_t>(dx) * static_cast<std::uint32_t>(facing_cos(facing));
    const std::uint32_t y =
        static_cast<std::uint32_t>(dy) * static_cast<std::uint32_t>(facing_sin(facing));
    return static_cast<std::int32_t>(x + y);
}

} // namespace

int math_turn_towards(std::int32_t dx, std::int32_t dy, int facing, int start_level) {
    assert(start_level >= 0 && start_level <= 6);
    // Hill climbing over facings; step 16 appears twice so a level-0 start can
    // reach the opposite direction.
    static constexpr int steps[6] = {16, 16, 8, 4, 2, 1};
    int best = facing & 63;
    std::int32_t best_score = facing_score(dx, dy, best);
    for (int level = start_level; level < 6; ++level) {
        if (level < 0) continue;
        const int step = steps[level];
        // The forward try comes first; the backward one only when it failed.
        int g = (best + step) & 63;
        std::int32_t score = facing_score(dx, dy, g);
        if (score > best_score) {
            best = g;
            best_score = score;
            continue;
        }
        g = (best + 64 - step) & 63;
        score = facing_score(dx, dy, g);
        if (score > best_score) {
            best = g;
            best_score = score;
        }
    }
    return best;
}
