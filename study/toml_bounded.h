// Reading the TOML the study engine is given (plans, run records, a sweep's
// plan.toml) within bounds that the parser's stack can take: it reads a
// dotted key, and each nested array or inline table, by recursion, so a key
// of thousands of parts would overflow the stack before it could refuse it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "study/toml.h"

// A few dozen: more than any plan or record holds, far less than the stack
// takes.
inline constexpr std::uint32_t toml_key_parts_most = 32;
inline constexpr std::uint32_t toml_nesting_most = 32;

// Where a text goes beyond the bounds, and how.
struct toml_bounds_fault {
    std::uint32_t line = 0;   // from 1
    std::uint32_t column = 0; // from 1, in bytes
    std::string what;
};

// False, with the place and the reason, for a text with a key of more than
// toml_key_parts_most parts or brackets and braces nested more than
// toml_nesting_most deep (strings and comments are skipped as TOML has them),
// or with a character outside ASCII outside strings and comments, where TOML
// never has one.
bool toml_within_bounds(std::string_view text, toml_bounds_fault& fault);

// toml::parse of a text within bounds; one beyond them is refused as the
// parser refuses a text, with a toml::parse_error at the place.
toml::table toml_parse_bounded(std::string_view text, std::string_view path);
