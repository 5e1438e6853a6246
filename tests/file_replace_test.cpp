// The file layer: whole-file reads, and the safe replace under every refusal
// and failure it must survive with the old file whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "file/file_read.h"
#include "file/file_replace.h"
#include "tests/test_files.h"
#include "tests/test_privilege.h"

namespace {

namespace fs = std::filesystem;

// Uses lstat, so a symbolic link would be reported as itself and not as the file it leads to. If
// the call fails the expectation is recorded and the zeroed struct is returned, so the test goes
// on and a later check of mode or inode works on zeros.
struct stat status_of(const fs::path& path) {
    struct stat s {};
    EXPECT_EQ(lstat(path.c_str(), &s), 0) << path;
    return s;
}

// Passes the length along with the pointer, so the text needs no terminator. The result is handed
// back unchecked because many tests here expect a refusal.
file_write_result replace_text(const fs::path& path, const std::string& text) {
    return file_replace(path.string(), text.data(), text.size());
}

class FileReplace : public ::testing::Test {
  protected:
    // gtest builds a new fixture for each test, and the checks on the folder's full list of names
    // rely on it holding nothing but what that test made.
    test_scratch_folder scratch;
    fs::path at(const std::string& name) const { return scratch.at(name); }
};

TEST_F(FileReplace, ReadsWholeFilesAndRefusesWhatItCannotHold) {
    test_write_file(at("text"), "hello\r\n");
    test_write_file(at("empty"), "");
    test_write_file(at("big"), std::string(70000, 'x')); // more than one piece
    fs::create_directory(at("folder"));
    struct read_case {
        std::string path;
        std::size_t limit;
        file_read_outcome outcome;
        int error;
        std::size_t size;
    };
    // The limit is inclusive: 70000 bytes pass with a limit of 70000 and are too large with 69999.
    // "hello\r\n" must count 7 bytes, so the carriage return is kept. A folder can be opened but
    // not read, which is why it gives the read outcome and not the open one.
    const read_case cases[] = {
        {at("text"), 100, file_read_done, 0, 7},
        {at("empty"), 100, file_read_done, 0, 0},
        {at("big"), 70000, file_read_done, 0, 70000},
        {at("big"), 69999, file_read_too_large, EFBIG, 0},
        {at("missing"), 100, file_read_cannot_open, ENOENT, 0},
        {at("folder"), 100, file_read_cannot_read, EISDIR, 0},
    };
    for (const read_case& c : cases) {
        SCOPED_TRACE(c.path + " limit " + std::to_string(c.limit));
        // Starts with three stale bytes, so the size check also shows that a read replaces what
        // the vector held: it must end with 0 bytes for the empty file and after every failure in
        // the table.
        std::vector<std::uint8_t> bytes{1, 2, 3};
        const file_read_result r = file_read(c.path, c.limit, bytes);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(bytes.size(), c.size);
    }
    // The table compares sizes alone, so one more read compares the bytes themselves.
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(file_read(at("text"), 100, bytes).outcome, file_read_done);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello\r\n");
}

// The reasons after a path, for every outcome: a failure with no error
// number says what went wrong, never the text of error 0.
TEST(FileReasons, EveryOutcomeIsToldAndNoneAsSuccess) {
    // Pairs each outcome with the exact sentence expected. Several outcomes appear with error 0,
    // where the text must fall back to "failed" or to a reason of its own. The name "script" and
    // the limit 300 given below show up in the too-large sentence and in no other row.
    const struct {
        file_read_result result;
        std::string reason;
    } reads[] = {
        {{file_read_done, 0}, "read"},
        {{file_read_cannot_open, ENOENT}, "cannot open: No such file or directory"},
        {{file_read_cannot_open, 0}, "cannot open: failed"},
        {{file_read_too_large, EFBIG}, "file is too large: a script file is at most 300 bytes"},
        {{file_read_no_memory, 0}, "cannot read: there is no memory to hold it"},
        {{file_read_cannot_read, EISDIR}, "cannot read: Is a directory"},
        {{file_read_cannot_read, 0}, "cannot read: it grew shorter while it was read"},
        {{file_read_no_size, EIO}, "cannot read: Input/output error"},
        {{file_read_cannot_seek, 0}, "cannot read: failed"},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(file_read_reason(c.result, "script", 300), c.reason);
    }
    // Here an error number adds the system's message at the end, while the owner outcome with
    // error 0 is a full sentence without one. The expected strings use the system's English
    // wording, so they depend on the C library and locale.
    const struct {
        file_write_result result;
        std::string reason;
    } writes[] = {
        {{file_write_done, 0}, "written"},
        {{file_write_not_writable, EACCES}, "cannot write: Permission denied"},
        {{file_write_folder_closed, EACCES},
         "cannot write: its folder takes no new file: Permission denied"},
        {{file_write_owner_not_kept, 0},
         "cannot write: it belongs to another user or group, which a new file cannot keep"},
        {{file_write_cannot_keep, EPERM},
         "cannot write: its owner, group or permissions could not be kept: Operation not "
         "permitted"},
        {{file_write_cannot_write, 0}, "cannot write: failed"},
        {{file_write_cannot_rename, EXDEV}, "cannot write: Invalid cross-device link"},
    };
    for (const auto& c : writes) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(file_write_reason(c.result), c.reason);
    }
}

