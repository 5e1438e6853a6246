// Allocating and laying out the arena.
#include "sim/arena.h"

#include <cstring>

#include "core/memory.h"

namespace {
// The size that holds exactly 40 beings: below it the world is not worth
// running, so asking for it is the last try and ends the run when refused.
constexpr std::size_t arena_smallest_useful = 2829140;

// Lays out the land, the being records and the brain references of a block
// of `size` bytes, and whitens the display buffers.
void arena_lay_out(group& g, std::uint8_t* block, std::size_t size) {
    g.arena = block;
    g.arena_size = size;
    g.land = reinterpret_cast<struct land*>(block + arena_land_offset);
    std::memset(g.land, 0, sizeof(struct land));
    g.land->heights = static_cast<std::uint32_t>(arena_heights_offset);
    g.beings = reinterpret_cast<being*>(block + arena_beings_offset);
    g.max_beings = arena_capacity(size);
    g.number_beings = 0;
    g.selected = -1;
    g.current = 0;
    const std::size_t brains = arena_beings_offset + being_record_size * g.max_beings;
    for (std::uint32_t i = 0; i < g.max_beings; ++i) {
        std::memset(&g.beings[i], 0, sizeof(being));
        g.beings[i].brain = static_cast<std::uint32_t>(brains + brain_size * i);
    }
    std::memset(block, 0xFF, arena_display_size);
    // The bytes after the last brain belong to no record; they are zeroed so
    // that every byte of a world is defined, whatever memory it was given.
    const std::size_t used = brains + brain_size * g.max_beings;
    std::memset(block + used, 0, size - used);
}

} // namespace

bool arena_allocate(group& g, std::size_t limit) {
    std::size_t size = arena_sizes[0];
    while (true) {
        // A size above the limit is refused as the platform would refuse it.
        void* block =
            limit != 0 && size > limit ? nullptr : memory_new(size, size <= arena_smallest_useful);
        if (block != nullptr) {
            arena_lay_out(g, static_cast<std::uint8_t*>(block), size);
            return true;
        }
        size = size * 3 / 4;
        if (size <= arena_smallest_useful) return false;
    }
}

void arena_release(group& g) {
    memory_free(g.arena);
    g = group{};
}

void brains_clear(const group& g, std::uint32_t count) {
    std::uint16_t slots = static_cast<std::uint16_t>(count);
    if (slots > g.max_beings) slots = static_cast<std::uint16_t>(g.max_beings);
    std::memset(being_brain(g, g.beings[0]), 0, std::size_t{slots} * brain_size);
}
