// The biology operator. Each pattern takes five measures of a cell (area,
// height, water, moving sun, total sun) as they are ('+'), inverted ('-') or
// not at all ('.'), and averages those it takes.
#include "script/script_biology.h"

#include "core/trig.h"
#include "sim/land.h"

namespace {

constexpr char patterns[biology_patterns][6] = {
    "+....", ".+...", "..+..", "...+.", "....+", ".-+.+", "..+.+",
    "-++.+", "..+-.", "..--.", "..+++", "-+.-.", "..+-+",
};

// The sun moves only by day; at other times its measure is left out.
constexpr int sun_rise = 352;
constexpr int sun_set = 1183;

} // namespace

std::int32_t land_operator(const land& l, const std::uint8_t* heights, std::int32_t x,
                           std::int32_t y, int pattern) {
    const std::int32_t h = map_height(heights, x, y);
    const std::int32_t dx = 8 * (map_height(heights, x + 1, y) - h);
    const std::int32_t dy = 8 * (map_height(heights, x, y + 1) - h);

    std::int32_t measures[5];
    measures[0] = (dx * dx + dy * dy) >> 6;
    measures[1] = (h * h) >> 8;
    measures[2] = ((256 - h) * (256 - h)) >> 8;
    const bool by_day = l.time >= sun_rise && l.time <= sun_set;
    if (by_day) {
        const int a = (64 * l.time / 180 + 32) & 255;
        const std::int32_t w = 105 + 30 * (l.weather % 3);
        const std::int32_t cx = ((table_cos(a) >> 5) + 840) / w;
        const std::int32_t cy = ((table_sin(a) >> 5) + 840) / w;
        measures[3] = ((cx * (h - 128) + cy * dx) >> 4) + 128;
    } else {
        measures[3] = 0;
    }
    measures[4] = ((11 * (h - 128) + 11 * dx) >> 4) + 128;

    std::int32_t total = 0;
    std::int32_t count = 0;
    for (int m = 0; m < 5; ++m) {
        const char c = patterns[pattern][m];
        if (c == '.' || (m == 3 && !by_day)) continue;
        ++count;
        total += c == '+' ? measures[m] : 256 - measures[m];
    }
    // Truncates toward zero.
    return count == 0 ? 0 : total / count;
}
