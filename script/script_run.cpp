// The script interpreter. It walks the byte code and checks the grammar of a
// statement only when a run reaches it.
#include "script/script_run.h"

#include <cassert>
#include <cstddef>
#include <cstring>

#include "core/error_list.h"
#include "script/script_state.h"

namespace {

// Gives every line of the error list not yet placed the position `at`, then
// fails. Only failures call this, so an unwatched run pays nothing for it.
int fail_at(const world& w, const script_program& s, std::int32_t at) {
    if (script_watch* watch = s.watch) {
        const int lines = error_lines(w.errors);
        // Messages reported deeper down without a position, such as those of script_read, are
        // still unplaced here and share `at` with the message that follows them. Lines already
        // placed keep their more exact position.
        for (int i = watch->placed; i < lines; ++i) watch->at[i] = at;
        if (lines > watch->placed) watch->placed = lines;
    }
    return -1;
}

int report_at(world& w, const script_program& s, const char* message, std::int32_t at) {
    report_error(w.errors, message);
    return fail_at(w, s, at);
}

bool address_within(const void* p, const void* start, std::size_t size, std::uintptr_t& offset) {
    // The subtraction is unsigned, so an address below `start` wraps to a huge offset and the
    // single comparison rejects it too.
    offset = reinterpret_cast<std::uintptr_t>(p) - reinterpret_cast<std::uintptr_t>(start);
    return offset < size;
}

// The image position of expression code at `e`: the image itself, or the
// copy of a loop's condition on the brace stack, which begins at the
// condition and ends before the body's resume position with ')' and '{'.
std::int32_t position_of(const script_program& s, const std::uint8_t* e) {
    std::uintptr_t offset = 0;
    if (address_within(e, s.image, sizeof s.image, offset)) {
        return static_cast<std::int32_t>(offset);
    }
    for (const script_brace& entry : s.brace_stack) {
        if (address_within(e, entry.data, sizeof entry.data, offset)) {
            // For a one-operand condition at 103, ')' is at 105, '{' at 106 and the resume
            // position is 107, so 107 - 3 - 1 gives 103 back.
            const std::int32_t condition = entry.data[2] == ')' ? 3 : 7;
            return entry.resume - condition - 1 + static_cast<std::int32_t>(offset);
        }
    }
    return -1;
}

// The built-in names an expression of `used` bytes read.
void note_reads(script_watch* watch, const std::uint8_t* e, int used) {
    // The index is tested as well as the kind, since names of the script's own have no slot in
    // `read`.
    if (e[0] == script_kind_name && e[1] < script_builtin_count) watch->read[e[1]] = true;
    if (used == 7 && e[4] == script_kind_name && e[5] < script_builtin_count) {
        watch->read[e[5]] = true;
    }
}

std::int32_t wrap(std::uint32_t v) {
    return static_cast<std::int32_t>(v);
}

// Arithmetic goes through unsigned values because signed overflow is undefined in C++, while
// unsigned overflow wraps; wrap() turns the result back.
std::uint32_t bits(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}

script_brace& top(script_program& s) {
    return s.brace_stack[s.depth - 1];
}

// Passes over a block from just after its '{' to just after the '}' that
// closes it; returns the distance from `p`. The scan may run past the code
// into the numbers table and the zeros after it, never beyond the limit.
int skip_block(world& w, const script_program& s, std::int32_t p, std::int32_t from) {
    std::int32_t q = from;
    int depth = 1;
    while (true) {
        const std::uint8_t c = s.image[q++];
        // The index byte is passed over unread, since an index may have the same value as '{' or
        // '}' and would upset the depth count.
        if (script_kind_has_index(c)) ++q;
        if (c == '{') ++depth;
        if (c == '}') --depth;
        if (q > script_code_limit) return report_at(w, s, "No } to end of file", from - 1);
        if (depth == 0) return q - p;
    }
}

// `function`, `run`, `while` and `if`, whose parenthesis starts at p + 2.
int keyword_statement(world& w, script_program& s, std::int32_t p) {
    // The layout from p is name kind, keyword, '(', then the expression at p + 3. As r counts the
    // closing ')', the item after it is at p + r + 3.
    const std::uint8_t* b = s.image + p;
    const std::uint8_t keyword = b[1];
    if (b[2] != '(') return report_at(w, s, "if/while not followed by (", p + 2);
    std::int32_t v = 0;
    const int r = script_expression(w, s, b + 3, ')', v);
    if (r < 0) return -1;

    if (keyword == script_function || keyword == script_run) {
        if (b[3] != script_kind_name) return report_at(w, s, "Function isn't variable", p + 3);
        // r is 3 only for a single operand, so this rejects an expression such as a sum that
        // merely begins with a name.
        if (r != 3) return report_at(w, s, "Non-function applied", p + 3);
    }
    // A function's variable holds the position of its body. Reset clears it to 0, and no body can
    // begin at 0, so a nonzero value means the name is taken.
    if (keyword == script_function && v != 0)
        return report_at(w, s, "Function defined prior", p + 3);
    if (keyword == script_run) {
        // 0 means the function has not been defined by this point of the run. The upper bound is
        // what fits the two position bytes of the call entry.
        if (v < 1 || v > 65535) return report_at(w, s, "Function out of range", p + 3);
        if (b[6] != ';') return report_at(w, s, "Without ;", p + 6);
        // The position just after the ';': with the statement at 100, r is 3 and the call returns
        // to 107.
        const std::int32_t back = p + r + 4;
        // Bytes 1 and 2 hold the body's position and 3 and 4 the return position, low byte first.
        // close_block reads both back with script_get_16.
        const std::uint8_t call[8] = {script_brace_call,
                                      static_cast<std::uint8_t>(v & 0xFF),
                                      static_cast<std::uint8_t>(v >> 8),
                                      static_cast<std::uint8_t>(back & 0xFF),
                                      static_cast<std::uint8_t>(back >> 8),
                                      0,
                                      0,
                                      0};
        if (script_brace_push(w.errors, s, call, 0) < 0) return fail_at(w, s, p);
        // 0 sends the main loop to close_block, which finds the call entry just pushed and jumps
        // into the body.
        return 0;
    }
    if (b[r + 3] != '{') return report_at(w, s, "Without {", p + r + 3);
    const std::int32_t body = p + r + 4;

    if (keyword == script_function) {
        if (script_write(w, s, b[4], body) < 0) {
            return report_at(w, s, "Function setting failed", p + 3);
        }
        // The being's body is entered at once, where other functions are only recorded and
        // skipped. Its zero entry makes the closing '}' a plain step forward. The 7 is r + 4 with
        // r equal to 3.
        if (b[4] == script_being) {
            if (script_brace_push(w.errors, s, nullptr, 0) < 0) {
                return report_at(w, s, "Error starting being", p);
            }
            s.being_started = 1;
            return 7;
        }
        // This test comes after the write, so a function met once the being has started has its
        // position stored before the run fails.
        if (s.being_started) return report_at(w, s, "Code after being", p);
    }
    if (s.watch != nullptr && (keyword == script_if || keyword == script_while)) {
        note_reads(s.watch, b + 3, r);
    }
    // A function always takes this path, as its v had to be 0: defining it means passing over its
    // body until a `run` calls it. For `if` and `while` it is the false case.
    if (v == 0) return skip_block(w, s, p, body);
    if (keyword == script_if) {
        // An `if` needs no memory of its condition, so its entry is all zeros and '}' simply pops
        // it. A `while` pushes the condition's bytes to be tested again at '}'.
        if (script_brace_push(w.errors, s, nullptr, 0) < 0) return fail_at(w, s, p);
    } else if (script_brace_push(w.errors, s, b + 3, body) < 0) {
        return fail_at(w, s, p);
    }
    return r + 4;
}

// Acts on the top of the brace stack for a statement that returned 0: enters
// a function just called, returns from one, or tests a loop again. Returns
// the next position or -1.
std::int32_t close_block(world& w, script_program& s, std::int32_t position) {
    if (s.depth == 0) return report_at(w, s, "Too many }", position);
    script_brace& entry = top(s);
    if (entry.data[0] == script_brace_call) {
        // The same entry serves the whole call: entered now, it is marked so that the '}' of the
        // body finds a return and not a second call.
        entry.data[0] = script_brace_return;
        return script_get_16(entry.data + 1);
    }
    if (entry.data[0] == script_brace_return) {
        // The return position is read before the pop, which frees the entry for the next push.
        const std::int32_t back = script_get_16(entry.data + 3);
        script_brace_pop(w.errors, s);
        return back;
    }
    std::int32_t v = 0;
    // What remains is a loop, whose entry begins with the condition itself. It is evaluated from
    // that copy with the variables as they now stand.
    if (script_expression(w, s, entry.data, ')', v) < 0) return -1;
    if (v != 0) return entry.resume;
    script_brace_pop(w.errors, s);
    // The loop is over, so the run goes on just after its '}', where `position` stands.
    return position + 1;
}

} // namespace

