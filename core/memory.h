// Memory blocks and the copies the world makes in them.
#pragma once

#include <cstddef>

// Returns a new block of `size` bytes, or nullptr. When the block cannot be
// had and `quit_on_failure` is set, the platform's quit request is made first.
void* memory_new(std::size_t size, bool quit_on_failure);
void memory_free(void* block);
// Source first, then destination, then the byte count.
void memory_copy(const void* source, void* destination, std::size_t count);

// The most that memory_new grants in one block, as if the platform had no
// more; 0 means no limit. Lets a test see how a refused block is met.
void memory_set_limit(std::size_t bytes);

// What memory_new calls to end the run when a needed block is refused.
using memory_quit_handler = void (*)();
void memory_set_quit_handler(memory_quit_handler handler);
