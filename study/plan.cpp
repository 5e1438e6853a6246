// Reading a sweep's plan, and the tables' view of its runs.
#include "study/plan.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "app/script_place.h"
#include "app/sim_place.h"
#include "file/file_read.h"
#include "file/sim_file.h"
#include "sim/arena.h"
#include "sim/being.h"
#include "sim/world.h"
#include "study/digest.h"
#include "study/toml.h"
#include "study/toml_bounded.h"

namespace {

// A plan that cannot be swept: where, which key, and what is wrong.
struct plan_fault {
    // Held by value, as the key and the text are: the parsed table is gone by the time plan_parse
    // catches the fault, so nothing here may point into it.
    toml::source_position at;
    std::string key;
    std::string what;
};

// Ends the reading of the plan from however deep it has got; plan_parse catches the throw and
// makes the one-line message of it. As it does not return, a caller may test a pointer, call this,
// and use the pointer on the next line without an else.
[[noreturn]] void fault(const toml::source_region& where, const std::string& key,
                        const std::string& what) {
    throw plan_fault{where.begin, key, what};
}

// Words for what stands in the plan where something else was needed; they finish sentences such as
// "a whole number is needed, not a list", so each carries its own article where it needs one.
std::string kind_of(const toml::node& n) {
    switch (n.type()) {
    case toml::node_type::table:
        return "a table";
    case toml::node_type::array:
        return "a list";
    case toml::node_type::string:
        return "a string";
    case toml::node_type::integer:
        return "a whole number";
    case toml::node_type::floating_point:
        return "a number with a fraction";
    case toml::node_type::boolean:
        return "true or false";
    case toml::node_type::date:
        return "a date";
    case toml::node_type::time:
        return "a time";
    case toml::node_type::date_time:
        return "a date and time";
    case toml::node_type::none:
        break;
    }
    return "nothing";
}

// Reads an integer within `low` and `high`, both included, or faults at the value. Callers rely on
// the bound when they narrow the result: triples_of asks for at most 65535 and then casts to 16
// bits.
std::uint64_t whole(const toml::node& n, const std::string& key, std::uint64_t low,
                    std::uint64_t high) {
    const toml::value<std::int64_t>* v = n.as_integer();
    if (v == nullptr) fault(n.source(), key, "a whole number is needed, not " + kind_of(n));
    const std::int64_t x = v->get();
    // The sign is tested first, because TOML integers are signed and a negative number cast to
    // unsigned would become a huge one. The two casts after it thus see values that keep their
    // meaning.
    if (x < 0 || static_cast<std::uint64_t>(x) < low || static_cast<std::uint64_t>(x) > high) {
        fault(n.source(), key,
              std::to_string(x) + " is out of range: " + std::to_string(low) + " to " +
                  std::to_string(high));
    }
    return static_cast<std::uint64_t>(x);
}

// Takes a TOML boolean and nothing that merely looks like one: 1 or "true" in quotes is refused
// with its kind.
bool flag(const toml::node& n, const std::string& key) {
    const toml::value<bool>* v = n.as_boolean();
    if (v == nullptr) fault(n.source(), key, "true or false is needed, not " + kind_of(n));
    return v->get();
}

// A whole number from `low` to `high`, which may be below 0.
std::int64_t signed_whole(const toml::node& n, const std::string& key, std::int64_t low,
                          std::int64_t high) {
    const toml::value<std::int64_t>* v = n.as_integer();
    if (v == nullptr) fault(n.source(), key, "a whole number is needed, not " + kind_of(n));
    const std::int64_t x = v->get();
    // Both ends belong to the range, and the comparison is signed throughout, so a [set] value of
    // -2147483648 passes while a seed of -1, whose low is 0, is refused.
    if (x < low || x > high) {
        fault(n.source(), key,
              std::to_string(x) + " is out of range: " + std::to_string(low) + " to " +
                  std::to_string(high));
    }
    return x;
}

// The entries of a table in the order the text gives them; the table itself
// keeps them sorted by name.
std::vector<std::pair<const toml::key*, const toml::node*>> in_text_order(const toml::table& t) {
    // The pairs point at the keys and nodes inside `t`, so the list is good for as long as the
    // table lives and must not be made from a temporary one.
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (const auto& [k, v] : t) entries.emplace_back(&k, &v);
    // The order matters beyond the wording of faults: read_axes and read_set append to plan.order
    // as they walk, and that order decides which run gets which number. Walking the table as it
    // stands would number the runs by the alphabet.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        // Line first, then column, since an inline table such as { from = 1, to = 3 } has several
        // keys on one line: (3, 5) comes before (3, 12), and both before (4, 1).
        const toml::source_position pa = a.first->source().begin, pb = b.first->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return entries;
}

// The list under an axis, known not to be empty. The rest of the code leans on that: plan_run_at
// divides by the number of values, and an axis of none would also make the product of the runs 0.
// The reference is into the parsed table.
const toml::array& values_of(const toml::node& n, const std::string& key, const char* example) {
    const toml::array* a = n.as_array();
    if (a == nullptr) {
        fault(n.source(), key,
              "a list of values is needed, as " + std::string(example) + ", not " + kind_of(n));
    }
    if (a->empty()) fault(n.source(), key, "the axis is empty: give it at least one value");
    return *a;
}

// Whole numbers from `low` to `high`: a list, or a range { from, to } (and,
// with `step`, a step between them). `noun` names them in a refusal:
// "seeds".
std::vector<std::int64_t> numbers_of(const toml::node& n, const std::string& key, std::int64_t low,
                                     std::int64_t high, bool step, const std::string& noun,
                                     const char* example) {
    std::vector<std::int64_t> numbers;
    // A table here means the range form; anything else falls through to the list form below, where
    // values_of refuses what is not a list.
    if (const toml::table* range = n.as_table(); range != nullptr) {
        const toml::node* from = nullptr;
        const toml::node* to = nullptr;
        const toml::node* by = nullptr;
        for (const auto& [k, v] : in_text_order(*range)) {
            if (k->str() == "from") {
                from = v;
            } else if (k->str() == "to") {
                to = v;
            } else if (step && k->str() == "step") {
                by = v;
            } else {
                // A step lands here too when `step` is false, so that a range of seeds with a step
                // is refused rather than read as if the step were not there.
                fault(k->source(), key + "." + std::string(k->str()),
                      "unknown key: a range of " + noun + " has from" +
                          (step ? ", to and step" : " and to"));
            }
        }
        if (from == nullptr || to == nullptr) {
            fault(n.source(), key, "a range of " + noun + " needs both from and to");
        }
        const std::int64_t first = signed_whole(*from, key + ".from", low, high);
        const std::int64_t last = signed_whole(*to, key + ".to", low, high);
        // Without a step the stride is 1. The largest step allowed is the number of values between
        // the bounds, which for [set] is 2147483647 + 2147483648 + 1 = 4294967296; a step that
        // passes `to` at once leaves just the first number.
        const std::int64_t stride =
            by != nullptr ? signed_whole(*by, key + ".step", 1, high - low + 1) : 1;
        if (last < first) {
            fault(n.source(), key,
                  "the axis is empty: from " + std::to_string(first) + " is above to " +
                      std::to_string(last));
        }
        // Both ends count when the stride meets them: from 1000 to 3000 by 1000 is 2000 / 1000 + 1
        // = 3 numbers. From 1000 to 3500 is 2500 / 1000 + 1 = 3 as well, ending at 3000. The
        // subtraction cannot go below 0, as last < first was refused above.
        const std::uint64_t count =
            static_cast<std::uint64_t>(last - first) / static_cast<std::uint64_t>(stride) + 1;
        // Refused by its count before a number is stored, so that a few characters of plan cannot
        // ask for a list of billions. The product of the axes is held to the same limit later, in
        // read_plan.
        if (count > plan_runs_most) {
            fault(n.source(), key,
                  "the range holds " + std::to_string(count) + " " + noun +
                      "; a plan makes at most " + std::to_string(plan_runs_most) + " runs");
        }
        for (std::uint64_t i = 0; i < count; ++i) {
            // The largest i is (last - first) / stride rounded down, so no number passes `last`
            // and the sum stays within the bounds checked above.
            numbers.push_back(first + static_cast<std::int64_t>(i) * stride);
        }
        return numbers;
    }
    for (const toml::node& v : values_of(n, key, example)) {
        numbers.push_back(signed_whole(v, key, low, high));
    }
    return numbers;
}

// The bounds given to numbers_of are what make the cast below keep the value. Repeats are kept:
// [5, 5] is an axis of two values and makes runs for both.
std::vector<std::uint32_t> seeds_of(const toml::node& n, const std::string& key) {
    std::vector<std::uint32_t> seeds;
    for (const std::int64_t s : numbers_of(n, key, 0, plan_uint32_most, false, "seeds",
                                           "[5, 6] or { from = 1, to = 100 }")) {
        seeds.push_back(static_cast<std::uint32_t>(s));
    }
    return seeds;
}

// A list and no range form, as there is nothing to count between false and true. A value of the
// wrong kind is faulted at its own place in the list, not at the start of the axis.
std::vector<bool> truths_of(const toml::node& n, const std::string& key) {
    std::vector<bool> truths;
    for (const toml::node& v : values_of(n, key, "[false, true]")) {
        const toml::value<bool>* b = v.as_boolean();
        if (b == nullptr) fault(v.source(), key, "true or false is needed, not " + kind_of(v));
        truths.push_back(b->get());
    }
    return truths;
}

std::vector<std::size_t> arenas_of(const toml::node& n, const std::string& key) {
    std::vector<std::size_t> arenas;
    for (const toml::node& v : values_of(n, key, "[6291456, 3538944]")) {
        // The range check turns away negative and oversized numbers first; what passes must then
        // equal one of arena_sizes exactly, with no rounding to the nearest. The sizes in the
        // refusal are written out by hand, so a change to arena_sizes does not reach them.
        const std::uint64_t a = whole(v, key, 0, plan_uint32_most);
        if (std::find(std::begin(arena_sizes), std::end(arena_sizes), a) == std::end(arena_sizes)) {
            fault(v.source(), key,
                  std::to_string(a) + " is not an arena size: it is 6291456 (92 slots), 4718592 "
                                      "(68) or 3538944 (50)");
        }
        arenas.push_back(static_cast<std::size_t>(a));
    }
    return arenas;
}

std::vector<plan_triple> triples_of(const toml::node& n, const std::string& key) {
    std::vector<plan_triple> triples;
    for (const toml::node& v : values_of(n, key, "[[171, 0, 146], [300, 0, 100]]")) {
        const toml::array* t = v.as_array();
        // The length must be checked before the loop below indexes 0 to 2. The two causes get
        // their own endings: "not a string" for something that is no list, "not a list of 2
        // values" for a list of the wrong length.
        if (t == nullptr || t->size() != 3) {
            fault(v.source(), key,
                  "a triple is a list of three whole numbers, as [171, 0, 146], not " +
                      (t == nullptr ? kind_of(v)
                                    : "a list of " + std::to_string(t->size()) + " values"));
        }
        plan_triple triple{};
        for (std::size_t i = 0; i < 3; ++i) {
            // The limit of 65535 is that of the 16-bit member, so the cast loses nothing; a number
            // outside it is faulted at its own place within the triple.
            triple[i] = static_cast<std::uint16_t>(whole((*t)[i], key, 0, 65535));
        }
        triples.push_back(triple);
    }
    return triples;
}

// The folder that names in the plan are relative to: "plans/a.toml" gives "plans", and a bare
// "a.toml", which has no parent, gives ".", so that file_of can put a slash and a name after it.
std::string plan_folder_of(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// Where the plan's scripts are found, and how they are read.
struct plan_source {
    std::string folder;
    plan_script_reader read; // nullptr: the plan a sweep kept, its scripts' digests in it
    // The plan's own [script_sha256] table, or nullptr when it has none. read_plan sets it on a
    // copy of the source just before the axes are read; it points into the parsed table.
    const toml::table* digests = nullptr;
};

// A file the plan names, read beside it: a script or the start world. In
// the plan a sweep kept (no reader), it is known by the digest the plan
// holds, `digest`, and not read.
plan_script file_of(const toml::node& v, const std::string& key, const std::string& path,
                    const plan_source& source, const char* kind, const toml::node* digest) {
    plan_script file;
    file.path = path;
    // A NUL would cut the name short where the system reads it, and a line
    // end or another control character would break the runs table's lines
    // and the terminal's.
    for (const char c : path) {
        // Unsigned, because a plain char may be signed: a byte of a UTF-8 name such as 0xC3 would
        // then be -61, fall under 0x20 and be refused as a control character.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            fault(v.source(), key,
                  std::string(kind == std::string("script") ? "a script's" : "the start world's") +
                      " name holds no control character: " + plan_toml_string(path) + " holds one");
        }
    }
    // No name means no file: no bytes and an empty digest. For a script that is the native
    // behaviour; for the start world read_plan refuses it right after the call.
    if (path.empty()) return file;
    if (source.read == nullptr) {
        // With no reader the digest in the plan is the sole knowledge of the file, so a name
        // without one cannot be accepted. Past this test the value is a string, and the value_or
        // below has no case to cover.
        if (digest == nullptr || !digest->is_string()) {
            fault(v.source(), key, path + ": the kept plan gives no digest of it");
        }
        file.sha256 = digest->value<std::string>().value_or("");
        return file;
    }
    // A name from the root is taken as it stands, another is put under the plan's folder, not the
    // folder the program was started in: "seek.qs" in "plans/a.toml" is read from "plans/seek.qs".
    const std::string at = path.front() == '/' ? path : source.folder + "/" + path;
    // Shared, so that copying a plan_script or the whole plan copies a pointer and not the file.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    const file_read_result read = source.read(at, *bytes);
    if (read.outcome != file_read_done) {
        fault(v.source(), key, path + ": " + file_read_reason(read, kind, file_text_limit));
    }
    // The digest is taken of the very bytes that are kept, not of a second reading, so the two
    // agree even if the file changes on disk afterwards.
    file.sha256 = digest_sha256_hex(bytes->data(), bytes->size());
    file.bytes = std::move(bytes);
    return file;
}

