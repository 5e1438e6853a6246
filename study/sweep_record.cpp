// The record a run leaves in its folder, and whether a run is done.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "core/version.h"
#include "file/file_own.h"
#include "file/file_read.h"
#include "study/digest.h"
#include "study/study_exit.h"
#include "study/sweep_record.h"
#include "study/toml.h"
#include "study/toml_bounded.h"

// The number is padded to four digits but never cut: 7 gives run-0007 and 12345 gives run-12345,
// so past 9999 the names no longer sort as text in run order. The longest 64-bit number has 20
// digits, which with `run-` still fits the buffer.
std::string sweep_run_folder(const std::string& dir, std::uint64_t index) {
    char name[32];
    std::snprintf(name, sizeof name, "run-%04llu", static_cast<unsigned long long>(index));
    return dir + "/" + name;
}

std::string sweep_run_list(const std::vector<std::uint64_t>& runs) {
    // Up to 20 numbers are written in full. With 23 runs the list ends in " and 3 more"; with
    // exactly 20 it has no tail, and with none it is empty.
    constexpr std::size_t shown = 20;
    std::string list;
    for (std::size_t i = 0; i < runs.size() && i < shown; ++i) {
        list += (i == 0 ? "" : ", ") + std::to_string(runs[i]);
    }
    if (runs.size() > shown) list += " and " + std::to_string(runs.size() - shown) + " more";
    return list;
}

namespace {

// The size and digest of a file, read in pieces: a being table of a long run
// can be larger than is worth holding in memory.
bool file_summed(const std::string& path, std::uint64_t& bytes, std::string& sha256) {
    const int fd = file_open_own(path);
    // A file that cannot be opened leaves `bytes` and `sha256` as the caller set them.
    if (fd < 0) return false;
    digest_sha256 digest;
    std::vector<std::uint8_t> piece(1 << 16);
    bytes = 0;
    bool read_whole = true;
    for (;;) {
        const ssize_t got = read(fd, piece.data(), piece.size());
        // A read broken off by a signal has taken nothing, so it is tried again rather than
        // counted as an error.
        if (got < 0 && errno == EINTR) continue;
        // An error ends the loop as the end of the file does, but is remembered. The size and
        // digest are then those of the part read so far, and hold for the file only when the
        // function returns true.
        if (got < 0) read_whole = false;
        if (got <= 0) break;
        digest.add(piece.data(), static_cast<std::size_t>(got));
        bytes += static_cast<std::uint64_t>(got);
    }
    close(fd);
    sha256 = digest.hex();
    return read_whole;
}

bool triple_read(const toml::node* n, plan_triple& t) {
    const toml::array* a = n != nullptr ? n->as_array() : nullptr;
    if (a == nullptr || a->size() != 3) return false;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::optional<std::int64_t> v = (*a)[i].value<std::int64_t>();
        // The range is that of the 16-bit element, so the cast below loses nothing. A refusal at
        // the second or third value leaves the earlier ones already written in `t`.
        if (!v || *v < 0 || *v > 65535) return false;
        t[i] = static_cast<std::uint16_t>(*v);
    }
    return true;
}

// Reads a whole number of zero or more into whatever integer type the field has. The cast is
// checked by turning it back: 4294967301 put in a 32-bit field becomes 5, which differs from the
// value read, so the answer is false. `into` has been overwritten by then, and counts only on
// true.
template <typename T>
bool whole_read(const toml::table& t, const char* key, T& into) {
    const std::optional<std::int64_t> v = t[key].value<std::int64_t>();
    if (!v || *v < 0) return false;
    into = static_cast<T>(*v);
    return static_cast<std::int64_t>(into) == *v;
}

bool text_read(const toml::table& t, const char* key, std::string& into) {
    const std::optional<std::string> v = t[key].value<std::string>();
    if (!v) return false;
    into = *v;
    return true;
}

