// The small expressions a run is asked to watch: measures, each a column of
// the stats table aggregated over the beings, and conditions, which compare
// columns (or a being's fields) with whole numbers. Read here, with every
// mistake placed at its column; computed by app/run_measure.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The fields of a being a measure may aggregate and a condition compare:
// the being table's columns after `cycle` and `minute`, then `age`, the
// minutes since the start of the day the being was born (its record keeps
// the day only), and `height`, the land under it.
enum class run_field : std::uint8_t {
    being,
    id,
    x,
    y,
    facing,
    speed,
    energy,
    female,
    date_of_birth,
    state,
    awake,
    gene_0,
    gene_1,
    gene_2,
    gene_3,
    gene_4,
    gene_5,
    gene_6,
    gene_7,
    awake_r1,
    awake_r2,
    awake_r3,
    asleep_r1,
    asleep_r2,
    asleep_r3,
    age,
    height,
};
inline constexpr int run_field_count = 27;
extern const char* const run_field_names[run_field_count];

// The stats table's own columns, in their order: what a stop condition
// compares, with the measures after them.
inline constexpr int run_stats_column_count = 10;
extern const char* const run_stats_column_names[run_stats_column_count];

enum class run_compare : std::uint8_t {
    equal,
    not_equal,
    less,
    less_equal,
    greater,
    greater_equal
};

// A condition as a tree of nodes: a comparison of name `name` (an index
// into the names the condition was read against) with `value`, or `both`
// or `either` of the nodes `left` and `right`. The root is the last node.
struct run_condition_node {
    enum class op : std::uint8_t { compare, both, either } kind = op::compare;
    std::uint16_t name = 0;
    run_compare compare = run_compare::equal;
    std::int64_t value = 0;
    std::uint16_t left = 0;
    std::uint16_t right = 0;
};

struct run_condition {
    std::vector<run_condition_node> nodes; // none: no condition
    std::string text;                      // as written

    bool empty() const { return nodes.empty(); }
};

enum class run_aggregate : std::uint8_t { count, sum, mean, min, max };

// A column of the caller's own: AGG(FIELD), AGG(FIELD where COND), or for
// count the field left out, count() or count(where COND).
struct run_measure {
    std::string name;
    run_aggregate aggregate = run_aggregate::count;
    int field = -1;      // a run_field, or -1 for count without one
    run_condition where; // over run_field_names; empty: every being
    std::string text;    // the expression as written
};

// A mistake: at `column` (from 1) of the text read, what is wrong.
struct run_expr_error {
    std::size_t column = 1;
    std::string what;
};

// Whether `name` may name a column: a letter or `_`, then letters, digits
// and `_`.
bool run_column_name_valid(std::string_view name);

// Reads the measure `name` = `text`. A name that is not a column name, or
// that is a column of the stats table already, is refused with
// `error.column` 0: the fault is the name's, not the text's.
bool run_measure_read(std::string_view name, std::string_view text, run_measure& measure,
                      run_expr_error& error);

// Reads a condition comparing the `names` with whole numbers, joined by
// `and` (which binds first) and `or`, with parentheses. `kind` says what a
// name is in a refusal of another: "a stats column or measure".
bool run_condition_read(std::string_view text, const std::vector<std::string>& names,
                        const char* kind, run_condition& condition, run_expr_error& error);

// What a stop condition's names are, for its refusals.
inline constexpr char run_stop_names_kind[] = "a stats column or measure";

// The names a stop condition compares: the stats columns, then the measures.
std::vector<std::string> run_stop_names(const std::vector<run_measure>& measures);

// The value of a name or a measure where a condition is tested; not
// `known` where there is none (a mean over no being), which makes every
// comparison of it false.
struct run_value {
    std::int64_t value = 0;
    bool known = false;
};

// Whether `condition` holds for the values of its names, as many as the
// names it was read against. An empty condition never holds.
bool run_condition_holds(const run_condition& condition, const run_value* values);