std::vector<plan_script> scripts_of(const toml::node& n, const std::string& key,
                                    const plan_source& source) {
    std::vector<plan_script> scripts;
    for (const toml::node& v : values_of(n, key, "[\"\", \"seek.qs\"]")) {
        const toml::value<std::string>* s = v.as_string();
        if (s == nullptr) {
            fault(v.source(), key,
                  "a script is named by a string (\"\" for native behaviour), not " + kind_of(v));
        }
        // The digest is looked up by the name as the axis writes it. It may be nullptr, which
        // file_of minds only when it has no reader and the name is not empty.
        const toml::node* digest =
            source.digests != nullptr ? source.digests->get(s->get()) : nullptr;
        scripts.push_back(file_of(v, key, s->get(), source, "script", digest));
    }
    return scripts;
}

// These are the names read_axes accepts, and plan_axes writes them into the normalised plan; the
// two lists must stay the same or a kept plan could not be read back. For a set axis plan_axes
// uses the parameter's own name instead.
const char* axis_name(plan_axis a) {
    switch (a) {
    case plan_axis::seed:
        return "seed";
    case plan_axis::arena:
        return "arena";
    case plan_axis::awake:
        return "awake";
    case plan_axis::asleep:
        return "asleep";
    case plan_axis::random:
        return "random";
    case plan_axis::breeding:
        return "breeding";
    case plan_axis::set:
        return "set";
    case plan_axis::script:
        break;
    }
    return "script";
}

