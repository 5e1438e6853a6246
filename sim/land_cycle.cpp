// The land's clock and weather.
#include <cassert>

#include "core/trig.h"
#include "sim/land.h"

int land_period_of(std::uint16_t time) {
    const int slot = time / 32;
    if (slot == 11 || slot == 36) return period_twilight;
    if (time < 352 || time >= 1184) return period_night;
    return period_day;
}

const char* land_weather_words(int weather) {
    static const char* const words[] = {
        "sunny", "cloudy", "rain", "clear night", "cloudy night", "rain at night", "dawn or dusk",
    };
    return weather >= 0 && weather < land_weather_codes ? words[weather] : "unknown";
}

void land_cycle(land& l, int mode) {
    assert(mode >= 0 && mode <= 2);
    const int w = l.weather;
    const int period = land_period_of(l.time);

    int cover;
    if (w <= 2)
        cover = w;
    else if (w == 6)
        cover = 0;
    else
        cover = w - 3;

    if (l.time % 32 == 0 || mode == 0 || period != w / 3) {
        // A seasonal swing of 364 days plus noise from the generator's state.
        const int season = (l.date * 64 / 91) & 255;
        const int p = (sine_table[season] >> 5) + (l.random_state[0] & 1023) - 512;
        if (p >= 420)
            cover = 0;
        else if (p >= -420)
            cover = 1;
        else
            cover = 2;
        // Stepping here gives the next recomputation a fresh state even when
        // nothing else drew in between.
        if (mode != 0) math_random(l);
    }
    if (period == period_twilight) cover = 0;
    l.weather = static_cast<std::uint8_t>(period * 3 + cover);

    if (mode == 2) {
        l.time = static_cast<std::uint16_t>(l.time + 1);
        if (l.time == 1440) l.time = 0;
        if (l.time == 0) l.date = static_cast<std::uint16_t>(l.date + 1);
    }
}
