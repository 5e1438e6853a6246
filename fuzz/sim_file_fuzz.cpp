// Feeds arbitrary bytes to the simulation reader. A refused text must leave
// the world exactly as it was; an accepted one is rebuilt, run for a few
// cycles, and must then save and load again to the same text. The traced
// read must agree with the plain one in everything, and stop inside the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_list.h"
#include "core/memory.h"
#include "file/sim_file.h"
#include "sim/world.h"
#include "tests/test_world.h"

namespace {

// The smallest arena: the fewest brains to step in each run.
constexpr std::size_t fuzz_arena = 3538944;
constexpr int fuzz_cycles = 3;

struct world_state {
    std::vector<std::uint8_t> land;
    std::vector<std::uint8_t> beings;
    std::uint32_t number_beings = 0;

    bool operator==(const world_state&) const = default;
};

world_state world_save_state() {
    const group& g = test_world().g;
    const auto* l = reinterpret_cast<const std::uint8_t*>(g.land);
    const auto* b = reinterpret_cast<const std::uint8_t*>(g.beings);
    return {{l, l + sizeof(land)}, {b, b + sizeof(being) * g.max_beings}, g.number_beings};
}

void world_restore_state(const world_state& s) {
    group& g = test_world().g;
    std::memcpy(g.land, s.land.data(), s.land.size());
    std::memcpy(g.beings, s.beings.data(), s.beings.size());
    g.number_beings = s.number_beings;
    g.selected = s.number_beings == 0 ? -1 : 0;
}

// What a traced read of `data` tells must hold: every kept byte came from
// the text, in order; the stop lies in the stripped text; a refusal says
// why either in the error list or in the trace, never both.
void check_trace(const std::uint8_t* data, std::size_t size, const std::vector<std::uint8_t>& kept,
                 const std::vector<std::uint32_t>& origin, const file_read_trace& trace,
                 int result) {
    if (trace.kept > size || trace.stop > trace.kept) std::abort();
    for (std::uint32_t k = 0; k < trace.kept; ++k) {
        if (origin[k] >= size || data[origin[k]] != kept[k]) std::abort();
        if (k > 0 && origin[k] <= origin[k - 1]) std::abort();
    }
    if (result == 0) return;
    const bool told = error_lines(test_world().errors) > 0;
    if (told != (trace.refusal == file_refused_with_message)) std::abort();
}

void check_world() {
    const group& g = test_world().g;
    if (g.number_beings >= g.max_beings) std::abort();
    if ((g.selected == -1) != (g.number_beings == 0)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const world_state pristine = [] {
        test_world().arena_limit = fuzz_arena;
        if (sim_init(test_world(), sim_kind_first, 1) == nullptr) std::abort();
        return world_save_state();
    }();
    // Every input starts from the same world, so that a crash reproduces
    // from its input alone.
    world_restore_state(pristine);
    error_list_reset(test_world().errors);

    std::vector<std::uint8_t> traced(data, data + size);
    traced.push_back(0);
    std::vector<std::uint32_t> origin(size + 1, 0);
    file_read_trace trace{};
    trace.origin = origin.data();
    const int traced_result =
        file_read_sim_traced(test_world(), traced.data(), static_cast<std::uint32_t>(size), trace);
    check_trace(data, size, traced, origin, trace, traced_result);
    const world_state traced_state = world_save_state();
    const std::vector<std::string> traced_errors = test_error_texts(test_world().errors);
    world_restore_state(pristine);
    error_list_reset(test_world().errors);

    std::vector<std::uint8_t> bytes(data, data + size);
    bytes.push_back(0);
    const int result = file_read_sim(test_world(), bytes.data(), static_cast<std::uint32_t>(size));
    if (result != traced_result || !(world_save_state() == traced_state) ||
        test_error_texts(test_world().errors) != traced_errors) {
        std::abort();
    }
    if (result != 0) {
        if (!(world_save_state() == pristine)) std::abort();
        return 0;
    }
    sim_init(test_world(), sim_kind_rebuild, 0);
    check_world();
    for (int i = 0; i < fuzz_cycles; ++i) {
        sim_batch(test_world());
        check_world();
    }

    const std::string text = test_world_text(test_world());
    std::vector<std::uint8_t> again(text.begin(), text.end());
    const world_state before = world_save_state();
    if (file_read_sim(test_world(), again.data(), static_cast<std::uint32_t>(again.size())) != 0)
        std::abort();
    if (!(world_save_state() == before)) std::abort();
    if (test_world_text(test_world()) != text) std::abort();
    return 0;
}
