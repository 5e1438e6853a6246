// Writing files so that nothing a user had is lost: a new text goes to a
// temporary file beside the old one, reaches the disk, and only then takes
// the old one's place. A kill, a full disk or a failed step at any moment
// leaves either the old file, whole, or the new one, whole.
//
// A target that is not a regular file (standard output as "-", a terminal or
// another device, a FIFO, a descriptor named through /dev/fd or /dev/stdout)
// cannot be replaced and is written through as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum file_write_outcome : std::uint8_t {
    file_write_done,
    // Refusals found before anything is written.
    file_write_not_writable,   // the file is there and may not be written
    file_write_no_folder,      // its folder is missing, or the path is unusable
    file_write_folder_closed,  // its folder takes no new file
    file_write_is_folder,      // the path names a folder
    file_write_owner_not_kept, // a new file could not have the old one's owner and group
    // Failures of a step; the old file is untouched and nothing is left behind.
    file_write_cannot_create, // the temporary file (or a written-through target) would not open
    file_write_cannot_write,
    file_write_cannot_keep, // the old file's owner, group or mode could not be given to the new one
    file_write_cannot_flush,
    file_write_cannot_rename,
};

struct file_write_result {
    file_write_outcome outcome = file_write_done;
    int error = 0; // errno of the call that failed, 0 when none did

    bool ok() const { return outcome == file_write_done; }
};

// Why a write failed, as a reason after the path.
std::string file_write_reason(const file_write_result& result);

// What a file is, so that two paths naming one file can be told apart from
// two files: the device and inode of a file that is there, else the path it
// would be created at with its folder's links resolved.
struct file_identity {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::string path;
};

bool file_identity_same(const file_identity& a, const file_identity& b);

// The identity of a file to be read ("-": standard input).
file_identity file_input_identity(const std::string& path);

// Where writing to a path goes, found before anything is written.
struct file_target {
    std::string path;       // as given
    std::string replaced;   // the file to replace: the end of any symbolic links
    bool stream = false;    // written through in place rather than replaced
    std::uint32_t mode = 0; // the old file's owner, group and permissions
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
    file_identity identity; // `exists`: there is an old file
};

// Finds where `path` goes and whether it may be written: its folder must take
// a new file and an existing file must be open to writing (permissions, the
// immutable flag and a read-only file system all refuse it), and its owner
// and group must be ones a new file can be given.
file_write_result file_target_check(const std::string& path, file_target& target);

// A file being written. Bytes written reach the temporary file at once, with
// nothing held back in a buffer, so that it grows by whole writes. An output
// that goes out of scope uncommitted is abandoned, so an early return leaves
// no temporary file behind; a move hands the open file on.
struct file_output {
    file_target target;
    int fd = -1;
    bool owns_fd = false;
    std::string temporary; // empty when written through
    file_write_result result;
    // Bytes written, and of them those already started on their way to the
    // disk (file_output_send).
    std::uint64_t written = 0;
    std::uint64_t sent = 0;

    file_output() = default;
    file_output(const file_output&) = delete;
    file_output& operator=(const file_output&) = delete;
    file_output(file_output&& other) noexcept;
    file_output& operator=(file_output&& other) noexcept;
    ~file_output();
};

// Checks the target and opens the temporary file beside it (or the target
// itself when written through). On failure nothing is left behind.
file_write_result file_output_open(file_output& out, const std::string& path);
// Writes every byte or fails; after a failure later writes do nothing.
file_write_result file_output_write(file_output& out, const void* data, std::size_t size);
// Puts a copy of what has been written so far in the target's place, whole.
// The output itself is not changed by it, whether the copy got there or not.
file_write_result file_output_checkpoint(file_output& out);
// Starts the bytes written so far on their way to the disk without waiting
// for them, so that the disk works while the caller goes on and the finish
// waits for less. Writes do it by themselves once enough has gathered.
void file_output_send(file_output& out);
// Gives the temporary file the old file's owner, group and mode and flushes it
// to the disk; the target is still untouched.
file_write_result file_output_finish(file_output& out);
// Renames a finished temporary file over the target and flushes the folder.
file_write_result file_output_commit(file_output& out);
// Removes the temporary file; the target stays as it was. Safe to call on an
// output that failed, was committed or was never opened.
void file_output_abandon(file_output& out);

// Whether `entry`, a name in a folder, is a temporary file that the steps
// above make for a target named `name` in that folder.
bool file_temporary_of(const std::string& entry, const std::string& name);

// Replaces `path` by `size` bytes through the steps above.
file_write_result file_replace(const std::string& path, const void* data, std::size_t size);
