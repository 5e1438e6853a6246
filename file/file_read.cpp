// Whole-file reads in pieces, bounded by a limit.
#include "file/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <new>
#include <system_error>

namespace {

// Reads a file or standard input into a vector, growing it a piece at a time until read gives 0.
// file_read and file_read_own differ in how they open the path; both leave the reading and the
// limit to read_descriptor, then close what they opened. Failures with a vector to fill pass
// through failed, which empties it and returns the outcome with its errno. The function stored by
// file_read_set_stop is shared by all reads and is asked only after an interrupted call.
constexpr std::size_t piece = 65536;

// Null until file_read_set_stop stores a function; until then interrupted calls are simply
// repeated. Atomic because several threads may read files at once.
std::atomic<bool (*)()> stop_asked{nullptr};

// An interrupted call is made again unless a signal asked to stop.
bool stopping() {
    bool (*const asked)() = stop_asked.load();
    return asked != nullptr && asked();
}

// The error comes by value, so the caller's errno is taken before the buffer is released. clear
// alone would keep the capacity, hence the request to shrink.
file_read_result failed(file_read_outcome outcome, int error, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    bytes.shrink_to_fit();
    return {outcome, error};
}

// Standard input is read from where it stands; a named file from its start.
file_read_result read_descriptor(int fd, bool named, std::size_t limit,
                                 std::vector<std::uint8_t>& bytes) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return failed(file_read_no_size, errno, bytes);
    // Only a named regular file has its size relied on. For the rest expected stays 0, which also
    // switches off the shortness check at the end.
    const bool regular = named && S_ISREG(status.st_mode);
    std::size_t expected = 0;
    if (regular) {
        if (status.st_size < 0) return failed(file_read_no_size, EOVERFLOW, bytes);
        if (static_cast<std::uint64_t>(status.st_size) > limit) {
            return failed(file_read_too_large, EFBIG, bytes);
        }
        expected = static_cast<std::size_t>(status.st_size);
        if (lseek(fd, 0, SEEK_SET) != 0) return failed(file_read_cannot_seek, errno, bytes);
    }
    try {
        bytes.clear();
        bytes.reserve(expected);
        while (true) {
            // A file of 100000 bytes, when reads come back full, goes from 0 to 65536 to 100000
            // bytes held; a third read gives 0 and the last resize trims the unused piece.
            const std::size_t held = bytes.size();
            bytes.resize(held + piece);
            const ssize_t got = read(fd, bytes.data() + held, piece);
            if (got < 0) {
                bytes.resize(held);
                if (errno == EINTR && stopping())
                    return failed(file_read_interrupted, EINTR, bytes);
                if (errno == EINTR) continue;
                return failed(file_read_cannot_read, errno, bytes);
            }
            bytes.resize(held + static_cast<std::size_t>(got));
            // Tested after each piece, so an endless source never holds more than limit + 65536
            // bytes. It also catches a file that grew past the limit after its size was taken.
            if (bytes.size() > limit) return failed(file_read_too_large, EFBIG, bytes);
            if (got == 0) break;
        }
    } catch (const std::bad_alloc&) {
        return failed(file_read_no_memory, ENOMEM, bytes);
    }
    // A file that lost bytes while it was read is not read whole.
    if (regular && bytes.size() < expected) return failed(file_read_cannot_read, 0, bytes);
    return {};
}

} // namespace

file_read_result file_read(const std::string& path, std::size_t limit,
                           std::vector<std::uint8_t>& bytes) {
    if (path == file_standard_stream) return read_descriptor(STDIN_FILENO, false, limit, bytes);
    int fd = -1;
    do {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
        // Opening a FIFO waits here for a writer, so a signal has to be able to end the wait.
        if (fd < 0 && errno == EINTR && stopping()) {
            return failed(file_read_interrupted, EINTR, bytes);
        }
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return failed(file_read_cannot_open, errno, bytes);
    const file_read_result result = read_descriptor(fd, true, limit, bytes);
    close(fd);
    return result;
}

int file_open_own(const std::string& path) {
    // Without blocking, so that a FIFO with no writer is looked at, not
    // waited on; a regular file reads the same either way.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        // Set after close, which may change errno itself. A failed fstat is reported as ENODEV
        // too.
        errno = ENODEV;
        return -1;
    }
    return fd;
}

file_read_result file_read_own(const std::string& path, std::size_t limit,
                               std::vector<std::uint8_t>& bytes) {
    const int fd = file_open_own(path);
    if (fd < 0) {
        const int error = errno;
        // O_NOFOLLOW makes open fail with ELOOP on a link, and file_open_own sets ENODEV for what
        // it opened and turned down; other errors are plain failures to open.
        return failed(error == ELOOP || error == ENODEV ? file_read_not_regular
                                                        : file_read_cannot_open,
                      error, bytes);
    }
    const file_read_result result = read_descriptor(fd, true, limit, bytes);
    close(fd);
    return result;
}

void file_read_set_stop(bool (*asked)()) {
    stop_asked = asked;
}

std::string file_read_reason(const file_read_result& result, const char* kind, std::size_t limit) {
    // The text of the error without strerror's shared buffer, as a write's.
    const std::string error =
        result.error != 0 ? std::generic_category().message(result.error) : "failed";
    switch (result.outcome) {
    case file_read_done:
        return "read";
    case file_read_cannot_open:
        return "cannot open: " + error;
    case file_read_too_large:
        return std::string("file is too large: a ") + kind + " file is at most " +
               std::to_string(limit) + " bytes";
    case file_read_no_memory:
        return "cannot read: there is no memory to hold it";
    case file_read_interrupted:
        return "not read: a signal stopped the wait for it";
    case file_read_not_regular:
        return "not read: it is not a regular file (a symbolic link, a FIFO or a device)";
    case file_read_cannot_read:
        if (result.error == 0) return "cannot read: it grew shorter while it was read";
        break;
    case file_read_no_size:
    case file_read_cannot_seek:
        break;
    }
    return "cannot read: " + error;
}