// The set axis that the `k`-th entry of the order is, counting the set
// entries before it.
std::size_t set_index(const sweep_plan& p, std::size_t k) {
    // In an order of seed, set, set, script the entry at 3 - 1 = 2 has one set entry before it, so
    // it is plan.set[1]. This holds because read_set appends to plan.set and to plan.order
    // together, in the same order.
    std::size_t i = 0;
    for (std::size_t j = 0; j < k; ++j) i += p.order[j] == plan_axis::set ? 1u : 0u;
    return i;
}

// How many values the axis at place `k` of the order has; read_plan multiplies these into the
// number of runs and plan_run_at divides by them, so a 0 would be a division by zero there.
std::size_t axis_size(const sweep_plan& p, std::size_t k) {
    switch (p.order[k]) {
    case plan_axis::seed:
        return p.seed.size();
    case plan_axis::arena:
        return p.arena.size();
    case plan_axis::awake:
        return p.awake.size();
    case plan_axis::asleep:
        return p.asleep.size();
    case plan_axis::random:
        return p.random.size();
    case plan_axis::breeding:
        return p.breeding.size();
    case plan_axis::set:
        return p.set[set_index(p, k)].values.size();
    case plan_axis::script:
        break;
    }
    return p.script.size();
}

// What a refusal of a key that is not one lists.
constexpr char plan_keys[] =
    "a plan has cycles, every, beings_every, start, breeding, stop, pedigree, events, genes, "
    "[axes], [set] and [measures]";

// Where the plan gave each axis, for a refusal of one that does not go with
// another key.
struct axis_places {
    // Keys inside the parsed table, nullptr for an axis the plan did not give. They are kept
    // because start or breeding may stand before [axes] in the text, so the clash can be told only
    // once the whole plan has been walked.
    const toml::key* seed = nullptr;
    const toml::key* arena = nullptr;
    const toml::key* breeding = nullptr;
};

void read_axes(const toml::node& n, sweep_plan& plan, const plan_source& source,
               axis_places& places) {
    const toml::table* axes = n.as_table();
    if (axes == nullptr) fault(n.source(), "axes", "a table of axes is needed, not " + kind_of(n));
    // TOML refuses a key given twice, so an axis enters the order at most once from here.
    // read_plan later appends those the plan left out.
    for (const auto& [k, v] : in_text_order(*axes)) {
        const std::string name(k->str());
        const std::string key = "axes." + name;
        if (name == "seed") {
            plan.seed = seeds_of(*v, key);
            plan.order.push_back(plan_axis::seed);
            places.seed = k;
        } else if (name == "arena") {
            plan.arena = arenas_of(*v, key);
            plan.order.push_back(plan_axis::arena);
            places.arena = k;
        } else if (name == "awake") {
            plan.awake = triples_of(*v, key);
            plan.order.push_back(plan_axis::awake);
            // Recorded apart from the values, since without it a plan that gives triples could not
            // be told from one that does not; with a start world the difference decides whether a
            // run's triples are set at all.
            plan.awake_given = true;
        } else if (name == "asleep") {
            plan.asleep = triples_of(*v, key);
            plan.order.push_back(plan_axis::asleep);
            plan.asleep_given = true;
        } else if (name == "script") {
            plan.script = scripts_of(*v, key, source);
            plan.order.push_back(plan_axis::script);
        } else if (name == "random") {
            // Given values start from 0, which leaves the numbers below 0 free to mean that no
            // random axis was given: plan_axes and plan_run_at test just the sign of the first
            // value.
            plan.random = numbers_of(*v, key, 0, plan_uint32_most, false, "values",
                                     "[1, 2, 3] or { from = 1, to = 10 }");
            plan.order.push_back(plan_axis::random);
        } else if (name == "breeding") {
            plan.breeding = truths_of(*v, key);
            plan.order.push_back(plan_axis::breeding);
            plan.breeding_named = true;
            places.breeding = k;
        } else {
            fault(k->source(), key,
                  "unknown axis: the axes are seed, arena, awake, asleep, script, random and "
                  "breeding");
        }
    }
}

