// Compiles arbitrary bytes as a behaviour script and, when they compile, runs
// the script for a few cycles on a small daytime world. Whatever the script
// does, every being's record must stay valid, nothing outside the beings and
// their brains may change, and a refused script must leave none loaded.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "script/error_list.h"
#include "script/script_compile.h"
#include "script/script_run.h"
#include "sim/land.h"
#include "sim/memory.h"
#include "sim/world.h"

namespace {

// The smallest arena: 50 slots, 12 founders.
constexpr std::size_t fuzz_arena = 3538944;
constexpr int fuzz_cycles = 4;

struct world_state {
    land land_record;
    std::vector<being> beings;
    std::uint32_t number_beings;
};

world_state world_save_state() {
    const group& g = sim_group();
    return {*g.land, {g.beings, g.beings + g.max_beings}, g.number_beings};
}

void world_restore_state(const world_state& s) {
    group& g = sim_group();
    *g.land = s.land_record;
    std::memcpy(g.beings, s.beings.data(), s.beings.size() * sizeof(being));
    g.number_beings = s.number_beings;
    g.selected = s.number_beings == 0 ? -1 : 0;
    brains_clear(g, g.max_beings);
}

// The display buffers and the height map: no cycle and no script writes them.
std::vector<std::uint8_t> fixed_regions() {
    const group& g = sim_group();
    std::vector<std::uint8_t> bytes(g.arena, g.arena + arena_display_size);
    bytes.insert(bytes.end(), land_heights(g), land_heights(g) + map_cells);
    return bytes;
}

void check_world() {
    const group& g = sim_group();
    if (g.number_beings > g.max_beings) std::abort();
    if ((g.selected == -1) != (g.number_beings == 0)) std::abort();
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        const being& b = g.beings[i];
        if (b.facing > 63 || b.speed > 39) std::abort();
        if (b.location_x > 16383 || b.location_y > 16383) std::abort();
    }
}

void no_pause(int) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const world_state pristine = [] {
        memory_set_limit(fuzz_arena);
        if (sim_init(sim_kind_first, 1) == nullptr) std::abort();
        // A first start is at night, when fed beings sleep and no script
        // runs: begin at ten in the morning.
        group& g = sim_group();
        g.land->time = 600;
        land_cycle(*g.land, 0);
        script_set_pause_handler(no_pause);
        return world_save_state();
    }();
    static const std::vector<std::uint8_t> fixed = fixed_regions();

    // Every input starts from the same world and the built-in names alone,
    // so that a crash reproduces from its input alone.
    world_restore_state(pristine);
    script_release();
    script_names_reset();
    error_list_reset();

    std::vector<std::uint8_t> bytes(data, data + size);
    bytes.push_back(0); // an empty input still has a buffer
    if (file_load_script(bytes.data(), static_cast<std::uint32_t>(size)) != 0) {
        if (script_loaded() != nullptr) std::abort();
        if (error_lines() == 0 && size > 0) {
            // Only a compile without memory fails silently.
            std::abort();
        }
        return 0;
    }
    for (int i = 0; i < fuzz_cycles; ++i) {
        const bool was_loaded = script_loaded() != nullptr;
        sim_cycle();
        check_world();
        // A run that fails says why.
        if (was_loaded && script_loaded() == nullptr && error_lines() == 0) std::abort();
    }
    if (fixed_regions() != fixed) std::abort();
    script_release();
    return 0;
}
