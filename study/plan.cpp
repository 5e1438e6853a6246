// Reading a sweep's plan, and the tables' view of its runs.
#include "study/plan.h"

#include <toml++/toml.h>

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "file/file_read.h"
#include "file/sim_file.h"
#include "sim/arena.h"
#include "sim/being.h"
#include "study/digest.h"
#include "study/toml_bounded.h"

namespace {

// A plan that cannot be swept: where, which key, and what is wrong.
struct plan_fault {
    toml::source_position at;
    std::string key;
    std::string what;
};

[[noreturn]] void fault(const toml::source_region& where, const std::string& key,
                        const std::string& what) {
    throw plan_fault{where.begin, key, what};
}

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

std::uint64_t whole(const toml::node& n, const std::string& key, std::uint64_t low,
                    std::uint64_t high) {
    const toml::value<std::int64_t>* v = n.as_integer();
    if (v == nullptr) fault(n.source(), key, "a whole number is needed, not " + kind_of(n));
    const std::int64_t x = v->get();
    if (x < 0 || static_cast<std::uint64_t>(x) < low || static_cast<std::uint64_t>(x) > high) {
        fault(n.source(), key,
              std::to_string(x) + " is out of range: " + std::to_string(low) + " to " +
                  std::to_string(high));
    }
    return static_cast<std::uint64_t>(x);
}

bool flag(const toml::node& n, const std::string& key) {
    const toml::value<bool>* v = n.as_boolean();
    if (v == nullptr) fault(n.source(), key, "true or false is needed, not " + kind_of(n));
    return v->get();
}

// The entries of a table in the order the text gives them; the table itself
// keeps them sorted by name.
std::vector<std::pair<const toml::key*, const toml::node*>> in_text_order(const toml::table& t) {
    std::vector<std::pair<const toml::key*, const toml::node*>> entries;
    for (const auto& [k, v] : t) entries.emplace_back(&k, &v);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const toml::source_position pa = a.first->source().begin, pb = b.first->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return entries;
}

const toml::array& values_of(const toml::node& n, const std::string& key, const char* example) {
    const toml::array* a = n.as_array();
    if (a == nullptr) {
        fault(n.source(), key,
              "a list of values is needed, as " + std::string(example) + ", not " + kind_of(n));
    }
    if (a->empty()) fault(n.source(), key, "the axis is empty: give it at least one value");
    return *a;
}

std::vector<std::uint32_t> seeds_of(const toml::node& n, const std::string& key) {
    std::vector<std::uint32_t> seeds;
    if (const toml::table* range = n.as_table(); range != nullptr) {
        const toml::node* from = nullptr;
        const toml::node* to = nullptr;
        for (const auto& [k, v] : in_text_order(*range)) {
            if (k->str() == "from") {
                from = v;
            } else if (k->str() == "to") {
                to = v;
            } else {
                fault(k->source(), key + "." + std::string(k->str()),
                      "unknown key: a range of seeds has from and to");
            }
        }
        if (from == nullptr || to == nullptr) {
            fault(n.source(), key, "a range of seeds needs both from and to");
        }
        const std::uint64_t first = whole(*from, key + ".from", 0, plan_uint32_most);
        const std::uint64_t last = whole(*to, key + ".to", 0, plan_uint32_most);
        if (last < first) {
            fault(n.source(), key,
                  "the axis is empty: from " + std::to_string(first) + " is above to " +
                      std::to_string(last));
        }
        if (last - first >= plan_runs_most) {
            fault(n.source(), key,
                  "the range holds " + std::to_string(last - first + 1) +
                      " seeds; a plan makes at most " + std::to_string(plan_runs_most) + " runs");
        }
        for (std::uint64_t s = first; s <= last; ++s)
            seeds.push_back(static_cast<std::uint32_t>(s));
        return seeds;
    }
    for (const toml::node& v : values_of(n, key, "[5, 6] or { from = 1, to = 100 }")) {
        seeds.push_back(static_cast<std::uint32_t>(whole(v, key, 0, plan_uint32_most)));
    }
    return seeds;
}

std::vector<std::size_t> arenas_of(const toml::node& n, const std::string& key) {
    std::vector<std::size_t> arenas;
    for (const toml::node& v : values_of(n, key, "[6291456, 3538944]")) {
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
        if (t == nullptr || t->size() != 3) {
            fault(v.source(), key,
                  "a triple is a list of three whole numbers, as [171, 0, 146], not " +
                      (t == nullptr ? kind_of(v)
                                    : "a list of " + std::to_string(t->size()) + " values"));
        }
        plan_triple triple{};
        for (std::size_t i = 0; i < 3; ++i) {
            triple[i] = static_cast<std::uint16_t>(whole((*t)[i], key, 0, 65535));
        }
        triples.push_back(triple);
    }
    return triples;
}

std::string plan_folder_of(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// Where the plan's scripts are found, and how they are read.
struct plan_source {
    std::string folder;
    plan_script_reader read; // nullptr: the plan a sweep kept, its scripts' digests in it
    const toml::table* digests = nullptr;
};

std::vector<plan_script> scripts_of(const toml::node& n, const std::string& key,
                                    const plan_source& source) {
    std::vector<plan_script> scripts;
    for (const toml::node& v : values_of(n, key, "[\"\", \"seek.qs\"]")) {
        const toml::value<std::string>* s = v.as_string();
        if (s == nullptr) {
            fault(v.source(), key,
                  "a script is named by a string (\"\" for native behaviour), not " + kind_of(v));
        }
        plan_script script;
        script.path = s->get();
        // A NUL would cut the name short where the system reads it, and a
        // line end or another control character would break the runs
        // table's lines and the terminal's.
        for (const char c : script.path) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F) {
                fault(v.source(), key,
                      "a script's name holds no control character: " +
                          plan_toml_string(script.path) + " holds one");
            }
        }
        if (!script.path.empty() && source.read == nullptr) {
            const toml::node* digest =
                source.digests != nullptr ? source.digests->get(script.path) : nullptr;
            if (digest == nullptr || !digest->is_string()) {
                fault(v.source(), key, script.path + ": the kept plan gives no digest of it");
            }
            script.sha256 = digest->value<std::string>().value_or("");
        } else if (!script.path.empty()) {
            const std::string file =
                script.path.front() == '/' ? script.path : source.folder + "/" + script.path;
            auto bytes = std::make_shared<std::vector<std::uint8_t>>();
            const file_read_result read = source.read(file, *bytes);
            if (read.outcome != file_read_done) {
                fault(v.source(), key,
                      script.path + ": " + file_read_reason(read, "script", file_text_limit));
            }
            script.sha256 = digest_sha256_hex(bytes->data(), bytes->size());
            script.bytes = std::move(bytes);
        }
        scripts.push_back(std::move(script));
    }
    return scripts;
}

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
    case plan_axis::script:
        break;
    }
    return "script";
}

