// SIGINT, SIGTERM and SIGHUP (the terminal closed): the first asks a command
// to stop where it can keep its work, a second one ends the program as the
// signal would.
#include <signal.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "cli/cli.h"
#include "file/file_read.h"

namespace {

// Read by the threads of a sweep as well: a lock-free atomic, which a
// handler may also set.
std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free);

void on_signal(int number) {
    if (caught != 0) {
        signal(number, SIG_DFL);
        raise(number);
        return;
    }
    caught = number;
}

bool stop_asked() {
    return caught != 0;
}

} // namespace

void cli_interrupt_catch() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait on a pipe or a terminal returns to be looked at.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    file_read_set_stop(stop_asked);
}

void cli_read_stopped(const std::string& path) {
    const int signal = caught;
    std::fprintf(stderr, "%s: %s: stopped while waiting to read %s; nothing is written\n", cli_name,
                 cli_signal_name(signal),
                 path == file_standard_stream ? "standard input" : path.c_str());
    // Every command reads its inputs before it opens an output, so nothing
    // is left to put in place or to remove.
    std::exit(128 + signal);
}

void cli_interrupt_default() {
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    signal(SIGHUP, SIG_DFL);
    if (const int number = caught; number != 0) raise(number);
}

int cli_interrupted() {
    return caught;
}

const char* cli_signal_name(int number) {
    switch (number) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}
