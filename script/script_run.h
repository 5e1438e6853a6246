// The script interpreter and the script's variables: one run of the compiled
// script for one being.
#pragma once

#include <cstdint>

#include "core/error_list.h"
#include "script/script_program.h"

struct world;

// Statements one run may execute; the next one fails the run with
// script_budget_message. A script that never ends thus costs one run of
// 16384 statements before it is dropped (and, in a world that pauses, 16
// pauses: some 160 milliseconds).
inline constexpr std::int32_t script_statement_budget = 16384;
inline constexpr char script_budget_message[] = "Run exceeded 16384 statements";
// Every this many statements a run of a world that asked for pauses
// (script_set_pause_handler) pauses for script_pause_ms.
inline constexpr int script_pause_every = 1024;
inline constexpr int script_pause_ms = 10;

// Every run works in a world: it reads and changes the world's beings and
// land, reports to the world's error list and, when the world is watched,
// tells the watch what it did.

// One run for the being at `index` (below number_beings): reset, bind, execute
// and, on success, store the facing, speed and energy back into the being.
// 0, or -1 with the reasons in the error list.
int script_run_being(world& w, script_program& s, std::uint32_t index);

void script_reset(script_program& s);
int script_execute(world& w, script_program& s);
// Bytes to advance (1 or more), 0 when the main loop must act on the top of
// the brace stack, or -1.
int script_statement(world& w, script_program& s, std::int32_t position);
// Evaluates the operand, or operand operator operand, at `code` that ends in
// `end`. Returns the bytes used with the end character (3 or 7), or -1.
int script_expression(world& w, script_program& s, const std::uint8_t* code, std::uint8_t end,
                      std::int32_t& value);
// `data` of 8 bytes, or nullptr for zeros.
int script_brace_push(error_list& errors, script_program& s, const std::uint8_t* data,
                      std::int32_t resume);
int script_brace_pop(error_list& errors, script_program& s);

// Operator `op` on two values; false for the assignment or an unknown number.
bool script_apply(int op, std::int32_t a, std::int32_t b, std::int32_t& value);

// The value of the operand (kind, index), or -1 after reporting why (reading
// a keyword or an unknown kind reports nothing).
int script_read(world& w, const script_program& s, std::uint8_t kind, std::uint8_t index,
                std::int32_t& value);
// Stores into `index` (35 or more); 0 or -1.
int script_write(world& w, script_program& s, std::uint8_t index, std::int32_t value);
void script_bind_being(const world& w, script_program& s, std::uint32_t index);
void script_store_being(world& w, const script_program& s, std::uint32_t index);

// What a tool watching the runs learns of them; runs behave the same watched
// or not. For a failing run, where each of its messages arose: the image
// position of the statement, expression or operand concerned, or of the
// item standing where another was due (a position at the end of the code or
// beyond stands for the end of the text). For the others, what they did.
struct script_watch {
    // Lines the error list held when the last run began; its own follow.
    int first_line;
    // Lines, from first_line on, that have been given a position in `at`.
    int placed;
    std::int32_t at[error_slots];
    std::uint64_t runs;
    std::int32_t statements_most; // in one run that succeeded
    // Built-in names read as values in assignments and conditions, and
    // assigned.
    bool read[script_builtin_count];
    bool written[script_builtin_count];
    // The being of the last run that failed.
    std::uint32_t failed_being;
};

// What a run calls to pause: script_pause_sleep on the desktop; tests put in
// their own.
using script_pause_handler = void (*)(int milliseconds);