// A source that never ends, read through "-" as standard input, is refused
// at the limit rather than held without bound.
TEST_F(FileReplace, StandardInputIsReadInPiecesUpToTheLimit) {
    // Forks a child that feeds a pipe, puts the pipe's read end in place of standard input for one
    // file_read, then restores it. Returns the result together with the bytes held, so the caller
    // can check both.
    const auto read_from = [](const std::string& fed, std::size_t limit, bool endless) {
        int pipe_ends[2];
        EXPECT_EQ(pipe(pipe_ends), 0);
        const pid_t writer = fork();
        if (writer == 0) {
            // The child must drop its copy of the read end. While it held one, the pipe would
            // still have a reader, and an endless writer would block on a full pipe instead of
            // being stopped by SIGPIPE.
            close(pipe_ends[0]);
            signal(SIGPIPE, SIG_DFL);
            // The body runs once even when endless is false, so the finite case sends its text a
            // single time and exits, which closes the pipe and gives the reader its end of file.
            do {
                if (write(pipe_ends[1], fed.data(), fed.size()) < 0) _exit(0);
            } while (endless);
            // _exit skips exit handlers and the flushing of stdio buffers that the child copied
            // from the test process, which would otherwise be run or printed twice.
            _exit(0);
        }
        // The parent's write end has to be closed before reading: a pipe reports end of file only
        // when no write end is open, so the finite case would otherwise hang.
        close(pipe_ends[1]);
        // Keeps a duplicate of the real standard input, since the dup2 below closes descriptor 0
        // and later tests run in this same process.
        const int saved = dup(STDIN_FILENO);
        dup2(pipe_ends[0], STDIN_FILENO);
        close(pipe_ends[0]);
        std::vector<std::uint8_t> bytes;
        const file_read_result r = file_read(file_standard_stream, limit, bytes);
        dup2(saved, STDIN_FILENO);
        close(saved);
        // The endless writer does not stop by itself. Killing the finite one too is harmless:
        // until waitpid collects it, an exited child keeps its process id, so the signal cannot
        // reach another process.
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        return std::make_pair(r, std::string(bytes.begin(), bytes.end()));
    };
    const auto [whole, text] = read_from("sim{sig=20822;};", 1000, false);
    EXPECT_EQ(whole.outcome, file_read_done);
    EXPECT_EQ(text, "sim{sig=20822;};");
    // The limit is 1048576 bytes, which 256 blocks of 4096 fill exactly; the source goes on past
    // that, so the read must be refused and leave the vector empty.
    const auto [endless, none] = read_from(std::string(4096, '\0'), 1 << 20, true);
    EXPECT_EQ(endless.outcome, file_read_too_large);
    EXPECT_TRUE(none.empty());
}