std::size_t axis_size(const sweep_plan& p, plan_axis a) {
    switch (a) {
    case plan_axis::seed:
        return p.seed.size();
    case plan_axis::arena:
        return p.arena.size();
    case plan_axis::awake:
        return p.awake.size();
    case plan_axis::asleep:
        return p.asleep.size();
    case plan_axis::script:
        break;
    }
    return p.script.size();
}

void read_axes(const toml::node& n, sweep_plan& plan, const plan_source& source) {
    const toml::table* axes = n.as_table();
    if (axes == nullptr) fault(n.source(), "axes", "a table of axes is needed, not " + kind_of(n));
    for (const auto& [k, v] : in_text_order(*axes)) {
        const std::string name(k->str());
        const std::string key = "axes." + name;
        if (name == "seed") {
            plan.seed = seeds_of(*v, key);
            plan.order.push_back(plan_axis::seed);
        } else if (name == "arena") {
            plan.arena = arenas_of(*v, key);
            plan.order.push_back(plan_axis::arena);
        } else if (name == "awake") {
            plan.awake = triples_of(*v, key);
            plan.order.push_back(plan_axis::awake);
        } else if (name == "asleep") {
            plan.asleep = triples_of(*v, key);
            plan.order.push_back(plan_axis::asleep);
        } else if (name == "script") {
            plan.script = scripts_of(*v, key, source);
            plan.order.push_back(plan_axis::script);
        } else {
            fault(k->source(), key,
                  "unknown axis: the axes are seed, arena, awake, asleep and script");
        }
    }
}

std::string list_text(const std::vector<std::string>& items) {
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) text += (i == 0 ? "" : ", ") + items[i];
    return text + "]";
}

std::string axis_text(const sweep_plan& p, plan_axis a) {
    std::vector<std::string> items;
    switch (a) {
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
    }
    return list_text(items);
}

