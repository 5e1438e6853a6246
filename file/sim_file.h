// The simulation file: a header comment, then "sim", "lnd" and "bng" blocks
// of the land and every being, written and read through one field table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/about_texts.h"
#include "file/text.h"
#include "sim/records.h"

struct world;

// Block kinds of the table.
enum file_kind : std::uint8_t { file_kind_sim = 1, file_kind_land = 2, file_kind_being = 3 };

// The sim record that opens every file.
struct file_sim_record {
    std::uint16_t signature;
    std::uint16_t version;
};

// The byte offset of a field in its record, as a field table holds it.
#define QV_FIELD(record, field) static_cast<std::uint8_t>(offsetof(record, field))

// Each block's fields are read into, and written from, the record of its kind.
inline constexpr file_field file_fields[] = {
    {{'s', 'i', 'm', '{'}, file_kind_sim, file_type_block, 0, 0},
    {{'s', 'i', 'g', '='}, file_kind_sim, file_type_two, 1, QV_FIELD(file_sim_record, signature)},
    {{'v', 'e', 'r', '='}, file_kind_sim, file_type_two, 1, QV_FIELD(file_sim_record, version)},
    {{'l', 'n', 'd', '{'}, file_kind_land, file_type_block, 0, 0},
    {{'r', 'n', 'd', '='}, file_kind_land, file_type_two, 2, QV_FIELD(land, random_state)},
    {{'t', 'i', 'm', '='}, file_kind_land, file_type_two, 1, QV_FIELD(land, time)},
    {{'d', 'a', 't', '='}, file_kind_land, file_type_two, 1, QV_FIELD(land, date)},
    {{'g', 'e', 'n', '='}, file_kind_land, file_type_two, 2, QV_FIELD(land, genetics)},
    {{'w', 'e', 'a', '='}, file_kind_land, file_type_byte, 1, QV_FIELD(land, weather)},
    {{'b', 'n', 'g', '{'}, file_kind_being, file_type_block, 0, 0},
    {{'l', 'o', 'c', '='}, file_kind_being, file_type_two, 2, QV_FIELD(being, location_x)},
    {{'f', 'a', 'c', '='}, file_kind_being, file_type_byte, 1, QV_FIELD(being, facing)},
    {{'s', 'p', 'd', '='}, file_kind_being, file_type_byte, 1, QV_FIELD(being, speed)},
    {{'n', 'r', 'g', '='}, file_kind_being, file_type_two, 1, QV_FIELD(being, energy)},
    {{'i', 'd', 'n', '='}, file_kind_being, file_type_two, 1, QV_FIELD(being, id_number)},
    {{'d', 'o', 'b', '='}, file_kind_being, file_type_two, 1, QV_FIELD(being, date_of_birth)},
    {{'s', 't', 'a', '='}, file_kind_being, file_type_two, 1, QV_FIELD(being, state)},
    {{'b', 'r', 'n', '='}, file_kind_being, file_type_two, 6, QV_FIELD(being, brain_rules)},
    {{0, 0, 0, 0}, 0, 0, 0, 0},
};

#undef QV_FIELD

// "loc=" holds both coordinates, the second right after the first.
static_assert(offsetof(being, location_y) == offsetof(being, location_x) + 2);
inline constexpr std::uint16_t file_signature = 20822;
// The format's own version, written in every file and the newest a read
// accepts. It is not the release's (core/version.h): the format came with
// release 0.675 and changes only when the fields do.
inline constexpr std::uint16_t file_version = 675;

// One staging record serves every block of a text.
inline constexpr std::size_t file_staging_size = 32;

