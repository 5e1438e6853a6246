// The bounds a TOML text is held to before it is parsed.
#include "study/toml_bounded.h"

#include <memory>

namespace {

bool ascii(char c) {
    return static_cast<unsigned char>(c) < 0x80;
}

bool bare_key_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '+';
}

// A walk over the text that knows where its strings and comments are.
struct scan {
    std::string_view text;
    std::size_t at = 0;
    std::uint32_t line = 1;
    std::size_t line_start = 0;

    std::uint32_t column_of(std::size_t offset) const {
        return static_cast<std::uint32_t>(offset - line_start + 1);
    }

    void step() {
        if (text[at] == '\n') {
            ++line;
            line_start = at + 1;
        }
        ++at;
    }

    bool starts(std::string_view s) const { return text.substr(at, s.size()) == s; }

    // Past a string that starts here: basic or literal, on one line or many.
    void skip_string() {
        const char quote = text[at];
        const bool many = starts(quote == '"' ? "\"\"\"" : "'''");
        const std::string_view end =
            many ? (quote == '"' ? "\"\"\"" : "'''") : std::string_view(&text[at], 1);
        for (std::size_t k = 0; k < end.size(); ++k) step();
        while (at < text.size()) {
            if (quote == '"' && text[at] == '\\' && at + 1 < text.size()) {
                step();
                step();
                continue;
            }
            if (starts(end)) {
                for (std::size_t k = 0; k < end.size(); ++k) step();
                return;
            }
            // A one-line string ends at its line's end; the parser says so.
            if (!many && text[at] == '\n') return;
            step();
        }
    }
};

} // namespace

bool toml_within_bounds(std::string_view text, toml_bounds_fault& fault) {
    scan s{text};
    std::uint32_t depth = 0;
    // The parts of the dotted chain under way, where it began, and whether
    // the last thing seen was a dot that joins the next part to it.
    std::uint32_t parts = 0;
    std::uint32_t chain_line = 1, chain_column = 1;
    bool joined = false;
    const auto part = [&](std::size_t offset) {
        if (!joined || parts == 0) {
            parts = 0;
            chain_line = s.line;
            chain_column = s.column_of(offset);
        }
        joined = false;
        return ++parts <= toml_key_parts_most;
    };
    while (s.at < text.size()) {
        const char c = text[s.at];
        if (c == '#') {
            while (s.at < text.size() && text[s.at] != '\n') s.step();
        } else if (c == '"' || c == '\'') {
            const std::size_t begun = s.at;
            if (!part(begun)) break;
            s.skip_string();
        } else if (bare_key_byte(c)) {
            if (!part(s.at)) break;
            while (s.at < text.size() && bare_key_byte(text[s.at])) s.step();
        } else if (c == '.') {
            joined = true;
            s.step();
        } else if (c == ' ' || c == '\t') {
            s.step();
        } else if (!ascii(c)) {
            // Never valid there: said plainly, at its place.
            fault = {s.line, s.column_of(s.at),
                     "a character outside ASCII, which TOML has only in strings and comments"};
            return false;
        } else {
            parts = 0;
            joined = false;
            if (c == '[' || c == '{') {
                if (++depth > toml_nesting_most) {
                    fault = {s.line, s.column_of(s.at),
                             "brackets or braces nested more than " +
                                 std::to_string(toml_nesting_most) + " deep"};
                    return false;
                }
            } else if ((c == ']' || c == '}') && depth > 0) {
                --depth;
            }
            s.step();
        }
    }
    if (parts > toml_key_parts_most) {
        fault = {chain_line, chain_column,
                 "a key of more than " + std::to_string(toml_key_parts_most) + " dotted parts"};
        return false;
    }
    return true;
}

toml::table toml_parse_bounded(std::string_view text, std::string_view path) {
    toml_bounds_fault fault;
    if (!toml_within_bounds(text, fault)) {
        const auto source = std::make_shared<const std::string>(path);
        throw toml::parse_error(fault.what.c_str(), toml::source_position{fault.line, fault.column},
                                source);
    }
    return toml::parse(text, path);
}
