// Reading a simulation text with every refusal placed in the text as written.
#include "app/sim_place.h"

#include <string>

#include "core/error_list.h"
#include "core/text_place.h"
#include "file/sim_file.h"
#include "sim/world.h"

namespace {

// Bytes of a file as they may go to a terminal: anything but a printable
// character is written as \xNN.
std::string shown_bytes(const std::uint8_t* bytes, std::uint32_t size) {
    static const char hex[] = "0123456789abcdef";
    std::string shown;
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint8_t c = bytes[i];
        if (c > ' ' && c < 127 && c != '\\' && c != '\'') {
            shown += static_cast<char>(c);
        } else {
            shown += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        }
    }
    return shown;
}

// Why a text was refused when the error list says nothing.
std::string refusal_reason(const std::uint8_t* stripped, const file_read_trace& t) {
    switch (t.refusal) {
    case file_refused_with_message:
        break;
    case file_refused_key: {
        const std::uint32_t left = t.kept - t.stop;
        std::string key = "'";
        key += shown_bytes(stripped + t.stop, left < 4 ? left : 4);
        key += "'";
        if (left < 4) return "the text ends inside a key (" + key + ")";
        return key + " is not a key of a simulation file";
    }
    case file_refused_no_sim:
        if (t.kept == 0) return "no simulation here: the text is only white space and comments";
        return "the text ends inside its first block";
    case file_refused_first_block:
        return "a simulation file begins with its sim block";
    case file_refused_signature:
        return "the signature is " + std::to_string(t.found) + ", not " +
               std::to_string(file_signature) + ": this is not a simulation file";
    case file_refused_version:
        return "version " + std::to_string(t.found) + " is newer than " +
               std::to_string(file_version) + ", the last this program reads";
    case file_refused_second_sim:
        return "a second sim block: a simulation file has one";
    case file_refused_cut_block:
        return "the text ends inside a block, before its \"};\": it was cut short";
    }
    return {};
}

} // namespace

int sim_read_placed(world& w, const std::vector<std::uint8_t>& text,
                    std::vector<script_check_message>& messages) {
    // The reader strips its text in place, so it reads a copy, one byte
    // longer so that an empty text still has a buffer.
    std::vector<std::uint8_t> bytes(text);
    bytes.push_back(0);
    std::vector<std::uint32_t> origin(bytes.size());
    file_read_trace trace{};
    trace.origin = origin.data();
    const auto size = static_cast<std::uint32_t>(text.size());
    if (file_read_sim_traced(w, bytes.data(), size, trace) == 0) return 0;
    const std::uint32_t at = text_written_offset({trace.origin, trace.kept, size}, trace.stop);
    const text_place p = text_place_of(text.data(), size, at);
    messages.clear();
    if (trace.refusal != file_refused_with_message) {
        messages.push_back({p.line, p.column, refusal_reason(bytes.data(), trace)});
    }
    for (int i = 0; i < error_lines(w.errors); ++i) {
        messages.push_back({p.line, p.column, error_line(w.errors, i)});
    }
    return -1;
}

sim_open_outcome sim_open_placed(world& w, std::size_t arena, const std::vector<std::uint8_t>& text,
                                 std::vector<script_check_message>& messages) {
    w.arena_limit = arena;
    if (sim_init_empty(w) == nullptr) return sim_open_no_memory;
    if (sim_read_placed(w, text, messages) != 0) {
        sim_close(w);
        return sim_open_refused;
    }
    sim_init(w, sim_kind_rebuild, 0);
    return sim_open_done;
}
