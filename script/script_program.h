// The compiled behaviour script, the table of script names and the operators:
// what the compiler writes and the interpreter reads.
#pragma once

#include <cstddef>
#include <cstdint>

// The code, its two length bytes included, stays below this many bytes; a
// skip through the code never reads beyond it.
inline constexpr std::int32_t script_code_limit = 20480;
// The numbers table after the code: a 16-bit count, then 255 values at most.
inline constexpr std::int32_t script_numbers_room = 512;
inline constexpr std::int32_t script_image_size = script_code_limit + script_numbers_room;

inline constexpr int script_numbers_max = 256;
inline constexpr int script_names_max = 256;
inline constexpr int script_name_size = 32; // a name of at most 30 characters, zero-filled
inline constexpr int script_token_max = 30; // longest token of one class
inline constexpr int script_builtin_count = 48;
inline constexpr int script_first_variable = 36; // variables 36..255 live in the record
inline constexpr int script_braces_max = 16;

// Item kinds of the byte code, with an index byte after them.
inline constexpr std::uint8_t script_kind_operator = '=';
inline constexpr std::uint8_t script_kind_number = 'n';
inline constexpr std::uint8_t script_kind_name = 't';

// Whether an item of this kind has an index byte after its kind byte:
// operators, numbers and names do; punctuation is its one byte.
inline bool script_kind_has_index(std::uint8_t kind) {
    return kind == script_kind_operator || kind == script_kind_number || kind == script_kind_name;
}

// Indexes of the built-in names. The ranges give their roles: 0..3 keywords,
// 4..34 read-only outputs (8..20 the biology patterns), 35 the brain cell,
// 36..47 inputs the script sets, 48 and up names added by scripts.
enum script_name_index : std::uint8_t {
    script_function = 0,
    script_run = 1,
    script_while = 2,
    script_if = 3,
    script_vector_x = 4,
    script_vector_y = 5,
    script_random = 6,
    script_water_level = 7,
    script_biology_area = 8,
    script_biology_mouse = 17,
    script_biology_eagle = 20,
    script_biology_output = 21,
    script_hungry = 22,
    script_location_z = 23,
    script_test_z = 24,
    script_is_visible = 25,
    script_time = 26,
    script_date = 27,
    script_current_being = 28,
    script_number_beings = 29,
    script_location_x = 30,
    script_location_y = 31,
    script_id_number = 32,
    script_date_of_birth = 33,
    script_weather = 34,
    script_brain_value = 35,
    script_vector_angle = 36,
    script_facing = 37,
    script_speed = 38,
    script_energy = 39,
    script_brain_x = 40,
    script_brain_y = 41,
    script_brain_z = 42,
    script_select_being = 43,
    script_test_x = 44,
    script_test_y = 45,
    script_biology_operator = 46,
    script_being = 47,
};

// Operator numbers, the order of script_operators.
enum script_operator : std::uint8_t {
    script_op_minus = 0,
    script_op_plus = 1,
    script_op_times = 2,
    script_op_and = 3,
    script_op_xor = 4,
    script_op_or = 5,
    script_op_greater = 6,
    script_op_less = 7,
    script_op_equal = 8,
    script_op_not_equal = 9,
    script_op_logical_and = 10,
    script_op_logical_or = 11,
    script_op_divide = 12,
    script_op_assign = 13,
};
inline constexpr int script_operator_count = 14;

// Each text zero-filled to four bytes, as tokens are compared.
extern const char script_operators[script_operator_count][4];

// An open block of a run. data[0] tells the kind: 0 an `if` or the `being`
// body; 'f' a call just made, 'r' a function body running (both with the body
// start in bytes 1-2 and the return position in bytes 3-4); 'n' or 't' a
// `while` loop, whose data is a copy of its condition's code.
struct script_brace {
    std::uint8_t data[8];
    std::int32_t resume;
};
static_assert(sizeof(script_brace) == 12);

inline constexpr std::uint8_t script_brace_call = 'f';
inline constexpr std::uint8_t script_brace_return = 'r';

struct script_watch;

struct script_program {
    std::int32_t length; // valid bytes of the image: the code, then the numbers table
    // Bytes 0-1: the code length, 16-bit little-endian, counting themselves.
    // Then the code, then the numbers count and numbers 1.. as 16-bit values.
    // Everything after `length` stays zero.
    std::uint8_t image[script_image_size];
    std::int32_t numbers[script_numbers_max];
    std::int32_t variables[script_names_max - script_first_variable];
    // What each variable holds at the start of every run: 0, or the value a
    // parameter was set to (script_param_set).
    std::int32_t starts[script_names_max - script_first_variable];
    std::int32_t depth;
    script_brace brace_stack[script_braces_max];
    std::uint8_t being_started;
    // The being the script is being run for; set before each run.
    std::uint32_t current_being;
    // Where the run in progress tells what it does, or nullptr; set when a
    // run starts.
    script_watch* watch;
    // Entries of `numbers` in use while compiling.
    std::uint16_t number_count;
};

// A 16-bit little-endian value of the image.
inline std::int32_t script_get_16(const std::uint8_t* at) {
    return at[0] | (at[1] << 8);
}

inline std::int32_t script_code_length(const script_program& s) {
    return script_get_16(s.image);
}

// Whether the code names the name of `index` anywhere: read, assigned, run
// or as the name of a function.
bool script_names_name(const script_program& s, std::uint8_t index);

// The names the byte code refers to by index: 48 built-in names, then every
// name any compile in the same world has met, in the order met. A world
// keeps one table for its whole life, so the indexes of one script stay
// valid when another is loaded.
struct script_name_table {
    char names[script_names_max][script_name_size];
    std::uint32_t count;
};

// The table of the 48 built-in names.
script_name_table script_names_fresh();

// Index of a zero-filled 32-byte name, adding it when new; -1 when it is new
// and the table is full (nothing is reported here).
int script_name_index_of(script_name_table& table, const char (&name)[script_name_size]);
