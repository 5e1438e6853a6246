// The stripper: comments and white space out, in place, in one pass.
#include "core/text_buffer.h"

#include <cassert>

namespace {

bool is_space(std::uint8_t c) {
    return (c >= 9 && c <= 13) || c == 32;
}

} // namespace

void text_strip(text_buffer& text) {
    text_strip_traced(text, nullptr);
}

void text_strip_traced(text_buffer& text, std::uint32_t* origin) {
    assert(text.size == 0 || text.data != nullptr);
    std::uint8_t* const d = text.data;
    const std::uint32_t size = text.size;
    std::uint32_t r = 0;
    std::uint32_t w = 0;
    // Byte `from` of the text is kept as byte w of the result.
    const auto keep = [&](std::uint8_t c, std::uint32_t from) {
        if (origin != nullptr) origin[w] = from;
        d[w++] = c;
    };
    while (r < size) {
        const std::uint8_t c = d[r++];
        if (c == '/' && r < size) {
            const std::uint8_t n = d[r++];
            if (n == '*') {
                // The "*" that opened the comment cannot close it: look for
                // "*/" among the bytes after it.
                bool star = false;
                while (r < size) {
                    const std::uint8_t k = d[r++];
                    if (star && k == '/') break;
                    star = k == '*';
                }
                continue;
            }
            // The pair is not looked at again: this second "/" opens nothing.
            keep(c, r - 2);
            if (!is_space(n)) keep(n, r - 1);
            continue;
        }
        if (!is_space(c)) keep(c, r - 1);
    }
    text.size = w;
}
