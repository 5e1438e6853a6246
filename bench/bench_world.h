// The world every benchmark starts from: a first start with a fixed seed,
// filled up to `beings` by ordinary founder births (or cut down to them, when
// fewer than the founders), at ten in the morning so that every being is
// awake.
#pragma once

#include <cstdint>

#include "sim/being.h"
#include "sim/land.h"
#include "sim/world.h"
#include "tests/test_world.h"

inline world& bench_world(std::uint32_t beings) {
    world& w = test_world();
    sim_init(w, sim_kind_first, 0x2545F491u);
    group& g = w.g;
    while (g.number_beings < beings && g.number_beings + 1 < g.max_beings) being_birth(g, -1);
    if (g.number_beings > beings) g.number_beings = beings;
    g.land->time = 600;
    land_cycle(*g.land, 0);
    return w;
}