void read_set(const toml::node& n, sweep_plan& plan) {
    const toml::table* table = n.as_table();
    if (table == nullptr) {
        fault(n.source(), "set",
              "a table of the scripts' parameters is needed, as [set] threshold = [1000, 2000], "
              "not " +
                  kind_of(n));
    }
    for (const auto& [k, v] : in_text_order(*table)) {
        plan_set_axis axis;
        axis.name = k->str();
        // The bounds are those of a signed 32-bit number, so the cast below keeps the value. The
        // name is not checked here, because that takes the scripts and the measures; set_check
        // does it once everything is read.
        for (const std::int64_t value :
             numbers_of(*v, "set." + axis.name, -2147483648LL, 2147483647LL, true, "values",
                        "[1000, 2000] or { from = 1000, to = 3000, step = 1000 }")) {
            axis.values.push_back(static_cast<std::int32_t>(value));
        }
        plan.set.push_back(std::move(axis));
        // Goes with the append to plan.set above: set_index finds a parameter by counting these
        // entries, so one without the other would shift the later parameters.
        plan.order.push_back(plan_axis::set);
    }
}

// The position of the character `offset` bytes into the string value `v`,
// for a refusal of what the string says: after its opening quote, as long
// as nothing in it is escaped.
toml::source_region inside(const toml::node& v, std::size_t offset) {
    toml::source_region at = v.source();
    // In stop = "x > 1" the quote is at column 8, so offset 0 gives 8 + 1 + 0 = 9, the column of
    // the x.
    at.begin.column = static_cast<toml::source_index>(at.begin.column + 1 + offset);
    return at;
}

// The string under a key, or a fault that shows an example of it. The reference is into the parsed
// table and must not outlast it.
const std::string& text_of(const toml::node& v, const std::string& key, const char* example) {
    const toml::value<std::string>* s = v.as_string();
    if (s == nullptr)
        fault(v.source(), key,
              "a string is needed, as " + std::string(example) + ", not " + kind_of(v));
    return s->get();
}

void read_measures(const toml::node& n, sweep_plan& plan) {
    const toml::table* table = n.as_table();
    if (table == nullptr) {
        fault(n.source(), "measures",
              "a table of measures is needed, as [measures] mothers = \"count(where female == "
              "1)\", not " +
                  kind_of(n));
    }
    for (const auto& [k, v] : in_text_order(*table)) {
        const std::string name(k->str());
        const std::string key = "measures." + name;
        const std::string& text = text_of(*v, key, "\"mean(energy)\"");
        run_measure measure;
        run_expr_error error;
        if (!run_measure_read(name, text, measure, error)) {
            // Column 0 stands for a fault with no place in the text, which is told at the key.
            // Other columns count from 1 while inside() wants an offset from 0, hence the 1 taken
            // off.
            if (error.column == 0) fault(k->source(), key, error.what);
            fault(inside(*v, error.column - 1), key, error.what);
        }
        plan.measures.push_back(std::move(measure));
    }
}

// The columns the tables of a sweep have besides the stats: a [set] name or
// a measure may be none of them.
bool run_column(const std::string& name) {
    // Both seed and start are here, though a table has one or the other, so whether a name is
    // allowed does not hang on the kind of plan. The comparison is exact, letter case included.
    static const char* const columns[] = {"run",    "seed",    "start",  "arena",    "awake",
                                          "asleep", "script",  "random", "breeding", "status",
                                          "exit",   "stopped", "seconds"};
    for (const char* c : columns) {
        if (name == c) return true;
    }
    for (const char* c : run_stats_column_names) {
        if (name == c) return true;
    }
    return false;
}

// The start world as the runs would read it: refused here, at the key,
// rather than in every run.
void start_check(const toml::node& v, const plan_script& start) {
    // A trial: the world is opened and then dropped with the function, as only the outcome is
    // wanted. It needs the file's bytes, so read_plan skips it for a plan read without a reader.
    world w;
    std::vector<script_check_message> refused;
    const sim_open_outcome opened = sim_open_placed(w, arena_sizes[0], *start.bytes, refused);
    if (opened == sim_open_done) return;
    std::string why = "the world cannot be had: no memory for its arena";
    if (opened == sim_open_refused) {
        why = "it is not a simulation file a run can start from";
        // The list of messages may be empty, so it is tested before its front is taken. Just the
        // first message is told, with the line and column it has in the world's file rather than
        // in the plan.
        if (!refused.empty()) {
            const script_check_message& m = refused.front();
            why += " (" + start.path + ":" + std::to_string(m.line) + ":" +
                   std::to_string(m.column) + ": " + m.text + ")";
        }
    }
    fault(v.source(), "start", start.path + ": " + why);
}

// Each [set] name against every script of the plan.
void set_check(const toml::table& top, const sweep_plan& plan) {
    const toml::table* set = top.get_as<toml::table>("set");
    if (set == nullptr) return;
    // Both lists run alongside plan.script by index. An entry of `compiled` stays false for native
    // behaviour, for a script without bytes and for one that does not compile, and its names are
    // then not consulted.
    std::vector<std::vector<script_own_name>> names(plan.script.size());
    std::vector<bool> compiled(plan.script.size(), false);
    bool any = false;
    for (std::size_t i = 0; i < plan.script.size(); ++i) {
        if (plan.script[i].path.empty()) continue;
        any = true;
        // The plan a sweep kept has no script's bytes: its names were
        // checked when it was first read.
        if (plan.script[i].bytes != nullptr) {
            compiled[i] = run_script_names(*plan.script[i].bytes, names[i]);
        }
    }
    for (const auto& [k, v] : in_text_order(*set)) {
        const std::string name(k->str());
        const std::string key = "set." + name;
        // `any` is set by a script's name and not by its bytes, so a kept plan gets past this.
        // With native behaviour as the whole axis, a parameter would multiply the runs without a
        // script to read it.
        if (!any) fault(k->source(), key, "the plan's runs have no script to set it in");
        if (run_column(name)) {
            fault(k->source(), key,
                  "a parameter may not share its name with a column of the sweep's tables");
        }
        for (const run_measure& m : plan.measures) {
            if (m.name == name) fault(k->source(), key, "a measure has the name already");
        }
        for (std::size_t i = 0; i < plan.script.size(); ++i) {
            // A script that does not compile fails its runs, as it always has.
            if (!compiled[i]) continue;
            // An empty answer means the script takes the parameter. Each script that compiled must
            // accept the name, since every parameter is combined with every script.
            const std::string why = run_param_refusal(plan.script[i].path, names[i], name);
            if (!why.empty()) fault(k->source(), key, why);
        }
    }
}

