// The commands of the command-line tool and what they share.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct world;

// Exit statuses.
enum cli_exit : int {
    cli_exit_ok = 0,
    cli_exit_refused = 1, // a file refused, unreadable or unwritable
    cli_exit_usage = 2,
    // A run of the behaviour script failed and the beings went on natively.
    cli_exit_script_dropped = 3,
};

inline constexpr char cli_name[] = "quenvale-cli";

struct cli_new_options {
    std::uint32_t seed = 0;
    std::size_t arena = 6291456;
    std::string out;
};

struct cli_run_options {
    std::string in;
    std::uint32_t cycles = 0;
    std::size_t arena = 6291456;
    std::string script;
    std::string stats;
    std::uint32_t every = 60;
    std::string brains_out;
    std::string out;
    unsigned threads = 1; // threads that sweep the brains
};

// The views that render can draw.
enum class cli_view { meters, brain, terrain, map };

struct cli_render_options {
    std::string in;
    cli_view view = cli_view::map;
    std::uint32_t cycles = 0;
    std::int64_t selected = -1; // -1 keeps the selection the run left
    bool about = false;
    std::string out;
};

struct cli_check_options {
    std::string script;
    std::string world; // empty: a new world in the morning
    std::uint64_t cycles = 1440;
};

int cli_new(const cli_new_options& options);
int cli_run(const cli_run_options& options);
int cli_render(const cli_render_options& options);
// Prints the byte-code image of a behaviour script as decimal bytes.
int cli_compile(const std::string& path);

// Compiles a behaviour script and runs it in a world, printing every message
// with the line and column it points at; cli_exit_refused when it failed.
int cli_check(const cli_check_options& options);

// Loads a behaviour script into the world as the Open Script command does.
// On failure prints the error list, says why and returns false.
bool cli_load_script(world& w, const std::string& path);

// The world's error list, one message a line, on standard error.
void cli_print_error_list(const world& w);

// Reads a simulation file into the world, started anew in an arena of at
// most `arena` bytes, as the Open command does. On failure says why and
// returns false with the world closed.
bool cli_load_world(world& w, const std::string& path, std::size_t arena);

// Prints "quenvale-cli: WHAT: REASON" on standard error.
void cli_complain(const std::string& what, const std::string& reason);

// Reads a whole file of at most file_text_limit bytes. On failure says why,
// naming the path, and returns false.
bool cli_read_file(const std::string& path, std::vector<std::uint8_t>& bytes);

// A file written by a command; every failure is told with its path.
struct cli_output {
    std::string path;
    std::FILE* file = nullptr;
    bool failed = false;
};

bool cli_output_open(cli_output& out, const std::string& path);
void cli_output_write(cli_output& out, const void* data, std::size_t size);
// Closes the file; false when anything written to it was lost.
bool cli_output_close(cli_output& out);

// A progress bar with the cycle rate on standard error, drawn only when
// standard error is a terminal and only once a run has lasted a moment.
struct cli_progress {
    bool enabled = false;
    bool shown = false;
    std::uint64_t total = 0;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point drawn;
};
cli_progress cli_progress_start(std::uint64_t total);
void cli_progress_update(cli_progress& progress, std::uint64_t done);
// Draws the finished bar and ends its line, when one was shown.
void cli_progress_finish(cli_progress& progress);
