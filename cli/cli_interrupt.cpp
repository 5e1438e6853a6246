// SIGINT, SIGTERM and SIGHUP (the terminal closed): the first asks a command
// to stop where it can keep its work, a second one ends the program as the
// signal would.
#include <signal.h>

#include <atomic>
#include <csignal>

#include "cli/cli.h"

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