// {"1", "2"} becomes "[1, 2]". The items must already be TOML: strings come quoted from
// plan_toml_string and triples bracketed from plan_triple_toml.
std::string list_text(const std::vector<std::string>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : ", ") + items[i];
    return text + "]";
}

// The values of the `k`-th axis of the order as the normalised plan writes
// them.
std::vector<std::string> axis_items(const sweep_plan& p, std::size_t k) {
    // One item for each value, in the order of the axis; plan_axes counts on that when it adds the
    // digest of script i to item i.
    std::vector<std::string> items;
    switch (p.order[k]) {
    case plan_axis::seed:
        for (const std::uint32_t s : p.seed) items.push_back(std::to_string(s));
        break;
    case plan_axis::arena:
        for (const std::size_t s : p.arena) items.push_back(std::to_string(s));
        break;
    case plan_axis::awake:
        for (const plan_triple& t : p.awake) items.push_back(plan_triple_toml(t));
        break;
    case plan_axis::asleep:
        for (const plan_triple& t : p.asleep) items.push_back(plan_triple_toml(t));
        break;
    case plan_axis::script:
        for (const plan_script& s : p.script) items.push_back(plan_toml_string(s.path));
        break;
    case plan_axis::random:
        // A number below 0 means no random value and gives an empty item, which would not be valid
        // in a TOML list; plan_axes marks such an axis as not written, so it stays out of the
        // text.
        for (const std::int64_t r : p.random) items.push_back(r < 0 ? "" : std::to_string(r));
        break;
    case plan_axis::breeding:
        for (const bool b : p.breeding) items.push_back(b ? "true" : "false");
        break;
    case plan_axis::set:
        for (const std::int32_t v : p.set[set_index(p, k)].values) {
            items.push_back(std::to_string(v));
        }
        break;
    }
    return items;
}

// The text is hashed into plan.sha256, the plan's identity, so a change to its wording, spacing or
// order gives existing plans another identity. It must also stay a valid plan, since a kept one is
// read back through plan_parse.
std::string normalised_text(const sweep_plan& p) {
    std::string text = "# The plan of the runs in this folder, as the sweep read it. A sweep of\n"
                       "# another plan into this folder is refused.\n";
    // The settings, breeding and runs have to come before the first header: in TOML a key after
    // [axes] would belong to that table.
    for (const std::string& line : plan_settings(p)) text += line + "\n";
    if (p.breeding_top)
        text += std::string("breeding = ") + (p.breeding[0] ? "true" : "false") + "\n";
    text += "runs = " + std::to_string(p.runs) + "\n\n[axes]\n";
    // Set aside while the other axes are written, because set axes can stand in the order ahead of
    // axes the plan left out. Written in place, their lines would land under [axes].
    std::string set;
    for (const plan_axis_values& a : plan_axes(p)) {
        if (!a.written) continue;
        const std::string line = a.key + " = " + list_text(a.items) + "\n";
        if (a.name.rfind("set.", 0) == 0) {
            set += line;
        } else {
            text += line;
        }
    }
    if (!set.empty()) text += "\n[set]\n" + set;
    // The scripts by their content, so that a script changed between two
    // sweeps makes another plan.
    std::string scripts;
    std::vector<std::string> named;
    for (const plan_script& s : p.script) {
        // A script named twice on the axis gets one line, as TOML refuses a repeated key. The
        // empty name has no content to record.
        if (s.path.empty() || std::find(named.begin(), named.end(), s.path) != named.end()) {
            continue;
        }
        named.push_back(s.path);
        scripts += plan_toml_string(s.path) + " = \"" + s.sha256 + "\"\n";
    }
    if (!scripts.empty()) text += "\n[script_sha256]\n" + scripts;
    return text;
}

// What the plan a sweep keeps adds to the plan it was given: the number of
// runs, and the digest of every script, which must still be what the axes
// make and what the scripts hold.
void kept_plan_check(const toml::table& top, const sweep_plan& plan) {
    // Each of the three keys is checked only if present, so a plan written by hand may leave them
    // out. When files were read, this catches one that has changed; with no reader the digests
    // came from these same keys, so they agree.
    if (const toml::node* runs = top.get("runs"); runs != nullptr) {
        const std::uint64_t n = whole(*runs, "runs", 1, plan_runs_most);
        if (n != plan.runs) {
            fault(runs->source(), "runs",
                  "the axes make " + std::to_string(plan.runs) + " runs, not " + std::to_string(n));
        }
    }
    if (const toml::node* start = top.get("start_sha256"); start != nullptr) {
        if (plan.start.path.empty())
            fault(start->source(), "start_sha256", "the plan has no start");
        // An optional is compared with a string: a value that is not a string gives an empty
        // optional, which equals no digest, and is refused as well.
        if (start->value<std::string>() != plan.start.sha256) {
            fault(start->source(), "start_sha256",
                  "the start world is not the one the plan was made with: it has changed since");
        }
    }
    const toml::node* digests = top.get("script_sha256");
    if (digests == nullptr) return;
    const toml::table* t = digests->as_table();
    if (t == nullptr) {
        fault(digests->source(), "script_sha256", "a table of scripts' digests is needed");
    }
    for (const auto& [k, v] : in_text_order(*t)) {
        const std::string name(k->str());
        const std::string key = "script_sha256." + name;
        const auto named = std::find_if(plan.script.begin(), plan.script.end(),
                                        [&name](const plan_script& s) { return s.path == name; });
        // The empty name is refused on its own, because it can be found: an axis with native
        // behaviour holds a script whose path is "".
        if (named == plan.script.end() || name.empty()) {
            fault(k->source(), key, "not a script of the plan's axis");
        }
        const std::optional<std::string> digest = v->value<std::string>();
        if (!digest || *digest != named->sha256) {
            fault(v->source(), key,
                  "the script is not the one the plan was made with: it has changed since");
        }
    }
}

