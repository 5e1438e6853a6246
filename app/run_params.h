// A script's parameters for a run: the values its own variables start at,
// set on the script in place and checked against the names it has, in the
// words every front end refuses a wrong one with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/script_params.h"

struct world;

struct run_param {
    std::string name;
    std::int32_t value = 0;
};

// Starts every run of the world's script in place (the one at `path`) with
// each parameter's variable at its value. "" when all are set; else why the
// first that cannot be is refused, naming it: a built-in name, a function,
// or a name the script does not have.
std::string run_params_set(world& w, const std::string& path, const std::vector<run_param>& params);

// The names a script adds, from its text as read, compiled as Open Script
// compiles it in a world of its own. False when it does not compile.
bool run_script_names(const std::vector<std::uint8_t>& text, std::vector<script_own_name>& names);

// Why `name` cannot be a parameter of the script at `path` whose own names
// are `names`, or "" when it can.
std::string run_param_refusal(const std::string& path, const std::vector<script_own_name>& names,
                              const std::string& name);
