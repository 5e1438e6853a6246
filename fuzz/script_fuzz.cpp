// Compiles arbitrary bytes as a behaviour script and, when they compile, runs
// the script for a few cycles on a small daytime world. Whatever the script
// does, every being's record must stay valid, nothing outside the beings and
// their brains may change, and a refused script must leave none loaded.
// Then checks the same bytes with the script checker: it must agree with a
// plain load and batch, place every message inside the text, and stay within
// the statement budget.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/script_check.h"
#include "core/error_list.h"
#include "core/memory.h"
#include "script/script_compile.h"
#include "script/script_run.h"
#include "sim/arena.h"
#include "sim/land.h"
#include "sim/world.h"
#include "tests/test_script.h"
#include "tests/test_world.h"

namespace {

// The smallest arena: 50 slots, 12 founders.
constexpr std::size_t fuzz_arena = 3538944;
constexpr int fuzz_cycles = 4;
// The checker runs whole batches, brains first. Its beings' brains keep
// still, so that a batch costs little more than a cycle: a sweep never
// touches what a script does.
constexpr std::uint64_t fuzz_check_cycles = 2;

struct world_state {
    land land_record;
    std::vector<being> beings;
    std::uint32_t number_beings;
};

world_state world_save_state() {
    const group& g = test_world().g;
    return {*g.land, {g.beings, g.beings + g.max_beings}, g.number_beings};
}

void world_restore_state(const world_state& s) {
    group& g = test_world().g;
    *g.land = s.land_record;
    std::memcpy(g.beings, s.beings.data(), s.beings.size() * sizeof(being));
    g.number_beings = s.number_beings;
    g.selected = s.number_beings == 0 ? -1 : 0;
    brains_clear(g, g.max_beings);
}

// The display buffers and the height map: no cycle and no script writes them.
std::vector<std::uint8_t> fixed_regions() {
    const group& g = test_world().g;
    std::vector<std::uint8_t> bytes(g.arena, g.arena + arena_display_size);
    bytes.insert(bytes.end(), land_heights(g), land_heights(g) + map_cells);
    return bytes;
}

void check_world() {
    const group& g = test_world().g;
    if (g.number_beings > g.max_beings) std::abort();
    if ((g.selected == -1) != (g.number_beings == 0)) std::abort();
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        const being& b = g.beings[i];
        if (b.facing > 63 || b.speed > 39) std::abort();
        if (b.location_x > 16383 || b.location_y > 16383) std::abort();
    }
}

// Every message points at a line of the text, and at most one column past
// the end of that line's bytes.
void check_places(const script_check_report& r, const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint32_t> line_lengths{0};
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            line_lengths.push_back(0);
        } else {
            ++line_lengths.back();
        }
    }
    for (const script_check_message& m : r.messages) {
        if (m.line < 1 || m.line > line_lengths.size()) std::abort();
        if (m.column < 1 || m.column > line_lengths[m.line - 1] + 1) std::abort();
    }
}

// The world with every brain rule, awake and asleep, one that changes no
// cell, which the brain passes skip.
world_state with_still_brains(world_state s) {
    for (being& b : s.beings) {
        for (int i = 0; i < 6; i += 3) {
            b.brain_rules[i] = 0;
            b.brain_rules[i + 1] = 1024;
            b.brain_rules[i + 2] = 0;
        }
    }
    return s;
}

// Checks the bytes, then runs them as a plain load and the same batches
// would, from the same world: the two must end alike.
void check_agrees(const world_state& start, const std::uint8_t* data, std::size_t size) {
    world_restore_state(start);
    script_names_reset(test_world());
    const script_check_report r =
        script_check(test_world(), data, static_cast<std::uint32_t>(size), fuzz_check_cycles);
    if (script_loaded(test_world()) != nullptr) std::abort();
    if (r.failed && r.messages.empty()) std::abort();
    if (r.statements_most > script_statement_budget) std::abort();
    if (!r.failed && r.runs == 0) std::abort(); // every being is awake
    check_places(r, data, size);
    const world_state checked = world_save_state();
    const std::vector<std::string> checked_errors = test_error_texts(test_world().errors);

    world_restore_state(start);
    script_names_reset(test_world());
    error_list_reset(test_world().errors);
    std::vector<std::uint8_t> bytes(data, data + size);
    bytes.push_back(0);
    const bool loaded =
        file_load_script(test_world(), bytes.data(), static_cast<std::uint32_t>(size)) == 0;
    if (loaded != r.compiled) std::abort();
    for (std::uint64_t i = 0; loaded && i < (r.failed ? r.cycle : fuzz_check_cycles); ++i) {
        sim_batch(test_world());
    }
    if ((script_loaded(test_world()) == nullptr) != r.failed) std::abort();
    script_release(test_world());
    const world_state plain = world_save_state();
    if (test_error_texts(test_world().errors) != checked_errors) std::abort();
    if (r.messages.size() != checked_errors.size()) std::abort();
    for (std::size_t i = 0; i < r.messages.size(); ++i) {
        if (r.messages[i].text != checked_errors[i]) std::abort();
    }
    if (std::memcmp(&plain.land_record, &checked.land_record, sizeof(land)) != 0) std::abort();
    if (plain.number_beings != checked.number_beings ||
        std::memcmp(plain.beings.data(), checked.beings.data(),
                    plain.beings.size() * sizeof(being)) != 0) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const world_state pristine = [] {
        test_world().arena_limit = fuzz_arena;
        if (sim_init(test_world(), sim_kind_first, 1) == nullptr) std::abort();
        // A first start is at night, when fed beings sleep and no script
        // runs: begin at ten in the morning.
        group& g = test_world().g;
        g.land->time = 600;
        land_cycle(*g.land, 0);
        script_set_pause_handler(test_world(), test_no_pause);
        return world_save_state();
    }();
    static const std::vector<std::uint8_t> fixed = fixed_regions();
    static const world_state still = with_still_brains(pristine);

    // Every input starts from the same world and the built-in names alone,
    // so that a crash reproduces from its input alone.
    world_restore_state(pristine);
    script_release(test_world());
    script_names_reset(test_world());
    error_list_reset(test_world().errors);

    std::vector<std::uint8_t> bytes(data, data + size);
    bytes.push_back(0); // an empty input still has a buffer
    if (file_load_script(test_world(), bytes.data(), static_cast<std::uint32_t>(size)) != 0) {
        if (script_loaded(test_world()) != nullptr) std::abort();
        if (error_lines(test_world().errors) == 0 && size > 0) {
            // Only a compile without memory fails silently.
            std::abort();
        }
        check_agrees(still, data, size);
        return 0;
    }
    for (int i = 0; i < fuzz_cycles; ++i) {
        const bool was_loaded = script_loaded(test_world()) != nullptr;
        sim_cycle(test_world());
        check_world();
        // A run that fails says why.
        if (was_loaded && script_loaded(test_world()) == nullptr &&
            error_lines(test_world().errors) == 0)
            std::abort();
    }
    if (fixed_regions() != fixed) std::abort();
    script_release(test_world());
    check_agrees(still, data, size);
    return 0;
}