// The parameters a record holds only when its plan has them, and when the
// run stopped: false when one is there but not whole.
bool optional_parameters_read(const toml::table& t, sweep_record& r) {
    // A run from a start world names it; its beings carry the triples only
    // where the record names them.
    if (t.contains("start")) {
        // A start world and its digest go together: a record with one and not the other is not
        // whole.
        if (!text_read(t, "start", r.start) || !text_read(t, "start_sha256", r.start_sha256)) {
            return false;
        }
        // Without `start` both flags keep their default of true, and sweep_record_parse then
        // demands both triples. With it, each triple is demanded only if its key is there.
        r.awake_set = t.contains("awake");
        r.asleep_set = t.contains("asleep");
    }
    if (t.contains("random")) {
        // The value passes through an unsigned 32-bit number, though the field is a signed 64-bit
        // one, so that 0 to 4294967295 is accepted and -1 stays free to mean none.
        std::uint32_t random = 0;
        if (!whole_read(t, "random", random)) return false;
        r.random = random;
        r.with_random = true;
    }
    if (t.contains("breeding")) {
        const std::optional<bool> breeding = t["breeding"].value<bool>();
        if (!breeding) return false;
        r.breeding = *breeding;
        r.with_breeding = true;
    }
    if (t.contains("stopped") && !whole_read(t, "stopped", r.stopped)) return false;
    if (t.contains("set")) {
        const toml::table* set = t["set"].as_table();
        if (set == nullptr) return false;
        // Each parameter is kept with the place of its key in the text. Written as `set.b` then
        // `set.a`, the table yields a, b and the sort below restores b, a. sweep_record_read
        // compares the parameters as text, so a lost order would make a good record look like one
        // with other parameters.
        std::vector<std::pair<toml::source_position, run_param>> params;
        for (const auto& [k, v] : *set) {
            const std::optional<std::int64_t> value = v.value<std::int64_t>();
            // The bounds are those of the 32-bit value a parameter is kept in.
            if (!value || *value < -2147483648LL || *value > 2147483647LL) return false;
            params.push_back(
                {k.source().begin, {std::string(k.str()), static_cast<std::int32_t>(*value)}});
        }
        // The table keeps its keys sorted; the columns follow the record's
        // order.
        std::sort(params.begin(), params.end(), [](const auto& a, const auto& b) {
            // The column decides only between keys on one line, as in an inline table; dotted keys
            // stand on a line each.
            return a.first.line != b.first.line ? a.first.line < b.first.line
                                                : a.first.column < b.first.column;
        });
        for (const auto& p : params) r.params.push_back(p.second);
    }
    return true;
}

} // namespace

// The text is both the head of the record on disk and the form in which sweep_record_read compares
// a record with its plan. A parameter left out here would be neither kept nor compared, and one
// added here needs its reader in optional_parameters_read or sweep_record_parse, or records
// holding it would stop matching.
std::string sweep_record_parameters(const sweep_record& r) {
    std::string text = "run = " + std::to_string(r.run) + "\n";
    text += "plan_sha256 = \"" + r.plan_sha256 + "\"\n";
    text += "seed = " + std::to_string(r.seed) + "\n";
    text += "arena = " + std::to_string(r.arena) + "\n";
    if (!r.start.empty()) {
        text += "start = " + plan_toml_string(r.start) + "\n";
        text += "start_sha256 = \"" + r.start_sha256 + "\"\n";
    }
    // The reader takes a missing `start` to mean that both triples are given, so a record without
    // a start world must have both flags set to be read back.
    if (r.awake_set) text += "awake = " + plan_triple_toml(r.awake) + "\n";
    if (r.asleep_set) text += "asleep = " + plan_triple_toml(r.asleep) + "\n";
    text += "script = " + plan_toml_string(r.script) + "\n";
    text += "script_sha256 = \"" + r.script_sha256 + "\"\n";
    if (r.with_random) text += "random = " + std::to_string(r.random) + "\n";
    if (r.with_breeding)
        text += std::string("breeding = ") + (r.breeding ? "true" : "false") + "\n";
    // Dotted keys, so that the parameters stand among the others.
    for (const run_param& p : r.params) {
        // The name is written without quotes, so it has to be a bare TOML key: letters, digits,
        // `_` and `-`.
        text += "set." + p.name + " = " + std::to_string(p.value) + "\n";
    }
    text += "cycles = " + std::to_string(r.cycles) + "\n";
    text += "every = " + std::to_string(r.every) + "\n";
    text += "beings_every = " + std::to_string(r.beings_every) + "\n";
    return text;
}

