// The safe replace: checks before writing, a temporary file beside the
// target, flushes and a rename, and writing through for what is not a file.
#include "file/file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "file/file_read.h"

namespace {

// Bytes written and not yet sent to the disk after which a write sends them.
constexpr std::uint64_t send_after = std::uint64_t{512} << 10;

// Symbolic links followed before giving up, as the kernel does.
constexpr int links_most = 40;
// Bytes of the target's name kept in a temporary file's name: enough to
// recognise it, short enough that any name leaves room for the rest.
constexpr std::size_t temporary_name_kept = 24;

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string real_path(const std::string& path) {
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr) return path;
    return resolved;
}

// A folder of open descriptors (/proc/self/fd, which /dev/fd and /dev/stdout
// lead to): its links name open files, not paths to replace.
bool descriptor_folder(const std::string& folder) {
    const std::string real = real_path(folder);
    return real.rfind("/proc/", 0) == 0 && real.size() > 3 &&
           real.compare(real.size() - 3, 3, "/fd") == 0;
}

// The path at the end of `path`'s symbolic links, which may not exist yet;
// `descriptor` is set when a link names an open descriptor. 0 or an errno.
int follow_links(const std::string& path, std::string& end, bool& descriptor) {
    std::string at = path;
    descriptor = false;
    for (int hop = 0; hop <= links_most; ++hop) {
        struct stat status {};
        if (lstat(at.c_str(), &status) != 0) {
            if (errno != ENOENT) return errno;
            end = at;
            return 0;
        }
        if (!S_ISLNK(status.st_mode)) {
            end = at;
            return 0;
        }
        if (descriptor_folder(folder_of(at))) {
            descriptor = true;
            end = at;
            return 0;
        }
        std::vector<char> text(static_cast<std::size_t>(status.st_size) + PATH_MAX);
        const ssize_t n = readlink(at.c_str(), text.data(), text.size());
        if (n < 0) return errno;
        const std::string next(text.data(), static_cast<std::size_t>(n));
        at = next.front() == '/' ? next : folder_of(at) + "/" + next;
    }
    return ELOOP;
}

file_identity identity_of(const struct stat& status) {
    file_identity id;
    id.exists = true;
    id.device = status.st_dev;
    id.inode = status.st_ino;
    return id;
}

bool in_groups(gid_t group) {
    if (group == getegid()) return true;
    const int n = getgroups(0, nullptr);
    if (n <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    const int got = getgroups(n, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<std::size_t>(i)] == group) return true;
    }
    return false;
}