void read_plan(const toml::table& top, sweep_plan& plan, const plan_source& source) {
    bool has_cycles = false;
    axis_places places;
    // These four are put by while the keys are walked, since handling them depends on others that
    // may stand further down: breeding and start on the axes, stop on the measures, and set on the
    // axes already being in the order.
    const toml::node* breeding = nullptr;
    const toml::node* start = nullptr;
    const toml::node* stop = nullptr;
    const toml::node* set = nullptr;
    for (const auto& [k, v] : in_text_order(top)) {
        const std::string name(k->str());
        if (name == "cycles") {
            plan.cycles = static_cast<std::uint32_t>(whole(*v, name, 0, plan_uint32_most));
            has_cycles = true;
        } else if (name == "every") {
            plan.every = static_cast<std::uint32_t>(whole(*v, name, 1, plan_uint32_most));
        } else if (name == "beings_every") {
            plan.beings_every = static_cast<std::uint32_t>(whole(*v, name, 0, plan_uint32_most));
        } else if (name == "axes") {
            // A copy that also knows the digests, fetched straight from the top table, because
            // [script_sha256] may stand after [axes]. With no such table the pointer is nullptr.
            plan_source kept = source;
            kept.digests = top["script_sha256"].as_table();
            read_axes(*v, plan, kept, places);
        } else if (name == "start") {
            start = v;
            plan.start = file_of(*v, name, text_of(*v, name, "\"island.qvs\""), source,
                                 "simulation", top.get("start_sha256"));
            if (plan.start.path.empty()) fault(v->source(), name, "the world's file is not named");
        } else if (name == "breeding") {
            breeding = v;
        } else if (name == "stop") {
            stop = v;
        } else if (name == "set") {
            set = v;
        } else if (name == "measures") {
            read_measures(*v, plan);
        } else if (name == "runs" || name == "script_sha256" || name == "start_sha256") {
            // Written into the plan a sweep keeps, so that it can be given
            // back as a plan; checked once the axes are read.
        } else if (name == "pedigree") {
            plan.pedigree = flag(*v, name);
        } else if (name == "events") {
            plan.events = flag(*v, name);
        } else if (name == "genes") {
            plan.genes = flag(*v, name);
        } else {
            fault(k->source(), name, std::string("unknown key: ") + plan_keys);
        }
    }
    if (!has_cycles) {
        // A missing key has no place of its own, so the fault points at the start of the file.
        fault(toml::source_region{{1, 1}, {1, 1}, nullptr}, "cycles",
              "missing: say how many cycles each run lasts, as cycles = 1440");
    }
    // [set] comes after the axes of [axes] in the order, wherever it stands.
    if (set != nullptr) read_set(*set, plan);
    if (breeding != nullptr) {
        const toml::value<bool>* b = breeding->as_boolean();
        if (b == nullptr) {
            fault(breeding->source(), "breeding",
                  "true or false is needed, not " + kind_of(*breeding) +
                      " (for both, give the axis breeding = [false, true] under [axes])");
        }
        if (places.breeding != nullptr) {
            fault(breeding->source(), "breeding",
                  "the plan has an axis of breeding already: give one or the other");
        }
        // Replaces the values with the one given. The named flag makes breeding a column of the
        // tables, and the top flag has it written back as a setting instead of an axis, so a kept
        // plan reads the same way.
        plan.breeding = {b->get()};
        plan.breeding_named = true;
        plan.breeding_top = true;
    }
    if (start != nullptr) {
        if (places.seed != nullptr) {
            fault(places.seed->source(), "axes.seed",
                  "a plan that starts every run from a world (start) has no seed: the world "
                  "is the island");
        }
        if (places.arena != nullptr) {
            fault(places.arena->source(), "axes.arena",
                  "a plan that starts every run from a world (start) has no arena axis: the "
                  "world is read into the largest arena");
        }
        if (plan.start.bytes != nullptr) start_check(*start, plan.start);
    }
    // The axes the plan left out are appended, so that the order holds each of these seven once.
    // plan_run_at fills a run by walking the order; without this a run would get no script, for
    // one, and plan_run_fields reads through that pointer.
    for (const plan_axis a :
         {plan_axis::seed, plan_axis::arena, plan_axis::awake, plan_axis::asleep, plan_axis::script,
          plan_axis::random, plan_axis::breeding}) {
        if (std::find(plan.order.begin(), plan.order.end(), a) == plan.order.end()) {
            plan.order.push_back(a);
        }
    }
    if (stop != nullptr) {
        const std::string& text = text_of(*stop, "stop", "\"number_beings == 0\"");
        run_expr_error error;
        // The names a condition may use include the plan's measures, so this has to wait until
        // they are read, even when stop is written above them.
        if (!run_condition_read(text, run_stop_names(plan.measures), run_stop_names_kind, plan.stop,
                                error)) {
            fault(inside(*stop, error.column - 1), "stop", error.what);
        }
    }
    if (const toml::table* measures = top.get_as<toml::table>("measures"); measures != nullptr) {
        for (const auto& [k, v] : in_text_order(*measures)) {
            if (run_column(std::string(k->str()))) {
                fault(k->source(), "measures." + std::string(k->str()),
                      "a measure may not share its name with a column of the sweep's tables");
            }
        }
    }
    // Needs the scripts of the axes and the measures, so it comes after both are complete.
    set_check(top, plan);
    plan.runs = 1;
    for (std::size_t k = 0; k < plan.order.size(); ++k) {
        // Two seeds, three scripts and two values of one parameter make 2 * 3 * 2 = 12 runs. The
        // limit is tested after each factor, so the product is known to be within it before it is
        // multiplied again.
        plan.runs *= axis_size(plan, k);
        if (plan.runs > plan_runs_most) {
            const toml::node* axes = top.get("axes");
            fault(axes != nullptr ? axes->source() : toml::source_region{{1, 1}, {1, 1}, nullptr},
                  "axes",
                  "the axes make more than " + std::to_string(plan_runs_most) +
                      " runs, the most a plan may make");
        }
    }
    // Last, as it compares the kept number of runs with the product just made.
    kept_plan_check(top, plan);
}

// The TOML library's description of a fault can quote the text it met,
// line ends included; a fault is told on one line.
std::string one_line(std::string_view text) {
    // The byte 0x1B becomes the four characters \x1b, while bytes from 0x80 up pass unchanged, so
    // UTF-8 text stays readable. A backslash is not doubled: the result is for reading and cannot
    // be turned back with certainty.
    static const char digits[] = "0123456789abcdef";
    std::string line;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            line += "\\x";
            line += digits[u >> 4];
            line += digits[u & 15];
        } else {
            line += c;
        }
    }
    return line;
}

