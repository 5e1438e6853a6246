// Names in a message's own words: "a", "a or b", "a, b or c".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

inline std::string names_listed(const std::vector<std::string>& names) {
    std::string line;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) line += i + 1 == names.size() ? " or " : ", ";
        line += names[i];
    }
    return line;
}
