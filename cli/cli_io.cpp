// Files and the terminal for the command-line tool.
#include <unistd.h>

#include <cmath>
#include <string>

#include "cli/cli.h"
#include "file/file_read.h"
#include "file/sim_file.h"

void cli_complain(const std::string& what, const std::string& reason) {
    cli_complain_line(what + ": " + reason);
}

// The tool's name comes first on the line, so a message stays attributable when several programs
// share standard error.
void cli_complain_line(const std::string& line) {
    std::fprintf(stderr, "%s: %s\n", cli_name, line.c_str());
}

void cli_usage_error(const std::string& command, const std::string& what) {
    std::fprintf(stderr, "%s: %s (see '%s --help')\n", cli_name, what.c_str(), command.c_str());
}

// Returns false only after a complaint has been printed, so callers such as cli_script_load add no
// message of their own. The limit given to the read is also given to the reason.
bool cli_read_file(const std::string& path, cli_file_kind kind, std::vector<std::uint8_t>& bytes) {
    const std::size_t limit =
        kind == cli_file_kind::pedigree ? cli_pedigree_limit : file_text_limit;
    const file_read_result read = file_read(path, limit, bytes);
    if (read.outcome == file_read_done) return true;
    // cli_read_stopped ends the program with 128 plus the signal's number, so an interrupted read
    // never reaches the complaint below.
    if (read.outcome == file_read_interrupted) cli_read_stopped(path);
    const char* named = kind == cli_file_kind::script     ? "script"
                        : kind == cli_file_kind::pedigree ? "pedigree"
                                                          : "simulation";
    cli_complain(path == file_standard_stream ? "standard input" : path,
                 file_read_reason(read, named, limit));
    return false;
}

// The result is false in every case, so a caller can return the call itself as its own failure.
bool cli_write_failed(const std::string& path, const file_write_result& result) {
    cli_complain(path == file_standard_stream ? "standard output" : path,
                 file_write_reason(result));
    return false;
}

cli_progress cli_progress_start(std::uint64_t total) {
    cli_progress p;
    // When standard error is redirected, enabled stays false and cli_progress_due refuses each
    // draw, which keeps carriage returns out of logs.
    p.enabled = isatty(STDERR_FILENO) == 1;
    p.total = total;
    p.start = std::chrono::steady_clock::now();
    p.drawn = p.start;
    return p;
}

namespace {

// "4:07", or with hours "1:02:03".
std::string clock_text(std::uint64_t seconds) {
    const std::uint64_t hours = seconds / 3600;
    // The hours are taken out of the minutes: 3723 seconds give 1, 62 % 60 = 2 and 3, so
    // "1:02:03".
    const std::uint64_t minutes = seconds / 60 % 60;
    char text[32];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu",
                      static_cast<unsigned long long>(hours),
                      static_cast<unsigned long long>(minutes),
                      static_cast<unsigned long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(minutes),
                      static_cast<unsigned long long>(seconds % 60));
    }
    return text;
}

} // namespace

bool cli_progress_due(cli_progress& p, bool finished) {
    // A closing line is drawn only over an earlier one, so a task that ended before its first draw
    // leaves no trace.
    if (!p.enabled || (finished && !p.shown)) return false;
    using namespace std::chrono_literals;
    const auto now = std::chrono::steady_clock::now();
    // Short tasks show nothing; long ones redraw a few times a second.
    return finished || (now - p.start >= 250ms && now - p.drawn >= 100ms);
}

double cli_progress_seconds(const cli_progress& p) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - p.start).count();
}

void cli_progress_line(cli_progress& p, std::uint64_t filled, std::uint64_t of,
                       const std::string& text, double left, bool finished) {
    constexpr int width = 30;
    // Division rounds down, so the bar is full only at the end: 50 of 200 gives 50 * 30 / 200 = 7
    // marks and 23 dots. filled must not exceed of, or the count of dots below goes negative.
    const int marks = of == 0 ? width : static_cast<int>(filled * width / of);
    std::string line = "[";
    line.append(static_cast<std::size_t>(marks), '#');
    line.append(static_cast<std::size_t>(width - marks), '.');
    line += "] ";
    line += text;
    if (finished) {
        line +=
            "took " + clock_text(static_cast<std::uint64_t>(std::llround(cli_progress_seconds(p))));
    } else if (left >= 0) {
        line += "ETA " + clock_text(static_cast<std::uint64_t>(std::llround(left)));
    } else {
        line += "ETA -:--";
    }
    // A shorter line than the last one covers what is left of it.
    const std::size_t shown = line.size();
    // After a line of 70 characters, one of 64 gets 6 spaces; width then keeps 64, the length
    // without the padding.
    if (line.size() < p.width) line.append(p.width - line.size(), ' ');
    p.width = shown;
    // The carriage return lets each draw overwrite the last; only the finished line gets a
    // newline, so later output starts on a fresh line.
    std::fprintf(stderr, "\r%s", line.c_str());
    if (finished) std::fputc('\n', stderr);
    std::fflush(stderr);
    p.drawn = std::chrono::steady_clock::now();
    p.shown = true;
}

namespace {

// The run's line: the cycles made, their rate, and the time still to go at
// that rate.
void cycles_line(cli_progress& p, std::uint64_t done, bool finished) {
    if (!cli_progress_due(p, finished)) return;
    const double seconds = cli_progress_seconds(p);
    // The rate is the average since the start, not that of the latest cycles.
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    const unsigned percent = p.total == 0 ? 100u : static_cast<unsigned>(done * 100 / p.total);
    char text[160];
    std::snprintf(text, sizeof text, "%3u%% %llu/%llu cycles, %.0f cycles/s, ", percent,
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(p.total),
                  rate);
    // With 300 of 1000 cycles done in 10 seconds, the rate is 30 and 700 / 30 gives "ETA 0:23".
    // Before the first cycle the rate is 0, and -1 marks the time as unknown. The subtraction is
    // unsigned, so done must not pass total.
    const double left = rate > 0 ? static_cast<double>(p.total - done) / rate : -1;
    cli_progress_line(p, done, p.total, text, left, finished);
}

} // namespace

void cli_progress_update(cli_progress& p, std::uint64_t done) {
    cycles_line(p, done, false);
}

// Skips the waits between draws, so the last count is shown even just after an update.
void cli_progress_finish(cli_progress& p, std::uint64_t done) {
    cycles_line(p, done, true);
}