TEST_F(FileReplace, ReplacesWholeAndKeepsModeOwnerAndLinks) {
    const fs::path path = at("world.qvs");
    test_write_file(path, std::string(5000, 'o'));
    chmod(path.c_str(), 0640);
    // The inode number tells a replacement from a rewrite: writing in place would keep it, while a
    // new file renamed over the old one has another. The old 5000 bytes are also longer than the
    // new 3, so any leftover tail would show.
    const ino_t old_inode = status_of(path).st_ino;
    ASSERT_TRUE(replace_text(path, "new").ok());
    EXPECT_EQ(test_read_file(path), "new");
    EXPECT_NE(status_of(path).st_ino, old_inode) << "replaced, not written in place";
    EXPECT_EQ(status_of(path).st_mode & 07777, 0640u);

    // A new file gets the permissions any new file would.
    const mode_t mask = umask(022);
    // With the mask fixed at 022 a new file should get 0666 without those bits, that is 0644. The
    // mask is put back right after, as it belongs to the whole process.
    ASSERT_TRUE(replace_text(at("fresh.qvs"), "x").ok());
    umask(mask);
    EXPECT_EQ(status_of(at("fresh.qvs")).st_mode & 07777, 0644u);

    // Through a symbolic link, and a dangling one: the file at the end is
    // written and the link stays a link.
    fs::create_symlink("world.qvs", at("link.qvs"));
    // The target does not exist yet, and its relative name is resolved from the link's folder, so
    // the write must create later.qvs there.
    fs::create_symlink("later.qvs", at("dangling.qvs"));
    ASSERT_TRUE(replace_text(at("link.qvs"), "through").ok());
    ASSERT_TRUE(replace_text(at("dangling.qvs"), "made").ok());
    EXPECT_TRUE(fs::is_symlink(at("link.qvs")));
    EXPECT_TRUE(fs::is_symlink(at("dangling.qvs")));
    EXPECT_EQ(test_read_file(path), "through");
    EXPECT_EQ(test_read_file(at("later.qvs")), "made");

    if (geteuid() == 0) {
        // Owner and group are kept where the writer may keep them.
        test_give_away(path);
        // The new file is made by root, so it has to be handed to the old owner and group, and the
        // mode 0640 must still hold afterwards.
        ASSERT_TRUE(replace_text(path, "theirs").ok());
        EXPECT_EQ(status_of(path).st_uid, test_nobody);
        EXPECT_EQ(status_of(path).st_gid, test_nobody);
        EXPECT_EQ(status_of(path).st_mode & 07777, 0640u);
    }
    // Comparing the full list of names shows that no temporary file is left by any of the
    // replacements above. The comparison depends on order.
    EXPECT_EQ(test_names_in(scratch.path()),
              (std::vector<std::string>{"dangling.qvs", "fresh.qvs", "later.qvs", "link.qvs",
                                        "world.qvs"}));
}

