// A fixed world for the views' golden images: rolling land, a handful of
// beings of every kind and a brain with a changed shell of cells.
#pragma once

#include <cstring>

#include "app/user_control.h"
#include "core/trig.h"
#include "draw/brain_view.h"
#include "sim/rate.h"
#include "test_world.h"

// A rolling island from a sum of waves, the same on every run.
inline void wavy_land(group& g) {
    std::uint8_t* h = land_heights(g);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int v =
                132 + (table_sin(3 * x) + table_cos(5 * y) + table_sin(2 * (x + y))) / 700;
            h[y * 256 + x] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 253 ? 253 : v));
        }
    }
}

// The selected being is 2, looking along its valley at the others.
inline group& view_world() {
    group& g = test_world_flat();
    wavy_land(g);
    struct placed {
        std::uint16_t x, y;
        std::uint8_t facing, speed;
        std::uint16_t energy, id, state;
    };
    const placed beings[] = {
        {70 * 64, 80 * 64, 3, 12, 3000, 0x1234, 0},
        {90 * 64, 96 * 64, 40, 0, 900, 0x8001, 1},
        {60 * 64 + 20, 70 * 64 + 40, 10, 25, 3855, 0xB6C9, 4},
        {75 * 64, 78 * 64, 20, 5, 2000, 0x0F0F, 2},
        {110 * 64, 90 * 64, 33, 39, 100, 0xFFFE, 3},
        {2 * 64, 254 * 64, 50, 0, 3000, 0x5555, 0},
        {200 * 64, 30 * 64, 60, 7, 1500, 0xAAAA, 0},
        {66 * 64, 82 * 64, 0, 0, 3800, 0x0001, 0},
        {80 * 64, 74 * 64, 16, 9, 2600, 0x3C3C, 0},
    };
    for (const placed& p : beings) {
        being& b = g.beings[test_add_being(g, p.x, p.y, p.facing, p.speed, p.energy, p.id)];
        b.state = p.state;
    }
    g.selected = 2;
    g.land->time = 500;
    g.land->date = 40;
    g.land->weather = 1;
    std::uint8_t* brain = being_brain(g, g.beings[2]);
    std::memset(brain, 0, brain_size);
    for (int z = 0; z < 32; ++z) {
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const int r = (x - 16) * (x - 16) + (y - 16) * (y - 16) + (z - 16) * (z - 16);
                const std::size_t i = static_cast<std::size_t>(x + 32 * y + 1024 * z);
                brain[i] = static_cast<std::uint8_t>(x * 8);
                brain[brain_half_size + i] = static_cast<std::uint8_t>(
                    r >= 144 && r <= 170 && (x + y + z) % 3 == 0 ? x * 8 + 96 : x * 8);
            }
        }
    }
    test_screen().view.brain_view_angle = 236;
    test_screen().view.brain_spin = 17;
    test_world().rate.shown = 1234;
    return g;
}
