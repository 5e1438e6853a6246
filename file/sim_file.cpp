// Writing the world as a simulation text and reading it back.
#include "file/sim_file.h"

#include <cassert>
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
    assert(size != nullptr);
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

bool file_sim_text(world& w, std::vector<std::uint8_t>& text) {
    std::uint32_t size = 0;
    file_write_sim(w, nullptr, &size);
    text.assign(size, 0);
    const int result = file_write_sim(w, text.data(), &size);
    text.resize(size);
    return result == 0;
}

namespace {

// Refuses the text at stripped offset `at` for `why`.
int refuse(file_read_trace* trace, file_refusal why, std::uint32_t at) {
    if (trace != nullptr) {
        trace->refusal = why;
        trace->stop = at;
    }
    return -1;
}

int read(world& w, std::uint8_t* bytes, std::uint32_t length, file_read_trace* trace) {
    if (trace != nullptr) *trace = {trace->origin, 0, 0, file_refused_with_message, 0};
    error_list& e = w.errors;
    if (bytes == nullptr) return report_error(e, "No file allocated");
    if (length == 0) return report_error(e, "No file presented");
    group& g = w.g;

    text_buffer text{length, 0, bytes};
    text_strip_traced(text, trace != nullptr ? trace->origin : nullptr);
    if (trace != nullptr) trace->kept = text.size;
    std::uint8_t staging[file_staging_size] = {};
    text_stop stop;
    text_stop* const stopped = trace != nullptr ? &stop : nullptr;
    // Where the reader stopped inside a block.
    const auto failed = [&] {
        return refuse(trace, stop.unknown_key ? file_refused_key : file_refused_with_message,
                      stop.at);
    };

    const int first = text_read_block(text, staging, file_fields, e, stopped);
    if (first == -1) return failed();
    if (first == text_end) return refuse(trace, file_refused_no_sim, text.size);
    if (first != file_kind_sim) return refuse(trace, file_refused_first_block, 0);
    file_sim_record sim;
    std::memcpy(&sim, staging, sizeof sim);
    if (sim.signature != file_signature || sim.version > file_version) {
        const bool signed_ok = sim.signature == file_signature;
        if (trace != nullptr) trace->found = signed_ok ? sim.version : sim.signature;
        return refuse(trace, signed_ok ? file_refused_version : file_refused_signature, 0);
    }

    // Everything is read into copies first, so that a text refused part-way
    // leaves the running world as it was.
    struct land staged_land = *g.land;
    std::vector<being> staged_beings(g.max_beings);
    std::uint32_t n = 0;
    while (true) {
        const std::uint32_t block_at = text.position;
        const int kind = text_read_block(text, staging, file_fields, e, stopped);
        if (kind == file_kind_land) {
            std::memcpy(&staged_land, staging, land_saved_size);
        } else if (kind == file_kind_being) {
            // The population stays below max_beings, so a text may hold one
            // being fewer than there are slots.
            if (n + 1 >= g.max_beings) {
                refuse(trace, file_refused_with_message, block_at);
                return report_error(e, "Too many apes for memory");
            }
            std::memcpy(&staged_beings[n], staging, being_fields_size);
            ++n;
        } else if (kind == text_end) {
            // A text that ends between blocks may be whole; one that ends
            // after a block has begun was cut short and is refused, rather
            // than loaded without the beings it was cut off from.
            if (text.position > block_at + 1) {
                const bool at_zero = text.data[text.position - 1] == 0;
                return refuse(trace, file_refused_cut_block,
                              at_zero ? text.position - 1 : text.position);
            }
            break;
        } else if (kind == text_no_start) {
            refuse(trace, file_refused_with_message, block_at);
            return report_error(e, "Process file failed");
        } else if (kind == file_kind_sim) {
            return refuse(trace, file_refused_second_sim, block_at);
        } else {
            return failed();
        }
    }

    std::memcpy(g.land, &staged_land, land_saved_size);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::memcpy(&g.beings[i], &staged_beings[i], being_fields_size);
    }
    g.number_beings = n;
    return 0;
}

} // namespace

int file_read_sim(world& w, std::uint8_t* bytes, std::uint32_t length) {
    return read(w, bytes, length, nullptr);
}

int file_read_sim_traced(world& w, std::uint8_t* bytes, std::uint32_t length,
                         file_read_trace& trace) {
    return read(w, bytes, length, &trace);
}
