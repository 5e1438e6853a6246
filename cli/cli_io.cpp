// Files and the terminal for the command-line tool.
#include <unistd.h>

#include <string>

#include "cli/cli.h"
#include "file/file_read.h"
#include "file/sim_file.h"

void cli_complain(const std::string& what, const std::string& reason) {
    std::fprintf(stderr, "%s: %s: %s\n", cli_name, what.c_str(), reason.c_str());
}

void cli_usage_error(const std::string& command, const std::string& what) {
    std::fprintf(stderr, "%s: %s (see '%s --help')\n", cli_name, what.c_str(), command.c_str());
}

bool cli_read_file(const std::string& path, cli_file_kind kind, std::vector<std::uint8_t>& bytes) {
    const file_read_result read = file_read(path, file_text_limit, bytes);
    if (read.outcome == file_read_done) return true;
    cli_complain(path == file_standard_stream ? "standard input" : path,
                 file_read_reason(read, kind == cli_file_kind::script ? "script" : "simulation",
                                  file_text_limit));
    return false;
}

bool cli_write_failed(const std::string& path, const file_write_result& result) {
    cli_complain(path == file_standard_stream ? "standard output" : path,
                 file_write_reason(result));
    return false;
}

cli_progress cli_progress_start(std::uint64_t total) {
    cli_progress p;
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

// While running the line ends with the time still to go at the rate so far;
// once finished, with the time the run took.
void progress_draw(cli_progress& p, std::uint64_t done, std::chrono::steady_clock::time_point now,
                   bool finished) {
    constexpr int width = 30;
    const int filled = p.total == 0 ? width : static_cast<int>(done * width / p.total);
    const double seconds = std::chrono::duration<double>(now - p.start).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = 0;
    const unsigned percent = p.total == 0 ? 100u : static_cast<unsigned>(done * 100 / p.total);
    char head[160];
    std::snprintf(head, sizeof head, "[%s] %3u%% %llu/%llu cycles, %.0f cycles/s, ", bar, percent,
                  static_cast<unsigned long long>(done), static_cast<unsigned long long>(p.total),
                  rate);
    std::string line = head;
    if (finished) {
        line += "took " + clock_text(static_cast<std::uint64_t>(seconds + 0.5));
    } else if (rate > 0) {
        const double left = static_cast<double>(p.total - done) / rate;
        line += "ETA " + clock_text(static_cast<std::uint64_t>(left + 0.5));
    } else {
        line += "ETA -:--";
    }
    // A shorter line than the last one covers what is left of it.
    const std::size_t shown = line.size();
    if (line.size() < p.width) line.append(p.width - line.size(), ' ');
    p.width = shown;
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    p.drawn = now;
    p.shown = true;
}

} // namespace

void cli_progress_update(cli_progress& p, std::uint64_t done) {
    if (!p.enabled) return;
    using namespace std::chrono_literals;
    const auto now = std::chrono::steady_clock::now();
    // Short runs show nothing; long ones redraw a few times a second.
    if (now - p.start < 250ms || now - p.drawn < 100ms) return;
    progress_draw(p, done, now, false);
}

void cli_progress_finish(cli_progress& p, std::uint64_t done) {
    if (!p.shown) return;
    progress_draw(p, done, std::chrono::steady_clock::now(), true);
    std::fputc('\n', stderr);
}
