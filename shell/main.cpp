// The desktop program's entry point. Its one argument is a simulation file
// to open at start, as a file manager passes it.
#include <QApplication>
#include <QFile>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shell/shell.h"
#include "sim/world.h"

namespace {

// In the layout of quenvale-cli's help, from which the manual page is made.
const char help_text[] =
    "Watches and steers a Quenvale simulation in four windows.\n"
    "Usage: quenvale [OPTIONS] [IN]\n"
    "\n"
    "Positionals:\n"
    "  IN IN.qvs                   Simulation file to open at start, as Open in the File "
    "menu does\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --version                   Display program version information and exit\n"
    "\n"
    "Qt's own options, such as -platform NAME, are accepted too.\n"
    "\n"
    "Exit status: 0 when the run ends, 1 with no display to open the windows on or not "
    "enough memory, 2 for a usage error.\n";

// --help and --version are answered before Qt starts, so that they need no
// display. A "--" ends the options, as a file manager may pass it.
bool answer_help(int argc, char** argv, int& code) {
    for (int k = 1; k < argc; ++k) {
        const char* word = argv[k];
        if (std::strcmp(word, "--") == 0) return false;
        if (std::strcmp(word, "-h") == 0 || std::strcmp(word, "--help") == 0) {
            std::fputs(help_text, stdout);
            code = std::fflush(stdout) == 0 ? 0 : 1;
            return true;
        }
        if (std::strcmp(word, "--version") == 0) {
            std::printf("quenvale %s\n", QV_VERSION);
            code = std::fflush(stdout) == 0 ? 0 : 1;
            return true;
        }
    }
    return false;
}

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

int usage_error(const std::string& what) {
    std::fprintf(stderr, "quenvale: %s (see 'quenvale --help')\n", what.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (answer_help(argc, argv, code)) return code;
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

    // Qt has taken its own options out of the arguments; an option left is
    // a mistyped one, never a file to open.
    QStringList files;
    bool options_ended = false;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype k = 1; k < arguments.size(); ++k) {
        const QString& word = arguments[k];
        if (!options_ended && word == QStringLiteral("--")) {
            options_ended = true;
        } else if (!options_ended && word.startsWith(QLatin1Char('-')) && word.size() > 1) {
            return usage_error("unknown option '" + QFile::encodeName(word).toStdString() + "'");
        } else {
            files.append(word);
        }
    }
    if (files.size() > 1) return usage_error("one simulation file at most");
    // Past a file-size limit a save fails with its message, rather than the
    // signal ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    // The program's one world, shown by the windows for the whole run.
    world w;
    if (!shell_start(w)) return 1;
    if (files.size() == 1) {
        const std::string path = QFile::encodeName(files[0]).toStdString();
        QTimer::singleShot(0, [path, &w] { shell_open_path(w, path); });
    }
    code = QApplication::exec();
    shell_stop();
    return code;
}
