// Memory blocks and the copies the world makes in them.
#include "core/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
// What the platform is pretending to grant: read by every world's
// allocations, possibly on several threads at once.
std::atomic<std::size_t> grant_limit{0};
std::atomic<memory_quit_handler> quit_handler{nullptr};
} // namespace

void* memory_new(std::size_t size, bool quit_on_failure) {
    void* block = nullptr;
    const std::size_t limit = grant_limit.load();
    if (limit == 0 || size <= limit) block = std::malloc(size);
    const memory_quit_handler quit = quit_handler.load();
    if (block == nullptr && quit_on_failure && quit != nullptr) quit();
    return block;
}

void memory_free(void* block) {
    std::free(block);
}

void memory_copy(const void* source, void* destination, std::size_t count) {
    // memmove: compaction copies between slots of one array.
    std::memmove(destination, source, count);
}

void memory_set_limit(std::size_t bytes) {
    grant_limit.store(bytes);
}
void memory_set_quit_handler(memory_quit_handler handler) {
    quit_handler.store(handler);
}
