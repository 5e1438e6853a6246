// Keeping a folder of one's own: strays named and removed, temporary files
// of killed writes taken away.
#include "file/file_own.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "file/file_replace.h"

namespace {

// Judges what stands at a path by its own type, through lstat, so a symbolic link counts as a link
// whatever it leads to. file_own_clear relies on file_own_stray, whose empty answer means that
// nothing has to be removed, and picks the removing call from the name it returns. Clearing
// temporaries works apart from these two, matching a folder's entries against the given names.
const char* kind_of(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISDIR(mode)) return "a folder";
    return "a file";
}

} // namespace

std::string file_own_stray(const std::string& path, bool folder) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return "";
    if (folder ? S_ISDIR(status.st_mode) : S_ISREG(status.st_mode)) return "";
    return kind_of(status.st_mode);
}

std::string file_own_clear(const std::string& path, bool folder, int& error) {
    error = 0;
    std::string stray = file_own_stray(path, folder);
    if (stray.empty()) return stray;
    // unlink takes a link itself, never what it points to.
    const int gone = stray == "a folder" ? rmdir(path.c_str()) : unlink(path.c_str());
    // ENOENT means the stray vanished in the meantime, which is the wanted end, so error stays 0.
    // A folder that still holds something fails rmdir and sets it.
    if (gone != 0 && errno != ENOENT) error = errno;
    return stray;
}

std::vector<std::string> file_own_temporaries_clear(const std::string& folder,
                                                    const std::vector<std::string>& names) {
    std::vector<std::string> removed;
    DIR* listed = opendir(folder.c_str());
    if (listed == nullptr) return removed;
    while (const dirent* entry = readdir(listed)) {
        const std::string name = entry->d_name;
        for (const std::string& of : names) {
            if (!file_temporary_of(name, of)) continue;
            const std::string path = folder + "/" + name;
            struct stat status {};
            if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
                unlink(path.c_str()) == 0) {
                removed.push_back(path);
            }
            // Names alike in their first 24 bytes give the same temporary stem, so an entry may
            // match several; one attempt is enough.
            break;
        }
    }
    closedir(listed);
    return removed;
}
