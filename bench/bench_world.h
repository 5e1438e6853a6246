// The world every benchmark starts from: a first start with a fixed seed,
// filled up to `beings` by ordinary founder births (or cut down to them, when
// fewer than the founders), at ten in the morning so that every being is
// awake.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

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

// The records that a cycle changes, so a run can be put back where it began:
// the population neither dies out nor fills up, and the clock stays in the
// daytime, however many iterations the benchmark asks for.
struct world_snapshot {
    land land_record;
    std::vector<being> beings;
    std::uint32_t number_beings;
    std::int32_t selected;

    explicit world_snapshot(const group& g)
        : land_record(*g.land), beings(g.beings, g.beings + g.max_beings),
          number_beings(g.number_beings), selected(g.selected) {}

    void restore(group& g) const {
        *g.land = land_record;
        std::memcpy(g.beings, beings.data(), beings.size() * sizeof(being));
        g.number_beings = number_beings;
        g.selected = selected;
    }
};

// Cycles between restores: an hour of the world's clock, short enough that no
// founder starves, long enough that the copy costs nothing measurable.
constexpr std::int64_t restore_every = 64;
