// Reading measures and conditions: a tokenizer and a small recursive
// descent, each mistake told at the column of the token it concerns.
#include "app/run_expr.h"

#include <cctype>
#include <limits>

#include "app/names_listed.h"

// Turns the text of a measure or condition into a run_measure or run_condition, and later tests a
// condition against values. The reader stays one token ahead while its methods append nodes to the
// condition's vector, children before parents. Faults unwind as exceptions to run_measure_read and
// run_condition_read, which clear the result and report the column. Names are kept as indexes, so
// the name tables, run_stop_names and the values given to run_condition_holds must agree in order;
// the entries here follow run_field.
const char* const run_field_names[run_field_count] = {
    "being",         "id",       "x",         "y",
    "facing",        "speed",    "energy",    "female",
    "date_of_birth", "state",    "awake",     "gene_0",
    "gene_1",        "gene_2",   "gene_3",    "gene_4",
    "gene_5",        "gene_6",   "gene_7",    "awake_r1",
    "awake_r2",      "awake_r3", "asleep_r1", "asleep_r2",
    "asleep_r3",     "age",      "height",
};

// These lead the list of run_stop_names, so in a stop condition `minute` is name 9 and the first
// measure is name 10.
const char* const run_stats_column_names[run_stats_column_count] = {
    "cycle",   "time",   "date",   "weather",     "number_beings",
    "females", "births", "deaths", "mean_energy", "minute",
};