std::string sweep_record_text(const sweep_record& r) {
    std::string text = "# How this run was made and how it went. It is written last: a run\n"
                       "# whose folder holds it ended.\n";
    text += sweep_record_parameters(r);
    text += std::string("status = \"") + (r.done ? "done" : "failed") + "\"\n";
    text += "exit = " + std::to_string(r.exit) + "\n";
    text += "error = " + plan_toml_string(r.error) + "\n";
    char seconds[32];
    // The time is kept to the millisecond: 1.2344 is written as 1.234, and that is what a later
    // read gives.
    std::snprintf(seconds, sizeof seconds, "%.3f", r.seconds);
    text += std::string("seconds = ") + seconds + "\n";
    text += "version = " + plan_toml_string(r.version) + "\n";
    // A negative number is left out, not written: whole_read refuses one, so `stopped = -1` would
    // make the whole record unreadable. Absent, it reads back as the default -1.
    if (r.stopped >= 0) text += "stopped = " + std::to_string(r.stopped) + "\n";
    // The outputs must come last. In TOML every key after a `[[output]]` heading belongs to that
    // table, so a record key written below would no longer be found at the top.
    for (const sweep_output& o : r.outputs) {
        text += "\n[[output]]\nname = " + plan_toml_string(o.name) +
                "\nbytes = " + std::to_string(o.bytes) + "\nsha256 = \"" + o.sha256 + "\"\n";
    }
    return text;
}

sweep_record sweep_record_planned(const sweep_plan& plan, std::uint64_t index) {
    sweep_record r;
    // This sets the run's own parameters; the settings common to the whole plan follow. `done`
    // stays false and `outputs` empty until the caller fills in how the run went.
    sweep_record_set_parameters(r, plan_run_at(plan, index), plan.start.sha256);
    r.plan_sha256 = plan.sha256;
    r.cycles = plan.cycles;
    r.every = plan.every;
    r.beings_every = plan.beings_every;
    r.version = sweep_version();
    return r;
}

std::vector<std::string> sweep_outputs_asked(const sweep_plan& plan) {
    // With `beings_every` at 10 and `events` set, the list is start.qvs, stats.csv, beings.csv,
    // events.csv, end.qvs.
    std::vector<std::string> names{"start.qvs", "stats.csv"};
    if (plan.beings_every != 0) names.emplace_back("beings.csv");
    if (plan.events) names.emplace_back("events.csv");
    if (plan.genes) names.emplace_back("genes.csv");
    if (plan.pedigree) names.emplace_back("pedigree.csv");
    names.emplace_back("end.qvs");
    return names;
}

namespace {

// The parameters a record and a plan's run both hold, under the same names,
// from one to the other.
template <typename From, typename To>
void copy_parameters(const From& from, To& to) {
    // Used in both directions, so a parameter added to both types has to be added here too, or it
    // falls back to its default on the way. The run number and the script are held differently on
    // the two sides, and the callers set them.
    to.seed = from.seed;
    to.arena = static_cast<decltype(to.arena)>(from.arena);
    to.awake = from.awake;
    to.asleep = from.asleep;
    to.start = from.start;
    to.awake_set = from.awake_set;
    to.asleep_set = from.asleep_set;
    to.random = from.random;
    to.with_random = from.with_random;
    to.breeding = from.breeding;
    to.with_breeding = from.with_breeding;
    to.params = from.params;
}

// The record's run as its plan gives runs, with `script` standing for the
// plan's.
plan_run run_of(const sweep_record& r, const plan_script& script) {
    plan_run run;
    run.index = r.run;
    copy_parameters(r, run);
    // The run only points to the script, so `script` has to outlive the run returned.
    run.script = &script;
    return run;
}

} // namespace

std::string sweep_record_fields(const sweep_record& r) {
    // The columns come from one place, so that a record's run and the plan's
    // are written alike.
    const plan_script script{r.script, nullptr, r.script_sha256};
    return plan_run_fields(run_of(r, script));
}

void sweep_record_set_parameters(sweep_record& r, const plan_run& run,
                                 const std::string& start_sha256) {
    // The plan's digest, `cycles`, `every` and `beings_every` are not touched: a caller that moves
    // a record to another plan sets those itself.
    r.run = run.index;
    copy_parameters(run, r);
    r.script = run.script->path;
    r.script_sha256 = run.script->sha256;
    // A run from a seeded world gets no digest even when the caller passes the plan's, in keeping
    // with the text, which has `start_sha256` only beside `start`.
    r.start_sha256 = run.start.empty() ? "" : start_sha256;
}