int script_brace_push(error_list& errors, script_program& s, const std::uint8_t* data,
                      std::int32_t resume) {
    if (s.depth == script_braces_max) return report_error(errors, "Maximum braces reached");
    script_brace& entry = s.brace_stack[s.depth++];
    if (data != nullptr) {
        // Always copies the full entry, so `data` must have that many readable bytes even when a
        // one-operand condition uses only the first three.
        std::memcpy(entry.data, data, sizeof entry.data);
    } else {
        std::memset(entry.data, 0, sizeof entry.data);
    }
    entry.resume = resume;
    return 0;
}

int script_brace_pop(error_list& errors, script_program& s) {
    if (s.depth == 0) return report_error(errors, "Too many }");
    --s.depth;
    return 0;
}

bool script_apply(int op, std::int32_t a, std::int32_t b, std::int32_t& value) {
    // Two's-complement wrap-around throughout; the comparisons look only at
    // the wrapped difference.
    const std::int32_t d = wrap(bits(a) - bits(b));
    switch (op) {
    case script_op_minus:
        value = d;
        return true;
    case script_op_plus:
        value = wrap(bits(a) + bits(b));
        return true;
    case script_op_times:
        value = wrap(bits(a) * bits(b));
        return true;
    case script_op_and:
        value = a & b;
        return true;
    case script_op_xor:
        value = a ^ b;
        return true;
    case script_op_or:
        value = a | b;
        return true;
    case script_op_greater:
        value = wrap(0u - bits(d)) < 0 ? 1 : 0;
        return true;
    case script_op_less:
        value = d < 0 ? 1 : 0;
        return true;
    case script_op_equal:
        value = d == 0 ? 1 : 0;
        return true;
    case script_op_not_equal:
        value = d != 0 ? 1 : 0;
        return true;
    case script_op_logical_and:
        // Both operands have been evaluated by the caller, so neither logical operator skips a
        // failing second operand.
        value = (a != 0 && b != 0) ? 1 : 0;
        return true;
    case script_op_logical_or:
        value = (a != 0 || b != 0) ? 1 : 0;
        return true;
    case script_op_divide:
        // Division by 0 gives 0. The one quotient that does not fit, the most
        // negative value by -1, wraps like every other result: to itself.
        if (b == 0) {
            value = 0;
        } else if (b == -1) {
            // Negating as unsigned avoids the signed overflow that dividing the most negative
            // value by -1 would be in C++.
            value = wrap(0u - bits(a));
        } else {
            value = a / b;
        }
        return true;
    default:
        return false;
    }
}

