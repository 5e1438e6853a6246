// Reading and writing stripped texts: the byte and block readers driven by a
// field table, and the writers that build a text block by block. Every
// failure that has a message goes to the error list the caller hands in.
#pragma once

#include <cstdint>

#include "core/error_list.h"
#include "core/text_buffer.h"

// One entry of a field table; a table ends with an entry whose key is four
// zero bytes. A block-start key ends in "{", a field key in "=".
struct file_field {
    char key[4];
    std::uint8_t kind;   // block kind, 1 and up
    std::uint8_t type;   // file_type_*
    std::uint8_t count;  // number of elements
    std::uint8_t offset; // byte offset of element 0 in the staging record
};

static_assert(sizeof(file_field) == 8);

// The all-zero key that ends a table.
inline bool file_field_is_end(const file_field& f) {
    return f.key[0] == 0 && f.key[1] == 0 && f.key[2] == 0 && f.key[3] == 0;
}

enum file_type : std::uint8_t {
    file_type_block = 0, // block start, no elements
    file_type_byte = 1,  // 0..255, one byte
    file_type_two = 2,   // 0..65535, 16 bits in the machine's byte order
};

// Set in the type byte given to text_read_value when more elements of the
// same field follow, so that "," is expected instead of ";".
inline constexpr std::uint8_t text_more_elements = 128;

// Results of text_find_key and text_read_block besides table indexes and kinds.
inline constexpr int text_end = 256;         // the text has ended
inline constexpr int text_block_close = 257; // "};" where a key would begin
inline constexpr int text_no_start = 65535;  // a block that began with "};"

// Where a reader refused its text, for tools that point into it. Reading
// is the same with or without one.
struct text_stop {
    // Offset in the stripped text: the start of a key refused, the start of a
    // number too big, or the byte standing where a digit or a separator was
    // due (the size of the text when it had ended).
    std::uint32_t at = 0;
    // A key that is not in the table, which reports no message.
    bool unknown_key = false;
};

// The byte at `position`, advancing it; 0 at the end, without advancing.
std::uint8_t text_read_byte(text_buffer& text);

// Table index of the next key, text_end, text_block_close, or -1 for a key
// that is not in the table.
int text_find_key(text_buffer& text, const file_field* table);

// Reads one block into `staging`; returns its kind, text_no_start, text_end,
// or -1 on failure, telling `stop` (when given) where. Bytes of fields the
// block does not name are left alone.
int text_read_block(text_buffer& text, std::uint8_t* staging, const file_field* table,
                    error_list& errors, text_stop* stop = nullptr);

// Reads one element of the type in the low three bits of `type` into
// `destination`, then its separator; 0 or -1, telling `stop` (when given)
// where.
int text_read_value(text_buffer& text, std::uint8_t type, std::uint8_t* destination,
                    error_list& errors, text_stop* stop = nullptr);

// Flags of the writers: what follows the written characters.
enum text_write_flag : int {
    text_line_end = 1, // CR LF
    text_tab = 2,      // a TAB, which indents the next line
};

// Appends the characters of `string`, then what `flags` ask for. Reports
// "Attempted file overwrite" and returns -1 when the capacity is reached;
// what was appended stays.
int text_write(text_buffer& text, const char* string, int flags, error_list& errors);

// Appends `value` in decimal, then `separator` unless it is 0, then `flags`.
int text_write_number(text_buffer& text, std::int32_t value, char separator, int flags,
                      error_list& errors);

// Kind 0 writes the header comment from the five texts (title, version,
// copyright, author, rights); any other kind writes one block of that kind
// from `record`, every field of the table in table order.
int text_write_block(text_buffer& text, const std::uint8_t* record, const file_field* table,
                     const char* const texts[5], int kind, error_list& errors);
