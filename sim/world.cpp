// The world's lifecycle and the simulation cycle.
#include "sim/world.h"

#include <cassert>

#include "sim/arena.h"
#include "sim/being.h"
#include "sim/brain.h"

namespace {

// `founders`, when not null, sets the generator before the founders are
// placed.
std::uint8_t* init(world& w, int kind, std::uint32_t seed, const std::uint32_t* founders) {
    assert(kind == sim_kind_rebuild || kind == sim_kind_new || kind == sim_kind_first);
    group& g = w.g;
    // No sweep may go on in an arena cleared or given back.
    brain_passes_end(w);
    if (kind == sim_kind_first && sim_init_empty(w) == nullptr) return nullptr;
    if (g.arena == nullptr) return nullptr;

    if (kind != sim_kind_rebuild) land_set_random(*g.land, seed);
    land_generate(*g.land, land_heights(g), kind, arena_map(g));
    brains_clear(g, g.max_beings);
    w.brains.skipped = false;
    brain_set_lanes(w, w.brains.lanes);
    if (kind != sim_kind_rebuild) {
        if (founders != nullptr) land_set_random(*g.land, *founders);
        g.number_beings = 0;
        while (g.number_beings < g.max_beings / 4) being_birth(g, -1);
    }
    // The numbers start again, and a pedigree kept of the world before
    // describes it no longer: its keeper starts anew if it likes.
    g.lineage.hook = lineage_hook{};
    lineage_restart(g);
    // An empty world has nothing to select.
    g.selected = g.number_beings == 0 ? -1 : 0;
    error_list_reset(w.errors);
    return g.arena;
}

} // namespace

std::uint8_t* sim_init(world& w, int kind, std::uint32_t seed) {
    return init(w, kind, seed, nullptr);
}

std::uint8_t* sim_init_replicate(world& w, int kind, std::uint32_t seed, std::uint32_t founders) {
    return init(w, kind, seed, kind == sim_kind_rebuild ? nullptr : &founders);
}

std::uint8_t* sim_init_empty(world& w) {
    group& g = w.g;
    brain_passes_end(w);
    if (g.arena != nullptr) arena_release(g);
    if (!arena_allocate(g, w.arena_limit)) return nullptr;
    error_list_reset(w.errors);
    return g.arena;
}

world::~world() {
    sim_close(*this);
}

void sim_close(world& w) {
    // No sweep may go on in an arena given back.
    brain_passes_end(w);
    if (w.g.arena != nullptr) arena_release(w.g);
    if (w.behaviour.close != nullptr) w.behaviour.close(w);
    w.behaviour = behaviour_hook{};
    brain_release(w);
}

namespace {

bool any_dead(const group& g) {
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        if (g.beings[i].energy == 0) return true;
    }
    return false;
}

} // namespace

std::uint8_t sim_cycle(world& w) {
    group& g = w.g;
    std::uint8_t flags = view_meters;
    land_cycle(*g.land, 2);
    beings_move(g);
    // Removing the dead moves brains, which the crew may still be sweeping.
    if (any_dead(g)) brain_passes_end(w);
    beings_remove_dead(g);
    if (g.selected == -1) return view_all;

    w.rate.count += g.number_beings;

    // number_beings is read on every turn: a child born in this loop is
    // appended and reached by it too.
    for (g.current = 0; g.current < g.number_beings; ++g.current) {
        if (being_awake(g) == 0) continue;
        // A run that fails drops the plugged-in behaviour: this being and
        // every later one behave natively from here on.
        if (w.behaviour.run != nullptr) {
            if (w.behaviour.run(w, g.current) < 0) {
                w.behaviour.drop(w);
            } else if (w.behaviour.breeding) {
                being_breed(g);
            }
        }
        if (w.behaviour.run == nullptr) being_behave(g);
        flags |= view_meters | view_terrain | view_map;
    }
    return flags;
}

std::uint8_t sim_batch_ahead(world& w) {
    brain_passes_begin(w, true);
    return sim_cycle(w);
}

std::uint8_t sim_batch(world& w) {
    // The cycle reads no brain (a behaviour that does has them swept first),
    // so it runs while the crew sweeps; the brains are all swept before the
    // batch returns, however it returns.
    brain_passes_begin(w);
    struct passes_ended {
        world& w;
        ~passes_ended() { brain_passes_end(w); }
    } const ended{w};
    return sim_cycle(w);
}
