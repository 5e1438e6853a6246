// The script checker: the compile and the runs of the simulation, watched,
// with every message placed back in the text as it was written.
#include "app/script_check.h"

#include "core/error_list.h"
#include "script/script_params.h"
#include "script/script_run.h"
#include "script/script_state.h"
#include "sim/land.h"
#include "sim/world.h"

namespace {

void add_names(const script_name_table& table, std::vector<std::string>& names,
               const bool (&used)[script_builtin_count]) {
    for (int i = 0; i < script_builtin_count; ++i) {
        if (used[i]) names.emplace_back(table.names[i]);
    }
}

} // namespace

script_check_report script_check(world& w, const std::uint8_t* text, std::uint32_t size,
                                 std::uint64_t cycles, const script_check_watch& asked) {
    script_check_report report;
    error_list_reset(w.errors);
    script_source source;
    if (script_load_placed(w, text, size, source) != 0) {
        report.failed = true;
        report.messages = script_load_messages(w, source);
        return report;
    }
    report.compiled = true;
    for (const script_own_name& n : script_own_names(*script_loaded(w), script_names(w))) {
        if (n.parameter) report.parameters.push_back(n.name);
    }

    script_watch watch{};
    script_watch_runs(w, &watch);
    for (std::uint64_t cycle = 1; cycle <= cycles && w.g.arena != nullptr; ++cycle) {
        sim_batch(w);
        if (script_loaded(w) != nullptr) {
            if (asked.cycled != nullptr && !asked.cycled(asked.context, cycle)) {
                report.stopped = true;
                break;
            }
            continue;
        }
        // The cycle dropped the script: its last run failed.
        report.failed = true;
        report.being = watch.failed_being;
        report.cycle = cycle;
        report.messages = script_run_messages(w, source, watch);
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

script_check_report script_check_closing(world& w, std::vector<std::uint8_t> text,
                                         std::uint64_t cycles, land& after,
                                         const script_check_watch& watch) {
    // The report shows nothing of the brains but what the script reads.
    w.brains.sweep = false;
    text.push_back(0); // so that an empty file still has a buffer
    script_check_report report =
        script_check(w, text.data(), static_cast<std::uint32_t>(text.size() - 1), cycles, watch);
    after = *w.g.land;
    sim_close(w);
    return report;
}

namespace {

// The first minute of the day, which lasts to minute 1151.
constexpr std::uint16_t morning = 384;

std::string counted(std::uint64_t n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

std::string joined(const std::vector<std::string>& names) {
    if (names.empty()) return "nothing";
    std::string line;
    for (const std::string& name : names) line += (line.empty() ? "" : ", ") + name;
    return line;
}

} // namespace

bool script_check_morning(world& w) {
    if (sim_init(w, sim_kind_first, 0) == nullptr) return false;
    land& l = *w.g.land;
    l.time = morning;
    land_cycle(l, 0);
    return true;
}

std::string script_check_text(const std::string& path, const script_check_report& report,
                              std::uint64_t cycles, const land& l) {
    std::string out = script_placed_lines(path, report.messages);
    if (report.failed && report.compiled) {
        out += script_run_note(path, report.being, report.cycle, l.date, l.time);
    }
    if (!report.failed) {
        out += path + ": clean for " + counted(cycles, "cycle") + ": " +
               counted(report.runs, "run") + ", at most " +
               counted(static_cast<std::uint64_t>(report.statements_most), "statement") +
               " in a run; read " + joined(report.read) + "; wrote " + joined(report.written);
        // Told only of a script that has them, so that the line of one that
        // has none reads as it always has.
        if (!report.parameters.empty()) out += "; parameters " + joined(report.parameters);
        out += "\n";
    }
    return out;
}