// The longest text a block of `kind` can take: every number at its widest.
// Each field line is a TAB, the key, the elements with their separators and
// CR LF; the block adds its start line, "};" CR LF and an empty line.
constexpr std::uint32_t file_block_size_max(int kind) {
    std::uint32_t size = 0;
    for (const file_field& f : file_fields) {
        if (f.kind != kind) continue;
        if (f.type == file_type_block) {
            size += 4 + 2;
        } else {
            const std::uint32_t digits = f.type == file_type_byte ? 3 : 5;
            size += 1 + 4 + f.count * (digits + 1) + 2;
        }
    }
    return size + 4 + 2;
}

constexpr std::uint32_t file_header_size() {
    std::uint32_t size = 2 + 2 + 1; // "/*" CR LF TAB
    for (const char* t : file_header_texts) {
        while (*t++ != 0) ++size;
    }
    return size + 3 + 2 + 4 + 2; // CR LF TAB, CR LF, "*/" CR LF, CR LF
}

static_assert(file_block_size_max(file_kind_being) == 148);

// The buffer that holds the text of any simulation of `max_beings` slots.
constexpr std::uint32_t file_sim_size(std::uint32_t max_beings) {
    return file_header_size() + file_block_size_max(file_kind_sim) +
           file_block_size_max(file_kind_land) + max_beings * file_block_size_max(file_kind_being);
}

// The largest file the tools read: a few hundred times the longest text of
// the largest world, so that comments have room but no path (a device, a
// stray multi-gigabyte file) makes them allocate without bound.
inline constexpr std::uint32_t file_text_limit = 16 * 1024 * 1024;

// With no buffer, puts the size a buffer needs into `size`. With a buffer of
// at least that size, writes the world's text into it and puts the number of
// bytes written into `size`. Returns 0, or -1 when a write did not fit (the
// messages are in the world's error list).
int file_write_sim(world& w, std::uint8_t* buffer, std::uint32_t* size);

// The world's whole text as a save writes it, in `text`; false when a block
// did not fit (the messages are in the world's error list).
bool file_sim_text(world& w, std::vector<std::uint8_t>& text);

// Writes the world's text into `text` from its position on; every block that
// does not fit reports "Attempted file overwrite" and the rest go on.
int file_write_sim_text(world& w, text_buffer& text);

// Reads a text (stripping it in place) into the world's land, beings and
// number_beings. A text that ends inside a block, before its "};", is
// refused. The world is changed only when the whole text is accepted;
// a refused text leaves it exactly as it was, but for the messages added to
// its error list. 0 or -1. The caller rebuilds with sim_init kind 0 after a
// success.
int file_read_sim(world& w, std::uint8_t* bytes, std::uint32_t length);

// Why a read refused a text that the error list says nothing about.
enum file_refusal : std::uint8_t {
    file_refused_with_message, // the error list says why
    file_refused_key,          // a key not in the table, or cut short by the end
    file_refused_no_sim,       // the text ended before its first block was closed
    file_refused_first_block,  // the first block is not a sim block
    file_refused_signature,    // the sim block's signature is not file_signature
    file_refused_version,      // its version is above file_version
    file_refused_second_sim,   // a second sim block
    file_refused_cut_block,    // the text ended inside a later block
};

// Where a read stopped, for tools that point into the text.
struct file_read_trace {
    // Given: room for `length` entries; receives, for every byte stripping
    // kept, its offset in the text as written (text_strip_traced).
    std::uint32_t* origin;
    std::uint32_t kept;   // bytes left after stripping
    std::uint32_t stop;   // offset in the stripped text where reading stopped
    file_refusal refusal; // why, when the read failed
    std::uint16_t found;  // the signature or version refused
};

// file_read_sim, also filling `trace`; it accepts and refuses exactly the
// same texts. A failure stops at the place the reader refused (text_stop),
// at the start of a block that is refused whole ("Process file failed", "Too
// many apes for memory", a first block that is not sim, a second sim
// block), at the start of the sim block for its signature and version, and
// at the end of the text when it ended inside a block (also at a zero byte,
// which ends a text as the end does).
int file_read_sim_traced(world& w, std::uint8_t* bytes, std::uint32_t length,
                         file_read_trace& trace);
