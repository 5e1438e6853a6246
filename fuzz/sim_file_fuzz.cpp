// Feeds arbitrary bytes to the simulation reader. A refused text must leave
// the world exactly as it was; an accepted one is rebuilt, run for a few
// cycles, and must then save and load again to the same text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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

std::vector<std::uint8_t> world_text() {
    std::uint32_t size = 0;
    file_write_sim(test_world(), nullptr, &size);
    std::vector<std::uint8_t> text(size);
    if (file_write_sim(test_world(), text.data(), &size) != 0) std::abort();
    text.resize(size);
    return text;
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

    std::vector<std::uint8_t> bytes(data, data + size);
    bytes.push_back(0);
    if (file_read_sim(test_world(), bytes.data(), static_cast<std::uint32_t>(size)) != 0) {
        if (!(world_save_state() == pristine)) std::abort();
        return 0;
    }
    sim_init(test_world(), sim_kind_rebuild, 0);
    check_world();
    for (int i = 0; i < fuzz_cycles; ++i) {
        sim_batch(test_world());
        check_world();
    }

    std::vector<std::uint8_t> text = world_text();
    std::vector<std::uint8_t> again = text;
    const world_state before = world_save_state();
    if (file_read_sim(test_world(), again.data(), static_cast<std::uint32_t>(again.size())) != 0)
        std::abort();
    if (!(world_save_state() == before)) std::abort();
    if (world_text() != text) std::abort();
    return 0;
}
