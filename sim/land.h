// The island: its growth from the land genetics, its clock and its weather.
#pragma once

#include <cstdint>

#include "core/map.h"
#include "core/random.h"
#include "sim/records.h"

// Kinds of start: 2 first start, 1 new simulation, 0 rebuild after a file read.
enum sim_kind : int { sim_kind_rebuild = 0, sim_kind_new = 1, sim_kind_first = 2 };

// Grows the height map from the genetics (drawing new genetics first for
// kinds 1 and 2). `scratch` is a 65536-byte buffer whose contents are lost.
void land_generate(land& l, std::uint8_t* heights, int kind, std::uint8_t* scratch);

// Periods of the day, from the 32-minute slot of `time`.
enum land_period : int { period_day = 0, period_night = 1, period_twilight = 2 };
int land_period_of(std::uint16_t time);

// The weather codes run from 0 to land_weather_codes - 1.
inline constexpr int land_weather_codes = 7;

// The weather codes in the words every front end shows them in; "unknown"
// for any other code.
const char* land_weather_words(int weather);

// Recomputes the weather and, in mode 2, advances the clock one minute.
// Modes: 0 after a file load, 1 new simulation, 2 every cycle and first start.
void land_cycle(land& l, int mode);

// Sets the generator from a 32-bit value: its high 16 bits are the first
// word, its low 16 bits the second, as a seed sets them.
inline void land_set_random(land& l, std::uint32_t value) {
    l.random_state[0] = static_cast<std::uint16_t>(value >> 16);
    l.random_state[1] = static_cast<std::uint16_t>(value & 0xFFFF);
}

// Sets the generator from `value` as if the simulation file just read had
// held it: the weather, which a load computes from the generator, is
// computed again from it.
inline void land_set_random_as_read(land& l, std::uint32_t value) {
    land_set_random(l, value);
    land_cycle(l, 0);
}

// The land's own generator: its random_state words.
inline std::uint16_t math_random(land& l) {
    return math_random(l.random_state);
}

inline int land_height(const group& g, std::int32_t x, std::int32_t y) {
    return map_height(land_heights(g), x, y);
}
