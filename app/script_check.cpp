// The script checker: the compile and the runs of the simulation, watched,
// with every message placed back in the text as it was written.
#include "app/script_check.h"

#include <memory>

#include "core/error_list.h"
#include "script/script_compile.h"
#include "script/script_run.h"
#include "script/script_state.h"
#include "sim/world.h"

namespace {

// What it takes to find a place of the stripped text, or of the code, in
// the text as written.
struct text_map {
    const std::uint8_t* text;
    std::uint32_t size;
    std::vector<std::uint32_t> origin; // per byte of the stripped text
    script_compile_trace trace;
};

script_check_message place(const text_map& map, std::uint32_t offset, const char* message) {
    script_check_message m{1, 1, message};
    for (std::uint32_t i = 0; i < offset && i < map.size; ++i) {
        if (map.text[i] == '\n') {
            ++m.line;
            m.column = 1;
        } else {
            ++m.column;
        }
    }
    return m;
}

// Byte `k` of the stripped text in the text as written. Its end is just
// after its last byte, or, when nothing was left, the end of the text.
std::uint32_t written_offset(const text_map& map, std::uint32_t k) {
    if (k < map.trace.length) return map.origin[k];
    return map.trace.length == 0 ? map.size : map.origin[map.trace.length - 1] + 1;
}

// The token code position `at` came from; a position outside the code
// stands for the end of the text.
std::uint32_t code_offset(const text_map& map, std::int32_t at, std::int32_t code_length) {
    if (at < 2 || at >= code_length) return written_offset(map, map.trace.length);
    return written_offset(map, map.trace.code_at[at]);
}

void add_names(const script_name_table& table, std::vector<std::string>& names,
               const bool (&used)[script_builtin_count]) {
    for (int i = 0; i < script_builtin_count; ++i) {
        if (used[i]) names.emplace_back(table.names[i]);
    }
}

} // namespace

script_check_report script_check(world& w, const std::uint8_t* text, std::uint32_t size,
                                 std::uint64_t cycles) {
    script_check_report report;
    error_list_reset(w.errors);
    auto map = std::make_unique<text_map>();
    map->text = text;
    map->size = text != nullptr ? size : 0;
    map->origin.resize(map->size);
    // Stripping works in place: the check keeps the text as written.
    std::vector<std::uint8_t> bytes(text, text + map->size);
    bytes.push_back(0); // so that an empty text still has a buffer
    if (file_load_script_traced(w, text != nullptr ? bytes.data() : nullptr, size,
                                map->origin.data(), map->trace) != 0) {
        report.failed = true;
        const std::uint32_t at = written_offset(*map, map->trace.stop);
        for (int i = 0; i < error_lines(w.errors); ++i) {
            report.messages.push_back(place(*map, at, error_line(w.errors, i)));
        }
        return report;
    }
    report.compiled = true;
    const std::int32_t code_length = script_code_length(*script_loaded(w));

    script_watch watch{};
    script_watch_runs(w, &watch);
    for (std::uint64_t cycle = 1; cycle <= cycles && w.g.arena != nullptr; ++cycle) {
        sim_batch(w);
        if (script_loaded(w) != nullptr) continue;
        // The cycle dropped the script: its last run failed.
        report.failed = true;
        report.being = watch.failed_being;
        report.cycle = cycle;
        for (int i = watch.first_line; i < error_lines(w.errors); ++i) {
            const std::int32_t at = i < watch.placed ? watch.at[i] : code_length;
            report.messages.push_back(
                place(*map, code_offset(*map, at, code_length), error_line(w.errors, i)));
        }
        break;
    }
    script_watch_runs(w, nullptr);
    report.runs = watch.runs;
    report.statements_most = watch.statements_most;
    const script_name_table& names = script_names(w);
    add_names(names, report.read, watch.read);
    add_names(names, report.written, watch.written);
    script_release(w);
    return report;
}
