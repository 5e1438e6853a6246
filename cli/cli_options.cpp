// The options the tool's commands share: decimal numbers and names.
#include "cli/cli_options.h"

#include "sim/world.h"

namespace {

// The digits of a number in plain decimal without leading zeros, or "" when
// the text is not one.
std::string decimal_digits(const std::string& text) {
    // A sign, a space or a letter anywhere makes the text no number, so "-5" and "0x1F" both give
    // "", as empty text does.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return {};
    const std::size_t first = text.find_first_not_of('0');
    // "007" gives "7". Zeros alone, as "000", have no other digit to start from and give "0", so
    // that "" is left to mean a refusal.
    return first == std::string::npos ? "0" : text.substr(first);
}

// Compares two numbers given as decimal digits without leading zeros.
bool digits_less(const std::string& a, const std::string& b) {
    // The longer number is the larger, and at equal length text order is number order: "9" is less
    // than "10" by its size, "19" less than "20" by its digits. Nothing is converted, so a number
    // of any length compares without overflow.
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

} // namespace

// Numbers are plain decimal digits, no sign and no octal or hexadecimal
// forms, from `smallest` to `largest`. Leading zeros are dropped before the
// parser converts the text, which would take them for an octal number.
CLI::Validator cli_decimal(std::uint64_t smallest, std::uint64_t largest, std::uint64_t step,
                           const std::string& why_step) {
    return CLI::Validator(
        [smallest, largest, step, why_step](std::string& text) -> std::string {
            const std::string digits = decimal_digits(text);
            if (digits.empty()) return "'" + text + "' is not a whole number of decimal digits";
            const std::string most = std::to_string(largest);
            if (digits_less(most, digits)) return "'" + text + "' is larger than " + most;
            const std::string least = std::to_string(smallest);
            if (digits_less(digits, least)) return "'" + text + "' is smaller than " + least;
            // The digits are already known to be no larger than `largest`, so std::stoull cannot
            // run out of range here. `step` must not be 0.
            if (std::stoull(digits) % step != 0) {
                return "'" + text + "' is not a multiple of " + std::to_string(step) + why_step;
            }
            text = digits;
            return {};
        },
        "DIGITS");
}

// One of the `names`, exactly as written; the message lists them all.
CLI::Validator cli_one_of(const std::vector<std::string>& names, const std::string& what) {
    // The names are captured by value because the validator outlives the call that makes it:
    // cli_add_view_option passes a vector of its own that is gone when the command line is parsed.
    return CLI::Validator(
        [names, what](std::string& text) -> std::string {
            for (const std::string& name : names) {
                if (text == name) return {};
            }
            return "'" + text + "' is not " + what + ": it is " + names_listed(names);
        },
        "NAME");
}

namespace {

struct view_name {
    const char* name;
    std::uint8_t bits;
};
// Both the names offered and the bits they stand for come from this table, so a view added here is
// taken and resolved alike.
constexpr view_name view_names[] = {{"meters", view_meters},
                                    {"brain", view_brain},
                                    {"terrain", view_terrain},
                                    {"map", view_map},
                                    {"all", view_windows}};

} // namespace

CLI::Option* cli_add_view_option(CLI::App& command, std::string& view, const std::string& help,
                                 bool all) {
    std::vector<std::string> names;
    std::string text;
    for (const view_name& v : view_names) {
        // Without `all`, the option takes and shows meters|brain|terrain|map.
        if (v.bits == view_windows && !all) continue;
        text += (names.empty() ? "" : "|") + std::string(v.name);
        names.emplace_back(v.name);
    }
    return command.add_option("--view", view, help)
        ->option_text(text)
        ->check(cli_one_of(names, "a view"))
        ->required();
}

// Gives 0 for a name not in the table. "all" resolves here even for a command that did not offer
// it; refusing it is left to the option's check.
std::uint8_t cli_view_bits(const std::string& name) {
    for (const view_name& v : view_names) {
        if (name == v.name) return v.bits;
    }
    return 0;
}

// On a refusal of the value `param` already holds the new name, so use it only when the result is
// "".
std::string cli_param_read(const std::string& text, run_param& param) {
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        return "'" + text + "' is not NAME=VALUE, as threshold=2000";
    }
    param.name = text.substr(0, equals);
    const std::string value = text.substr(equals + 1);
    const bool negative = !value.empty() && value.front() == '-';
    const std::string digits = decimal_digits(negative ? value.substr(1) : value);
    constexpr std::uint64_t most = 2147483647u;
    // The negative side reaches one further: "-2147483648" is compared with 2147483648 and passes,
    // while "2147483648" is refused. Only one minus is taken off, so "--5" leaves "-5", which has
    // no digits to give.
    if (digits.empty() || digits_less(std::to_string(most + (negative ? 1 : 0)), digits)) {
        return "'" + text + "': the value is not a whole number from -2147483648 to 2147483647";
    }
    const std::uint64_t magnitude = std::stoull(digits);
    // The sign is applied in 64 bits, since 2147483648 does not fit std::int32_t until it is
    // negative.
    param.value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                           : static_cast<std::int32_t>(magnitude);
    return "";
}

std::string cli_measure_read(const std::string& text, run_measure& measure) {
    // The first '=' ends the name, so a == in the expression stays part of it.
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        return "'" + text + "' is not NAME=EXPR, as mean_age=mean(age where female == 1)";
    }
    run_expr_error error;
    if (run_measure_read(std::string_view(text).substr(0, equals),
                         std::string_view(text).substr(equals + 1), measure, error)) {
        return "";
    }
    // Turns a column of the expression, counted from 1, into one of the whole text: in
    // "mean_age=..." the '=' is at index 8, so the expression's column 1 is told as 10. An error
    // with column 0 is told at column 1.
    const std::size_t column = error.column == 0 ? 1 : equals + 1 + error.column;
    return "'" + text + "': column " + std::to_string(column) + ": " + error.what;
}
