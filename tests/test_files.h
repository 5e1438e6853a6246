// Files for tests: whole-file reads and writes, and a scratch folder that is
// removed with everything in it when the test ends.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

// The parts of a text between the `by` characters; a `by` at the end ends
// the last part rather than starting an empty one.
inline std::vector<std::string> test_split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, by);) parts.push_back(part);
    return parts;
}

// The lines of a text, without their line feeds.
inline std::vector<std::string> test_lines_of(const std::string& text) {
    return test_split(text, '\n');
}

// The names of what a folder holds, sorted.
inline std::vector<std::string> test_names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string test_read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void test_write_file(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// "LINE:COLUMN" of byte `offset` of `text`, counted as an editor shows them:
// lines end at LF, columns count bytes from 1.
inline std::string test_line_column(const std::string& text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

// A file under a folder: its bytes, and its inode, to tell a file left alone
// (or moved) from one written again.
struct test_file_seen {
    std::string bytes;
    ino_t inode = 0;
    bool operator==(const test_file_seen&) const = default;
};

// Every file under `folder`, by its path from there.
inline std::map<std::string, test_file_seen> test_files_under(const std::filesystem::path& folder) {
    std::map<std::string, test_file_seen> seen;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        struct stat s {};
        lstat(entry.path().c_str(), &s);
        seen[std::filesystem::relative(entry.path(), folder).string()] = {
            test_read_file(entry.path()), s.st_ino};
    }
    return seen;
}

class test_scratch_folder {
  public:
    test_scratch_folder() {
        char name[] = "/tmp/quenvale-test-XXXXXX";
        if (mkdtemp(name) == nullptr) throw std::runtime_error("no scratch folder");
        path_ = name;
    }
    ~test_scratch_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    test_scratch_folder(const test_scratch_folder&) = delete;
    test_scratch_folder& operator=(const test_scratch_folder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path at(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};