// The key that line `line` (from 1) of a plan sets, under the table its
// last header opened ("axes.seed"), as far as a plain reading of the lines
// finds it; "" when the line sets none.
std::string key_of_line(std::string_view text, std::uint32_t line) {
    const auto trimmed = [](std::string_view t) {
        const std::size_t first = t.find_first_not_of(" \t");
        if (first == std::string_view::npos) return std::string_view();
        return t.substr(first, t.find_last_not_of(" \t\r") - first + 1);
    };
    std::string table;
    std::uint32_t at = 1;
    for (std::size_t begin = 0; begin <= text.size() && at <= line; ++at) {
        // The last line may lack a line end, in which case it runs to the end of the text; `begin`
        // then passes the size and the loop ends.
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        const std::string_view here = trimmed(text.substr(begin, end - begin));
        begin = end + 1;
        if (at < line) {
            if (!here.empty() && here.front() == '[') {
                // For "[axes]" the text is cut before the "]" and taken from after the last "["
                // ahead of it, which gives "axes". In a header with doubled brackets the same
                // search skips both opening ones.
                const std::size_t close = here.find(']');
                table =
                    std::string(trimmed(here.substr(0, close).substr(here.rfind('[', close) + 1)));
            }
            continue;
        }
        // The first equals sign is the one after the key, whatever the value holds: under [axes],
        // "seed = { from = 1 }" gives "axes.seed". A line above the first header gives the bare
        // key.
        const std::size_t equals = here.find('=');
        if (equals == std::string_view::npos) return {};
        const std::string key(trimmed(here.substr(0, equals)));
        return table.empty() || key.empty() ? key : table + "." + key;
    }
    return {};
}

} // namespace

// The reader plan_read hands to plan_parse for the scripts and the start world; it holds them to
// the same size limit as the plan itself.
file_read_result plan_script_read(const std::string& file, std::vector<std::uint8_t>& bytes) {
    return file_read(file, file_text_limit, bytes);
}

plan_outcome plan_read(const std::string& path, sweep_plan& plan, std::string& error) {
    std::vector<std::uint8_t> bytes;
    const file_read_result read = file_read(path, file_text_limit, bytes);
    if (read.outcome != file_read_done) {
        const std::string why = read.outcome == file_read_too_large
                                    ? "file is too large: a plan is at most " +
                                          std::to_string(file_text_limit) + " bytes"
                                    : file_read_reason(read, "plan", file_text_limit);
        // An earlier plan in `plan` is cleared here because plan_parse, which otherwise does it,
        // is not reached.
        plan = sweep_plan{};
        error = path + ": " + why;
        return plan_outcome::unreadable;
    }
    // A view of `bytes`, without a copy; it stays valid because `bytes` lives until this function
    // returns.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return plan_parse(text, path, plan_script_read, plan, error) ? plan_outcome::read
                                                                 : plan_outcome::faulty;
}

bool plan_parse(std::string_view text, const std::string& path, plan_script_reader read,
                sweep_plan& plan, std::string& error) {
    // Cleared first, so nothing of an earlier plan mixes with this one. When false is returned,
    // `plan` may hold whatever was read before the fault, without its normalised text and digest,
    // and is not to be used.
    plan = sweep_plan{};
    try {
        const toml::table top = toml_parse_bounded(text, path);
        read_plan(top, plan, plan_source{plan_folder_of(path), read});
    } catch (const toml::parse_error& e) {
        const toml::source_position at = e.source().begin;
        // A number too large for the reader is told without its key.
        std::string key;
        // This goes by the wording of the TOML library's message. If that wording changed, the
        // error would still be told, merely without the key.
        if (e.description().find("not representable") != std::string_view::npos) {
            key = key_of_line(text, at.line);
            if (!key.empty()) key = one_line(key) + ": ";
        }
        error = path + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
                ": error: " + key + one_line(e.description());
        return false;
    } catch (const plan_fault& f) {
        // A key may be quoted with any characters in it, line ends too, and
        // be as long as the file: the message names its start.
        error = path + ":" + std::to_string(f.at.line) + ":" + std::to_string(f.at.column) +
                ": error: " + plan_key_shown(one_line(f.key)) + ": " + one_line(f.what);
        return false;
    }
    // Made once the plan has passed its checks, as it takes the number of runs and the files'
    // digests. The digest is of this text and not of the file, so comments and spacing in the plan
    // do not alter it.
    plan.normalised = normalised_text(plan);
    plan.sha256 = digest_sha256_hex(plan.normalised);
    return true;
}

// One entry for each place in the order, in that order. normalised_text writes those marked as
// written; the identities say what a value is by content, where the items say how it is written.
std::vector<plan_axis_values> plan_axes(const sweep_plan& p) {
    std::vector<plan_axis_values> axes;
    for (std::size_t k = 0; k < p.order.size(); ++k) {
        plan_axis_values a;
        const plan_axis kind = p.order[k];
        // The key is the bare name as it stands under its header, and the name adds "set." for a
        // parameter: "threshold" and "set.threshold". normalised_text goes by that prefix to pick
        // the header.
        a.key = kind == plan_axis::set ? p.set[set_index(p, k)].name : axis_name(kind);
        a.name = kind == plan_axis::set ? "set." + a.key : a.key;
        a.items = axis_items(p, k);
        a.identities = a.items;
        if (kind == plan_axis::script) {
            // The item "seek.qs", quotes included, gets a space and the file's digest after it, so
            // a script edited under the same name has another identity.
            for (std::size_t i = 0; i < p.script.size(); ++i)
                a.identities[i] += " " + p.script[i].sha256;
        }
        switch (kind) {
        case plan_axis::seed:
        case plan_axis::arena:
            // A plan that starts from a world has neither.
            a.written = p.start.path.empty();
            break;
        case plan_axis::awake:
        case plan_axis::asleep: {
            // The beings of a start world keep their own triples unless the
            // plan gives them some.
            const bool given = kind == plan_axis::awake ? p.awake_given : p.asleep_given;
            a.written = p.start.path.empty() || given;
            // The items still hold the values in the plan, which such runs do not use; the
            // identity says instead that the beings' own triples stand.
            if (!a.written) a.identities = {plan_own_triples};
            break;
        }
        case plan_axis::random:
            a.written = p.random.front() >= 0;
            break;
        case plan_axis::breeding:
            // A breeding given at the top is written by normalised_text as a setting, and one not
            // given is left out, so only a true axis appears here.
            a.written = p.breeding_named && !p.breeding_top;
            break;
        default:
            a.written = true;
            break;
        }
        axes.push_back(std::move(a));
    }
    return axes;
}