namespace {

std::string quote(std::string_view text) {
    std::string quoted = "'";
    quoted.append(text);
    quoted += '\'';
    return quoted;
}

bool name_start(char c) {
    // The cast matters: isalpha is undefined for a negative char, which a byte above 127 can be.
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool name_char(char c) {
    return name_start(c) || std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// One piece of the text. `text` is a view into the string being read, so a token must not outlive
// that string. A `bad` token raises no fault by itself; the method that expected something else
// there refuses it.
struct token {
    enum class kind : std::uint8_t { end, name, number, open, close, compare, bad } type;
    std::size_t at = 0; // offset in the text
    std::string_view text;
    run_compare compare = run_compare::equal;
};

std::vector<std::string> field_list() {
    return {std::begin(run_field_names), std::end(run_field_names)};
}

// A fault at a token, thrown to the top of the reading.
struct fault {
    // Counted from 0; the catching functions add 1 to make a column.
    std::size_t at;
    std::string what;
};

// Holds the text, the position after the token in `next_`, and that one token of lookahead, which
// is enough to choose each branch of the grammar. The constructor reads the first token, so next()
// is meaningful at once. `kind` is kept as a pointer and has to outlive the reader.
class reader {
  public:
    reader(std::string_view text, const char* kind) : text_(text), kind_(kind) { advance(); }

    const token& next() const { return next_; }

    // Returns a copy, because advance() overwrites `next_`. At the end of the text it keeps
    // returning the end token.
    token take() {
        const token t = next_;
        advance();
        return t;
    }

    [[noreturn]] void fail(const token& t, const std::string& what) const {
        throw fault{t.at, what};
    }

    // What stands at a token, for a message.
    static std::string shown(const token& t) {
        return t.type == token::kind::end ? "the end" : quote(t.text);
    }

    // `and`, `or` and `where` are ordinary name tokens to the tokenizer; only this exact,
    // case-sensitive match at the right place makes them keywords.
    bool is_word(const token& t, std::string_view word) const {
        return t.type == token::kind::name && t.text == word;
    }

    // The condition from the next token on: `and` binds more closely than
    // `or`, and parentheses group.
    std::uint16_t either(run_condition& c, const std::vector<std::string>& names) {
        // Operators group from the left and each join is appended after its operands. For "x > 5
        // and y < 3 or id == 1" the nodes are 0 and 1 for x and y, 2 for both(0, 1), 3 for id and
        // 4 for either(2, 3), so the root comes last.
        std::uint16_t left = both(c, names);
        while (is_word(next_, "or")) {
            take();
            const std::uint16_t right = both(c, names);
            left = joined(c, run_condition_node::op::either, left, right);
        }
        return left;
    }

  private:
    std::uint16_t both(run_condition& c, const std::vector<std::string>& names) {
        std::uint16_t left = comparison(c, names);
        while (is_word(next_, "and")) {
            take();
            const std::uint16_t right = comparison(c, names);
            left = joined(c, run_condition_node::op::both, left, right);
        }
        return left;
    }

    std::uint16_t add(run_condition& c, const run_condition_node& n) const {
        // The last node accepted has index 65534, so the cast below cannot lose bits.
        if (c.nodes.size() == nodes_most) fail(next_, "the condition is too long");
        c.nodes.push_back(n);
        return static_cast<std::uint16_t>(c.nodes.size() - 1);
    }

    // `left` and `right` must already be in the vector; children thus have lower indexes than
    // their parent, and the walk in holds() ends.
    std::uint16_t joined(run_condition& c, run_condition_node::op kind, std::uint16_t left,
                         std::uint16_t right) const {
        run_condition_node n;
        n.kind = kind;
        n.left = left;
        n.right = right;
        return add(c, n);
    }

    // Reads one comparison, or a parenthesized condition by going back into either(). Parentheses
    // add no node: the index of the inner condition is passed up as it is.
    std::uint16_t comparison(run_condition& c, const std::vector<std::string>& names) {
        if (next_.type == token::kind::open) {
            // Tested before the parenthesis is taken, so the fault points at it: 64 open levels
            // are accepted and the 65th is refused. Parentheses side by side don't add up, as the
            // depth drops again after each.
            if (++depth_ > depth_most) fail(next_, "parentheses nest too deep");
            take();
            const std::uint16_t inner = either(c, names);
            --depth_;
            if (next_.type != token::kind::close) {
                fail(next_, "expected ')' to close the '(', not " + shown(next_));
            }
            take();
            return inner;
        }
        const token name = take();
        if (name.type != token::kind::name) {
            fail(name, "expected a name to compare, not " + shown(name));
        }
        run_condition_node n;
        bool found = false;
        // The first match wins, so if a name is listed twice the condition compares the earlier
        // one.
        for (std::size_t i = 0; i < names.size() && !found; ++i) {
            if (names[i] == name.text) {
                n.name = static_cast<std::uint16_t>(i);
                found = true;
            }
        }
        if (!found) fail(name, shown(name) + " is not " + kind_ + ": it is " + names_listed(names));
        const token compare = take();
        if (compare.type != token::kind::compare) {
            fail(compare, "expected a comparison, ==, !=, <, <=, > or >=, after " + shown(name) +
                              ", not " + shown(compare));
        }
        n.compare = compare.compare;
        const token number = take();
        if (number.type != token::kind::number) {
            fail(number, "expected a whole number to compare " + shown(name) + " with, not " +
                             shown(number));
        }
        n.value = value_of(number);
        return add(c, n);
    }

    // Expects a number token from advance(): an optional minus sign, then at least one digit.
    std::int64_t value_of(const token& t) const {
        const bool negative = t.text.front() == '-';
        // Digits past what a 64-bit value holds are refused, not wrapped.
        std::uint64_t magnitude = 0;
        constexpr std::uint64_t most = std::numeric_limits<std::int64_t>::max();
        for (const char d : t.text.substr(negative ? 1 : 0)) {
            const auto digit = static_cast<std::uint64_t>(d - '0');
            // Tested before multiplying, so the sum cannot wrap. With 922337203685477580 read so
            // far, a further 7 gives exactly the maximum and passes, while an 8 lowers the limit
            // to 922337203685477579 and is refused. The sign plays no part, so the lowest value
            // accepted is -9223372036854775807.
            if (magnitude > (most - digit) / 10) fail(t, shown(t) + " is too large");
            magnitude = magnitude * 10 + digit;
        }
        return negative ? -static_cast<std::int64_t>(magnitude)
                        : static_cast<std::int64_t>(magnitude);
    }

    // Puts the next token in `next_` and moves `at_` past it. Every branch consumes at least one
    // character, so reading always progresses.
    void advance() {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])) != 0) {
            ++at_;
        }
        // The end token sits one past the last character, so a text that breaks off is faulted
        // there: "count(" at column 7.
        token t{token::kind::end, at_, {}, run_compare::equal};
        if (at_ == text_.size()) {
            next_ = t;
            return;
        }
        const std::size_t start = at_;
        const char c = text_[at_];
        // A null character stands in for the missing neighbour at the end of the text, and matches
        // none of the tests below.
        const char d = at_ + 1 < text_.size() ? text_[at_ + 1] : '\0';
        // A name takes as many characters as it can, but a number stops at the first non-digit:
        // "12ab" is the number 12 and then the name `ab`, which the parser refuses where it
        // expects a joining word or the end.
        if (name_start(c)) {
            while (at_ < text_.size() && name_char(text_[at_])) ++at_;
            t.type = token::kind::name;
        } else if (std::isdigit(static_cast<unsigned char>(c)) != 0 ||
                   (c == '-' && std::isdigit(static_cast<unsigned char>(d)) != 0)) {
            ++at_;
            while (at_ < text_.size() &&
                   std::isdigit(static_cast<unsigned char>(text_[at_])) != 0) {
                ++at_;
            }
            t.type = token::kind::number;
        } else if (c == '(' || c == ')') {
            ++at_;
            t.type = c == '(' ? token::kind::open : token::kind::close;
        } else if ((c == '=' || c == '!') && d == '=') {
            at_ += 2;
            t.type = token::kind::compare;
            t.compare = c == '=' ? run_compare::equal : run_compare::not_equal;
        } else if (c == '<' || c == '>') {
            const bool or_equal = d == '=';
            at_ += or_equal ? 2 : 1;
            t.type = token::kind::compare;
            t.compare = c == '<' ? (or_equal ? run_compare::less_equal : run_compare::less)
                                 : (or_equal ? run_compare::greater_equal : run_compare::greater);
        } else {
            ++at_;
            t.type = token::kind::bad;
        }
        t.at = start;
        t.text = text_.substr(start, at_ - start);
        next_ = t;
    }

    // Bounds that keep a long or deeply nested text from costing more than
    // its length: node numbers fit their 16 bits, the descent its stack.
    static constexpr std::size_t nodes_most = 65535;
    static constexpr int depth_most = 64;

    std::string_view text_;
    const char* kind_;
    // Already past `next_`, so it is no use for placing a fault; the token's own `at` is.
    std::size_t at_ = 0;
    int depth_ = 0;
    token next_{token::kind::end, 0, {}, run_compare::equal};
};

