// Runs the built command-line tool as a user's script would: in a folder of
// the test's, with its standard output and error captured.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_files.h"

#ifdef QV_CLI_PATH

struct cli_result {
    int status = -1; // exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// A command line as its words, split at runs of white space.
inline std::vector<std::string> cli_words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// What the child does before it becomes the tool: drop privileges, lower a
// limit, give it a standard input. It runs after fork, so it must only make
// system calls.
using cli_child_setup = std::function<void()>;

// Starts the tool in `folder`; its output goes to .stdout and .stderr there
// until cli_wait collects it.
inline pid_t cli_spawn(const std::filesystem::path& folder, const std::vector<std::string>& args,
                       const cli_child_setup& setup = {}) {
    const std::filesystem::path out = folder / ".stdout", err = folder / ".stderr";
    // The tool is started from a descriptor opened here, so that a child that
    // has dropped its privileges can start it wherever the build lies, even
    // below a folder it may not enter.
    const int tool = open(QV_CLI_PATH, O_RDONLY | O_CLOEXEC);
    std::vector<char*> argv{const_cast<char*>(QV_CLI_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        dup2(o, STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        if (setup) setup();
        fexecve(tool, argv.data(), environ);
        _exit(127);
    }
    if (tool >= 0) close(tool);
    return pid;
}

// The signals that stop a run at the end of a cycle, with the exit status
// the tool then gives (128 + the signal, as a shell reports it).
struct cli_stop_signal {
    int signal;
    const char* name;
    int status;
};
inline constexpr cli_stop_signal cli_stop_signals[] = {
    {SIGINT, "SIGINT", 130}, {SIGTERM, "SIGTERM", 143}, {SIGHUP, "SIGHUP", 129}};

inline cli_result cli_wait(const std::filesystem::path& folder, pid_t pid) {
    cli_result r;
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const std::filesystem::path out = folder / ".stdout", err = folder / ".stderr";
    r.out = test_read_file(out);
    r.err = test_read_file(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return r;
}

// The names of what `folder` holds, sorted, without the captures of a run
// still going.
inline std::vector<std::string> cli_names(const std::filesystem::path& folder) {
    std::vector<std::string> names = test_names_in(folder);
    std::erase_if(names,
                  [](const std::string& name) { return name == ".stdout" || name == ".stderr"; });
    return names;
}

// The temporary files beside `name` in `folder` that a run is writing (only
// a kill leaves any behind).
inline std::vector<std::filesystem::path> cli_temporaries_of(const std::filesystem::path& folder,
                                                             const std::string& name) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("." + name + ".", 0) == 0) {
            found.push_back(entry.path());
        }
    }
    return found;
}

inline cli_result cli_run(const std::filesystem::path& folder, const std::vector<std::string>& args,
                          const cli_child_setup& setup = {}) {
    return cli_wait(folder, cli_spawn(folder, args, setup));
}

// A number of cycles, a multiple of 1000 from `least` to 1000000, for which
// the command `args` with "--cycles N" appended takes about `wanted` on this
// machine and build: the cost of a cycle is the difference between runs of
// 250 and 500 cycles, without the program's start, so that a test of what a
// long run shows holds on a fast machine and in a slow sanitizer build.
inline std::uint32_t cli_cycles_lasting(const std::filesystem::path& folder,
                                        const std::vector<std::string>& args,
                                        std::chrono::milliseconds wanted, std::uint32_t least) {
    const auto timed = [&](const char* cycles) {
        std::vector<std::string> a = args;
        a.insert(a.end(), {"--cycles", cycles});
        const auto started = std::chrono::steady_clock::now();
        cli_run(folder, a);
        return std::chrono::steady_clock::now() - started;
    };
    const auto short_run = timed("250");
    const auto long_run = timed("500");
    // A busy machine may make the difference next to nothing: an eighth of
    // the longer run is taken at least, so the cycles asked for stay in
    // reason.
    const auto per_250 = std::max(long_run - short_run, long_run / 8);
    const auto thousands =
        static_cast<std::uint64_t>(wanted / (4 * per_250 + std::chrono::nanoseconds(1))) + 1;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(thousands * 1000, least, 1000000));
}

// Calls `long_enough(total)` and, while it says the run ended before what it
// looks for was drawn, again with twice the cycles, four calls at most: a
// machine busy while cli_cycles_lasting chose them and idle afterwards may
// end a run before its progress bar is due. `total` ends as the cycles of
// the last call.
inline void cli_retry_longer(std::uint32_t& total,
                             const std::function<bool(std::uint32_t)>& long_enough) {
    for (int call = 1; !long_enough(total) && call < 4; ++call) total *= 2;
}

// Runs the tool in `folder` with its standard error on a terminal of its own
// and its standard output nowhere, as at a user's terminal; `err` receives
// everything it drew on the terminal.
inline cli_result cli_run_on_terminal(const std::filesystem::path& folder,
                                      const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(QV_CLI_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    cli_result r;
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid < 0) return r;
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        execv(QV_CLI_PATH, argv.data());
        _exit(127);
    }
    char buffer[4096];
    while (true) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break; // EIO once the tool has exited
        r.err.append(buffer, static_cast<std::size_t>(n));
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(terminal);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// A fresh folder per test, the working directory of every run.
class cli_folder_test : public ::testing::Test {
  protected:
    test_scratch_folder scratch;
    const std::filesystem::path& dir = scratch.path();

    std::filesystem::path at(const std::string& name) const { return scratch.at(name); }
    std::string read(const std::string& name) const { return test_read_file(at(name)); }
    cli_result run(const std::vector<std::string>& args, const cli_child_setup& setup = {}) const {
        return cli_run(dir, args, setup);
    }
    // A run that succeeds and says nothing.
    void run_ok(const std::vector<std::string>& args) const {
        const cli_result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_TRUE(r.err.empty()) << r.err;
    }
};

#endif
