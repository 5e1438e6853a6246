// The desktop program's entry point. Its one argument is a simulation file
// to open at start, as a file manager passes it.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/shell.h"

namespace {

bool has_display(int argc, char** argv) {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != 0) return true;
    }
    for (int k = 1; k < argc; ++k) {
        if (std::string(argv[k]) == "-platform") return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (!has_display(argc, argv)) {
        std::fprintf(stderr, "quenvale: no display to open its windows on (DISPLAY is not set); "
                             "quenvale-cli, beside this program, runs simulations without one\n");
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenvale"));
    QApplication::setDesktopFileName(QStringLiteral("quenvale"));
    // Hiding windows never ends the run; closing Meters does.
    QApplication::setQuitOnLastWindowClosed(false);

    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 2) {
        std::fprintf(stderr, "usage: quenvale [simulation-file]\n");
        return 2;
    }
    // Past a file-size limit a save fails with its message, rather than the
    // signal ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    if (!shell_start()) return 1;
    if (arguments.size() == 2) {
        const std::string path = QFile::encodeName(arguments[1]).toStdString();
        QTimer::singleShot(0, [path] { shell_open_path(path); });
    }
    const int code = QApplication::exec();
    shell_stop();
    return code;
}
