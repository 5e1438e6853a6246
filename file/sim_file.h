// The simulation file: a header comment, then "sim", "lnd" and "bng" blocks
// of the land and every being, written and read through one field table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "file/text.h"

// Block kinds of the table.
enum file_kind : std::uint8_t { file_kind_sim = 1, file_kind_land = 2, file_kind_being = 3 };

// Offsets are those of the land and being records and of the sim record.
inline constexpr file_field file_fields[] = {
    {{'s', 'i', 'm', '{'}, file_kind_sim, file_type_block, 0, 0},
    {{'s', 'i', 'g', '='}, file_kind_sim, file_type_two, 1, 0},
    {{'v', 'e', 'r', '='}, file_kind_sim, file_type_two, 1, 2},
    {{'l', 'n', 'd', '{'}, file_kind_land, file_type_block, 0, 0},
    {{'r', 'n', 'd', '='}, file_kind_land, file_type_two, 2, 0},
    {{'t', 'i', 'm', '='}, file_kind_land, file_type_two, 1, 4},
    {{'d', 'a', 't', '='}, file_kind_land, file_type_two, 1, 6},
    {{'g', 'e', 'n', '='}, file_kind_land, file_type_two, 2, 8},
    {{'w', 'e', 'a', '='}, file_kind_land, file_type_byte, 1, 12},
    {{'b', 'n', 'g', '{'}, file_kind_being, file_type_block, 0, 0},
    {{'l', 'o', 'c', '='}, file_kind_being, file_type_two, 2, 0},
    {{'f', 'a', 'c', '='}, file_kind_being, file_type_byte, 1, 4},
    {{'s', 'p', 'd', '='}, file_kind_being, file_type_byte, 1, 5},
    {{'n', 'r', 'g', '='}, file_kind_being, file_type_two, 1, 6},
    {{'i', 'd', 'n', '='}, file_kind_being, file_type_two, 1, 8},
    {{'d', 'o', 'b', '='}, file_kind_being, file_type_two, 1, 10},
    {{'s', 't', 'a', '='}, file_kind_being, file_type_two, 1, 12},
    {{'b', 'r', 'n', '='}, file_kind_being, file_type_two, 6, 14},
    {{0, 0, 0, 0}, 0, 0, 0, 0},
};

// The sim record that opens every file.
struct file_sim_record {
    std::uint16_t signature;
    std::uint16_t version;
};
inline constexpr std::uint16_t file_signature = 20822;
inline constexpr std::uint16_t file_version = 675;

// One staging record serves every block of a text.
inline constexpr std::size_t file_staging_size = 32;

// The texts that head every file; the About screen draws the same texts, at
// most 31 characters at its column 8 and 27 at its column 40.
inline constexpr char file_title_text[] = "the Quenvale Simulation ";
inline constexpr char file_version_text[] = "0.675, 22 December 2026";
inline constexpr char file_copyright_text[] = "Copyright 2026 ";
inline constexpr char file_author_text[] = "the Quenvale authors. ";
inline constexpr char file_rights_text[] = "All rights reserved.";
inline constexpr const char* file_header_texts[5] = {
    file_title_text, file_version_text, file_copyright_text, file_author_text, file_rights_text};

static_assert(sizeof file_title_text - 1 <= 31);
static_assert(sizeof file_version_text - 1 <= 27);
static_assert(sizeof file_copyright_text - 1 <= 31);
static_assert(sizeof file_author_text - 1 <= 27);
static_assert(sizeof file_rights_text - 1 <= 27);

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
// messages are in the error list).
int file_write_sim(std::uint8_t* buffer, std::uint32_t* size);

// Writes the world's text into `text` from its position on; every block that
// does not fit reports "Attempted file overwrite" and the rest go on.
int file_write_sim_text(text_buffer& text);

// Reads a text (stripping it in place) into the world's land, beings and
// number_beings. The world is changed only when the whole text is accepted;
// a refused text leaves it exactly as it was. 0 or -1. The caller rebuilds
// with sim_init kind 0 after a success.
int file_read_sim(std::uint8_t* bytes, std::uint32_t length);
