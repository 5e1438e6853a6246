// Native behaviour: what an awake being does when no script is loaded.
#include <limits>

#include "core/trig.h"
#include "sim/being.h"
#include "sim/land.h"
#include "sim/line_walk.h"

namespace {

constexpr int still_hunger = 3840; // a being standing on land eats up to here
constexpr int meal = 240;
constexpr int water_speed = 12;
constexpr std::uint32_t birth_distance = 3;

// Turns towards the nearest visible being of the other sex; a female that
// touches him gives birth. Returns the new facing.
int seek_mate(group& g, int facing) {
    const being& self = g.beings[g.current];
    const std::int32_t x = self.location_x;
    const std::int32_t y = self.location_y;
    const int sex = self.id_number & 1;

    std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
    std::int32_t mate = -1;
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        if (i == g.current) continue;
        const being& other = g.beings[i];
        if ((other.id_number & 1) == sex) continue;
        // Unsigned arithmetic: the squares of 16-bit differences wrap, never trap.
        const std::uint32_t ex = static_cast<std::uint32_t>(x - other.location_x);
        const std::uint32_t ey = static_cast<std::uint32_t>(y - other.location_y);
        const std::uint32_t d = ex * ex + ey * ey;
        // The costly sight test only for candidates nearer than the best.
        if (d < best && being_can_see(g, other.location_x, other.location_y)) {
            best = d;
            mate = static_cast<std::int32_t>(i);
        }
    }
    if (mate < 0) return facing;

    const being& m = g.beings[mate];
    facing = math_turn_towards(m.location_x - x, m.location_y - y, facing, 3);
    if (sex == 1 && best < birth_distance) being_birth(g, m.id_number);
    return facing;
}

} // namespace

void being_behave(group& g) {
    const being& self = g.beings[g.current];
    const std::int32_t x = self.location_x;
    const std::int32_t y = self.location_y;
    int s = self.speed;
    std::int32_t energy = self.energy;
    int f = self.facing;
    const std::int32_t cx = location_cell(x);
    const std::int32_t cy = location_cell(y);

    const int h = land_height(g, cx, cy);
    const bool in_water = h < water_level;
    bool hungry = energy < being_hungry;
    const int awake = being_awake(g);
    if (s == 0 && awake != 0 && !in_water) hungry = energy < still_hunger;

    const std::int32_t dx = facing_cos(f);
    const std::int32_t dy = facing_sin(f);
    const int hx = h - land_height(g, cx + 1, cy);
    const int hy = h - land_height(g, cx, cy + 1);
    const std::int32_t slope = ((hx * dx + hy * dy) >> 5) / 3;
    std::int32_t target = (slope + 280) >> 4;

    const std::int32_t ahead_x = x + (dx >> 2);
    const std::int32_t ahead_y = y + (dy >> 2);
    if (!in_water &&
        land_height(g, location_cell(ahead_x), location_cell(ahead_y)) >= water_level) {
        f = seek_mate(g, f);
    } else {
        // Keep away from water: turn two steps toward the higher look-ahead.
        const int left = f + 62;
        const int right = f + 2;
        const int left_h = land_height(g, location_cell(x + (table_cos(4 * left) >> 7)),
                                       location_cell(y + (table_sin(4 * left) >> 7)));
        const int right_h = land_height(g, location_cell(x + (table_cos(4 * right) >> 7)),
                                        location_cell(y + (table_sin(4 * right) >> 7)));
        f = left_h > right_h ? left : right;
        target -= 2;
    }

    if (hungry && !in_water && s == 0) energy += meal;

    if (target < 0) target = 0;
    if (target > being_speed_max) target = being_speed_max;
    if (in_water) target = water_speed;
    if (awake != 2 || hungry) target = in_water ? energy >> 7 : 0;

    if (target > s) ++s;
    if (target < s) --s;
    if (target < s) --s;

    const int r = math_random(*g.land) & 127;
    if (r == 0) ++f;
    if (r == 15) --f;

    // A birth may have appended a being; the record reference stays valid
    // because the array never moves.
    being& out = g.beings[g.current];
    out.facing = static_cast<std::uint8_t>(f & 63);
    out.speed = static_cast<std::uint8_t>(s);
    out.energy = static_cast<std::uint16_t>(energy);
}
