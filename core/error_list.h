// The error list: the one place that tells the user, in words, why a script or
// a simulation file was refused or why a running script stopped. Every world
// has its own; the parsers and the interpreter are handed the one to fill.
#pragma once

#include <cstdint>

inline constexpr int error_slots = 19; // 18 messages and the overflow notice
inline constexpr int error_messages_max = 18;
inline constexpr int error_text_max = 30;

struct error_list {
    char slots[error_slots][error_text_max + 1];
    std::uint8_t count;
};

// Appends a message (at most 30 characters are kept) and returns -1, always,
// so that failing with a message is one call and one return.
int report_error(error_list& errors, const char* message);

// Empties the list; sim_init does this at its end.
void error_list_reset(error_list& errors);

// How many lines the list shows: the messages, plus the overflow notice when
// the list is full.
int error_lines(const error_list& errors);
const char* error_line(const error_list& errors, int index);
