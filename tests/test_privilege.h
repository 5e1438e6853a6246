// What some file tests need of the machine: a part run as an unprivileged
// user (root passes every permission check), the immutable flag, and device
// nodes of the test's own. Where the machine refuses one, the test says so
// and skips that case.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

inline constexpr uid_t test_nobody = 65534;

// In a child process: the unprivileged user, when the test runs as root.
// The supplementary groups go by the system call itself: <grp.h>, which
// declares its wrapper, also names a struct group, as the world does.
inline void test_drop_privileges() {
    if (geteuid() != 0) return;
    if (syscall(SYS_setgroups, 0, nullptr) != 0 || setgid(test_nobody) != 0 ||
        setuid(test_nobody) != 0) {
        _exit(126);
    }
}

// Runs `body` in a child process as the unprivileged user; its result, or
// -1 when the child did not end by returning.
inline int test_unprivileged(const std::function<int()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        test_drop_privileges();
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Gives a path to the user the unprivileged part runs as (when root).
inline void test_give_away(const std::filesystem::path& path) {
    if (geteuid() == 0 && chown(path.c_str(), test_nobody, test_nobody) != 0) {
        throw std::runtime_error("cannot give " + path.string() + " away");
    }
}

// Sets or clears the immutable flag; on refusal says why in `why`.
inline bool test_set_immutable(const std::filesystem::path& path, bool on, std::string& why) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!done) why = std::strerror(errno);
    close(fd);
    return done;
}

// Clears the flag again when the test ends, so the scratch folder can go.
struct test_immutable {
    std::filesystem::path path;
    bool set = false;
    std::string why;
    explicit test_immutable(std::filesystem::path p) : path(std::move(p)) {
        set = test_set_immutable(path, true, why);
    }
    ~test_immutable() {
        std::string ignored;
        if (set) test_set_immutable(path, false, ignored);
    }
};

// A node of the null device (major 1, minor 3) at `path`; on refusal says
// why in `why`.
inline bool test_null_device(const std::filesystem::path& path, std::string& why) {
    if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        why = std::strerror(errno);
        return false;
    }
    return true;
}