int script_expression(world& w, script_program& s, const std::uint8_t* e, std::uint8_t end,
                      std::int32_t& value) {
    std::int32_t a = 0;
    // The bytes are kind and index of the first operand, then either `end` or an operator kind and
    // number, the second operand and `end`. `value` may be relied on only when the result is 3 or
    // 7.
    if (script_read(w, s, e[0], e[1], a) < 0) {
        return report_at(w, s, "First value failed", position_of(s, e));
    }
    if (e[2] == end) {
        value = a;
        return 3;
    }
    if (e[2] != script_kind_operator)
        return report_at(w, s, "Unknown syntax", position_of(s, e) + 2);
    std::int32_t b = 0;
    if (script_read(w, s, e[4], e[5], b) < 0) {
        return report_at(w, s, "Second value failed", position_of(s, e) + 4);
    }
    if (!script_apply(e[3], a, b, value))
        return report_at(w, s, "Unknown syntax", position_of(s, e) + 2);
    if (e[6] != end) return report_at(w, s, "Wrong end", position_of(s, e) + 6);
    return 7;
}

int script_statement(world& w, script_program& s, std::int32_t p) {
    const std::uint8_t* b = s.image + p;
    if (b[0] == '}') {
        if (s.depth == 0) return report_at(w, s, "Too many }", p);
        // A zero first byte marks the being's body or an `if`, closed by stepping over the '}'.
        // Other entries stay on the stack for close_block.
        if (top(s).data[0] != 0) return 0;
        script_brace_pop(w.errors, s);
        return 1;
    }
    if (b[0] != script_kind_name) return report_at(w, s, "Line start incorrect", p);
    const std::uint8_t name = b[1];
    // Tested before the keywords and the general syntax check so that assigning to an output gets
    // its own message.
    if (name >= script_vector_x && name <= script_biology_mouse) {
        return report_at(w, s, "Output set as input variable", p);
    }
    if (name <= script_if) return keyword_statement(w, s, p);

    if (!s.being_started) return report_at(w, s, "Code outside function", p);
    if (name < script_brain_value) return report_at(w, s, "Unknown syntax", p);
    if (b[2] != script_kind_operator || b[3] != script_op_assign) {
        return report_at(w, s, "Input variable without equals", p + 2);
    }
    std::int32_t v = 0;
    const int r = script_expression(w, s, b + 4, ';', v);
    if (r < 0) return -1;
    if (script_write(w, s, name, v) < 0) return report_at(w, s, "Assign value failed", p);
    if (script_watch* watch = s.watch) {
        note_reads(watch, b + 4, r);
        if (name < script_builtin_count) watch->written[name] = true;
    }
    // Name and assignment take 4 bytes, so the statement is 7 bytes long with one operand and 11
    // with two.
    return 4 + r;
}

