// The tool's diagnostics: messages of the error list placed in the text of
// the file they are about, and the reasons for refusals the list is silent on.
#include "cli/cli_diagnose.h"

#include <cstdio>

#include "cli/cli.h"
#include "core/error_list.h"
#include "core/text_place.h"
#include "script/script_state.h"
#include "sim/world.h"

std::string cli_placed_lines(const std::string& path,
                             const std::vector<script_check_message>& messages) {
    std::string out;
    for (const script_check_message& m : messages) {
        out += path + ":" + std::to_string(m.line) + ":" + std::to_string(m.column) +
               ": error: " + m.text + "\n";
    }
    return out;
}

std::string cli_run_note(const std::string& path, std::uint32_t being, std::uint64_t cycle,
                         std::uint16_t date, std::uint16_t time) {
    return path + ": note: in the run for being " + std::to_string(being) + " in cycle " +
           std::to_string(cycle) + " (day " + std::to_string(date) + ", minute " +
           std::to_string(time) + ")\n";
}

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
    }
    return {};
}

} // namespace

std::string cli_sim_refusal_lines(const std::string& path, const world& w,
                                  const std::vector<std::uint8_t>& written,
                                  const std::uint8_t* stripped, const file_read_trace& trace) {
    const auto size = static_cast<std::uint32_t>(written.size());
    const std::uint32_t at = text_written_offset({trace.origin, trace.kept, size}, trace.stop);
    const text_place p = text_place_of(written.data(), size, at);
    std::vector<script_check_message> messages;
    if (trace.refusal != file_refused_with_message) {
        messages.push_back({p.line, p.column, refusal_reason(stripped, trace)});
    }
    for (int i = 0; i < error_lines(w.errors); ++i) {
        messages.push_back({p.line, p.column, error_line(w.errors, i)});
    }
    return cli_placed_lines(path, messages);
}

bool cli_script_load_placed(world& w, const std::string& path, script_source& source) {
    std::vector<std::uint8_t> bytes;
    if (!cli_read_file(path, cli_file_kind::script, bytes)) return false;
    bytes.push_back(0); // so that an empty file still has a buffer
    if (script_load_placed(w, bytes.data(), static_cast<std::uint32_t>(bytes.size() - 1), source) ==
        0) {
        return true;
    }
    const std::string lines = cli_placed_lines(path, script_load_messages(w, source));
    std::fputs(lines.c_str(), stderr);
    cli_complain(path, "File processing failed");
    return false;
}

bool cli_script_load(world& w, const std::string& path, cli_script& script) {
    script.path = path;
    if (!cli_script_load_placed(w, path, script.source)) return false;
    script.watch = {};
    script_watch_runs(w, &script.watch);
    return true;
}

void cli_script_cycle(const world& w, cli_script& script, std::uint64_t cycle) {
    if (script.path.empty() || script.failed_cycle != 0 || script_loaded(w) != nullptr) return;
    script.failed_cycle = cycle;
    script.failed_date = w.g.land->date;
    script.failed_time = w.g.land->time;
}

bool cli_script_report(world& w, cli_script& script) {
    if (script.path.empty()) return false;
    script_watch_runs(w, nullptr);
    if (script.failed_cycle == 0) return false;
    const std::string lines =
        cli_placed_lines(script.path, script_run_messages(w, script.source, script.watch)) +
        cli_run_note(script.path, script.watch.failed_being, script.failed_cycle,
                     script.failed_date, script.failed_time);
    std::fputs(lines.c_str(), stderr);
    return true;
}
