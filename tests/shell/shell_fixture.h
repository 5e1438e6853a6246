// What the shell tests share: a started shell with frames off, dialogs that
// answer from a script of paths and record what they were asked and shown,
// and a scratch folder.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "app/frame_step.h"
#include "shell/file_commands.h"
#include "shell/shell.h"
#include "sim/world.h"
#include "tests/test_world.h"

struct fake_dialogs {
    std::vector<std::string> answers; // paths the next dialogs give, in order
    bool save_fails = false;          // the save dialog reports an error
    std::vector<std::string> asked;   // "title|filter" of each dialog shown
    std::vector<std::string> messages;
    std::vector<bool> dialog_open_flags; // file_dialog_open while each dialog was up

    void install() {
        file_dialogs& ui = file_ui();
        ui.open = [this](const char* title, const char* filter) { return answer(title, filter); };
        ui.save = [this](const char* title, const char* filter, bool& failed) {
            failed = save_fails;
            return answer(title, filter);
        };
        ui.message = [this](const char* text) {
            messages.emplace_back(text);
            dialog_open_flags.push_back(shell_screen().frame.file_dialog_open);
        };
    }

    std::string answer(const char* title, const char* filter) {
        asked.push_back(std::string(title) + "|" + filter);
        dialog_open_flags.push_back(shell_screen().frame.file_dialog_open);
        if (answers.empty()) return {};
        std::string path = answers.front();
        answers.erase(answers.begin());
        return path;
    }
};

// Sends one key event to the client of window `index`, as the window system
// delivers it.
inline void shell_key(int index, int qt_key, QEvent::Type type = QEvent::KeyPress,
                      bool repeat = false) {
    QKeyEvent event(type, qt_key, Qt::NoModifier, QString(), repeat);
    QApplication::sendEvent(window_client(index), &event);
}

// Starts the shell for one test function, with paint requests not running
// frames so that the world moves only when a test says so.
inline void shell_test_start() {
    QVERIFY(shell_start(test_world()));
    shell_set_frames(false);
    current_file_name().clear();
}

inline void shell_test_stop() {
    shell_stop();
    file_ui() = file_ui_qt();
}