bool sweep_record_parse(const std::string& path, sweep_record& r, std::string* why) {
    // Starting from a fresh record keeps values of an earlier read out of the fields this text
    // lacks. On failure `r` may be partly filled.
    r = sweep_record{};
    std::string said;
    const auto damaged = [&said](const std::string& text) {
        said = text;
        return false;
    };
    // The reading is a lambda called on the spot, so that each early return passes through the one
    // place below that hands over the reason.
    const bool read = [&] {
        std::vector<std::uint8_t> bytes;
        const file_read_result got = file_read_own(path, 1u << 20, bytes);
        // No record is not damage: `said` stays empty, which tells the caller that the run was not
        // made or did not end.
        if (got.outcome == file_read_cannot_open && got.error == ENOENT) return false;
        if (got.outcome == file_read_not_regular) {
            return damaged(std::string(sweep_record_name) + " is " + file_own_stray(path) +
                           ", not the run's own file");
        }
        if (got.outcome != file_read_done) return damaged("its record cannot be read");
        toml::table t;
        try {
            t = toml_parse_bounded(
                std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
        } catch (const toml::parse_error&) {
            return damaged("its record is not whole");
        }
        // This has to come before the fixed keys, since it settles `awake_set` and `asleep_set`,
        // which decide below whether the triples are demanded.
        if (!optional_parameters_read(t, r)) return damaged("its record is not whole");
        std::string status;
        bool whole =
            whole_read(t, "run", r.run) && text_read(t, "plan_sha256", r.plan_sha256) &&
            whole_read(t, "seed", r.seed) && whole_read(t, "arena", r.arena) &&
            (!r.awake_set || triple_read(t.get("awake"), r.awake)) &&
            (!r.asleep_set || triple_read(t.get("asleep"), r.asleep)) &&
            text_read(t, "script", r.script) && text_read(t, "script_sha256", r.script_sha256) &&
            whole_read(t, "cycles", r.cycles) && whole_read(t, "every", r.every) &&
            whole_read(t, "beings_every", r.beings_every) && text_read(t, "status", status) &&
            text_read(t, "error", r.error) && text_read(t, "version", r.version);
        // The exit status is read directly because whole_read would refuse a negative one.
        const std::optional<std::int64_t> exit = t["exit"].value<std::int64_t>();
        const std::optional<double> seconds = t["seconds"].value<double>();
        if (!whole || !exit || !seconds || (status != "done" && status != "failed"))
            return damaged("its record is not whole");
        r.exit = static_cast<int>(*exit);
        r.seconds = *seconds;
        r.done = status == "done";
        if (const toml::array* outputs = t["output"].as_array(); outputs != nullptr) {
            for (const toml::node& n : *outputs) {
                const toml::table* o = n.as_table();
                sweep_output out;
                // The name is later joined to the run's folder, so one with a slash, such as
                // `../run-0002/stats.csv`, would lead to another run's file.
                if (o == nullptr || !text_read(*o, "name", out.name) ||
                    !whole_read(*o, "bytes", out.bytes) || !text_read(*o, "sha256", out.sha256) ||
                    out.name.empty() || out.name.find('/') != std::string::npos) {
                    return damaged("its record is not whole");
                }
                r.outputs.push_back(out);
            }
        } else if (t.contains("output")) {
            // No `output` at all is accepted, as a failed run may have written none, but one that
            // is not an array, such as `output = 3`, is not taken for none.
            return damaged("its record is not whole");
        }
        return true;
    }();
    // `why` is written only on failure; after a success it still holds whatever the caller had in
    // it.
    if (!read && why != nullptr) *why = said;
    return read;
}

bool sweep_record_read(const std::string& dir, const sweep_plan& plan, std::uint64_t index,
                       sweep_record& r, std::string* why) {
    if (!sweep_record_parse(sweep_run_folder(dir, index) + "/" + sweep_record_name, r, why)) {
        return false;
    }
    // A record holds what the plan in the folder gives its run, and names
    // the outputs the plan asks for: one edited or cut short since is not
    // taken for the run.
    const auto refuse = [&](const std::string& text) {
        if (why != nullptr) *why = text;
        return false;
    };
    // The index is checked before the plan is asked for that run further down.
    if (r.plan_sha256 != plan.sha256 || index >= plan.runs) {
        return refuse("its record is of another plan");
    }
    if (r.done != (r.exit == study_exit_ok)) {
        return refuse("its record's status and exit status disagree");
    }
    // Comparing the texts also compares the run number, which is their first line, so a record
    // copied from another run's folder is refused, as is one with an optional parameter added or
    // dropped.
    if (sweep_record_parameters(r) != sweep_record_parameters(sweep_record_planned(plan, index))) {
        return refuse("its record's parameters are not the ones the plan gives the run");
    }
    std::vector<std::string> named;
    for (const sweep_output& o : r.outputs) named.push_back(o.name);
    std::vector<std::string> asked = sweep_outputs_asked(plan);
    // Sorting makes the order of the names irrelevant, puts duplicates side by side for
    // adjacent_find, and is what std::includes requires of both lists.
    std::sort(named.begin(), named.end());
    std::sort(asked.begin(), asked.end());
    const bool some_of = std::adjacent_find(named.begin(), named.end()) == named.end() &&
                         std::includes(asked.begin(), asked.end(), named.begin(), named.end());
    // If the plan asks for start.qvs, stats.csv and end.qvs, a done run must name all three once.
    // A failed one may name start.qvs alone, or nothing, but not start.qvs twice or a file not
    // asked for.
    if (r.done ? named != asked : !some_of) {
        return refuse("its record does not name the outputs the plan asks of the run");
    }
    return true;
}

bool sweep_outputs_whole(const std::string& dir, const sweep_record& r, std::string* why) {
    // The folder comes from the number inside the record, so the record must already be known to
    // belong to the run meant; sweep_record_read settles that for sweep_run_done.
    const std::string folder = sweep_run_folder(dir, r.run);
    for (const sweep_output& o : r.outputs) {
        const std::string path = folder + "/" + o.name;
        std::uint64_t bytes = 0;
        std::string sha256;
        if (const std::string stray = file_own_stray(path); !stray.empty()) {
            if (why != nullptr) *why = o.name + " is " + stray + ", not the run's own file";
            return false;
        }
        // file_summed has to stand first, as it fills in the size and digest compared after it.
        if (!file_summed(path, bytes, sha256) || bytes != o.bytes || sha256 != o.sha256) {
            if (why != nullptr) {
                *why = o.name + " is not the file its record names (missing, cut short or "
                                "changed since the run)";
            }
            return false;
        }
    }
    return true;
}

bool sweep_outputs_there(const std::string& dir, const sweep_record& r) {
    const std::string folder = sweep_run_folder(dir, r.run);
    for (const sweep_output& o : r.outputs) {
        struct stat status {};
        // lstat does not follow links, so a link to a file of the right size is not a regular file
        // here and gives false. The contents are not read.
        if (lstat((folder + "/" + o.name).c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
            static_cast<std::uint64_t>(status.st_size) != o.bytes) {
            return false;
        }
    }
    return true;
}

std::string sweep_dir(const std::string& dir) {
    // `out//` becomes `out`, while `/` stays as it is, being the root, and an empty name is left
    // empty.
    std::string trimmed = dir;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return trimmed;
}

const char* sweep_version() {
    return release_version;
}

bool sweep_run_done(const std::string& dir, const sweep_plan& plan, std::uint64_t index,
                    sweep_record& record, std::string* why) {
    // Cleared first because a failed run or one of another version is turned down below without a
    // message, and an old text in `why` would then pass for damage.
    if (why != nullptr) why->clear();
    // The folder must be the run's own: through a link, its files would be
    // another's.
    if (const std::string stray = file_own_stray(sweep_run_folder(dir, index), true);
        !stray.empty()) {
        if (why != nullptr) *why = "it is " + stray + ", not the run's own folder";
        return false;
    }
    // A run made by another version of the tool is made again: the same
    // steps need not give the same bytes, and one table should not mix them.
    return sweep_record_read(dir, plan, index, record, why) && record.done &&
           record.version == sweep_version() && sweep_outputs_whole(dir, record, why);
}
