// Line of sight from the being at `current` to a point of the island.
#include "core/trig.h"
#include "sim/land.h"
#include "sim/line_walk.h"

namespace {

struct sight_line : line_walker {
    std::int32_t c0; // sight line's height over cell (0, 0)
    std::int32_t kx; // slopes, scaled by 512
    std::int32_t ky;
    const std::uint8_t* heights;
};

// Water counts as its surface, the lowest ground there is.
int ground(const std::uint8_t* heights, std::int32_t x, std::int32_t y) {
    const int h = map_height(heights, x, y);
    return h < water_level ? water_level : h;
}

bool sight_visit(line_walker& walk) {
    const sight_line& s = static_cast<const sight_line&>(walk);
    const std::int32_t line = ((s.x * s.kx + s.y * s.ky) >> 9) + s.c0;
    return line < ground(s.heights, s.x, s.y);
}

} // namespace

int being_can_see(const group& g, std::uint16_t tx, std::uint16_t ty) {
    const being& viewer = g.beings[g.current];
    std::int32_t ddx = static_cast<std::int32_t>(tx) - viewer.location_x;
    std::int32_t ddy = static_cast<std::int32_t>(ty) - viewer.location_y;
    if (ddx == 0 && ddy == 0) return 1;

    // Shifted by 9, the facing vector is -53..52; the differences by 6 round
    // toward minus infinity, so a point just behind counts as a cell behind.
    const std::int32_t fx = table_cos(4 * viewer.facing) >> 9;
    const std::int32_t fy = table_sin(4 * viewer.facing) >> 9;
    if (fx * location_cell(ddx) + fy * location_cell(ddy) < 0) return 0;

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

    sight_line line{};
    line.heights = land_heights(g);
    const int h0 = ground(line.heights, sx, sy);
    const int h1 = ground(line.heights, sx + ddx, sy + ddy);
    const std::int32_t dh = h1 - h0;
    std::int32_t len2 = ddx * ddx + ddy * ddy;
    if (len2 == 0) len2 = 1;
    line.kx = (ddx * 512 * dh) / len2;
    line.ky = (ddy * 512 * dh) / len2;
    line.c0 = h0 - ((sx * line.kx + sy * line.ky) >> 9);
    line.x = sx;
    line.y = sy;
    line.dx = ddx;
    line.dy = ddy;
    return line_walk(line, sight_visit) ? 0 : 1;
}
