// The script compiler, a tokenizer with tables, and the one compiled script
// of the system.
#pragma once

#include <cstdint>

#include "core/error_list.h"
#include "script/script_program.h"
#include "script/script_state.h"

struct world;

// What a compile works with: the names table it adds names to and the error
// list it reports to.
struct script_compiler {
    script_name_table& names;
    error_list& errors;
};

// Strips the text in place and compiles it with the world's names into the
// world's error list; the result replaces the world's compiled script
// (released whether or not the compile succeeds). With no buffer or an empty
// one nothing changes. 0 when a compiled script is now in place, else -1.
int file_load_script(world& w, std::uint8_t* buffer, std::uint32_t size);

// Where a compile found each part of its text, for tools that point into the
// text. The image is the same with or without it. Offsets count bytes of the
// stripped text.
struct script_compile_trace {
    // For each byte of the code, the start of the token it came from; for
    // punctuation, its own character.
    std::uint32_t code_at[script_code_limit];
    // Where a failed compile stopped: the refused character, or the start of
    // the token it could not take. 0 when there was no text.
    std::uint32_t stop;
    // Bytes of the stripped text compiled.
    std::uint32_t length;
};

// file_load_script, also filling `trace` and `origin`, which receives the
// offset before stripping of every byte left (room for `size` entries).
int file_load_script_traced(world& w, std::uint8_t* buffer, std::uint32_t size,
                            std::uint32_t* origin, script_compile_trace& trace);

// Compiles stripped text. Returns a new record, or nullptr after reporting why
// (or, when no memory could be had, without a message). Free with
// script_program_free.
script_program* script_compile(script_compiler& compiler, const std::uint8_t* text,
                               std::uint32_t length);
// script_compile, also filling `trace`.
script_program* script_compile_traced(script_compiler& compiler, const std::uint8_t* text,
                                      std::uint32_t length, script_compile_trace& trace);
void script_program_free(script_program* program);

// '=' operator character, '(' ')' '{' '}' themselves, 'n' digit, ';',
// 't' name character, 'F' refused.
char script_char_class(std::uint8_t c);

// The steps of a compile; each returns -1 after reporting a message.
// `token` is zero-filled to 32 bytes.
int script_emit_token(script_compiler& compiler, script_program& program, char token_class,
                      const char (&token)[script_name_size]);
// The index of the number in `numbers`, adding it when new.
int script_number(error_list& errors, script_program& program,
                  const char (&token)[script_name_size]);
// Appends a kind byte, and for '=', 'n' and 't' the index byte after it.
int script_push(error_list& errors, script_program& program, std::uint8_t kind, std::uint8_t index);
