// The table-driven readers of stripped texts.
#include <cstring>

#include "core/error_list.h"
#include "file/text.h"

namespace {

bool is_digit(std::uint8_t c) {
    return c >= '0' && c <= '9';
}

// Lookups return indexes 0 to 255; 256 and 257 mean something else.
constexpr int table_entries_max = 256;

// Fails at offset `at` with a message.
int refuse(error_list& errors, const char* message, text_stop* stop, std::uint32_t at) {
    // Assigning the whole struct also clears unknown_key, so a refusal that has a message is never
    // taken for an unknown key.
    if (stop != nullptr) *stop = {at, false};
    return report_error(errors, message);
}

} // namespace

std::uint8_t text_read_byte(text_buffer& text) {
    // A zero byte inside the text gives the same 0 as the end, but moves the position on.
    if (text.position >= text.size) return 0;
    return text.data[text.position++];
}

int text_find_key(text_buffer& text, const file_field* table) {
    char key[4];
    key[0] = static_cast<char>(text_read_byte(text));
    // Only a 0 in the first place means the end. A text cut short inside a key pads it with zeros,
    // so "lo" becomes l, o, 0, 0 and goes on to the table search.
    if (key[0] == 0) return text_end;
    key[1] = static_cast<char>(text_read_byte(text));
    // Tested before the third byte is read, because the close is only two bytes long: reading on
    // would swallow the start of the next block.
    if (key[0] == '}' && key[1] == ';') return text_block_close;
    key[2] = static_cast<char>(text_read_byte(text));
    key[3] = static_cast<char>(text_read_byte(text));
    for (int i = 0; i < table_entries_max && !file_field_is_end(table[i]); ++i) {
        if (std::memcmp(key, table[i].key, 4) == 0) return i;
    }
    return -1;
}

int text_read_value(text_buffer& text, std::uint8_t type, std::uint8_t* destination,
                    error_list& errors, text_stop* stop) {
    // The low three bits drop the flag for more elements: 130 gives type 2 and a "," as separator.
    const int value_type = type & 7;
    const std::uint8_t separator = (type & text_more_elements) != 0 ? ',' : ';';
    const std::uint32_t start = text.position;
    if (value_type != file_type_byte && value_type != file_type_two) {
        return refuse(errors, "Type not found", stop, start);
    }
    std::uint8_t c = text_read_byte(text);
    if (!is_digit(c)) return refuse(errors, "Expected number not found", stop, start);
    // Stops once the value reaches 65535, so it never exceeds 655,349.
    std::uint32_t value = 0;
    std::uint32_t after = start; // where the byte that ended the number stands
    do {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Taken before the next read, so it is the offset of the byte read next, or the size of
        // the text when none is left.
        after = text.position;
        // With "70000" the value passes 65535 and is refused as too big. With "655350" the loop
        // stops at 65535 with the last 0 in c, which then fails as a wrong separator.
        c = text_read_byte(text);
    } while (is_digit(c) && value < 65535);
    if (value_type == file_type_byte) {
        if (value > 255) return refuse(errors, "Expected byte too big", stop, start);
        *destination = static_cast<std::uint8_t>(value);
    } else {
        if (value > 65535) return refuse(errors, "Expected two byte too big", stop, start);
        const std::uint16_t word = static_cast<std::uint16_t>(value);
        // The copy works at any alignment of the destination, which is a plain byte address in the
        // staging record.
        std::memcpy(destination, &word, sizeof word);
    }
    // The element is already stored here, so a wrong separator fails with the destination changed.
    if (c != separator) return refuse(errors, "Number ends incorrectly", stop, after);
    return 0;
}

int text_read_block(text_buffer& text, std::uint8_t* staging, const file_field* table,
                    error_list& errors, text_stop* stop) {
    int kind = text_no_start;
    while (true) {
        // Kept because the lookup moves the position past the key, while a refusal has to point at
        // its start.
        const std::uint32_t key_at = text.position;
        const int index = text_find_key(text, table);
        if (index == -1) {
            if (stop != nullptr) *stop = {key_at, true};
            return -1;
        }
        // A block cut short by the end of the text counts as not read.
        if (index == text_end) return text_end;
        if (index == text_block_close) return kind;
        const file_field& field = table[index];
        if (kind == text_no_start) {
            if (field.key[3] != '{') return refuse(errors, "{ expected in the file", stop, key_at);
            kind = field.kind;
        }
        // A field named twice in a block passes and its later values overwrite the earlier ones.
        // The start key of another kind is refused here, so blocks cannot nest.
        if (field.kind != kind) return refuse(errors, "Wrong start in file", stop, key_at);
        const int element_size = field.type == file_type_byte ? 1 : 2;
        for (int k = 0; k < field.count; ++k) {
            // For a field of two 16-bit elements at offset 4, the first must end in "," and goes
            // to offset 4, the second must end in ";" and goes to offset 6.
            const std::uint8_t more = k + 1 < field.count ? text_more_elements : 0;
            if (text_read_value(text, static_cast<std::uint8_t>(field.type | more),
                                staging + field.offset + k * element_size, errors, stop) != 0) {
                return -1;
            }
        }
    }
}
