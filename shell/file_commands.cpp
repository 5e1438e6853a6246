// The file commands of the File menu.
#include "shell/file_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "core/memory.h"
#include "file/sim_file.h"
#include "shell/shell.h"

namespace {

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

// False when the buffer could not be had or the file gave fewer bytes.
bool read_whole(int fd, std::uint8_t* buffer, std::size_t size) {
    if (buffer == nullptr) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool write_whole(int fd, const std::uint8_t* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// The file that saving to `path` replaces: the target of a symbolic link,
// so that the link stays a link.
std::string replaced_file(const std::string& path) {
    struct stat link {};
    if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return path;
    return resolved;
}

// Makes a rename in the folder of `path` survive a crash; a folder that
// cannot be flushed costs only that.
void flush_folder(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

file_dialogs file_ui_qt() {
    file_dialogs qt;
    qt.open = [](const char* title, const char* filter) {
        return local_path(QFileDialog::getOpenFileName(nullptr, QString::fromLatin1(title),
                                                       QString(), QString::fromLatin1(filter)));
    };
    qt.save = [](const char* title, const char* filter, bool& failed) {
        failed = false;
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
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        show_message(file_message_handle);
        return false;
    }
    struct stat status {};
    // The readers take a 32-bit length.
    if (fstat(fd, &status) != 0 || status.st_size < 0 ||
        static_cast<std::uint64_t>(status.st_size) > UINT32_MAX) {
        show_message(file_message_size);
        close(fd);
        return false;
    }
    const auto size = static_cast<std::uint32_t>(status.st_size);
    // One byte at least, so that an empty file reaches the reader, which
    // says it was given nothing.
    auto* buffer = static_cast<std::uint8_t*>(memory_new(size == 0 ? 1 : size, false));
    if (lseek(fd, 0, SEEK_SET) != 0) {
        show_message(file_message_pointer);
        memory_free(buffer);
        close(fd);
        return false;
    }
    if (!read_whole(fd, buffer, size)) {
        show_message(file_message_read);
        memory_free(buffer);
        close(fd);
        return false;
    }
    const int result = process(w, buffer, size);
    if (result == -1) show_message(file_message_processing);
    memory_free(buffer);
    close(fd);
    if (process == file_read_sim && result == 0) {
        current_file = path;
        window_set_title(file_title(path));
    }
    return result == 0;
}

bool file_save(world& w) {
    std::uint32_t size = 0;
    file_write_sim(w, nullptr, &size);
    auto* buffer = static_cast<std::uint8_t*>(memory_new(size, true));
    if (buffer == nullptr) return false;
    // A block that did not fit is in the error list; the rest is saved.
    file_write_sim(w, buffer, &size);
    const bool saved = file_replace(current_file, buffer, size);
    memory_free(buffer);
    return saved;
}

bool file_replace(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const std::string target = replaced_file(path);
    std::string temporary = target + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        show_message(file_message_handle);
        return false;
    }
    // The new file takes the old one's permissions, or those of any new file.
    struct stat old {};
    mode_t mode = 0;
    if (stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);

    const char* failure = nullptr;
    if (!write_whole(fd, data, size)) {
        failure = file_message_write;
    } else if (fsync(fd) != 0) {
        failure = file_message_flush;
    }
    // A close can report a write that failed late.
    if (close(fd) != 0 && failure == nullptr) failure = file_message_flush;
    if (failure == nullptr && rename(temporary.c_str(), target.c_str()) != 0) {
        failure = file_message_replace;
    }
    if (failure != nullptr) {
        unlink(temporary.c_str());
        show_message(failure);
        return false;
    }
    flush_folder(target);
    return true;
}

bool file_save_as(world& w) {
    bool failed = false;
    std::string path = dialogs.save(file_save_title, file_save_filter, failed);
    if (path.empty()) {
        if (failed) show_message(file_message_save_as);
        return false;
    }
    std::string title = file_title(path);
    const std::size_t n = path.size();
    if (n < 4 || path[n - 4] != '.') {
        path += ".qvs";
        title += ".qvs";
    }
    current_file = path;
    file_save(w);
    window_set_title(title);
    return true;
}
