// The table of script names and the operator texts.
#include <algorithm>
#include <cstring>

#include "script/script_program.h"

// Holds the two lists whose positions serve as index bytes in the code: the operator texts and the
// names. A fresh name table starts with the built-in names, and lookups append new ones behind
// them without moving any, so an index once given keeps its meaning. The last function reads
// finished code back, stepping by the same item sizes the compiler wrote.
const char script_operators[script_operator_count][4] = {
    "-", "+", "*", "&", "^", "|", ">", "<", "==", "!=", "&&", "||", "/", "=",
};

namespace {

// The index of each name is its meaning to the interpreter; never reorder.
constexpr const char* builtin_names[script_builtin_count] = {
    "function",
    "run",
    "while",
    "if",
    "vector_x",
    "vector_y",
    "random",
    "water_level",
    "biology_area",
    "biology_height",
    "biology_water",
    "biology_moving_sun",
    "biology_total_sun",
    "biology_bush",
    "biology_grass",
    "biology_tree",
    "biology_insect",
    "biology_mouse",
    "biology_parrot",
    "biology_lizard",
    "biology_eagle",
    "biology_output",
    "hungry",
    "location_z",
    "test_z",
    "is_visible",
    "time",
    "date",
    "current_being",
    "number_beings",
    "location_x",
    "location_y",
    "id_number",
    "date_of_birth",
    "weather",
    "brain_value",
    "vector_angle",
    "facing",
    "speed",
    "energy",
    "brain_x",
    "brain_y",
    "brain_z",
    "select_being",
    "test_x",
    "test_y",
    "biology_operator",
    "being",
};

} // namespace

script_name_table script_names_fresh() {
    script_name_table t{};
    for (int i = 0; i < script_builtin_count; ++i) {
        // Copying at most 31 bytes into the zeroed table leaves a zero tail, which the lookup
        // compares too.
        std::strncpy(t.names[i], builtin_names[i], script_name_size - 1);
    }
    t.count = script_builtin_count;
    return t;
}

int script_name_index_of(script_name_table& table, const char (&name)[script_name_size]) {
    for (std::uint32_t i = 0; i < table.count; ++i) {
        if (std::memcmp(table.names[i], name, script_name_size) == 0) return static_cast<int>(i);
    }
    // The count is also the next free index: the first new name in a fresh table gets 48, the last
    // possible one 255, which still fits an index byte.
    if (table.count == script_names_max) return -1;
    std::memcpy(table.names[table.count], name, script_name_size);
    return static_cast<int>(table.count++);
}

bool script_names_name(const script_program& s, std::uint8_t index) {
    const std::int32_t end = std::min(script_code_length(s), script_code_limit);
    for (std::int32_t at = 2; at < end;) {
        const std::uint8_t kind = s.image[at];
        if (!script_kind_has_index(kind)) {
            ++at;
            continue;
        }
        // Items with an index are passed as pairs, because an index byte may equal a kind: number
        // 116 has the same value as 't' and would otherwise be taken for the start of a name.
        if (kind == script_kind_name && at + 1 < end && s.image[at + 1] == index) return true;
        at += 2;
    }
    return false;
}
