// The writers that build a text, block by block, in a caller's buffer.
#include <cstring>

#include "core/error_list.h"
#include "file/text.h"

namespace {

int append(text_buffer& text, char c, error_list& errors) {
    // While writing, size is the capacity of the buffer and position is the length written so far.
    if (text.position >= text.size) {
        text.position = text.size;
        return report_error(errors, "Attempted file overwrite");
    }
    text.data[text.position++] = static_cast<std::uint8_t>(c);
    return 0;
}

// Both types widen to at most 65535, so the caller's cast to a signed 32-bit number keeps the
// value.
std::uint32_t field_value(const std::uint8_t* record, const file_field& field, int element) {
    if (field.type == file_type_byte) return record[field.offset + element];
    std::uint16_t word;
    std::memcpy(&word, record + field.offset + 2 * element, sizeof word);
    return word;
}

int write_key(text_buffer& text, const file_field& field, int flags, error_list& errors) {
    // A table key has no terminator, so a fifth byte of zero is added for text_write, which stops
    // at the first zero.
    const char key[5] = {field.key[0], field.key[1], field.key[2], field.key[3], 0};
    return text_write(text, key, flags, errors);
}

} // namespace

int text_write(text_buffer& text, const char* string, int flags, error_list& errors) {
    for (const char* c = string; *c != 0; ++c) {
        if (append(text, *c, errors) != 0) return -1;
    }
    if ((flags & text_line_end) != 0) {
        if (append(text, '\r', errors) != 0 || append(text, '\n', errors) != 0) return -1;
    }
    if ((flags & text_tab) != 0) {
        if (append(text, '\t', errors) != 0) return -1;
    }
    return 0;
}

int text_write_number(text_buffer& text, std::int32_t value, char separator, int flags,
                      error_list& errors) {
    // Ten digits, a sign, a separator and the terminator.
    char digits[13];
    // The buffer is filled from its end backwards, because division yields the last digit first.
    // That is why the separator goes in before the digits and the sign after them.
    int at = static_cast<int>(sizeof digits) - 1;
    digits[at] = 0;
    if (separator != 0) digits[--at] = separator;
    // Unsigned negation has no overflow, also for the most negative value.
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    // For -5 the cast gives 4294967291, and subtracting that from 0 modulo 2^32 gives 5.
    if (value < 0) magnitude = 0u - magnitude;
    // The body runs once even for zero, which is written as "0" and not as nothing.
    do {
        digits[--at] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[--at] = '-';
    return text_write(text, digits + at, flags, errors);
}

int text_write_block(text_buffer& text, const std::uint8_t* record, const file_field* table,
                     const char* const texts[5], int kind, error_list& errors) {
    if (kind == 0) {
        // The TAB belongs to the line that follows: each write that ends a line also indents the
        // next one when it needs it.
        if (text_write(text, "/*", text_line_end | text_tab, errors) != 0) return -1;
        if (text_write(text, texts[0], 0, errors) != 0) return -1;
        // The first two texts share one line and the other three the next, with nothing put
        // between them, so any spacing must be in the texts themselves.
        if (text_write(text, texts[1], text_line_end | text_tab, errors) != 0) return -1;
        if (text_write(text, texts[2], 0, errors) != 0) return -1;
        if (text_write(text, texts[3], 0, errors) != 0) return -1;
        if (text_write(text, texts[4], text_line_end, errors) != 0) return -1;
        if (text_write(text, "*/", text_line_end, errors) != 0) return -1;
        // An empty string with the line end flag writes just CR LF, which leaves an empty line
        // after the comment.
        return text_write(text, "", text_line_end, errors);
    }

    int i = 0;
    while (!file_field_is_end(table[i]) && table[i].kind != kind) ++i;
    // Reported before anything is written, so an unknown kind adds no bytes to the text.
    if (file_field_is_end(table[i])) return report_error(errors, "File command not found");
    if (write_key(text, table[i], text_line_end | text_tab, errors) != 0) return -1;
    // The block ends at the first entry of another kind, so the entries of a kind must stand
    // together in the table with the block start first. A field placed elsewhere would be left out
    // without a message.
    for (++i; !file_field_is_end(table[i]) && table[i].kind == kind; ++i) {
        const file_field& field = table[i];
        if (write_key(text, field, 0, errors) != 0) return -1;
        for (int e = 0; e < field.count; ++e) {
            const auto value = static_cast<std::int32_t>(field_value(record, field, e));
            int flags = 0;
            char separator = ',';
            if (e + 1 == field.count) {
                separator = ';';
                // Looking one entry ahead stays inside the table, since the current entry is not
                // the end entry. After the last field no TAB is written, so that "};" starts at
                // the margin.
                const bool more_fields =
                    !file_field_is_end(table[i + 1]) && table[i + 1].kind == kind;
                flags = more_fields ? text_line_end | text_tab : text_line_end;
            }
            // A two-element field with 10 and 20 comes out as "10,20;", and only the last element
            // ends the line.
            if (text_write_number(text, value, separator, flags, errors) != 0) return -1;
        }
    }
    if (text_write(text, "};", text_line_end, errors) != 0) return -1;
    return text_write(text, "", text_line_end, errors);
}
