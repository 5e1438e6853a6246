// Reading a whole file into memory: a path, or "-" for standard input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The path that stands for standard input when read, standard output when
// written.
inline constexpr char file_standard_stream[] = "-";

enum file_read_outcome : std::uint8_t {
    file_read_done,        // every byte is held
    file_read_cannot_open, // the path cannot be opened for reading
    file_read_no_size,     // the opened file's size cannot be had
    file_read_cannot_seek, // the move to its start failed
    file_read_too_large,   // it holds more bytes than the limit
    file_read_no_memory,   // no buffer for its bytes
    file_read_cannot_read, // a read failed, or gave fewer bytes than the file's size
    file_read_interrupted, // a signal asked the process to stop while it waited
    file_read_not_regular, // file_read_own: not a regular file itself (a link, a FIFO ...)
};

struct file_read_result {
    file_read_outcome outcome = file_read_done;
    int error = 0; // errno of the call that failed, 0 when none did
};

// Reads the whole of `path` into `bytes`, at most `limit` bytes. The bytes
// are taken in pieces until the end rather than trusting a reported size, so
// a pipe is read whole and a device that never ends (a source of zeros) is
// refused as too large instead of being held without bound. On failure
// `bytes` is empty.
file_read_result file_read(const std::string& path, std::size_t limit,
                           std::vector<std::uint8_t>& bytes);

// As file_read, for a file a program keeps as its own: `path` must name a
// regular file itself. A symbolic link is not followed, and a FIFO, a device
// or a socket is neither waited on nor read: each is file_read_not_regular.
file_read_result file_read_own(const std::string& path, std::size_t limit,
                               std::vector<std::uint8_t>& bytes);

// The descriptor of the regular file `path` itself, open for reading, as
// file_read_own opens it; -1 with errno: ELOOP for a link, ENODEV for
// anything else that is not a regular file.
int file_open_own(const std::string& path);

// How a front end tells reads that a signal asks the process to stop. A
// read that a signal interrupts while it waits (opening a FIFO that has no
// writer yet, reading one that sends nothing) then gives up with
// file_read_interrupted; without it, or when it says no, the read waits on.
// Called from any thread that reads. Set once, before any read.
void file_read_set_stop(bool (*stopping)());

// Why a read of at most `limit` bytes of a `kind` file ("script",
// "simulation") failed, as a reason after the path.
std::string file_read_reason(const file_read_result& result, const char* kind, std::size_t limit);
