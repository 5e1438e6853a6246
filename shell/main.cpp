// The desktop program's entry point. Its one argument is a simulation file
// to open at start, as a file manager passes it.
#include <QApplication>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/version.h"
#include "shell/quit_signals.h"
#include "shell/settings_scope.h"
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
            std::printf("quenvale %s\n", release_version);
            code = std::fflush(stdout) == 0 ? 0 : 1;
            return true;
        }
    }
    return false;
}

int usage_error(const std::string& what) {
    std::fprintf(stderr, "quenvale: %s (see 'quenvale --help')\n", what.c_str());
    return 2;
}

// Qt's own options, which its application object takes out of the
// arguments: each with one dash or two, with or without a value after it,
// and -style, -stylesheet and -session as NAME=VALUE too.
struct qt_option {
    const char* name;
    bool value;
    bool joins;
};
constexpr qt_option qt_options[] = {
    {"platform", true, false},        {"platformpluginpath", true, false},
    {"platformtheme", true, false},   {"plugin", true, false},
    {"qwindowgeometry", true, false}, {"qwindowtitle", true, false},
    {"qwindowicon", true, false},     {"geometry", true, false},
    {"title", true, false},           {"icon", true, false},
    {"session", true, true},          {"style", true, true},
    {"stylesheet", true, true},       {"reverse", false, false},
    {"testability", false, false},    {"widgetcount", false, false},
    {"display", true, false},         {"name", true, false},
    {"visual", true, false},          {"sync", false, false},
    {"nograb", false, false},         {"dograb", false, false},
    {"qmljsdebugger", false, true},
};

// The Qt option `word` is, or nullptr; `joined` is set for a NAME=VALUE form.
const qt_option* qt_option_of(const char* word, bool& joined) {
    const char* name = word + (word[1] == '-' ? 2 : 1);
    for (const qt_option& o : qt_options) {
        const std::size_t size = std::strlen(o.name);
        if (std::strncmp(name, o.name, size) != 0) continue;
        joined = name[size] == '=';
        // An option that takes only NAME=VALUE (the debugger's) has no bare form.
        const bool bare = name[size] == 0 && (o.value || !o.joins);
        if (bare || (joined && o.joins)) return &o;
    }
    return nullptr;
}

struct arguments {
    std::vector<std::string> files;
    bool display = false; // a Qt option says where the windows go
};

// Reads the arguments as they are given, before Qt starts, so that a usage
// error is told whether or not there is a display. 0, or the exit status of
// the usage error told.
int read_arguments(int argc, char** argv, arguments& read) {
    bool options_ended = false;
    for (int k = 1; k < argc; ++k) {
        const char* word = argv[k];
        if (options_ended || word[0] != '-' || word[1] == 0) {
            read.files.emplace_back(word);
            continue;
        }
        if (std::strcmp(word, "--") == 0) {
            options_ended = true;
            continue;
        }
        bool joined = false;
        const qt_option* option = qt_option_of(word, joined);
        if (option == nullptr) return usage_error(std::string("unknown option '") + word + "'");
        if (option->value && !joined) {
            if (k + 1 == argc) {
                return usage_error(std::string("option '") + word + "' needs a value");
            }
            ++k;
        }
        const std::string name = option->name;
        if (name == "platform" || name == "display") read.display = true;
    }
    if (read.files.size() > 1) return usage_error("one simulation file at most");
    return 0;
}

bool has_display(const arguments& read) {
    if (read.display) return true;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != 0) return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    int code = 0;
    if (answer_help(argc, argv, code)) return code;
    arguments read;
    if ((code = read_arguments(argc, argv, read)) != 0) return code;
    if (!has_display(read)) {
        std::fprintf(stderr, "quenvale: no display to open its windows on (DISPLAY is not set); "
                             "quenvale-cli, beside this program, runs simulations without one\n");
        return 1;
    }
    // Made before the application and gone after it, so that no dialog
    // of Qt's keeps anything between runs.
    settings_scope settings;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quenvale"));
    QApplication::setDesktopFileName(QStringLiteral("quenvale"));
    // Hiding windows never ends the run; closing Meters does.
    QApplication::setQuitOnLastWindowClosed(false);

    // Past a file-size limit a save fails with its message, rather than the
    // signal ending the run.
    std::signal(SIGXFSZ, SIG_IGN);
    quit_signals_watch();
    // The program's one world, shown by the windows for the whole run.
    world w;
    if (!shell_start(w)) return 1;
    if (read.files.size() == 1) {
        const std::string path = read.files[0];
        QTimer::singleShot(0, [path, &w] { shell_open_path(w, path); });
    }
    code = QApplication::exec();
    shell_stop();
    return code;
}
