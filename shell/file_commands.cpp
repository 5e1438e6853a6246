// The file commands of the File menu.
#include "shell/file_commands.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/memory.h"
#include "file/file_read.h"
#include "file/file_replace.h"
#include "file/sim_file.h"
#include "shell/settings_scope.h"
#include "shell/shell.h"

namespace {

// Moves simulations and scripts between the disk and the world, and shows a message box when a
// step fails. Opening goes from the dialog to file_open_path, which reads the whole file and hands
// it to the caller's process function. Saving writes the world into a memory block and passes that
// to file_replace, after file_ask_save when a name is needed. The shared state is the set of
// dialogs, which file_ui lets a caller replace, and current_file, which file_save writes to.
file_dialogs dialogs = file_ui_qt();
std::string current_file;

void show_message(const char* text) {
    dialogs.message(text);
}

std::string file_title(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

std::string local_path(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The path as the file layer takes it: there "-" is standard input or output,
// here a file of that name.
std::string file_path(const std::string& path) {
    // Applying this twice changes nothing more: "-" becomes "./-", which no longer matches.
    // file_save relies on that, since a path from file_ask_save has already been through here.
    return path == file_standard_stream ? "./" + path : path;
}

const char* open_message(file_read_outcome outcome) {
    switch (outcome) {
    case file_read_cannot_open:
        return file_message_handle;
    case file_read_no_size:
    case file_read_too_large:
        return file_message_size;
    case file_read_cannot_seek:
        return file_message_pointer;
    case file_read_done:
    case file_read_no_memory:
    case file_read_cannot_read:
    case file_read_interrupted:
    case file_read_not_regular:
        break;
    }
    return file_message_read;
}

const char* save_message(file_write_outcome outcome) {
    switch (outcome) {
    case file_write_not_writable:
    case file_write_no_folder:
    case file_write_folder_closed:
    case file_write_owner_not_kept:
    case file_write_cannot_create:
        return file_message_handle;
    case file_write_cannot_write:
        return file_message_write;
    case file_write_cannot_flush:
        return file_message_flush;
    case file_write_done:
    case file_write_is_folder:
    case file_write_cannot_keep:
    case file_write_cannot_rename:
        break;
    }
    return file_message_replace;
}

} // namespace

// Only stores lambdas and makes no Qt object, so it can fill the static `dialogs` before main has
// made the QApplication.
file_dialogs file_ui_qt() {
    file_dialogs qt;
    qt.open = [](const char* title, const char* filter) {
        settings_scope_before_dialog();
        return local_path(QFileDialog::getOpenFileName(nullptr, QString::fromLatin1(title),
                                                       QString(), QString::fromLatin1(filter)));
    };
    qt.save = [](const char* title, const char* filter, bool& failed) {
        // Qt's static call gives an empty name on cancel and reports no failure, so this stays
        // false.
        failed = false;
        settings_scope_before_dialog();
        return local_path(QFileDialog::getSaveFileName(nullptr, QString::fromLatin1(title),
                                                       QString(), QString::fromLatin1(filter)));
    };
    qt.message = [](const char* text) {
        QMessageBox box(QMessageBox::NoIcon, QString::fromLatin1(file_error_title),
                        QString::fromLatin1(text), QMessageBox::Ok);
        box.exec();
    };
    return qt;
}

file_dialogs& file_ui() {
    return dialogs;
}

std::string& current_file_name() {
    return current_file;
}

bool file_open(world& w, file_process process) {
    const std::string path = dialogs.open(file_open_title, file_open_filter);
    if (path.empty()) return false;
    return file_open_path(w, path, process);
}

bool file_open_path(world& w, const std::string& path, file_process process) {
    std::vector<std::uint8_t> bytes;
    // The readers take a 32-bit length.
    const file_read_result read = file_read(file_path(path), UINT32_MAX, bytes);
    if (read.outcome != file_read_done) {
        show_message(open_message(read.outcome));
        return false;
    }
    // The limit given to file_read makes this cast lossless. The size is taken before the extra
    // byte is added, so the reader is not told of that byte.
    const auto size = static_cast<std::uint32_t>(bytes.size());
    // One byte more, so that an empty file reaches the reader, which says it
    // was given nothing.
    bytes.push_back(0);
    const int result = process(w, bytes.data(), size);
    // Other nonzero results count as refused too, but show no box here.
    if (result == -1) show_message(file_message_processing);
    // A script comes with another process function and must not become the file that Save
    // overwrites.
    if (process == file_read_sim && result == 0) {
        current_file = path;
        window_set_title(file_title(path));
    }
    return result == 0;
}

bool file_save(world& w) {
    std::uint32_t size = 0;
    // With a null buffer this call yields the size to allocate. The second call gets the size
    // again, and the value it leaves there is how much file_replace writes.
    file_write_sim(w, nullptr, &size);
    auto* buffer = static_cast<std::uint8_t*>(memory_new(size, true));
    if (buffer == nullptr) return false;
    // A block that did not fit is in the error list; the rest is saved.
    file_write_sim(w, buffer, &size);
    const file_write_result saved = file_replace(file_path(current_file), buffer, size);
    memory_free(buffer);
    if (!saved.ok()) file_show_write_failure(saved.outcome);
    return saved.ok();
}

std::string file_ask_save(const char* title, const char* filter, const char* extension) {
    bool failed = false;
    std::string path = dialogs.save(title, filter, failed);
    if (path.empty()) {
        if (failed) show_message(file_message_save_as);
        return {};
    }
    const std::size_t n = path.size();
    // Looks for a dot four characters from the end: "ape.qvs" is kept, while "run.db" becomes
    // "run.db.qvs". The length test comes first because n - 4 would wrap round for a shorter path.
    if (n < 4 || path[n - 4] != '.') path += extension;
    return file_path(path);
}

void file_show_write_failure(file_write_outcome outcome) {
    show_message(save_message(outcome));
}

bool file_save_bytes_as(const char* title, const char* filter, const char* extension,
                        const void* bytes, std::size_t size) {
    const std::string path = file_ask_save(title, filter, extension);
    if (path.empty()) return false;
    const file_write_result saved = file_replace(path, bytes, size);
    if (!saved.ok()) file_show_write_failure(saved.outcome);
    return saved.ok();
}

bool file_save_as(world& w) {
    const std::string path = file_ask_save(file_save_title, file_save_filter, ".qvs");
    if (path.empty()) return false;
    // Set before the save because file_save takes its path from current_file. The name and the
    // title stay even when the write fails.
    current_file = path;
    file_save(w);
    window_set_title(file_title(path));
    return true;
}
