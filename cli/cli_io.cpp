// Files and the terminal for the command-line tool.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/cli.h"
#include "file/sim_file.h"

void cli_complain(const std::string& what, const std::string& reason) {
    std::fprintf(stderr, "%s: %s: %s\n", cli_name, what.c_str(), reason.c_str());
}

bool cli_read_file(const std::string& path, std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        cli_complain(path, std::string("cannot open: ") + std::strerror(errno));
        return false;
    }
    // Read in pieces rather than trusting a reported size: a pipe or a device
    // has none, and a stray huge file must not be held whole.
    bytes.clear();
    constexpr std::size_t piece = 65536;
    bool too_large = false;
    while (true) {
        const std::size_t held = bytes.size();
        bytes.resize(held + piece);
        const std::size_t got = std::fread(bytes.data() + held, 1, piece, file);
        bytes.resize(held + got);
        if (bytes.size() > file_text_limit) {
            too_large = true;
            break;
        }
        if (got < piece) break;
    }
    const bool read_failed = std::ferror(file) != 0;
    const int read_errno = errno;
    std::fclose(file);
    if (too_large) {
        cli_complain(path, "file is too large: a simulation file is at most " +
                               std::to_string(file_text_limit) + " bytes");
        return false;
    }
    if (read_failed) {
        cli_complain(path, std::string("cannot read: ") + std::strerror(read_errno));
        return false;
    }
    return true;
}

bool cli_output_open(cli_output& out, const std::string& path) {
    out.path = path;
    out.failed = false;
    out.file = std::fopen(path.c_str(), "wb");
    if (out.file == nullptr) {
        cli_complain(path, std::string("cannot write: ") + std::strerror(errno));
        return false;
    }
    return true;
}

void cli_output_write(cli_output& out, const void* data, std::size_t size) {
    if (out.file == nullptr || out.failed || size == 0) return;
    if (std::fwrite(data, 1, size, out.file) != size) {
        out.failed = true;
        cli_complain(out.path, std::string("cannot write: ") + std::strerror(errno));
    }
}

bool cli_output_close(cli_output& out) {
    if (out.file == nullptr) return !out.failed;
    // fclose flushes what is buffered: a full disk may show only here.
    const bool flushed = std::fflush(out.file) == 0;
    const int flush_errno = errno;
    const bool closed = std::fclose(out.file) == 0;
    const int close_errno = errno;
    out.file = nullptr;
    if (!out.failed && (!flushed || !closed)) {
        out.failed = true;
        cli_complain(out.path, std::string("cannot write: ") +
                                   std::strerror(flushed ? close_errno : flush_errno));
    }
    return !out.failed;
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

void progress_draw(cli_progress& p, std::uint64_t done, std::chrono::steady_clock::time_point now) {
    constexpr int width = 30;
    const int filled = p.total == 0 ? width : static_cast<int>(done * width / p.total);
    const double seconds = std::chrono::duration<double>(now - p.start).count();
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    char bar[width + 1];
    for (int i = 0; i < width; ++i) bar[i] = i < filled ? '#' : '.';
    bar[width] = 0;
    const unsigned percent = p.total == 0 ? 100u : static_cast<unsigned>(done * 100 / p.total);
    std::fprintf(stderr, "\r[%s] %3u%% %llu/%llu cycles, %.0f cycles/s ", bar, percent,
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(p.total),
                 rate);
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
    progress_draw(p, done, now);
}

void cli_progress_finish(cli_progress& p) {
    if (!p.shown) return;
    progress_draw(p, p.total, std::chrono::steady_clock::now());
    std::fputc('\n', stderr);
}
