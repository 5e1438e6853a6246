// A world: everything one run owns, in one record that every operation is
// handed. Several worlds can live in one process and run on different
// threads, each exactly as if it were alone.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/error_list.h"
#include "sim/land.h"
#include "sim/rate.h"
#include "sim/records.h"

// View bits: the display buffers of the arena, one for each view, by which a
// cycle tells what its changes reach and an action what it asks to redraw.
enum view_bit : std::uint8_t {
    view_meters = 1,
    view_brain = 2,
    view_terrain = 4,
    view_map = 8,
    view_windows = view_meters | view_brain | view_terrain | view_map, // all four views
    view_all = 255,
};

// The image in the arena that one view draws into: Meters, Brain, Terrain,
// or Map for any other bit.
inline const std::uint8_t* view_buffer(const group& g, std::uint8_t bit) {
    switch (bit) {
    case view_meters:
        return arena_meters(g);
    case view_brain:
        return arena_brain_view(g);
    case view_terrain:
        return arena_terrain(g);
    default:
        return arena_map(g);
    }
}

struct world;
struct brain_crew;
struct brain_lanes_buffer;

// How an awake being behaves when not natively: a layer above the world (the
// script language) plugs its behaviour in here, so the cycle never needs to
// know it. `state` is that layer's own record; the world only carries it.
struct behaviour_hook {
    void* state = nullptr;
    // Runs the behaviour for being `index`: 0, or -1 when the run failed.
    // While this is nullptr every being behaves natively.
    int (*run)(world& w, std::uint32_t index) = nullptr;
    // Forgets the behaviour after a failed run; run is nullptr afterwards.
    void (*drop)(world& w) = nullptr;
    // Releases `state`; sim_close calls it.
    void (*close)(world& w) = nullptr;
    // The behaviour in place reads or writes brain cells, so the brain
    // passes sweep even where the world's sweep settings leave them out.
    bool touches_brains = false;
    // After every run that succeeds, the birth rule of native behaviour
    // (being_breed): a behaviour that replaces native behaviour replaces its
    // births too, unless this is set.
    bool breeding = false;
};

// How the brains are swept: side by side in wide registers where the
// processor has them, and by a crew of threads when one was hired. Neither
// changes a byte of any brain.
//
// A world whose brains nobody will ever look at (no view of them, no file
// of them) may leave `sweep` off; a behaviour in place that touches brains
// (behaviour_hook) has them swept all the same. Without sweeps the passes
// still make every draw and stir every cell, so nothing else in the world
// comes out different, but the brains no longer hold what the rule makes of
// them, and `skipped` records that until sim_init clears them.
struct brain_sweep_settings {
    bool lanes = true;
    // Owned: the calling thread's working memory for sweeping side by side,
    // made by sim_init (or brain_set_lanes) so that no pass allocates.
    brain_lanes_buffer* scratch = nullptr;
    brain_crew* crew = nullptr; // owned; nullptr sweeps on the calling thread
    bool sweep = true;
    bool skipped = false; // a pass stirred a brain it did not sweep
};

// A world owns its arena, its behaviour and its sweep crew, and releases
// them when it goes out of scope; it is never copied, since two copies would
// share one arena.
struct world {
    world() = default;
    world(const world&) = delete;
    world& operator=(const world&) = delete;
    ~world();

    group g;                     // the arena, the land, the beings and the selection
    std::size_t arena_limit = 0; // the largest arena sim_init may take; 0: any size
    error_list errors{};
    rate_counter rate{};
    behaviour_hook behaviour;
    brain_sweep_settings brains;
};

// Starts (sim_kind_first), renews (sim_kind_new) or rebuilds after a file
// read (sim_kind_rebuild) the world; the first two seed the generator from
// `seed`. Returns the arena, or
// nullptr when no arena could be had.
std::uint8_t* sim_init(world& w, int kind, std::uint32_t seed);
// sim_init of a first start or a new world whose island is grown from
// `seed` and whose generator is then set from `founders` (land_set_random),
// before the founders are placed: worlds of one seed and different
// `founders` share their land, clock and weather, and differ in their
// founders and in every draw after.
std::uint8_t* sim_init_replicate(world& w, int kind, std::uint32_t seed, std::uint32_t founders);
// The arena of a first start with nothing grown or placed in it, for a
// simulation file to be read into: the rebuild after the read grows the
// island the file names, and a first start's island and founders would all
// be replaced. Returns the arena, or nullptr when none could be had.
std::uint8_t* sim_init_empty(world& w);

// What to tell the user when sim_init finds no memory for the arena.
inline constexpr const char sim_no_memory_message[] =
    "Not enough memory for the simulation: even the smallest world needs 3538944 bytes";

// Releases the arena, the plugged-in behaviour and the sweep crew; the world
// can be started again afterwards. Closing a closed world does nothing, so an
// explicit call before the destructor's is harmless.
void sim_close(world& w);

// Advances the world one minute; returns the view bits to redraw.
std::uint8_t sim_cycle(world& w);

// One batch of a frame: the brains of the first half of the population, of
// the second half, then sim_cycle. Returns the cycle's view bits.
std::uint8_t sim_batch(world& w);
// sim_batch that may return while the crew still sweeps its brains, so that
// the next batch's cycle runs meanwhile. Until brain_passes_end(w) nothing may
// read, move or clear a brain (sim_close waits for the sweeps).
std::uint8_t sim_batch_ahead(world& w);
