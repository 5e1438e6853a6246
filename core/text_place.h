// Places in a text as it was written: the line and column of a byte, and
// where a byte of the stripped text stood before stripping. Tools use them to
// point at what a reader or the compiler refused.
#pragma once

#include <cstdint>

struct text_place {
    std::uint32_t line;   // from 1
    std::uint32_t column; // from 1, in bytes: a TAB is one column
};

// The line and column of byte `offset` of a text of `size` bytes; an offset
// at or past the end stands for the end of the text. Lines end at LF, so a
// text with CR LF line ends has the same lines.
text_place text_place_of(const std::uint8_t* text, std::uint32_t size, std::uint32_t offset);

// What text_strip_traced kept of a text of `size` bytes: byte k of the
// `kept` bytes left stood at `origin[k]`.
struct text_origin {
    const std::uint32_t* origin;
    std::uint32_t kept;
    std::uint32_t size;
};

// Where byte `k` of the stripped text stood in the text as written. An offset
// at or past the end of the stripped text stands for just after its last
// byte, or, when nothing was kept, for the end of the text.
std::uint32_t text_written_offset(const text_origin& origin, std::uint32_t k);