// Keeps a measure from taking a stats column's name, which would make that name ambiguous in a
// stop condition.
bool is_stats_column(std::string_view name) {
    for (const char* column : run_stats_column_names) {
        if (name == column) return true;
    }
    return false;
}

constexpr char being_field_kind[] = "a field of a being";

struct aggregate_name {
    const char* name;
    run_aggregate aggregate;
};
constexpr aggregate_name aggregates[] = {{"count", run_aggregate::count},
                                         {"sum", run_aggregate::sum},
                                         {"mean", run_aggregate::mean},
                                         {"min", run_aggregate::min},
                                         {"max", run_aggregate::max}};

// Reads the aggregate, the parenthesis, an optional field, an optional `where` condition and the
// closing parenthesis, in that order. It fills `m` as it goes, so after a fault `m` is half
// written and the caller has to reset it. `m` must arrive fresh, since a `field` of -1 is taken to
// mean none was found.
void read_measure(reader& r, run_measure& m) {
    const token agg = r.take();
    bool found = false;
    for (const aggregate_name& a : aggregates) {
        if (agg.type == token::kind::name && agg.text == a.name) {
            m.aggregate = a.aggregate;
            found = true;
        }
    }
    if (!found) {
        r.fail(agg,
               "expected count, sum, mean, min or max, as mean(energy), not " + reader::shown(agg));
    }
    const std::string aggregate(agg.text);
    if (r.next().type != token::kind::open) {
        r.fail(r.next(), "expected '(' after " + aggregate + ", not " + reader::shown(r.next()));
    }
    r.take();
    const std::vector<std::string> fields = field_list();
    // `where` is kept from being read as a field, so that "count(where energy > 5)" goes on to the
    // condition.
    if (r.next().type == token::kind::name && !r.is_word(r.next(), "where")) {
        const token field = r.take();
        for (int i = 0; i < run_field_count; ++i) {
            // The position in the table is the run_field value stored: `energy` gives 6.
            if (field.text == run_field_names[i]) m.field = i;
        }
        if (m.field < 0) {
            r.fail(field, reader::shown(field) + " is not " + being_field_kind + ": it is " +
                              names_listed(fields));
        }
    } else if (m.aggregate != run_aggregate::count) {
        r.fail(r.next(), aggregate + " needs a field, as " + aggregate + "(energy), before " +
                             reader::shown(r.next()));
    }
    if (r.is_word(r.next(), "where")) {
        r.take();
        // Stops at the first token that cannot continue the condition, which the next test
        // requires to be the closing parenthesis.
        r.either(m.where, fields);
    }
    if (r.next().type != token::kind::close) {
        r.fail(r.next(), "expected " + std::string(m.where.empty() ? "where or " : "and, or, ") +
                             "')', not " + reader::shown(r.next()));
    }
    r.take();
    // Without this, text after a complete measure, as in "count() 5", would be silently ignored.
    if (r.next().type != token::kind::end) {
        r.fail(r.next(), "expected the end after ')', not " + reader::shown(r.next()));
    }
}

} // namespace

