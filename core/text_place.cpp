// Lines and columns of a text as written, found back through the stripper's
// origin table.
#include "core/text_place.h"

text_place text_place_of(const std::uint8_t* text, std::uint32_t size, std::uint32_t offset) {
    text_place p{1, 1};
    for (std::uint32_t i = 0; i < offset && i < size; ++i) {
        if (text[i] == '\n') {
            ++p.line;
            p.column = 1;
        } else {
            ++p.column;
        }
    }
    return p;
}

std::uint32_t text_written_offset(const text_origin& o, std::uint32_t k) {
    if (k < o.kept) return o.origin[k];
    return o.kept == 0 ? o.size : o.origin[o.kept - 1] + 1;
}
