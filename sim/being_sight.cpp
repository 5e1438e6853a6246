// Line of sight from the being at `current` to a point of the island.
#include "core/trig.h"
#include "sim/land.h"
#include "sim/line_walk.h"

namespace {

// Water counts as its surface, the lowest ground there is.
int ground(const std::uint8_t* heights, std::int32_t x, std::int32_t y) {
    const int h = map_height(heights, x, y);
    return h < water_level ? water_level : h;
}

} // namespace

sight_facing being_sight_facing(const group& g) {
    const being& viewer = g.beings[g.current];
    return {table_cos(4 * viewer.facing) >> 9, table_sin(4 * viewer.facing) >> 9};
}

int being_can_see(const group& g, std::uint16_t tx, std::uint16_t ty) {
    const being& viewer = g.beings[g.current];
    const std::int32_t ddx = static_cast<std::int32_t>(tx) - viewer.location_x;
    const std::int32_t ddy = static_cast<std::int32_t>(ty) - viewer.location_y;
    if (ddx == 0 && ddy == 0) return 1;
    if (!sight_faces(being_sight_facing(g), ddx, ddy)) return 0;
    return being_sees_faced(g, tx, ty);
}

int being_sees_faced(const group& g, std::uint16_t tx, std::uint16_t ty) {
    const being& viewer = g.beings[g.current];
    std::int32_t ddx = static_cast<std::int32_t>(tx) - viewer.location_x;
    std::int32_t ddy = static_cast<std::int32_t>(ty) - viewer.location_y;

    std::int32_t sx = viewer.location_x;
    std::int32_t sy = viewer.location_y;
    if (ddx < 0) {
        ddx = -ddx;
        ddy = -ddy;
        sx = tx;
        sy = ty;
    }
    sx = location_cell(sx);
    sy = location_cell(sy);
    ddx = location_cell(ddx);
    ddy = location_cell(ddy);
    if (ddx == 0 && ddy == 0) return 1;

    const std::uint8_t* heights = land_heights(g);
    const int h0 = ground(heights, sx, sy);
    const int h1 = ground(heights, sx + ddx, sy + ddy);
    const std::int32_t dh = h1 - h0;
    std::int32_t len2 = ddx * ddx + ddy * ddy;
    if (len2 == 0) len2 = 1;
    // The sight line's height over cell (x, y) is ((x kx + y ky) >> 9) + c0,
    // the slopes scaled by 512.
    const std::int32_t kx = (ddx * 512 * dh) / len2;
    const std::int32_t ky = (ddy * 512 * dh) / len2;
    const std::int32_t c0 = h0 - ((sx * kx + sy * ky) >> 9);
    line_walker walk{sx, sy, ddx, ddy};
    const bool hidden = line_walk_each(walk, [=](const line_walker& at) {
        return ((at.x * kx + at.y * ky) >> 9) + c0 < ground(heights, at.x, at.y);
    });
    return hidden ? 0 : 1;
}
