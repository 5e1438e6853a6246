// The options the tool's commands share: numbers in plain decimal within a
// range, and one of a few names, each refused in the tool's own words.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "app/names_listed.h"
#include "app/run_expr.h"
#include "app/run_params.h"

// Numbers are plain decimal digits, no sign and no octal or hexadecimal
// forms, from `smallest` to `largest` and a multiple of `step` (`why_step`
// follows the refusal of one that is not). Use with ->transform(): leading
// zeros are dropped before the parser converts the text, which would take
// them for an octal number.
CLI::Validator cli_decimal(std::uint64_t smallest, std::uint64_t largest, std::uint64_t step = 1,
                           const std::string& why_step = "");

// One of the `names`, exactly as written; the message lists them all as
// `what` ("a view").
CLI::Validator cli_one_of(const std::vector<std::string>& names, const std::string& what);

// The views render and record draw, by name: the four windows' views and,
// for record, "all" of them as the desktop places their windows.
// Adds the required --view option that takes one of them into `view`.
CLI::Option* cli_add_view_option(CLI::App& command, std::string& view, const std::string& help,
                                 bool all);
// The view bits of a name cli_add_view_option takes.
std::uint8_t cli_view_bits(const std::string& name);

// A script's parameter as --set gives it, NAME=VALUE with VALUE a whole
// number from -2147483648 to 2147483647 in decimal; "" when it reads as
// one, else why not. The name is checked against the script once it is
// loaded.
std::string cli_param_read(const std::string& text, run_param& param);

// A measure as --measure gives it, NAME=EXPR; "" when it reads as one, else
// why not, at the column of the whole text.
std::string cli_measure_read(const std::string& text, run_measure& measure);
