// Native behaviour: what an awake being does when no script is loaded.
#include <algorithm>
#include <cassert>
#include <limits>

#include "core/trig.h"
#include "sim/arena.h"
#include "sim/being.h"
#include "sim/land.h"
#include "sim/line_walk.h"

namespace {

constexpr int still_hunger = 3840; // a being standing on land eats up to here
constexpr int meal = 240;
constexpr int water_speed = 12;
constexpr std::uint32_t birth_distance = 3;

// The most beings there are: the largest arena's slots, which bound
// number_beings in every arena.
constexpr std::uint32_t beings_most = arena_capacity(arena_sizes[0]);

// The squared distance between two beings, in location units. Unsigned
// arithmetic: the squares of 16-bit differences wrap, never trap.
std::uint32_t mate_distance(const being& a, const being& b) {
    const std::uint32_t ex = static_cast<std::uint32_t>(a.location_x - b.location_x);
    const std::uint32_t ey = static_cast<std::uint32_t>(a.location_y - b.location_y);
    return ex * ex + ey * ey;
}

// Turns towards the nearest visible being of the other sex; a female that
// touches him gives birth. Returns the new facing.
int seek_mate(group& g, int facing) {
    const std::int32_t mate = being_mate(g);
    if (mate < 0) return facing;

    const being& self = g.beings[g.current];
    const being& m = g.beings[mate];
    const std::int32_t x = self.location_x;
    const std::int32_t y = self.location_y;
    facing = math_turn_towards(m.location_x - x, m.location_y - y, facing, 3);
    being_mate_birth(g, mate);
    return facing;
}

// Whether the point a being at (x, y) looks at, about three cells along its
// facing (dx, dy), is land: a being on land seeks a mate there, and turns
// away from water otherwise.
bool land_ahead(const group& g, std::int32_t x, std::int32_t y, std::int32_t dx, std::int32_t dy) {
    return land_height(g, location_cell(x + (dx >> 2)), location_cell(y + (dy >> 2))) >=
           water_level;
}

} // namespace

void being_mate_birth(group& g, std::int32_t mate) {
    const being& self = g.beings[g.current];
    const being& m = g.beings[mate];
    if ((self.id_number & 1) == 1 && mate_distance(self, m) < birth_distance) {
        being_birth(g, m.id_number, mate);
    }
}

void being_breed(group& g) {
    const being& self = g.beings[g.current];
    // Only a female gives birth, and the search draws nothing: a male's
    // would change nothing.
    if ((self.id_number & 1) == 0) return;
    const std::int32_t x = self.location_x;
    const std::int32_t y = self.location_y;
    if (land_height(g, location_cell(x), location_cell(y)) < water_level ||
        !land_ahead(g, x, y, facing_cos(self.facing), facing_sin(self.facing))) {
        return;
    }
    const std::int32_t mate = being_mate(g);
    if (mate >= 0) being_mate_birth(g, mate);
}

std::int32_t being_mate(const group& g) {
    assert(g.current < g.number_beings);
    // Searched in index order, each candidate tested for sight only when
    // nearer than the best so far, the mate comes out as the nearest
    // visible candidate, the first of equally near ones. being_can_see
    // changes nothing, so the nearest (the first of equally near ones) may
    // be tested first: when it is seen it is the mate, and the others need
    // no test. When it is not, it would have changed nothing in the search,
    // which then runs as it stands over the others the being faces (or
    // shares its place with): one it does not face needs no walk of the line.
    const being& self = g.beings[g.current];
    const int sex = self.id_number & 1;
    const sight_facing facing = being_sight_facing(g);
    const std::uint32_t n = g.number_beings;
    // The faced candidates in index order, with their distances.
    std::uint32_t faced[beings_most];
    std::uint32_t faced_distance[beings_most];
    std::uint32_t faced_count = 0;
    std::uint64_t nearest = std::numeric_limits<std::uint64_t>::max();
    for (std::uint32_t i = 0; i < n; ++i) {
        const being& other = g.beings[i];
        if (i == g.current || (other.id_number & 1) == sex) continue;
        const std::uint32_t distance = mate_distance(self, other);
        nearest = std::min(nearest, std::uint64_t{distance} << 32 | i);
        const std::int32_t dx = static_cast<std::int32_t>(other.location_x) - self.location_x;
        const std::int32_t dy = static_cast<std::int32_t>(other.location_y) - self.location_y;
        faced[faced_count] = i;
        faced_distance[faced_count] = distance;
        faced_count += (dx == 0 && dy == 0) || sight_faces(facing, dx, dy) ? 1u : 0u;
    }
    if (nearest == std::numeric_limits<std::uint64_t>::max()) return -1;
    const auto first = static_cast<std::uint32_t>(nearest);
    if (being_can_see(g, g.beings[first].location_x, g.beings[first].location_y)) {
        return static_cast<std::int32_t>(first);
    }

    std::uint32_t best = std::numeric_limits<std::uint32_t>::max();
    std::int32_t mate = -1;
    for (std::uint32_t k = 0; k < faced_count; ++k) {
        const std::uint32_t i = faced[k];
        if (i == first || faced_distance[k] >= best) continue;
        const being& other = g.beings[i];
        const bool own_place =
            other.location_x == self.location_x && other.location_y == self.location_y;
        if (own_place || being_sees_faced(g, other.location_x, other.location_y)) {
            best = faced_distance[k];
            mate = static_cast<std::int32_t>(i);
        }
    }
    return mate;
}

void being_behave(group& g) {
    assert(g.current < g.number_beings);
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

    if (!in_water && land_ahead(g, x, y, dx, dy)) {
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