bool run_column_name_valid(std::string_view name) {
    if (name.empty() || !name_start(name.front())) return false;
    for (const char c : name) {
        if (!name_char(c)) return false;
    }
    return true;
}

bool run_measure_read(std::string_view name, std::string_view text, run_measure& measure,
                      run_expr_error& error) {
    measure = run_measure{};
    const std::string quoted = quote(name);
    // The name is checked before any of the text is read, so a bad name is reported even when the
    // expression is wrong too.
    if (!run_column_name_valid(name)) {
        error = {0, quoted + " is not a column name: a letter or _, then letters, digits and _"};
        return false;
    }
    if (is_stats_column(name)) {
        error = {0, quoted + " is a column of the stats already"};
        return false;
    }
    measure.name = name;
    measure.text = text;
    try {
        reader r(text, being_field_kind);
        read_measure(r, measure);
    } catch (const fault& f) {
        // In "mean(foo)" the unknown field is at offset 5, reported as column 6.
        error = {f.at + 1, f.what};
        measure = run_measure{};
        return false;
    }
    return true;
}

// `names` is needed only while reading, as the nodes keep indexes into it. An empty text is
// refused at column 1 because a name is expected, so success means at least one node.
bool run_condition_read(std::string_view text, const std::vector<std::string>& names,
                        const char* kind, run_condition& condition, run_expr_error& error) {
    condition = run_condition{};
    try {
        reader r(text, kind);
        r.either(condition, names);
        // either() returns quietly at a token it cannot use, so a stray ")" or a second comparison
        // without a joining word is caught here.
        if (r.next().type != token::kind::end) {
            r.fail(r.next(), "expected and, or or the end, not " + reader::shown(r.next()));
        }
    } catch (const fault& f) {
        error = {f.at + 1, f.what};
        condition = run_condition{};
        return false;
    }
    condition.text = text;
    return true;
}

// Values passed to run_condition_holds for a stop condition have to be laid out in this same
// order.
std::vector<std::string> run_stop_names(const std::vector<run_measure>& measures) {
    std::vector<std::string> names(std::begin(run_stats_column_names),
                                   std::end(run_stats_column_names));
    for (const run_measure& m : measures) names.push_back(m.name);
    return names;
}

namespace {

// Walks down from `node`, and skips the right side when the left one settles the answer.
bool holds(const run_condition& c, std::size_t node, const run_value* values) {
    const run_condition_node& n = c.nodes[node];
    switch (n.kind) {
    case run_condition_node::op::both:
        return holds(c, n.left, values) && holds(c, n.right, values);
    case run_condition_node::op::either:
        return holds(c, n.left, values) || holds(c, n.right, values);
    case run_condition_node::op::compare:
        break;
    }
    // Comes before the switch so that even `!=` is false for an unknown value. The other side of
    // an `or` can still make the whole condition true.
    if (!values[n.name].known) return false;
    const std::int64_t v = values[n.name].value;
    switch (n.compare) {
    case run_compare::equal:
        return v == n.value;
    case run_compare::not_equal:
        return v != n.value;
    case run_compare::less:
        return v < n.value;
    case run_compare::less_equal:
        return v <= n.value;
    case run_compare::greater:
        return v > n.value;
    case run_compare::greater_equal:
        break;
    }
    return v >= n.value;
}

} // namespace

bool run_condition_holds(const run_condition& condition, const run_value* values) {
    // The empty test has to come first: with no nodes, size() - 1 would wrap to a huge index.
    return !condition.empty() && holds(condition, condition.nodes.size() - 1, values);
}
