// The stripper and the table-driven readers of texts.
#include <cstring>

#include "file/text.h"
#include "script/error_list.h"

namespace {

bool is_space(std::uint8_t c) {
    return (c >= 9 && c <= 13) || c == 32;
}

bool is_digit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// Lookups return indexes 0 to 255; 256 and 257 mean something else.
constexpr int table_entries_max = 256;

} // namespace

void text_strip(text_buffer& text) {
    text_strip_traced(text, nullptr);
}

void text_strip_traced(text_buffer& text, std::uint32_t* origin) {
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

std::uint8_t text_read_byte(text_buffer& text) {
    if (text.position >= text.size) return 0;
    return text.data[text.position++];
}

int text_find_key(text_buffer& text, const file_field* table) {
    char key[4];
    key[0] = static_cast<char>(text_read_byte(text));
    if (key[0] == 0) return text_end;
    key[1] = static_cast<char>(text_read_byte(text));
    if (key[0] == '}' && key[1] == ';') return text_block_close;
    key[2] = static_cast<char>(text_read_byte(text));
    key[3] = static_cast<char>(text_read_byte(text));
    for (int i = 0; i < table_entries_max && !file_field_is_end(table[i]); ++i) {
        if (std::memcmp(key, table[i].key, 4) == 0) return i;
    }
    return -1;
}

int text_read_value(text_buffer& text, std::uint8_t type, std::uint8_t* destination) {
    const int value_type = type & 7;
    const std::uint8_t separator = (type & text_more_elements) != 0 ? ',' : ';';
    if (value_type != file_type_byte && value_type != file_type_two) {
        return report_error("Type not found");
    }
    std::uint8_t c = text_read_byte(text);
    if (!is_digit(c)) return report_error("Expected number not found");
    // Stops once the value reaches 65535, so it never exceeds 655,349.
    std::uint32_t value = 0;
    do {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        c = text_read_byte(text);
    } while (is_digit(c) && value < 65535);
    if (value_type == file_type_byte) {
        if (value > 255) return report_error("Expected byte too big");
        *destination = static_cast<std::uint8_t>(value);
    } else {
        if (value > 65535) return report_error("Expected two byte too big");
        const std::uint16_t word = static_cast<std::uint16_t>(value);
        std::memcpy(destination, &word, sizeof word);
    }
    if (c != separator) return report_error("Number ends incorrectly");
    return 0;
}

int text_read_block(text_buffer& text, std::uint8_t* staging, const file_field* table) {
    int kind = text_no_start;
    while (true) {
        const int index = text_find_key(text, table);
        if (index == -1) return -1;
        // A block cut short by the end of the text counts as not read.
        if (index == text_end) return text_end;
        if (index == text_block_close) return kind;
        const file_field& field = table[index];
        if (kind == text_no_start) {
            if (field.key[3] != '{') return report_error("{ expected in the file");
            kind = field.kind;
        }
        if (field.kind != kind) return report_error("Wrong start in file");
        const int element_size = field.type == file_type_byte ? 1 : 2;
        for (int k = 0; k < field.count; ++k) {
            const std::uint8_t more = k + 1 < field.count ? text_more_elements : 0;
            if (text_read_value(text, static_cast<std::uint8_t>(field.type | more),
                                staging + field.offset + k * element_size) != 0) {
                return -1;
            }
        }
    }
}