file_write_result fail(file_output& out, file_write_outcome outcome, int error) {
    if (out.result.ok()) out.result = {outcome, error};
    return out.result;
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size, int& error) {
    while (size > 0) {
        const ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = put < 0 ? errno : EIO;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// A new temporary file beside the target, open for reading and writing. In
// place of a new file it is made as the file itself would be, the process's
// mask and the folder's default ACL applied by the kernel; in place of an
// existing one, readable by its owner alone until it takes the target's mode.
int temporary_create(const std::string& replaced, bool replaces_existing, std::string& temporary) {
    static std::atomic<std::uint64_t> made{0};
    const std::string stem =
        folder_of(replaced) + "/." + name_of(replaced).substr(0, temporary_name_kept) + ".";
    const mode_t mode = replaces_existing ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Six letters and digits, different for every file this process
        // makes and, by its id and the clock, from other processes'.
        std::uint64_t n =
            (static_cast<std::uint64_t>(getpid()) << 40) ^ made.fetch_add(1) ^
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        n *= 0x9E3779B97F4A7C15u;
        std::string name = stem;
        constexpr char letters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        for (int k = 0; k < 6; ++k) {
            name += letters[n % 62];
            n /= 62;
        }
        const int fd = open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            temporary = name;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

// Makes a rename in `folder` last through a crash; a file system that cannot
// flush a folder costs only that.
void folder_flush(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

} // namespace

bool file_identity_same(const file_identity& a, const file_identity& b) {
    if (a.exists != b.exists) return false;
    if (a.exists) return a.device == b.device && a.inode == b.inode;
    return a.path == b.path;
}

file_identity file_input_identity(const std::string& path) {
    struct stat status {};
    if (path == file_standard_stream) {
        if (fstat(STDIN_FILENO, &status) == 0) return identity_of(status);
    } else if (stat(path.c_str(), &status) == 0) {
        return identity_of(status);
    }
    file_identity missing;
    missing.path = real_path(path);
    return missing;
}

file_write_result file_target_check(const std::string& path, file_target& target) {
    target = file_target{};
    target.path = path;
    struct stat status {};
    if (path == file_standard_stream) {
        target.stream = true;
        if (fstat(STDOUT_FILENO, &status) != 0) return {file_write_not_writable, errno};
        target.identity = identity_of(status);
        return {};
    }
    if (path.empty()) return {file_write_no_folder, ENOENT};
    bool descriptor = false;
    if (const int error = follow_links(path, target.replaced, descriptor); error != 0) {
        return {file_write_no_folder, error};
    }
    const std::string& replaced = target.replaced;
    if (descriptor) {
        target.stream = true;
        if (stat(path.c_str(), &status) != 0) return {file_write_no_folder, errno};
        target.identity = identity_of(status);
        if (access(path.c_str(), W_OK) != 0) return {file_write_not_writable, errno};
        return {};
    }
    if (lstat(replaced.c_str(), &status) == 0) {
        target.identity = identity_of(status);
        if (S_ISDIR(status.st_mode)) return {file_write_is_folder, EISDIR};
        if (!S_ISREG(status.st_mode)) {
            target.stream = true;
            if (access(replaced.c_str(), W_OK) != 0) return {file_write_not_writable, errno};
            return {};
        }
        target.mode = status.st_mode & 07777;
        target.owner = status.st_uid;
        target.group = status.st_gid;
        // Opening it for writing, without truncating, is refused for every
        // reason a write would be: permissions, the immutable or append-only
        // flag, a read-only file system.
        const int probe = open(replaced.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) return {file_write_not_writable, errno};
        close(probe);
    } else if (errno != ENOENT) {
        return {file_write_no_folder, errno};
    } else if (name_of(replaced).empty()) {
        return {file_write_is_folder, EISDIR};
    }

    const std::string folder = folder_of(replaced);
    struct stat folder_status {};
    if (stat(folder.c_str(), &folder_status) != 0) return {file_write_no_folder, errno};
    if (!S_ISDIR(folder_status.st_mode)) return {file_write_no_folder, ENOTDIR};
    if (access(folder.c_str(), W_OK | X_OK) != 0) return {file_write_folder_closed, errno};
    if (!target.identity.exists) {
        target.identity.path = real_path(folder) + "/" + name_of(replaced);
        return {};
    }
    // Only a privileged user gives a file away; anyone may pass it to a group
    // of their own.
    if (geteuid() != 0) {
        const gid_t new_group =
            (folder_status.st_mode & S_ISGID) != 0 ? folder_status.st_gid : getegid();
        if (target.owner != geteuid()) return {file_write_owner_not_kept, EPERM};
        if (target.group != new_group && !in_groups(target.group)) {
            return {file_write_owner_not_kept, EPERM};
        }
    }
    return {};
}

file_write_result file_output_open(file_output& out, const std::string& path) {
    out = file_output{}; // abandons what it held
    if (const file_write_result checked = file_target_check(path, out.target); !checked.ok()) {
        return fail(out, checked.outcome, checked.error);
    }
    if (path == file_standard_stream) {
        out.fd = STDOUT_FILENO;
        return out.result;
    }
    if (out.target.stream) {
        // O_APPEND: standard output sent to a file by the shell keeps what an
        // earlier command put there.
        out.fd = open(path.c_str(), O_WRONLY | O_APPEND | O_NOCTTY | O_CLOEXEC);
        if (out.fd < 0) return fail(out, file_write_cannot_create, errno);
        out.owns_fd = true;
        return out.result;
    }
    out.fd = temporary_create(out.target.replaced, out.target.identity.exists, out.temporary);
    if (out.fd < 0) return fail(out, file_write_cannot_create, errno);
    out.owns_fd = true;
    return out.result;
}

file_write_result file_output_write(file_output& out, const void* data, std::size_t size) {
    if (!out.result.ok()) return out.result;
    if (out.fd < 0) return fail(out, file_write_cannot_write, EBADF);
    int error = 0;
    if (!write_all(out.fd, static_cast<const std::uint8_t*>(data), size, error)) {
        return fail(out, file_write_cannot_write, error);
    }
    out.written += size;
    if (out.written - out.sent >= send_after) file_output_send(out);
    return out.result;
}

void file_output_send(file_output& out) {
    if (!out.result.ok() || out.target.stream || out.fd < 0 || out.written == out.sent) return;
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // Only advice: where the file system cannot start it, the flush does it all.
    sync_file_range(out.fd, static_cast<off_t>(out.sent),
                    static_cast<off_t>(out.written - out.sent), SYNC_FILE_RANGE_WRITE);
#endif
    out.sent = out.written;
}

file_write_result file_output_finish(file_output& out) {
    if (!out.result.ok() || out.target.stream) return out.result;
    if (out.fd < 0) return fail(out, file_write_cannot_write, EBADF);
    if (out.target.identity.exists) {
        struct stat status {};
        if (fstat(out.fd, &status) != 0) return fail(out, file_write_cannot_keep, errno);
        if ((status.st_uid != out.target.owner || status.st_gid != out.target.group) &&
            fchown(out.fd, out.target.owner, out.target.group) != 0) {
            return fail(out, file_write_cannot_keep, errno);
        }
        // After the owner: a change of owner clears the set-user and
        // set-group bits.
        if (fchmod(out.fd, out.target.mode) != 0) return fail(out, file_write_cannot_keep, errno);
    }
    if (fsync(out.fd) != 0) return fail(out, file_write_cannot_flush, errno);
    // A close can report a write that failed late, as over a network.
    const int fd = out.fd;
    out.fd = -1;
    out.owns_fd = false;
    if (close(fd) != 0) return fail(out, file_write_cannot_flush, errno);
    return out.result;
}

file_write_result file_output_commit(file_output& out) {
    if (!out.result.ok()) return out.result;
    if (out.target.stream) {
        if (out.owns_fd && close(out.fd) != 0) {
            out.fd = -1;
            out.owns_fd = false;
            return fail(out, file_write_cannot_flush, errno);
        }
        out.fd = -1;
        out.owns_fd = false;
        return out.result;
    }
    if (out.fd >= 0) return fail(out, file_write_cannot_flush, EBADF); // not finished
    if (rename(out.temporary.c_str(), out.target.replaced.c_str()) != 0) {
        fail(out, file_write_cannot_rename, errno);
        file_output_abandon(out);
        return out.result;
    }
    out.temporary.clear();
    folder_flush(folder_of(out.target.replaced));
    return out.result;
}

file_write_result file_output_checkpoint(file_output& out) {
    if (!out.result.ok() || out.target.stream) return out.result;
    if (out.fd < 0) return fail(out, file_write_cannot_write, EBADF);
    // A copy of what is written so far replaces the target; the output goes
    // on untouched, whatever becomes of the copy.
    file_output copy;
    copy.target = out.target;
    copy.fd = temporary_create(copy.target.replaced, copy.target.identity.exists, copy.temporary);
    if (copy.fd < 0) return {file_write_cannot_create, errno};
    copy.owns_fd = true;
    std::vector<std::uint8_t> piece(65536);
    for (off_t at = 0; copy.result.ok();) {
        const ssize_t got = pread(out.fd, piece.data(), piece.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            fail(copy, file_write_cannot_write, errno);
            break;
        }
        if (got == 0) break;
        file_output_write(copy, piece.data(), static_cast<std::size_t>(got));
        at += got;
    }
    file_output_finish(copy);
    return file_output_commit(copy);
}

file_output::file_output(file_output&& other) noexcept
    : target(std::move(other.target)), fd(other.fd), owns_fd(other.owns_fd),
      temporary(std::move(other.temporary)), result(other.result), written(other.written),
      sent(other.sent) {
    other.fd = -1;
    other.owns_fd = false;
    other.temporary.clear();
}

file_output& file_output::operator=(file_output&& other) noexcept {
    if (this == &other) return *this;
    file_output_abandon(*this);
    target = std::move(other.target);
    fd = other.fd;
    owns_fd = other.owns_fd;
    temporary = std::move(other.temporary);
    result = other.result;
    written = other.written;
    sent = other.sent;
    other.fd = -1;
    other.owns_fd = false;
    other.temporary.clear();
    return *this;
}

file_output::~file_output() {
    file_output_abandon(*this);
}

void file_output_abandon(file_output& out) {
    if (out.fd >= 0 && out.owns_fd) close(out.fd);
    out.fd = -1;
    out.owns_fd = false;
    if (!out.temporary.empty()) unlink(out.temporary.c_str());
    out.temporary.clear();
}

bool file_temporary_of(const std::string& entry, const std::string& name) {
    std::string stem(1, '.');
    stem.append(name, 0, temporary_name_kept);
    stem.push_back('.');
    return entry.size() == stem.size() + 6 && entry.compare(0, stem.size(), stem) == 0;
}

file_write_result file_replace(const std::string& path, const void* data, std::size_t size) {
    file_output out;
    file_output_open(out, path);
    file_output_write(out, data, size);
    file_output_finish(out);
    return file_output_commit(out);
}

std::string file_write_reason(const file_write_result& result) {
    // The text of the error without strerror's shared buffer: a sweep's runs
    // tell their failures from several threads.
    const std::string error =
        result.error != 0 ? std::generic_category().message(result.error) : "failed";
    switch (result.outcome) {
    case file_write_done:
        return "written";
    case file_write_folder_closed:
        return "cannot write: its folder takes no new file: " + error;
    case file_write_owner_not_kept:
        return "cannot write: it belongs to another user or group, which a new file cannot "
               "keep";
    case file_write_cannot_keep:
        return "cannot write: its owner, group or permissions could not be kept: " + error;
    case file_write_not_writable:
    case file_write_no_folder:
    case file_write_is_folder:
    case file_write_cannot_create:
    case file_write_cannot_write:
    case file_write_cannot_flush:
    case file_write_cannot_rename:
        break;
    }
    return "cannot write: " + error;
}
