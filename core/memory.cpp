// Memory blocks and the copies the world makes in them.
#include "core/memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {
// What the platform is pretending to grant: read by every world's
// allocations, possibly on several threads at once.
std::atomic<std::size_t> grant_limit{0};
std::atomic<memory_quit_handler> quit_handler{nullptr};

// A block of a few megabytes (a world's arena) goes on huge pages where the
// system grants them on request: a world touches all of it at once, and its
// brains are swept through in strides of 64 KiB, so three pages in place of
// fifteen hundred spare both the first touches and the address lookups.
constexpr std::size_t huge_page = std::size_t{2} << 20;

void* block_new(std::size_t size) {
#if defined(__linux__)
    if (size >= huge_page) {
        void* block = nullptr;
        if (posix_memalign(&block, huge_page, size) != 0) return nullptr;
        madvise(block, size, MADV_HUGEPAGE);
        return block;
    }
#endif
    return std::malloc(size);
}
} // namespace

void* memory_new(std::size_t size, bool quit_on_failure) {
    void* block = nullptr;
    const std::size_t limit = grant_limit.load();
    if (limit == 0 || size <= limit) block = block_new(size);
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
