// Placing the messages of a script's compile and of its failed runs back in
// the text as it was written.
#include "app/script_place.h"

#include "core/error_list.h"
#include "core/text_place.h"
#include "script/script_state.h"
#include "sim/world.h"

namespace {

// Bundles what text_written_offset needs to turn an offset in the stripped text into one in the
// text as written. It points into `s.origin` and reads the trace, so script_load_placed must have
// filled the source first, and the result must not outlive the next load into it.
text_origin origin_of(const script_source& s) {
    return {s.origin.data(), s.trace->length, static_cast<std::uint32_t>(s.text.size())};
}

// `offset` counts in the text as written, so callers map stripped offsets through
// text_written_offset first. The message is copied into the result.
script_check_message placed(const script_source& s, std::uint32_t offset, const char* message) {
    const text_place p =
        text_place_of(s.text.data(), static_cast<std::uint32_t>(s.text.size()), offset);
    return {p.line, p.column, message};
}

// The token code position `at` came from; a position outside the code
// stands for the end of the text.
std::uint32_t code_offset(const script_source& s, std::int32_t at) {
    const text_origin o = origin_of(s);
    // This test also keeps the index into code_at within the code. With a code_length of 10,
    // positions 2 to 9 are looked up and 10 gives the end; with 0, as after a failed load, every
    // position does.
    if (at < 2 || at >= s.code_length) return text_written_offset(o, o.kept);
    // Two steps: code_at gives an offset in the stripped text, and the origins turn that into one
    // in the text as written.
    return text_written_offset(o, s.trace->code_at[at]);
}

} // namespace

int script_load_placed(world& w, const std::uint8_t* text, std::uint32_t size,
                       script_source& source) {
    // Without a buffer nothing is copied, whatever `size` says; the loader below still gets the
    // null pointer and the size unchanged.
    const std::uint32_t held = text != nullptr ? size : 0;
    source.text.assign(text, text + held);
    source.origin.assign(held, 0);
    if (!source.trace) source.trace = std::make_unique<script_compile_trace>();
    // Taken before the load, so that script_load_messages can skip the lines that were already in
    // the list.
    source.first_line = error_lines(w.errors);
    // Cleared first, because it is set again only when the load succeeds.
    source.code_length = 0;
    // Stripping works in place: the source keeps the text as written.
    std::vector<std::uint8_t> bytes(source.text);
    bytes.push_back(0); // so that an empty text still has a buffer
    const int loaded = file_load_script_traced(w, text != nullptr ? bytes.data() : nullptr, size,
                                               source.origin.data(), *source.trace);
    if (loaded == 0) source.code_length = script_code_length(*script_loaded(w));
    return loaded;
}

std::vector<script_check_message> script_load_messages(const world& w,
                                                       const script_source& source) {
    std::vector<script_check_message> messages;
    // A compile stops at one point, so its messages all share this one place.
    const std::uint32_t at = text_written_offset(origin_of(source), source.trace->stop);
    for (int i = source.first_line; i < error_lines(w.errors); ++i) {
        messages.push_back(placed(source, at, error_line(w.errors, i)));
    }
    return messages;
}

std::vector<script_check_message> script_run_messages(const world& w, const script_source& source,
                                                      const script_watch& watch) {
    std::vector<script_check_message> messages;
    for (int i = watch.first_line; i < error_lines(w.errors); ++i) {
        const std::int32_t at = i < watch.placed ? watch.at[i] : source.code_length;
        messages.push_back(placed(source, code_offset(source, at), error_line(w.errors, i)));
    }
    return messages;
}

std::string script_placed_lines(const std::string& path,
                                const std::vector<script_check_message>& messages) {
    std::string out;
    for (const script_check_message& m : messages) {
        out += path + ":" + std::to_string(m.line) + ":" + std::to_string(m.column) +
               ": error: " + m.text + "\n";
    }
    return out;
}

std::string script_run_note(const std::string& path, std::uint32_t being, std::uint64_t cycle,
                            std::uint16_t date, std::uint16_t time) {
    return path + ": note: in the run for being " + std::to_string(being) + " in cycle " +
           std::to_string(cycle) + " (day " + std::to_string(date) + ", minute " +
           std::to_string(time) + ")\n";
}

int watched_script_load(world& w, const std::string& path, const std::uint8_t* text,
                        std::uint32_t size, watched_script& script) {
    // Unwatched before anything is reset, so a failed load leaves no watch behind.
    script_watch_runs(w, nullptr);
    script.path.clear();
    script.failed_cycle = 0;
    script.failed_date = 0;
    script.failed_time = 0;
    if (script_load_placed(w, text, size, script.source) != 0) return -1;
    // Set only after a successful load: an empty path is what makes watched_script_cycle and
    // watched_script_stop do nothing.
    script.path = path;
    script.watch = {};
    // The world is handed the address of this member, after it has been cleared.
    script_watch_runs(w, &script.watch);
    return 0;
}

void watched_script_cycle(const world& w, watched_script& script, std::uint64_t cycle) {
    // A script that is no longer loaded is the sign that its run failed. Only the first such cycle
    // is kept, and since 0 means no failure, cycles must count from 1.
    if (script.path.empty() || script.failed_cycle != 0 || script_loaded(w) != nullptr) return;
    script.failed_cycle = cycle;
    script.failed_date = w.g.land->date;
    script.failed_time = w.g.land->time;
}

bool watched_script_stop(world& w, watched_script& script) {
    if (script.path.empty()) return false;
    script_watch_runs(w, nullptr);
    // Relies on watched_script_cycle having been called after the last cycle; a failure it has not
    // noted is not reported here.
    return script.failed_cycle != 0;
}

std::vector<script_check_message> watched_script_messages(const world& w,
                                                          const watched_script& script) {
    return script_run_messages(w, script.source, script.watch);
}

std::string watched_script_failure(const world& w, const watched_script& script) {
    // Each placed line ends in a newline, so the note can follow directly.
    return script_placed_lines(script.path, watched_script_messages(w, script)) +
           script_run_note(script.path, script.watch.failed_being, script.failed_cycle,
                           script.failed_date, script.failed_time);
}
