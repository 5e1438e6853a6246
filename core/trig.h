// Fixed-point trigonometry: 256 table steps to a turn, amplitude 26880.
#pragma once

#include <cstdint>

extern const std::int32_t sine_table[256];

inline std::int32_t table_sin(int step) {
    return sine_table[step & 255];
}
inline std::int32_t table_cos(int step) {
    return sine_table[(step + 64) & 255];
}

// A facing has 64 steps to the turn; these are its unit vector scaled to 840.
inline std::int32_t facing_cos(int facing) {
    return table_cos(4 * facing) >> 5;
}
inline std::int32_t facing_sin(int facing) {
    return table_sin(4 * facing) >> 5;
}

// Turns `facing` (0..63) towards the vector (dx, dy) by hill climbing from
// `start_level` (0..6; 6 never turns). Returns the new facing.
int math_turn_towards(std::int32_t dx, std::int32_t dy, int facing, int start_level);
