// The world's lifecycle and the simulation cycle.
#include "sim/world.h"

#include "script/error_list.h"
#include "script/script_compile.h"
#include "script/script_run.h"
#include "sim/arena.h"
#include "sim/being.h"
#include "sim/brain.h"
#include "sim/memory.h"
#include "sim/rate.h"

namespace {
group world{};
}

group& sim_group() {
    return world;
}

std::uint8_t* sim_init(int kind, std::uint32_t seed) {
    group& g = world;
    if (kind == sim_kind_first) {
        if (g.arena != nullptr) arena_release(g);
        if (!arena_allocate(g)) return nullptr;
    }
    if (g.arena == nullptr) return nullptr;

    if (kind != sim_kind_rebuild) {
        g.land->random_state[0] = static_cast<std::uint16_t>(seed >> 16);
        g.land->random_state[1] = static_cast<std::uint16_t>(seed & 0xFFFF);
    }
    land_generate(*g.land, land_heights(g), kind, arena_map(g));
    brains_clear(g, g.max_beings);
    if (kind != sim_kind_rebuild) {
        g.number_beings = 0;
        while (g.number_beings < g.max_beings / 4) being_birth(g, -1);
    }
    // An empty world has nothing to select.
    g.selected = g.number_beings == 0 ? -1 : 0;
    error_list_reset();
    return g.arena;
}

void sim_close() {
    if (world.arena != nullptr) arena_release(world);
    script_release();
}

std::uint8_t sim_cycle() {
    group& g = world;
    std::uint8_t flags = view_meters;
    land_cycle(*g.land, 2);
    beings_move(g);
    beings_remove_dead(g);
    if (g.selected == -1) return view_all;

    sim_rate().count += g.number_beings;

    // number_beings is read on every turn: a child born in this loop is
    // appended and reached by it too.
    for (g.current = 0; g.current < g.number_beings; ++g.current) {
        if (being_awake(g) == 0) continue;
        // A run that fails drops the script: this being and every later one
        // behave natively from here on.
        if (script_program* script = script_loaded()) {
            current_being = g.current;
            if (script_run_being(*script, g.current) < 0) script_release();
        }
        if (script_loaded() == nullptr) being_behave(g);
        flags |= view_meters | view_terrain | view_map;
    }
    return flags;
}

std::uint8_t sim_batch() {
    group& g = world;
    brain_pass(g, 0);
    brain_pass(g, 1);
    return sim_cycle();
}