// Threads making files at once (the runs of a sweep) each give a new file the
// permissions the process's mask allows, and leave the mask as it was.
TEST_F(FileReplace, NewFilesFromManyThreadsKeepTheProcessMask) {
    // The mask 027 turns 0666 into 0640. The mask is shared by all threads, so code that set it
    // for a moment to read it or to create a file could give another thread's file the wrong mode
    // or leave the wrong mask behind; the checks below look for both.
    const mode_t mask = umask(027);
    constexpr int threads = 8, files = 150;
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (int t = 0; t < threads; ++t) {
        // t is captured by value because the loop changes it while the workers run.
        workers.emplace_back([this, t] {
            for (int k = 0; k < files; ++k) {
                char name[32];
                std::snprintf(name, sizeof name, "t%d-%d", t, k);
                // The result is not looked at here; a file that failed to appear is caught by the
                // count at the end of the test.
                replace_text(at(name), "x");
            }
        });
    }
    for (std::thread& w : workers) w.join();
    // umask returns the previous value while setting the new one, so this single call both reads
    // what the workers left and restores the caller's mask.
    const mode_t after = umask(mask);
    EXPECT_EQ(after, 027u);
    // Wrong modes are counted instead of checked one by one, so a failure gives one message and
    // not up to 1200.
    int wrong = 0;
    for (const std::string& name : test_names_in(scratch.path())) {
        if ((status_of(at(name)).st_mode & 07777) != 0640u) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "of " << threads * files << " files";
    // 8 threads with 150 files each make 1200 names. A lost file makes the list shorter and a
    // leftover temporary makes it longer.
    EXPECT_EQ(test_names_in(scratch.path()).size(), static_cast<std::size_t>(threads * files));
}

// The longest name a folder takes still leaves room for the temporary file
// beside it; a longer one is refused before anything is written.
TEST_F(FileReplace, TemporaryNamesAreShort) {
    // 255 bytes is the usual longest file name on Linux. A temporary name built by adding to the
    // target's full name would not fit. The first write creates the file and the second replaces
    // it, so both paths are tried.
    const std::string longest(255, 'n');
    ASSERT_TRUE(replace_text(at(longest), "a").ok());
    ASSERT_TRUE(replace_text(at(longest), "b").ok());
    EXPECT_EQ(test_read_file(at(longest)), "b");
    // One more character makes 256, which the system refuses with ENAMETOOLONG; this is reported
    // under the same outcome as a folder that cannot be found.
    const file_write_result r = replace_text(at(longest + "n"), "c");
    EXPECT_EQ(r.outcome, file_write_no_folder);
    EXPECT_EQ(r.error, ENAMETOOLONG);
    EXPECT_EQ(test_names_in(scratch.path()), std::vector<std::string>{longest});
}

TEST_F(FileReplace, RefusalsBeforeWritingLeaveEverythingAsItWas) {
    fs::create_directory(at("folder"));
    test_write_file(at("file"), "kept");
    struct refusal_case {
        std::string path;
        file_write_outcome outcome;
        int error;
    };
    // The cases cover a missing parent, a regular file used as a parent, a folder as the target
    // with and without a trailing slash, and an empty path. Each expects both the outcome and the
    // error number, since three of them share one outcome.
    const refusal_case cases[] = {
        {at("no/such/x.qvs"), file_write_no_folder, ENOENT},
        {at("file/x.qvs"), file_write_no_folder, ENOTDIR},
        {at("folder"), file_write_is_folder, EISDIR},
        {at("folder/"), file_write_is_folder, EISDIR},
        {"", file_write_no_folder, ENOENT},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.path);
        const file_write_result r = replace_text(c.path, "new");
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.error, c.error);
    }
    EXPECT_EQ(test_read_file(at("file")), "kept");
    EXPECT_EQ(test_names_in(scratch.path()), (std::vector<std::string>{"file", "folder"}));
    EXPECT_TRUE(test_names_in(at("folder")).empty());
}

// Root passes every permission check, so these run as an unprivileged user.
TEST_F(FileReplace, ReadOnlyTargetsAndClosedFoldersAreRefusedUnprivileged) {
    const fs::path open_folder = at("open"), closed_folder = at("closed");
    fs::create_directory(open_folder);
    fs::create_directory(closed_folder);
    // The unprivileged user needs search permission on the scratch folder to reach the folders
    // inside it; without it the cases would fail for the wrong reason.
    chmod(scratch.path().c_str(), 0755);
    const fs::path read_only = open_folder / "read-only.qvs";
    const fs::path theirs = open_folder / "theirs.qvs";
    test_write_file(read_only, "mine, read only");
    test_write_file(theirs, "someone else's");
    chmod(read_only.c_str(), 0444);
    // Writable by everyone, so when this file is refused the cause is its owner and not its mode.
    chmod(theirs.c_str(), 0666);
    // Without write permission on the folder no file can be created in it, neither the target nor
    // a temporary one.
    chmod(closed_folder.c_str(), 0555);
    test_give_away(open_folder);
    test_give_away(closed_folder);
    test_give_away(read_only);
    const bool root = geteuid() == 0;
    if (root) {
        // Only a privileged process can give a file to root, so the case of another user's file is
        // added to the table further down only when the test runs as root.
        ASSERT_EQ(chown(theirs.c_str(), 0, 0), 0);
    }

    struct refusal_case {
        fs::path path;
        file_write_outcome outcome;
        int error;
    };
    std::vector<refusal_case> cases = {
        {read_only, file_write_not_writable, EACCES},
        {closed_folder / "new.qvs", file_write_folder_closed, EACCES},
    };
    if (root) cases.push_back({theirs, file_write_owner_not_kept, EPERM});
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.path);
        // The verdict travels back as a number: 0 when everything matches, otherwise 1 plus the
        // outcome of the replace. The added 1 keeps an outcome numbered 0 from passing as a match.
        const int got = test_unprivileged([&c] {
            file_target target;
            // The check made ahead of writing must give the same outcome as the replace itself, so
            // a caller can learn of a refusal early. The error number is compared for the check
            // alone.
            const file_write_result checked = file_target_check(c.path, target);
            const file_write_result r = replace_text(c.path, "new");
            return checked.outcome == c.outcome && checked.error == c.error &&
                           r.outcome == c.outcome
                       ? 0
                       : 1 + r.outcome;
        });
        EXPECT_EQ(got, 0);
    }
    EXPECT_EQ(test_read_file(read_only), "mine, read only");
    EXPECT_EQ(test_read_file(theirs), "someone else's");
    EXPECT_EQ(test_names_in(open_folder),
              (std::vector<std::string>{"read-only.qvs", "theirs.qvs"}));
    EXPECT_TRUE(test_names_in(closed_folder).empty());
}

