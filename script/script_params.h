// A script's own names and its parameters: the variables whose value at the
// start of a run matters, which a run may be started with at another value
// than 0.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/script_program.h"

struct world;

// A name a script adds to the built-in ones.
struct script_own_name {
    std::string name;
    std::uint8_t index = 0;
    bool function = false; // named by function(NAME) or run(NAME)
    // A run may read it before writing it, so the value it starts with
    // matters: a parameter of the script.
    bool parameter = false;
};

// The names the code of `s` adds (indexes from script_builtin_count on in
// `names`), in the order the code first names them. Whether a name is read
// before it is written is told from the code as a run would go through it:
// the body of `being` from its start, a function's body where `run` calls
// it, and a write inside an `if` or `while` body counting only within that
// body.
std::vector<script_own_name> script_own_names(const script_program& s,
                                              const script_name_table& names);

enum class script_param_outcome : std::uint8_t {
    set,
    no_script,     // the world has no compiled script in place
    built_in,      // a name of the language's own
    not_in_script, // a name the script does not contain
    function,      // a name the script gives a function
};

// Every run of the world's compiled script, for every being, starts with
// its variable `name` at `value` instead of 0, until another script is put
// in place.
script_param_outcome script_param_set(world& w, const std::string& name, std::int32_t value);
// Every variable of the world's compiled script back to starting at 0.
void script_params_clear(world& w);