std::string normalised_text(const sweep_plan& p) {
    std::string text = "# The plan of the runs in this folder, as the sweep read it. A sweep of\n"
                       "# another plan into this folder is refused.\n";
    text += "cycles = " + std::to_string(p.cycles) + "\n";
    text += "every = " + std::to_string(p.every) + "\n";
    text += "beings_every = " + std::to_string(p.beings_every) + "\n";
    // Only the tables asked for are written, so the plans made before these
    // keys keep their identity.
    for (const auto& [asked, key] :
         {std::pair{p.pedigree, "pedigree"}, {p.events, "events"}, {p.genes, "genes"}}) {
        if (asked) text += std::string(key) + " = true\n";
    }
    text += "runs = " + std::to_string(p.runs) + "\n\n[axes]\n";
    for (const plan_axis a : p.order) {
        text += std::string(axis_name(a)) + " = " + axis_text(p, a) + "\n";
    }
    // The scripts by their content, so that a script changed between two
    // sweeps makes another plan.
    std::string scripts;
    std::vector<std::string> named;
    for (const plan_script& s : p.script) {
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
    if (const toml::node* runs = top.get("runs"); runs != nullptr) {
        const std::uint64_t n = whole(*runs, "runs", 1, plan_runs_most);
        if (n != plan.runs) {
            fault(runs->source(), "runs",
                  "the axes make " + std::to_string(plan.runs) + " runs, not " + std::to_string(n));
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
            plan_source kept = source;
            kept.digests = top["script_sha256"].as_table();
            read_axes(*v, plan, kept);
        } else if (name == "runs" || name == "script_sha256") {
            // Written into the plan a sweep keeps, so that it can be given
            // back as a plan; checked once the axes are read.
        } else if (name == "pedigree") {
            plan.pedigree = flag(*v, name);
        } else if (name == "events") {
            plan.events = flag(*v, name);
        } else if (name == "genes") {
            plan.genes = flag(*v, name);
        } else {
            fault(k->source(), name,
                  "unknown key: a plan has cycles, every, beings_every, pedigree, events, genes "
                  "and [axes]");
        }
    }
    if (!has_cycles) {
        fault(toml::source_region{{1, 1}, {1, 1}, nullptr}, "cycles",
              "missing: say how many cycles each run lasts, as cycles = 1440");
    }
    for (const plan_axis a : {plan_axis::seed, plan_axis::arena, plan_axis::awake,
                              plan_axis::asleep, plan_axis::script}) {
        if (std::find(plan.order.begin(), plan.order.end(), a) == plan.order.end()) {
            plan.order.push_back(a);
        }
    }
    plan.runs = 1;
    for (const plan_axis a : plan.order) {
        plan.runs *= axis_size(plan, a);
        if (plan.runs > plan_runs_most) {
            const toml::node* axes = top.get("axes");
            fault(axes != nullptr ? axes->source() : toml::source_region{{1, 1}, {1, 1}, nullptr},
                  "axes",
                  "the axes make more than " + std::to_string(plan_runs_most) +
                      " runs, the most a plan may make");
        }
    }
    kept_plan_check(top, plan);
}

// The TOML library's description of a fault can quote the text it met,
// line ends included; a fault is told on one line.
std::string one_line(std::string_view text) {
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
        const std::size_t end = std::min(text.find('\n', begin), text.size());
        const std::string_view here = trimmed(text.substr(begin, end - begin));
        begin = end + 1;
        if (at < line) {
            if (!here.empty() && here.front() == '[') {
                const std::size_t close = here.find(']');
                table =
                    std::string(trimmed(here.substr(0, close).substr(here.rfind('[', close) + 1)));
            }
            continue;
        }
        const std::size_t equals = here.find('=');
        if (equals == std::string_view::npos) return {};
        const std::string key(trimmed(here.substr(0, equals)));
        return table.empty() || key.empty() ? key : table + "." + key;
    }
    return {};
}

} // namespace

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
        plan = sweep_plan{};
        error = path + ": " + why;
        return plan_outcome::unreadable;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return plan_parse(text, path, plan_script_read, plan, error) ? plan_outcome::read
                                                                 : plan_outcome::faulty;
}

bool plan_parse(std::string_view text, const std::string& path, plan_script_reader read,
                sweep_plan& plan, std::string& error) {
    plan = sweep_plan{};
    try {
        const toml::table top = toml_parse_bounded(text, path);
        read_plan(top, plan, plan_source{plan_folder_of(path), read});
    } catch (const toml::parse_error& e) {
        const toml::source_position at = e.source().begin;
        // A number too large for the reader is told without its key.
        std::string key;
        if (e.description().find("not representable") != std::string_view::npos) {
            key = key_of_line(text, at.line);
            if (!key.empty()) key = one_line(key) + ": ";
        }
        error = path + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
                ": error: " + key + one_line(e.description());
        return false;
    } catch (const plan_fault& f) {
        // A key may be quoted with any characters in it, line ends too.
        error = path + ":" + std::to_string(f.at.line) + ":" + std::to_string(f.at.column) +
                ": error: " + one_line(f.key) + ": " + one_line(f.what);
        return false;
    }
    plan.normalised = normalised_text(plan);
    plan.sha256 = digest_sha256_hex(plan.normalised);
    return true;
}

plan_run plan_run_at(const sweep_plan& plan, std::uint64_t index) {
    plan_run run;
    run.index = index;
    // The last axis varies fastest.
    std::uint64_t rest = index;
    for (std::size_t k = plan.order.size(); k-- > 0;) {
        const plan_axis a = plan.order[k];
        const std::size_t size = axis_size(plan, a);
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
            run.script = &plan.script[at];
            break;
        }
    }
    return run;
}

std::string plan_triple_text(const plan_triple& t) {
    return std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]);
}

std::string plan_triple_toml(const plan_triple& t) {
    std::string text = "[";
    text += std::to_string(t[0]) + ", " + std::to_string(t[1]) + ", " + std::to_string(t[2]);
    return text + "]";
}

std::string plan_csv_field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string plan_run_fields(const plan_run& run) {
    return std::to_string(run.index) + "," + std::to_string(run.seed) + "," +
           std::to_string(run.arena) + "," + plan_triple_text(run.awake) + "," +
           plan_triple_text(run.asleep) + "," + plan_csv_field(run.script->path);
}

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