TEST_F(FileReplace, AnImmutableTargetIsRefused) {
    const fs::path path = at("fixed.qvs");
    test_write_file(path, "fixed");
    const test_immutable flag(path);
    // Setting the flag needs a privilege and a file system that supports it, so the test is
    // skipped with the reason where either is lacking.
    if (!flag.set) GTEST_SKIP() << "the immutable flag cannot be set here: " << flag.why;
    const file_write_result r = replace_text(path, "new");
    EXPECT_EQ(r.outcome, file_write_not_writable);
    // The kernel answers EPERM for an immutable file whatever its mode says, and to root as well,
    // unlike the EACCES of a read-only file.
    EXPECT_EQ(r.error, EPERM);
    EXPECT_EQ(test_read_file(path), "fixed");
    EXPECT_EQ(test_names_in(scratch.path()), std::vector<std::string>{"fixed.qvs"});
}

// A full disk, as a file-size limit in a child process: each step that can
// fail leaves the old file whole and nothing beside it.
TEST_F(FileReplace, AFullDiskLeavesTheOldFileWhole) {
    const fs::path path = at("precious.qvs");
    test_write_file(path, "an earlier save");
    // 10000 bytes against the limit of 4096 below: the first part fits and the write then fails
    // midway, so a partly written temporary file has to be cleaned up.
    const std::string text(10000, 't');
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing ? "over an old file" : "a new file");
        const fs::path target = existing ? path : at("new.qvs");
        // The limit is set in a child because it applies to the whole process, and a lowered hard
        // limit cannot be raised again without privilege.
        const pid_t pid = fork();
        if (pid == 0) {
            // By default SIGXFSZ ends the process. Ignored, it lets the write fail with EFBIG,
            // which is the error path under test.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit small{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &small);
            const file_write_result r = replace_text(target, text);
            // An expectation that failed in the child would not reach the parent's test result, so
            // the exit status carries the verdict. _exit also keeps the child from running the
            // fixture's cleanup on the folder the parent still uses.
            _exit(r.outcome == file_write_cannot_write && r.error == EFBIG ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(test_read_file(path), "an earlier save");
        // Holds for both rounds: in the second, new.qvs itself must not appear, not even empty or
        // cut short.
        EXPECT_EQ(test_names_in(scratch.path()), std::vector<std::string>{"precious.qvs"});
    }
}

