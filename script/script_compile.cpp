// The script compiler: characters to classes, classes to tokens, tokens to
// byte code, filling the numbers table and the names table on the way. It
// checks no grammar; the interpreter does, statement by statement.
#include "script/script_compile.h"

#include <cstring>

#include "core/error_list.h"
#include "core/memory.h"
#include "core/text_buffer.h"
#include "script/script_state.h"

namespace {

// Turns script text into a byte image for the interpreter and puts it in place as a world's
// script. Loading strips the text and releases the present script; one pass then groups
// neighbouring characters of one class into tokens and appends each to the code by kind, with an
// index byte for operators, numbers and names. Numbers gather in the record during the pass and go
// behind the code only at the end, when its length is known. The first error ends the pass and
// frees the half-built record. Plain and traced loads share this path, the plain one with a null
// trace.
void put_16(std::uint8_t* at, std::uint32_t value) {
    at[0] = static_cast<std::uint8_t>(value & 0xFF);
    at[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// The numbers table after the code: the count, then every number but index 0.
void write_numbers(script_program& s) {
    const std::int32_t code_length = s.length;
    put_16(s.image, static_cast<std::uint32_t>(code_length));
    std::uint8_t* at = s.image + code_length;
    // The count takes the two bytes number 0 would have, so number i lies 2 * i behind the code's
    // end. With 10 bytes of code and number_count 3, the count is at 10, numbers 1 and 2 at 12 and
    // 14, and the length becomes 16.
    put_16(at, s.number_count);
    for (int i = 1; i < s.number_count; ++i) {
        put_16(at + 2 * i, static_cast<std::uint32_t>(s.numbers[i]));
    }
    s.length += 2 * s.number_count;
}

// Emits a token that began at offset `start` of the text and, when traced,
// tells which part of the text each byte of code came from.
int emit(script_compiler& c, script_program& s, char token_class,
         const char (&token)[script_name_size], std::uint32_t start, script_compile_trace* trace) {
    const std::int32_t before = s.length;
    const int result = script_emit_token(c, s, token_class, token);
    if (trace == nullptr) return result;
    // Punctuation gives a byte per character, every other token one item.
    const bool punctuation = token_class != '=' && token_class != 'n' && token_class != 't';
    // A token "))" at text offset 7 whose code begins at byte 20 gives code_at[20] = 7 and
    // code_at[21] = 8. Bytes 0 and 1 hold the code length and get no entry.
    for (std::int32_t at = before; at < s.length; ++at) {
        trace->code_at[at] = punctuation ? start + static_cast<std::uint32_t>(at - before) : start;
    }
    // A push that reaches the limit has already counted its byte, so for punctuation the last byte
    // written marks the character that did not fit.
    if (result < 0) {
        trace->stop = punctuation && s.length > before
                          ? start + static_cast<std::uint32_t>(s.length - 1 - before)
                          : start;
    }
    return result;
}

int stop_at(script_compile_trace* trace, std::uint32_t offset) {
    if (trace != nullptr) trace->stop = offset;
    return -1;
}

// Tokens are maximal runs of one class; each is emitted when the class
// changes or the text ends.
int compile_into(script_compiler& compiler, script_program& s, const std::uint8_t* text,
                 std::uint32_t length, script_compile_trace* trace) {
    // Keeps bytes 0 and 1 for the code length, which write_numbers fills in.
    s.length = 2;
    s.number_count = 1; // index 0 always holds 0
    char token[script_name_size] = {};
    int token_length = 0;
    std::uint32_t token_start = 0;
    char previous = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
        const char c = script_char_class(text[i]);
        if (c == 'F') {
            report_error(compiler.errors, "Unknown syntax");
            return stop_at(trace, i);
        }
        // "x1" splits into the name x and the number 1, while "=-" stays one operator run and is
        // refused when emitted.
        if (previous != 0 && previous != c) {
            if (emit(compiler, s, previous, token, token_start, trace) < 0) return -1;
            // Names and operators are compared with their zero tail, so the whole token is
            // cleared: "if" after "while" would otherwise read "ifile".
            std::memset(token, 0, sizeof token);
            token_length = 0;
        }
        if (token_length == 0) token_start = i;
        token[token_length++] = static_cast<char>(text[i]);
        // The 31st character is stored at index 30 before the run is refused, so the last of the
        // 32 bytes stays zero and ends the token. Runs of braces or semicolons fall under the same
        // limit.
        if (token_length > script_token_max) {
            report_error(compiler.errors, "Maximum script size reached");
            return stop_at(trace, token_start);
        }
        previous = c;
    }
    // No class change follows the last run, so it is emitted here. Empty text skips this and
    // compiles to two length bytes and a count of 1.
    if (token_length > 0 && emit(compiler, s, previous, token, token_start, trace) < 0) {
        return -1;
    }
    write_numbers(s);
    return 0;
}

script_program* compile(script_compiler& compiler, const std::uint8_t* text, std::uint32_t length,
                        script_compile_trace* trace) {
    if (trace != nullptr) {
        trace->length = length;
        trace->stop = 0;
    }
    auto* s = static_cast<script_program*>(memory_new(sizeof(script_program), false));
    if (s == nullptr) return nullptr;
    // Number 0 and the zero bytes behind the image's end rest on this; nothing later writes them.
    std::memset(s, 0, sizeof *s);
    if (compile_into(compiler, *s, text, length, trace) < 0) {
        script_program_free(s);
        return nullptr;
    }
    return s;
}

int load(world& w, std::uint8_t* buffer, std::uint32_t size, std::uint32_t* origin,
         script_compile_trace* trace) {
    // Cleared before the checks below, so a call refused there leaves no offsets from an earlier
    // load.
    if (trace != nullptr) {
        trace->length = 0;
        trace->stop = 0;
    }
    if (buffer == nullptr) return report_error(w.errors, "No file allocated *");
    if (size == 0) return report_error(w.errors, "No file presented");
    text_buffer text{size, 0, buffer};
    text_strip_traced(text, origin);
    script_release(w);
    script_compiler compiler{script_names(w), w.errors};
    script_program* program = compile(compiler, text.data, text.size, trace);
    // After a failed compile this passes nullptr, as the former script is already released. Names
    // the failed text added stay in the world's table.
    script_put_in_place(w, program);
    return program != nullptr ? 0 : -1;
}

} // namespace

// The classes '=', 'n' and 't' are also the kind bytes of the code, and each bracket is its own
// class, so ")(" makes two tokens.
char script_char_class(std::uint8_t c) {
    switch (c) {
    case '!':
    case '&':
    case '*':
    case '+':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
    case '^':
    case '|':
        return '=';
    case '(':
    case ')':
    case '{':
    case '}':
        return static_cast<char>(c);
    case ';':
        return ';';
    default:
        break;
    }
    if (c >= '0' && c <= '9') return 'n';
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') return 't';
    return 'F';
}

// Reaching the limit is already an error, so accepted code has at most 20479 bytes. The test is
// for equality: a caller must stop at the first -1, since a further push would step past it.
int script_push(error_list& errors, script_program& s, std::uint8_t kind, std::uint8_t index) {
    s.image[s.length++] = kind;
    if (s.length == script_code_limit) return report_error(errors, "Maximum script size reached");
    if (script_kind_has_index(kind)) {
        s.image[s.length++] = index;
        if (s.length == script_code_limit) {
            return report_error(errors, "Maximum script size reached");
        }
    }
    return 0;
}

int script_number(error_list& errors, script_program& s, const char (&token)[script_name_size]) {
    std::int32_t value = 0;
    for (int i = 0; token[i] != '\0'; ++i) {
        value = value * 10 + (token[i] - '0');
        // Stopping here keeps any number of digits from overflowing.
        if (value > 65535) return report_error(errors, "Number out of range");
    }
    // The search includes index 0, so "0" adds nothing, and "007" shares the entry of "7". With
    // 256 entries at most, the index fits its byte.
    for (int i = 0; i < s.number_count; ++i) {
        if (s.numbers[i] == value) return i;
    }
    if (s.number_count == script_numbers_max) {
        return report_error(errors, "Maximum numbers reached");
    }
    s.numbers[s.number_count] = value;
    return s.number_count++;
}

int script_emit_token(script_compiler& c, script_program& s, char token_class,
                      const char (&token)[script_name_size]) {
    switch (token_class) {
    case '=':
        for (int op = 0; op < script_operator_count; ++op) {
            // All four bytes count, so "===" does not pass for "==".
            if (std::memcmp(token, script_operators[op], 4) == 0) {
                return script_push(c.errors, s, script_kind_operator,
                                   static_cast<std::uint8_t>(op));
            }
        }
        return report_error(c.errors, "Unknown syntax");
    case 'n': {
        const int index = script_number(c.errors, s, token);
        if (index < 0) return -1;
        return script_push(c.errors, s, script_kind_number, static_cast<std::uint8_t>(index));
    }
    case 't': {
        const int index = script_name_index_of(c.names, token);
        if (index < 0) return report_error(c.errors, "Maximum variables reached");
        return script_push(c.errors, s, script_kind_name, static_cast<std::uint8_t>(index));
    }
    default:
        // Punctuation: one byte per character.
        for (int i = 0; token[i] != '\0'; ++i) {
            if (script_push(c.errors, s, static_cast<std::uint8_t>(token[i]), 0) < 0) return -1;
        }
        return 0;
    }
}

script_program* script_compile(script_compiler& compiler, const std::uint8_t* text,
                               std::uint32_t length) {
    return compile(compiler, text, length, nullptr);
}

script_program* script_compile_traced(script_compiler& compiler, const std::uint8_t* text,
                                      std::uint32_t length, script_compile_trace& trace) {
    return compile(compiler, text, length, &trace);
}

void script_program_free(script_program* program) {
    memory_free(program);
}

int file_load_script(world& w, std::uint8_t* buffer, std::uint32_t size) {
    return load(w, buffer, size, nullptr, nullptr);
}

int file_load_script_traced(world& w, std::uint8_t* buffer, std::uint32_t size,
                            std::uint32_t* origin, script_compile_trace& trace) {
    return load(w, buffer, size, origin, &trace);
}
