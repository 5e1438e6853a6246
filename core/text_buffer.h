// A text in memory, and the stripper that readies it for reading: scripts and
// simulation files are both read from stripped texts.
#pragma once

#include <cstdint>

// A text held by its caller; nothing here allocates. Readers take `size` as
// the number of bytes held, writers as the capacity of `data`.
struct text_buffer {
    std::uint32_t size;
    std::uint32_t position; // next byte to read or write
    std::uint8_t* data;     // not zero-terminated
};

// Removes "/*" "*/" comments and white space (bytes 9 to 13 and 32) from the
// first `size` bytes in place and sets `size` to what is left.
void text_strip(text_buffer& text);
// text_strip that also tells where each byte left came from: origin[k] is the
// offset, in the text as it was, of byte k of the stripped text. `origin`
// has room for `size` entries.
void text_strip_traced(text_buffer& text, std::uint32_t* origin);
