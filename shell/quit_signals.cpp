#include "shell/quit_signals.h"

#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "shell/shell.h"

namespace {

// The one thing a handler may safely do is write to a pipe; the event loop
// reads the other end. Process-wide, as signals are.
int pipe_ends[2] = {-1, -1};

void on_signal(int number) {
    // A second signal of any of the three is not caught again.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(SIGINT, &fallback, nullptr);
    sigaction(SIGTERM, &fallback, nullptr);
    sigaction(SIGHUP, &fallback, nullptr);
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = write(pipe_ends[1], &byte, 1);
}

} // namespace

void quit_signals_watch() {
    if (pipe_ends[0] != -1 || pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    // The application owns it, so it goes when the event loop's objects do.
    auto* notifier = new QSocketNotifier(pipe_ends[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte = 0;
        while (read(pipe_ends[0], &byte, 1) == 1) {}
        shell_end_run();
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}