void script_reset(script_program& s) {
    s.being_started = 0;
    std::memset(s.brace_stack, 0, sizeof s.brace_stack);
    s.depth = 0;
    const std::uint8_t* table = s.image + script_code_length(s);
    std::int32_t count = script_get_16(table);
    if (count > script_numbers_max) count = script_numbers_max;
    s.numbers[0] = 0;
    for (std::int32_t i = 1; i < count; ++i) s.numbers[i] = script_get_16(table + 2 * i);
    std::memcpy(s.variables, s.starts, sizeof s.variables);
}

int script_execute(world& w, script_program& s) {
    const std::int32_t end = script_code_length(s);
    std::int32_t position = 2;
    int since_pause = 0;
    std::int32_t statements = 0;
    const script_state* state = script_state_in(w);
    s.watch = state != nullptr ? state->watch : nullptr;
    // Only a world that asked for pauses gives time back; the count is kept
    // all the same, so a pause falls where it always has.
    const script_pause_handler pause = state != nullptr ? state->pause : nullptr;
    script_watch* const watch = s.watch;
    if (watch != nullptr) {
        ++watch->runs;
        watch->first_line = watch->placed = error_lines(w.errors);
    }
    // The end is tested after each statement, so the first always runs.
    do {
        if (statements == script_statement_budget) {
            return report_at(w, s, script_budget_message, position);
        }
        ++statements;
        const int advance = script_statement(w, s, position);
        if (++since_pause == script_pause_every) {
            if (pause != nullptr) pause(script_pause_ms);
            since_pause = 0;
        }
        // Whatever a failure left without a position arose in this statement.
        if (advance < 0) return fail_at(w, s, position);
        if (advance > 0) {
            position += advance;
        } else {
            const std::int32_t next = close_block(w, s, position);
            if (next < 0) return fail_at(w, s, position);
            position = next;
        }
    } while (position < end);
    if (!s.being_started) return report_at(w, s, "No being code", end);
    if (watch != nullptr && statements > watch->statements_most) {
        watch->statements_most = statements;
    }
    return 0;
}

int script_run_being(world& w, script_program& s, std::uint32_t index) {
    assert(index < w.g.number_beings);
    script_reset(s);
    script_bind_being(w, s, index);
    if (script_execute(w, s) < 0) {
        if (s.watch != nullptr) s.watch->failed_being = index;
        return -1;
    }
    script_store_being(w, s, index);
    return 0;
}
