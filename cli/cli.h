// The commands of the command-line tool and what they share.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/pedigree.h"
#include "app/run_expr.h"
#include "app/run_params.h"
#include "file/file_replace.h"
#include "sim/world.h"
#include "study/plan.h"
#include "study/study_exit.h"

// Exit statuses: those the study engine gives, which a sweep's records keep.
enum cli_exit : int {
    cli_exit_ok = study_exit_ok,
    cli_exit_refused = study_exit_refused, // a file refused, unreadable or unwritable
    cli_exit_usage = study_exit_usage,
    // A run of the behaviour script failed and the beings went on natively.
    cli_exit_script_dropped = study_exit_script_dropped,
};

inline constexpr const auto& cli_name = study_tool_name;

// The largest whole number most options take, as plan keys do: a 32-bit
// count.
inline constexpr std::uint64_t cli_uint32_most = plan_uint32_most;

struct cli_new_options {
    std::uint32_t seed = 0;
    std::int64_t random = -1; // the founders' generator; -1: as the seed leaves it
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
    std::string beings;
    std::uint32_t beings_every = 0; // 0: the same as `every`
    std::string brains_out;
    std::uint32_t checkpoint = 0; // 0: no checkpoints
    bool resume = false;          // IN is a checkpoint: put back what IN.resume keeps
    std::string out;
    unsigned threads = 1;          // threads that sweep the brains
    std::int64_t random = -1;      // the generator before the run; -1: as the file has it
    std::vector<run_param> params; // the script's variables' start values
    std::vector<run_measure> measures;
    run_condition stop;        // empty: none
    bool breeding = false;     // scripted females give birth as native ones do
    std::string pedigree;      // written at checkpoints and at the end
    std::string pedigree_from; // an earlier pedigree of the world read, to go on from
    std::string events;
    std::string genes;
};

struct cli_render_options {
    std::string in;
    std::uint8_t view = view_map; // the view bit of the view to draw
    std::uint32_t cycles = 0;
    std::int64_t selected = -1; // -1 keeps the selection the run left
    bool about = false;
    std::string script;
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

// The error list, one message a line, on standard error.
void cli_print_error_list(const world& w);

// Reads a simulation file into a new world as the Open command does. On
// failure says why and returns false with no world left. With `read`, the
// file's bytes are left there.
bool cli_load_world(world& w, const std::string& path, std::size_t arena,
                    std::vector<std::uint8_t>* read = nullptr);

// The pedigree a run keeps for --pedigree and --events: read from
// --pedigree-from, or started with the world as loaded. Returns cli_exit_ok,
// or the exit status having said why not.
int cli_pedigree_begin(world& w, pedigree& p, const cli_run_options& options);

// Whether anything the command writes shows the brains: if not, their sweeps
// are left out (a script that reads them has them swept all the same); if
// so, they are swept on `threads` threads.
void cli_brains_seen(world& w, bool seen, unsigned threads);

// Prints "quenvale-cli: WHAT: REASON" on standard error.
void cli_complain(const std::string& what, const std::string& reason);
// Prints "quenvale-cli: LINE": a note of the study engine, "WHAT: REASON".
void cli_complain_line(const std::string& line);

// Prints a usage error with the one-line hint for `command`.
void cli_usage_error(const std::string& command, const std::string& what);

// What is read: a simulation file, a script file or a pedigree table, named
// in refusals.
enum class cli_file_kind { simulation, script, pedigree };

// The largest pedigree table the tool reads: it is held whole.
inline constexpr std::size_t cli_pedigree_limit = std::size_t{1} << 30;

// Reads a whole file ("-": standard input) of at most file_text_limit bytes
// (cli_pedigree_limit for a pedigree). On failure says why, naming the path,
// and returns false.
bool cli_read_file(const std::string& path, cli_file_kind kind, std::vector<std::uint8_t>& bytes);

// Says why writing `path` failed; false, for returning.
bool cli_write_failed(const std::string& path, const file_write_result& result);

// A path a command reads or writes, with the option that named it.
struct cli_path {
    std::string option; // "IN", "--script", "-o" ...
    std::string path;   // empty when the option was not given
};

// Checks every path before anything is touched: two outputs naming one file,
// or an output naming an input, are usage errors, except that with
// `out_replaces_in` -o may name the first input (a run's world written over
// the one it read); an output that could not be written is refused.
// Returns cli_exit_ok, or the exit status having said why.
int cli_paths_check(const std::string& command, const std::vector<cli_path>& inputs,
                    const std::vector<cli_path>& outputs, std::vector<file_target>& targets,
                    bool out_replaces_in = false);

// Outputs written together (each one opened): each reaches its temporary file, and only when
// every one has got there whole are they all put in place. On failure none is
// and every old file stays as it was.
bool cli_outputs_commit(const std::vector<file_output*>& outputs);
void cli_outputs_abandon(const std::vector<file_output*>& outputs);

// SIGINT, SIGTERM and SIGHUP, once caught, only ask the command to stop where it can
// keep its work; a second one ends the program at once.
void cli_interrupt_catch();
// For a command that a signal simply ends, once it has read its inputs:
// the signals' default again (a signal caught meanwhile ends it now).
void cli_interrupt_default();
// The signal that asked to stop, or 0.
int cli_interrupted();
const char* cli_signal_name(int signal);
// A read of `path` that a signal stopped while it waited (a FIFO with no
// writer): says so in the line a stopped command prints and exits 128 + the
// signal.
[[noreturn]] void cli_read_stopped(const std::string& path);

// A progress bar with the cycle rate and the time still to go on standard
// error, drawn only when standard error is a terminal and only once a run has
// lasted a moment.
struct cli_progress {
    bool enabled = false;
    bool shown = false;
    std::uint64_t total = 0;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point drawn;
    std::size_t width = 0; // characters of the line last drawn
};
cli_progress cli_progress_start(std::uint64_t total);
void cli_progress_update(cli_progress& progress, std::uint64_t done);
// Draws the bar at `done` cycles and ends its line, when one was shown.
void cli_progress_finish(cli_progress& progress, std::uint64_t done);

// For a bar of other work: whether a line is due now (on a terminal, once
// the task has lasted a moment, a few times a second; the finished line
// when a bar was shown), the seconds since the start, and the line itself:
// the bar `filled` of `of` full, `text`, then the time still to go (`left`
// seconds, negative when not known yet) or, finished, the time taken.
bool cli_progress_due(cli_progress& progress, bool finished);
double cli_progress_seconds(const cli_progress& progress);
void cli_progress_line(cli_progress& progress, std::uint64_t filled, std::uint64_t of,
                       const std::string& text, double left, bool finished);
