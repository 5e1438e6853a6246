// Parameters of a script: set on the one in place, or checked against a
// script's text before anything runs.
#include "app/run_params.h"

#include "script/script_compile.h"
#include "script/script_program.h"
#include "script/script_state.h"
#include "sim/world.h"

namespace {

// Makes the closing words of a refusal, leaving functions out because they cannot be parameters:
// a, b and c give "its variables are a, b and c".
std::string variables_of(const std::vector<script_own_name>& names) {
    std::vector<std::string> variables;
    for (const script_own_name& n : names) {
        if (!n.function) variables.push_back(n.name);
    }
    if (variables.empty()) return "it has no variables of its own";
    std::string line = "its variables are ";
    for (std::size_t i = 0; i < variables.size(); ++i) {
        // The conditional applies to the separator alone: " and " goes before the last name, a
        // comma before the others in between.
        if (i > 0) line += i + 1 == variables.size() ? " and " : ", ";
        line += variables[i];
    }
    return line;
}

// Looks in a fresh name table rather than the world's, and only at its first script_builtin_count
// entries.
bool built_in(const std::string& name) {
    const script_name_table fresh = script_names_fresh();
    for (int i = 0; i < script_builtin_count; ++i) {
        if (name == fresh.names[i]) return true;
    }
    return false;
}

} // namespace

// Built-in names are ruled out first, so one is refused as such whatever `names` holds. After that
// the first entry with the same name decides.
std::string run_param_refusal(const std::string& path, const std::vector<script_own_name>& names,
                              const std::string& name) {
    const std::string quoted = "'" + name + "'";
    if (built_in(name)) {
        return quoted + " is a built-in name: a parameter is one of the script's own variables";
    }
    for (const script_own_name& n : names) {
        if (n.name != name) continue;
        if (n.function) return quoted + " is a function of " + path + ", not a variable";
        return "";
    }
    return quoted + " is not a name of " + path + ": " + variables_of(names);
}

std::string run_params_set(world& w, const std::string& path,
                           const std::vector<run_param>& params) {
    // Parameters are set in order and the first failure ends the loop. Nothing here undoes those
    // set before it, so a caller that gets a reason back may hold a script with some of its
    // parameters set.
    for (const run_param& p : params) {
        if (script_param_set(w, p.name, p.value) == script_param_outcome::set) continue;
        const script_program* s = script_loaded(w);
        // The names are gathered only to word the refusal; with no script loaded the list is
        // empty.
        const std::vector<script_own_name> names =
            s != nullptr ? script_own_names(*s, script_names(w)) : std::vector<script_own_name>{};
        const std::string why = run_param_refusal(path, names, p.name);
        return why.empty() ? "'" + p.name + "': there is no script to set it in" : why;
    }
    return "";
}

bool run_script_names(const std::vector<std::uint8_t>& text, std::vector<script_own_name>& names) {
    world w;
    std::vector<std::uint8_t> bytes = text;
    bytes.push_back(0); // so that an empty text still has a buffer
    // The size passed leaves out the added zero byte, and a result of 0 means the text compiled.
    const bool compiled =
        file_load_script(w, bytes.data(), static_cast<std::uint32_t>(bytes.size() - 1)) == 0;
    // `names` is written only on success, so after a failure the caller's list is as it was. The
    // script is dereferenced without a null test because it has just been loaded.
    if (compiled) names = script_own_names(*script_loaded(w), script_names(w));
    return compiled;
}
