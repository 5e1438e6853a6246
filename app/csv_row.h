// The fields of a table's row as a run's tables write them: each
// number followed by a comma, a number that is not known left empty, and
// the row's last comma made its line end.
#pragma once

#include <cstdint>
#include <string>

inline void csv_put(std::string& row, std::uint64_t value) {
    row += std::to_string(value);
    row += ',';
}

// A number, or nothing for -1 (a parent there is none of, a being still
// living).
inline void csv_put_known(std::string& row, std::int64_t value) {
    if (value >= 0) row += std::to_string(value);
    row += ',';
}

inline void csv_end(std::string& row) {
    row.back() = '\n';
}
