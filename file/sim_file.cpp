// Writing the world as a simulation text and reading it back.
#include "file/sim_file.h"

#include <cstring>
#include <vector>

#include "core/error_list.h"
#include "sim/world.h"

namespace {

// What a file holds of each record: the land up to its weather (the heights
// are grown again), a being up to its brain rules (the brain is not saved).
constexpr std::size_t land_saved_size = offsetof(land, weather) + 1;
constexpr std::size_t being_fields_size = offsetof(being, brain_rules) + sizeof(being::brain_rules);
static_assert(land_saved_size == 13);
static_assert(being_fields_size == 26);
static_assert(being_fields_size <= file_staging_size);

const std::uint8_t* bytes_of(const void* record) {
    return static_cast<const std::uint8_t*>(record);
}

} // namespace

int file_write_sim_text(world& w, text_buffer& text) {
    const group& g = w.g;
    error_list& e = w.errors;
    const file_sim_record sim{file_signature, file_version};
    // Every block is tried: each one that no longer fits adds its own message.
    int result = 0;
    if (text_write_block(text, nullptr, file_fields, file_header_texts, 0, e) != 0) {
        result = -1;
    }
    if (text_write_block(text, bytes_of(&sim), file_fields, file_header_texts, file_kind_sim, e) !=
        0) {
        result = -1;
    }
    if (text_write_block(text, bytes_of(g.land), file_fields, file_header_texts, file_kind_land,
                         e) != 0) {
        result = -1;
    }
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        if (text_write_block(text, bytes_of(&g.beings[i]), file_fields, file_header_texts,
                             file_kind_being, e) != 0) {
            result = -1;
        }
    }
    return result;
}

int file_write_sim(world& w, std::uint8_t* buffer, std::uint32_t* size) {
    const std::uint32_t capacity = file_sim_size(w.g.max_beings);
    if (buffer == nullptr) {
        *size = capacity;
        return 0;
    }
    text_buffer text{capacity, 0, buffer};
    const int result = file_write_sim_text(w, text);
    *size = text.position;
    return result;
}

int file_read_sim(world& w, std::uint8_t* bytes, std::uint32_t length) {
    error_list& e = w.errors;
    if (bytes == nullptr) return report_error(e, "No file allocated");
    if (length == 0) return report_error(e, "No file presented");
    group& g = w.g;

    text_buffer text{length, 0, bytes};
    text_strip(text);
    std::uint8_t staging[file_staging_size] = {};

    if (text_read_block(text, staging, file_fields, e) != file_kind_sim) return -1;
    file_sim_record sim;
    std::memcpy(&sim, staging, sizeof sim);
    if (sim.signature != file_signature || sim.version > file_version) return -1;

    // Everything is read into copies first, so that a text refused part-way
    // leaves the running world as it was.
    struct land staged_land = *g.land;
    std::vector<being> staged_beings(g.max_beings);
    std::uint32_t n = 0;
    while (true) {
        const int kind = text_read_block(text, staging, file_fields, e);
        if (kind == file_kind_land) {
            std::memcpy(&staged_land, staging, land_saved_size);
        } else if (kind == file_kind_being) {
            // The population stays below max_beings, so a text may hold one
            // being fewer than there are slots.
            if (n + 1 >= g.max_beings) return report_error(e, "Too many apes for memory");
            std::memcpy(&staged_beings[n], staging, being_fields_size);
            ++n;
        } else if (kind == text_end) {
            break;
        } else if (kind == text_no_start) {
            return report_error(e, "Process file failed");
        } else {
            return -1;
        }
    }

    std::memcpy(g.land, &staged_land, land_saved_size);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::memcpy(&g.beings[i], &staged_beings[i], being_fields_size);
    }
    g.number_beings = n;
    return 0;
}
