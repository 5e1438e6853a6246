// A script's own names, which of them it reads before writing, and the
// values its runs start them at.
#include "script/script_params.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "script/script_state.h"

namespace {

// Walks the code as a run goes through it, statement by statement, without
// running anything: which names are written for certain before a read.
// The grammar is checked only as far as the walk needs; code a run would
// refuse ends the walk there.
class name_walk {
  public:
    explicit name_walk(const script_program& s)
        : code_(s.image), end_(std::min(script_code_length(s), script_code_limit)) {}

    void walk() {
        std::bitset<script_names_max> written;
        std::int32_t p = 2;
        while (p < end_ && code_[p] != '}' && (p = statement(p, written)) > 0) {}
    }

    std::bitset<script_names_max> functions;
    std::bitset<script_names_max> read_first;

  private:
    // Steps the walk may take in all: calls that call calls could otherwise
    // walk one body a great many times.
    static constexpr int budget = 1 << 20;

    bool at(std::int32_t p, std::uint8_t byte) const { return p < end_ && code_[p] == byte; }

    // The names an operand list from `p` up to `stop` reads; the position of
    // `stop`, or -1.
    std::int32_t reads(std::int32_t p, std::uint8_t stop, const std::bitset<script_names_max>& w) {
        while (p < end_ && code_[p] != stop) {
            const std::uint8_t kind = code_[p];
            if (!script_kind_has_index(kind) || p + 1 >= end_) return -1;
            const std::uint8_t index = code_[p + 1];
            if (kind == script_kind_name && index >= script_builtin_count && !w[index]) {
                read_first[index] = true;
            }
            p += 2;
        }
        return p < end_ ? p : -1;
    }

    // The position just after the '}' that closes the block whose body
    // starts at `p`, or -1.
    std::int32_t after_block(std::int32_t p) const {
        int depth = 1;
        while (p < end_) {
            const std::uint8_t c = code_[p++];
            if (script_kind_has_index(c)) ++p;
            if (c == '{') ++depth;
            if (c == '}' && --depth == 0) return p;
        }
        return -1;
    }

    // Walks the statements of a body from `p` to its '}'; the position after
    // that '}', or -1.
    std::int32_t body(std::int32_t p, std::bitset<script_names_max>& written) {
        while (p > 0 && p < end_ && code_[p] != '}') p = statement(p, written);
        return p > 0 && p < end_ ? p + 1 : -1;
    }

    // The statement at `p`; the position of the next, or -1 to end the walk.
    std::int32_t statement(std::int32_t p, std::bitset<script_names_max>& written) {
        if (++steps_ > budget || !at(p, script_kind_name) || p + 1 >= end_) return -1;
        const std::uint8_t name = code_[p + 1];
        if (name > script_if) {
            // NAME = EXPR ;
            if (!at(p + 2, script_kind_operator) || !at(p + 3, script_op_assign)) return -1;
            const std::int32_t semicolon = reads(p + 4, ';', written);
            if (semicolon < 0) return -1;
            written[name] = true;
            return semicolon + 1;
        }
        if (!at(p + 2, '(')) return -1;
        if (name == script_function || name == script_run) {
            if (!at(p + 3, script_kind_name) || !at(p + 5, ')') || p + 4 >= end_) return -1;
            const std::uint8_t callee = code_[p + 4];
            functions[callee] = true;
            if (name == script_run) {
                if (!at(p + 6, ';')) return -1;
                if (bodies_[callee] > 0 && !calling_[callee]) {
                    // A call runs the whole body: what it writes is written.
                    calling_[callee] = true;
                    body(bodies_[callee], written);
                    calling_[callee] = false;
                }
                return p + 7;
            }
            if (!at(p + 6, '{')) return -1;
            if (callee == script_being) return body(p + 7, written);
            if (bodies_[callee] == 0) bodies_[callee] = p + 7;
            return after_block(p + 7);
        }
        // if ( EXPR ) { ... } and while ( EXPR ) { ... }
        const std::int32_t close = reads(p + 3, ')', written);
        if (close < 0 || !at(close + 1, '{')) return -1;
        // What the body writes is written only if it runs.
        std::bitset<script_names_max> inside = written;
        body(close + 2, inside);
        return after_block(close + 2);
    }

    const std::uint8_t* code_;
    std::int32_t end_;
    std::int32_t bodies_[script_names_max] = {};
    std::bitset<script_names_max> calling_;
    int steps_ = 0;
};

} // namespace

std::vector<script_own_name> script_own_names(const script_program& s,
                                              const script_name_table& names) {
    name_walk walk(s);
    walk.walk();
    std::vector<script_own_name> own;
    std::bitset<script_names_max> seen;
    const std::int32_t end = std::min(script_code_length(s), script_code_limit);
    for (std::int32_t p = 2; p + 1 < end;) {
        const std::uint8_t kind = s.image[p];
        if (!script_kind_has_index(kind)) {
            ++p;
            continue;
        }
        const std::uint8_t index = s.image[p + 1];
        p += 2;
        if (kind != script_kind_name || index < script_builtin_count || seen[index]) continue;
        seen[index] = true;
        script_own_name n;
        n.name.assign(names.names[index], strnlen(names.names[index], script_name_size));
        n.index = index;
        n.function = walk.functions[index];
        n.parameter = !n.function && walk.read_first[index];
        own.push_back(n);
    }
    return own;
}

script_param_outcome script_param_set(world& w, const std::string& name, std::int32_t value) {
    script_program* s = script_loaded(w);
    if (s == nullptr) return script_param_outcome::no_script;
    const script_name_table& names = script_names(w);
    for (std::uint32_t i = 0; i < names.count; ++i) {
        if (name != std::string(names.names[i], strnlen(names.names[i], script_name_size))) {
            continue;
        }
        if (i < script_builtin_count) return script_param_outcome::built_in;
        for (const script_own_name& own : script_own_names(*s, names)) {
            if (own.index != i) continue;
            if (own.function) return script_param_outcome::function;
            s->starts[i - script_first_variable] = value;
            return script_param_outcome::set;
        }
        break;
    }
    return script_param_outcome::not_in_script;
}

void script_params_clear(world& w) {
    if (script_program* s = script_loaded(w)) std::memset(s->starts, 0, sizeof s->starts);
}
