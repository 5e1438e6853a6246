// Memory blocks and the copies and clears the world makes in them.
#include "sim/memory.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
// Compared with each request on its own, not with a running total; 0 means no limit.
std::size_t grant_limit = 0;
memory_quit_handler quit_handler = nullptr;
} // namespace

void* memory_new(std::size_t size, bool quit_on_failure) {
    void* block = nullptr;
    if (grant_limit == 0 || size <= grant_limit) block = std::malloc(size);
    // A handler that returns leaves the caller with nullptr, so the result still needs checking.
    if (block == nullptr && quit_on_failure && quit_handler != nullptr) quit_handler();
    return block;
}

void memory_free(void* block) {
    std::free(block);
}

void memory_copy(const void* source, void* destination, std::size_t count) {
    // memmove: compaction copies between slots of one array.
    std::memmove(destination, source, count);
}

void brains_clear(const group& g, std::uint32_t count) {
    std::uint16_t slots = static_cast<std::uint16_t>(count);
    if (slots > g.max_beings) slots = static_cast<std::uint16_t>(g.max_beings);
    // One clear spans every slot because the brains stand back to back from slot 0, whose brain
    // offset must already be set; 2 slots clear 131072 bytes.
    std::memset(being_brain(g, g.beings[0]), 0, std::size_t{slots} * brain_size);
}

void memory_set_limit(std::size_t bytes) {
    grant_limit = bytes;
}
void memory_set_quit_handler(memory_quit_handler handler) {
    quit_handler = handler;
}