// Lines of TOML, ready for the top of the normalised plan and so part of what is hashed: their
// order and spelling count towards a plan's identity.
std::vector<std::string> plan_settings(const sweep_plan& p) {
    std::vector<std::string> lines;
    lines.push_back("cycles = " + std::to_string(p.cycles));
    lines.push_back("every = " + std::to_string(p.every));
    lines.push_back("beings_every = " + std::to_string(p.beings_every));
    // Only the tables asked for are written, so the plans made before these
    // keys keep their identity.
    for (const auto& [asked, key] :
         {std::pair{p.pedigree, "pedigree"}, {p.events, "events"}, {p.genes, "genes"}}) {
        // A table that is turned off leaves no line, so pedigree = false and no pedigree key at
        // all make the same plan.
        if (asked) lines.push_back(std::string(key) + " = true");
    }
    if (!p.start.path.empty()) {
        lines.push_back("start = " + plan_toml_string(p.start.path));
        lines.push_back("start_sha256 = \"" + p.start.sha256 + "\"");
    }
    if (!p.stop.empty()) lines.push_back("stop = " + plan_toml_string(p.stop.text));
    for (const run_measure& m : p.measures) {
        // A dotted key instead of a [measures] header, because these lines stand among the top
        // settings, where a header would swallow the keys after it. It reads back as the same
        // table.
        lines.push_back("measures." + m.name + " = " + plan_toml_string(m.text));
    }
    return lines;
}

// Works out a run from its number alone, without a stored list. `index` must be below plan.runs; a
// larger one would wrap round to the values of an earlier run.
plan_run plan_run_at(const sweep_plan& plan, std::uint64_t index) {
    plan_run run;
    run.index = index;
    run.start = plan.start.path;
    const bool own_triples = !plan.start.path.empty();
    run.awake_set = !own_triples || plan.awake_given;
    run.asleep_set = !own_triples || plan.asleep_given;
    run.with_random = plan.random.front() >= 0;
    run.with_breeding = plan.breeding_named;
    // Sized beforehand because the loop below meets the parameters from last to first; each is put
    // at its own index, so they end in the plan's order.
    run.params.resize(plan.set.size());
    // The last axis varies fastest.
    std::uint64_t rest = index;
    // The number is read like the digits of a counter whose places have the sizes of the axes.
    // With seed = [5, 6], then three scripts, and one value elsewhere, run 4 takes script 4 % 3 =
    // 1, leaving 4 / 3 = 1, and seed 1 % 2 = 1: the second script with seed 6.
    for (std::size_t k = plan.order.size(); k-- > 0;) {
        const plan_axis a = plan.order[k];
        const std::size_t size = axis_size(plan, k);
        const std::size_t at = static_cast<std::size_t>(rest % size);
        rest /= size;
        switch (a) {
        case plan_axis::seed:
            run.seed = plan.seed[at];
            break;
        case plan_axis::arena:
            run.arena = plan.arena[at];
            break;
        case plan_axis::awake:
            run.awake = plan.awake[at];
            break;
        case plan_axis::asleep:
            run.asleep = plan.asleep[at];
            break;
        case plan_axis::script:
            // Points into the plan, so the plan must outlive the run and its list of scripts must
            // not change meanwhile.
            run.script = &plan.script[at];
            break;
        case plan_axis::random:
            run.random = plan.random[at];
            break;
        case plan_axis::breeding:
            run.breeding = plan.breeding[at];
            break;
        case plan_axis::set: {
            const std::size_t i = set_index(plan, k);
            run.params[i] = {plan.set[i].name, plan.set[i].values[at]};
            break;
        }
        }
    }
    return run;
}

// Spaces rather than commas, so that a triple is one CSV field without quotes: 171 0 146.
std::string plan_triple_text(const plan_triple& t) {
    return std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]);
}

// The form triples_of reads back: [171, 0, 146].
std::string plan_triple_toml(const plan_triple& t) {
    std::string text = "[";
    text += std::to_string(t[0]) + ", " + std::to_string(t[1]) + ", " + std::to_string(t[2]);
    return text + "]";
}

std::string plan_key_shown(const std::string& key) {
    constexpr std::size_t most = 64;
    if (key.size() <= most) return key;
    // Leaves room for the three dots within 64 bytes. The loop below steps back over UTF-8
    // continuation bytes, so a character is not split: if a two-byte one fills bytes 60 and 61,
    // the cut moves from 61 to 60 and drops it whole.
    std::size_t cut = most - 3;
    while (cut > 0 && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80) --cut;
    return key.substr(0, cut) + "...";
}

// Text without a comma, quote or line end is returned as it is. Otherwise it is wrapped in quotes
// and the quotes within are doubled: a"b becomes "a""b".
std::string plan_csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The leading fields of a table's row for this run. Their order and conditions must match
// plan_run_header_of, or values would stand under the wrong names. Triples the run does not set
// leave an empty field, so the columns stay in place.
std::string plan_run_fields(const plan_run& run) {
    std::string fields =
        std::to_string(run.index) + "," +
        (run.start.empty() ? std::to_string(run.seed) : plan_csv_field(run.start)) + "," +
        std::to_string(run.arena) + "," + (run.awake_set ? plan_triple_text(run.awake) : "") + "," +
        (run.asleep_set ? plan_triple_text(run.asleep) : "") + "," +
        plan_csv_field(run.script->path);
    if (run.with_random) fields += "," + (run.random < 0 ? "" : std::to_string(run.random));
    if (run.with_breeding) fields += run.breeding ? ",true" : ",false";
    for (const run_param& p : run.params) fields += "," + std::to_string(p.value);
    return fields;
}

// The names over plan_run_fields. Which columns there are follows from the plan and not from the
// run's number, so the header made from one run fits the rows of the others in the same plan.
std::string plan_run_header_of(const plan_run& run) {
    std::string header =
        run.start.empty() ? plan_run_header : "run,start,arena,awake,asleep,script";
    if (run.with_random) header += ",random";
    if (run.with_breeding) header += ",breeding";
    for (const run_param& p : run.params) header += "," + p.name;
    return header;
}

// Writes text so that a TOML reader gets the same text back; the normalised plan depends on this
// for names, the stop condition and the measures. Quotes and backslashes are escaped, and bytes
// from 0x80 up pass unchanged.
std::string plan_toml_string(const std::string& text) {
    static const char digits[] = "0123456789ABCDEF";
    std::string quoted = "\"";
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            quoted += "\\u00";
            quoted += digits[u >> 4];
            quoted += digits[u & 15];
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}