// A device or a FIFO is written through in place, never replaced by a file,
// also at the end of a symbolic link.
TEST_F(FileReplace, WhatIsNotAFileIsWrittenThrough) {
    const fs::path fifo = at("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("fifo", at("to-fifo.csv"));
    // The reader is started first because opening a FIFO for writing normally waits until some
    // process has it open for reading, and a single process doing both in turn would hang.
    const pid_t reader = fork();
    if (reader == 0) {
        std::vector<std::uint8_t> bytes;
        const file_read_result r = file_read(fifo.string(), 1000, bytes);
        _exit(r.outcome == file_read_done && std::string(bytes.begin(), bytes.end()) == "row\n"
                  ? 0
                  : 1);
    }
    // The link has to be followed for the target to be marked as a stream; the link itself is
    // neither a FIFO nor a device.
    file_target target;
    ASSERT_TRUE(file_target_check(at("to-fifo.csv").string(), target).ok());
    EXPECT_TRUE(target.stream);
    EXPECT_TRUE(replace_text(at("to-fifo.csv"), "row\n").ok());
    int status = 0;
    waitpid(reader, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(S_ISFIFO(status_of(fifo).st_mode));
    EXPECT_TRUE(fs::is_symlink(at("to-fifo.csv")));

    // Standard output, by "-" and through /dev/stdout, sent to a pipe.
    for (const char* path : {"-", "/dev/stdout"}) {
        SCOPED_TRACE(path);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t writer = fork();
        if (writer == 0) {
            // Standard output is redirected in the child alone, so the test runner's own output in
            // the parent is untouched.
            dup2(ends[1], STDOUT_FILENO);
            close(ends[0]);
            close(ends[1]);
            file_target t;
            const bool stream = file_target_check(path, t).ok() && t.stream;
            _exit(stream && file_replace(path, "out\n", 4).ok() ? 0 : 1);
        }
        // The parent must close its write end, or the read loop below would never see the end of
        // the pipe.
        close(ends[1]);
        char got[16] = {};
        std::size_t held = 0;
        // Collects pieces until the end of file, as a pipe may deliver less than was asked for.
        // One byte of the 16 is kept back: after "out\n" 11 remain to be asked for. A full buffer
        // would ask for 0 bytes, which also ends the loop.
        for (ssize_t n; (n = read(ends[0], got + held, sizeof got - 1 - held)) > 0;) {
            held += static_cast<std::size_t>(n);
        }
        close(ends[0]);
        waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(std::string(got, held), "out\n");
    }

    std::string why;
    const fs::path device = at("null");
    // Making a device node needs privilege. This part comes last, so the FIFO and standard output
    // checks above have run even when it is skipped.
    if (!test_null_device(device, why)) GTEST_SKIP() << "mknod is not permitted here: " << why;
    fs::create_symlink("null", at("to-null.qvs"));
    const file_write_result r = replace_text(at("to-null.qvs"), "discarded");
    // A file system mounted with nodev refuses to open the device with EACCES. Any other failure
    // goes on to the expectation below.
    if (r.outcome == file_write_cannot_create && r.error == EACCES) {
        GTEST_SKIP() << "the scratch folder's file system does not open devices (nodev)";
    }
    EXPECT_TRUE(r.ok()) << r.outcome << " " << r.error;
    EXPECT_TRUE(S_ISCHR(status_of(device).st_mode));
    EXPECT_TRUE(fs::is_symlink(at("to-null.qvs")));
}

TEST_F(FileReplace, IdentitiesCompareFilesNotText) {
    test_write_file(at("a.qvs"), "a");
    test_write_file(at("b.qvs"), "b");
    fs::create_directory(at("sub"));
    fs::create_symlink("a.qvs", at("link.qvs"));
    fs::create_hard_link(at("a.qvs"), at("hard.qvs"));
    // Gives the identity file_target_check fills in for a path used as an output. The result of
    // the check is dropped, since the comparisons are about the identity alone.
    const auto output = [this](const std::string& name) {
        file_target t;
        file_target_check(at(name).string(), t);
        return t.identity;
    };
    const file_identity a = output("a.qvs");
    EXPECT_TRUE(file_identity_same(a, output("sub/../a.qvs")));
    EXPECT_TRUE(file_identity_same(a, output("link.qvs")));
    // A hard link is a second name with nothing to resolve, so comparing resolved paths would call
    // these two different; the identity must rest on the file itself.
    EXPECT_TRUE(file_identity_same(a, output("hard.qvs")));
    // An identity taken for an input must be comparable with one taken for an output, so that
    // reading and writing the same file can be noticed.
    EXPECT_TRUE(file_identity_same(a, file_input_identity(at("./a.qvs").string())));
    EXPECT_FALSE(file_identity_same(a, output("b.qvs")));
    // Files still to be made are compared by where they will be.
    EXPECT_TRUE(file_identity_same(output("new.qvs"), output("sub/../new.qvs")));
    // The same last name in another folder is a different file, so the folder has to count in the
    // identity of a file not yet made.
    EXPECT_FALSE(file_identity_same(output("new.qvs"), output("sub/new.qvs")));
}

// An output written as a run goes: its target stays as it was until the
// output is committed or a checkpoint puts what it has so far in its place.
TEST_F(FileReplace, OutputsAppearOnlyWholeAndCheckpointsPutWhatIsWritten) {
    const fs::path path = at("s.csv");
    test_write_file(path, "old rows\n");
    file_output out;
    ASSERT_TRUE(file_output_open(out, path.string()).ok());
    ASSERT_FALSE(out.temporary.empty());
    // rfind with start position 0 can match only at the beginning, so this checks that the
    // temporary name starts with a dot and the target's name.
    EXPECT_EQ(fs::path(out.temporary).filename().string().rfind(".s.csv.", 0), 0u);
    ASSERT_TRUE(file_output_write(out, "row 1\n", 6).ok());
    EXPECT_EQ(test_read_file(out.temporary), "row 1\n") << "nothing held back";
    EXPECT_EQ(test_read_file(path), "old rows\n");
    // A checkpoint puts the rows so far in the target but leaves the output open: the next write
    // reaches the temporary file, which then holds both rows while the target still holds the
    // first.
    ASSERT_TRUE(file_output_checkpoint(out).ok());
    EXPECT_EQ(test_read_file(path), "row 1\n");
    ASSERT_TRUE(file_output_write(out, "row 2\n", 6).ok());
    EXPECT_EQ(test_read_file(path), "row 1\n");
    EXPECT_EQ(test_read_file(out.temporary), "row 1\nrow 2\n");
    // The output is finished before it is committed; the commit then puts the temporary file in
    // the target's place, so no second name remains in the folder.
    ASSERT_TRUE(file_output_finish(out).ok());
    ASSERT_TRUE(file_output_commit(out).ok());
    EXPECT_EQ(test_read_file(path), "row 1\nrow 2\n");
    EXPECT_EQ(test_names_in(scratch.path()), std::vector<std::string>{"s.csv"});

    // Abandoned, it leaves the old file and no new one.
    file_output dropped, fresh;
    // One output has an old file to preserve and the other has none, so abandoning must neither
    // touch the first target nor create the second.
    ASSERT_TRUE(file_output_open(dropped, path.string()).ok());
    ASSERT_TRUE(file_output_open(fresh, at("fresh.csv").string()).ok());
    file_output_write(dropped, "lost\n", 5);
    file_output_write(fresh, "lost\n", 5);
    file_output_abandon(dropped);
    file_output_abandon(fresh);
    EXPECT_EQ(test_read_file(path), "row 1\nrow 2\n");
    EXPECT_EQ(test_names_in(scratch.path()), std::vector<std::string>{"s.csv"});
}

// An output owns its temporary file: leaving its scope uncommitted removes
// it, and a move hands the open file to the new owner alone.
TEST_F(FileReplace, AnOutputLeftUncommittedLeavesNothingAndAMoveHandsItOn) {
    const fs::path path = at("s.csv");
    test_write_file(path, "old rows\n");
    {
        file_output out;
        ASSERT_TRUE(file_output_open(out, path.string()).ok());
        ASSERT_TRUE(file_output_write(out, "lost\n", 5).ok());
        // The target and the temporary file make 2 names, which proves there was something to
        // remove when the scope ends.
        ASSERT_EQ(test_names_in(scratch.path()).size(), 2u);
    }
    EXPECT_EQ(test_names_in(scratch.path()), std::vector<std::string>{"s.csv"});
    EXPECT_EQ(test_read_file(path), "old rows\n");

    std::vector<file_output> outputs;
    outputs.emplace_back();
    ASSERT_TRUE(file_output_open(outputs[0], path.string()).ok());
    ASSERT_TRUE(file_output_write(outputs[0], "row 1\n", 6).ok());
    outputs.resize(8); // moves the open output to a new place
    file_output taken = std::move(outputs[0]);
    // A descriptor of -1 and an empty temporary name mark an output that owns nothing, so its
    // destructor has no file to close or remove.
    EXPECT_EQ(outputs[0].fd, -1);
    EXPECT_TRUE(outputs[0].temporary.empty());
    // Destroys the moved-from output and the seven that were never opened. If the first still held
    // the temporary name, it would remove the file that taken is about to write to.
    outputs.clear();
    ASSERT_TRUE(file_output_write(taken, "row 2\n", 6).ok());
    ASSERT_TRUE(file_output_finish(taken).ok());
    ASSERT_TRUE(file_output_commit(taken).ok());
    // The first row was written before both moves and the second after them, so finding both shows
    // that the same open file was carried along.
    EXPECT_EQ(test_read_file(path), "row 1\nrow 2\n");
    EXPECT_EQ(test_names_in(scratch.path()), std::vector<std::string>{"s.csv"});
}

} // namespace
