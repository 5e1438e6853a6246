// A grown plan swept into the folder of the plan it extends: the runs known
// by their parameters, their folders renumbered through a journal.
#include "study/sweep_grow.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <string_view>

#include "file/file_own.h"
#include "file/file_read.h"
#include "file/file_replace.h"
#include "file/sim_file.h"
#include "study/digest.h"
#include "study/sweep_record.h"
#include "study/toml.h"
#include "study/toml_bounded.h"

namespace {

// An axis as the folder's plan or this one has it.
struct axis {
    // Parameters from the plan's set table carry the prefix "set." here, which key_of and
    // axis_difference look for.
    std::string name;
    std::vector<std::string> items;      // as the plan writes them
    // Runs beside items: identities[k] belongs to items[k]. In the stored plan the two differ for
    // a script, whose identity adds the digest of its file, so an edited script counts as another
    // value under the same path.
    std::vector<std::string> identities; // as they tell runs apart
};

// The one value of an axis a plan leaves out; `start`: the plan starts
// from a world, whose beings keep their triples.
std::string default_identity(const std::string& name, bool start) {
    if (start && (name == "awake" || name == "asleep")) return plan_own_triples;
    // These texts are compared with identities character by character, so they must be spelt as
    // item_text spells them, down to the blanks inside "[171, 0, 146]". The script entry ends in a
    // space because a script's identity is its text, a space and a digest.
    static const std::map<std::string, std::string> defaults = {
        {"seed", "0"},
        {"arena", "6291456"},
        {"awake", "[171, 0, 146]"},
        {"asleep", "[86, 501, 73]"},
        {"script", "\"\" "},
        {"random", ""},
        {"breeding", "false"},
    };
    const auto found = defaults.find(name);
    return found != defaults.end() ? found->second : "0"; // a parameter starts at 0
}

// A value of the stored plan as plan_axes writes it.
std::string item_text(const toml::node& n) {
    if (const auto* i = n.as_integer()) return std::to_string(i->get());
    if (const auto* b = n.as_boolean()) return b->get() ? "true" : "false";
    if (const auto* s = n.as_string()) return plan_toml_string(s->get());
    // Arrays are written by recursion with ", " between elements, so a triple comes out as "[171,
    // 0, 146]", the spelling that default_identity uses.
    std::string text = "[";
    if (const auto* a = n.as_array()) {
        for (std::size_t k = 0; k < a->size(); ++k) {
            text += (k == 0 ? "" : ", ") + item_text((*a)[k]);
        }
    }
    return text + "]";
}

// The entries of a table in the order they were written. The table itself iterates by key, and the
// order of the axes decides how runs are numbered, so the source positions are used to sort them
// back.
std::vector<std::pair<std::string, const toml::node*>> in_order(const toml::table& t) {
    std::vector<std::pair<std::string, const toml::node*>> entries;
    for (const auto& [k, v] : t) entries.emplace_back(std::string(k.str()), &v);
    std::sort(entries.begin(), entries.end(), [&t](const auto& a, const auto& b) {
        const toml::source_position pa = t.get(a.first)->source().begin;
        const toml::source_position pb = t.get(b.first)->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return entries;
}

// The settings of a normalised plan: its lines before `runs`, by key, but
// for breeding, which is an axis of one value.
std::map<std::string, std::string> settings_of(const std::vector<std::string>& lines) {
    std::map<std::string, std::string> settings;
    for (const std::string& line : lines) {
        const std::size_t equals = line.find(" = ");
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        // Breeding is left to the axis comparison: stored_axes adds it as an axis, so a difference
        // in it is judged there and not as a changed setting.
        if (key == "breeding") continue;
        settings[key] = line.substr(equals + 3);
    }
    return settings;
}

// The lines of the stored text that hold settings: comments and empty lines are dropped, and
// reading stops at the first line that starts with "runs = ", so the axes after it are not taken
// for settings.
std::vector<std::string> stored_settings(const std::string& stored) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < stored.size();) {
        std::size_t end = stored.find('\n', at);
        // A last line without a newline still counts; `at` then becomes size + 1, which ends the
        // loop.
        if (end == std::string::npos) end = stored.size();
        const std::string line = stored.substr(at, end - at);
        at = end + 1;
        if (line.rfind("runs = ", 0) == 0) break;
        if (!line.empty() && line.front() != '#') lines.push_back(line);
    }
    return lines;
}

// Names the first setting that differs between the stored plan and this one, or gives "" when they
// agree. Values are compared as written text, so both sides must come from the same normalised
// form.
std::string setting_difference(const std::string& stored, const sweep_plan& plan) {
    const std::map<std::string, std::string> was = settings_of(stored_settings(stored));
    const std::map<std::string, std::string> now = settings_of(plan_settings(plan));
    std::vector<std::string> keys;
    keys.reserve(was.size() + now.size());
    for (const auto& [k, v] : was) keys.push_back(k);
    // Keys of the stored plan come first, then those found in this plan alone, so a key in both is
    // looked at once.
    for (const auto& [k, v] : now) {
        if (was.count(k) == 0) keys.push_back(k);
    }
    for (const std::string& key : keys) {
        const auto a = was.find(key);
        const auto b = now.find(key);
        if (a != was.end() && b != now.end() && a->second == b->second) continue;
        // A digest would tell the reader nothing, so a change in it is put as a change of the
        // world.
        if (key == "start_sha256") {
            return "start: the world has changed since the folder's runs were made from it";
        }
        // The folder's plan may be anything: what it holds is shown cut short.
        const std::string named = plan_key_shown(key);
        if (a != was.end() && b != now.end()) {
            return named + ": it is " + plan_key_shown(a->second) + " in the folder's plan and " +
                   plan_key_shown(b->second) + " in this one";
        }
        if (a != was.end()) return named + ": the folder's plan has it and this one has not";
        return named + ": this plan has it and the folder's has not";
    }
    return "";
}

// The axes of the stored plan, slowest first.
bool stored_axes(const toml::table& t, std::vector<axis>& axes) {
    // Script digests by path, gathered before the axes because the identities of the script axis
    // need them.
    std::map<std::string, std::string> digests;
    if (const toml::table* scripts = t["script_sha256"].as_table()) {
        for (const auto& [k, v] : *scripts) {
            if (const auto* s = v.as_string()) digests[std::string(k.str())] = s->get();
        }
    }
    const auto add = [&axes, &digests](const std::string& name, const toml::node& values) {
        const toml::array* a = values.as_array();
        if (a == nullptr) return false;
        axis x;
        x.name = name;
        for (const toml::node& v : *a) {
            x.items.push_back(item_text(v));
            std::string identity = x.items.back();
            if (name == "script") {
                // A script is known by its path and its digest together; one with an empty path,
                // or with no digest listed, gets an empty digest after the space.
                const std::optional<std::string> path = v.value<std::string>();
                identity += " " + (path && !path->empty() ? digests[*path] : "");
            }
            x.identities.push_back(identity);
        }
        axes.push_back(std::move(x));
        return true;
    };
    // The axes table is required, while the set table below may be missing.
    const toml::table* listed = t["axes"].as_table();
    if (listed == nullptr) return false;
    // Axes are taken in written order, those of the set table after them: this is the
    // slowest-to-fastest order that sweep_grow_plan relies on when it takes a run number apart.
    for (const auto& [name, values] : in_order(*listed)) {
        if (!add(name, *values)) return false;
    }
    if (const toml::table* set = t["set"].as_table()) {
        for (const auto& [name, values] : in_order(*set)) {
            if (!add("set." + name, *values)) return false;
        }
    }
    // An axis of one value multiplies the number of runs by one, so adding it last shifts no run's
    // number.
    if (const std::optional<bool> breeding = t["breeding"].value<bool>()) {
        axes.push_back(
            {"breeding", {*breeding ? "true" : "false"}, {*breeding ? "true" : "false"}});
    }
    return true;
}

// The key as the user finds it in the plan: "set." names stand as they are, others gain "axes.",
// so seed is shown as axes.seed.
std::string key_of(const std::string& name) {
    return name.rfind("set.", 0) == 0 ? name : "axes." + name;
}

// A value of the axis, as a refusal shows it.
std::string shown(const axis& a, std::size_t k) {
    if (a.items[k].empty()) return "no value";
    std::string text = a.items[k];
    // The quotes that item_text puts round a string are taken off for the message.
    if (text.size() >= 2 && text.front() == '"') text = text.substr(1, text.size() - 2);
    return text.empty() ? "native behaviour" : text;
}

// The pointer is into the caller's vector and holds for as long as that vector is not changed;
// nullptr means no axis has the name.
const axis* find(const std::vector<axis>& axes, const std::string& name) {
    for (const axis& a : axes) {
        if (a.name == name) return &a;
    }
    return nullptr;
}

// Refuses an axis that holds one identity twice. Runs are matched by their values, so with a
// repeat two old runs would find the same place in the grown axis and be given one number.
std::string repeated(const std::vector<axis>& axes, const char* whose) {
    for (const axis& a : axes) {
        for (std::size_t k = 0; k < a.identities.size(); ++k) {
            // Looks only at the values before k: with 1, 2, 1 the third is found at place 0 and
            // reported, while the first two pass.
            if (std::find(a.identities.begin(), a.identities.begin() + static_cast<long>(k),
                          a.identities[k]) != a.identities.begin() + static_cast<long>(k)) {
                return key_of(a.name) + ": " + whose + " names " + shown(a, k) +
                       " twice, and a run is known by its values";
            }
        }
    }
    return "";
}

// Checks that each old run still has a place in the new plan, in two passes: old values must
// survive, and new axes must hold the value the old runs were implicitly made with.
// sweep_grow_plan's renumbering relies on both.
std::string axis_difference(const std::vector<axis>& was, const std::vector<axis>& now,
                            bool start) {
    for (const axis& old : was) {
        const axis* grown = find(now, old.name);
        for (std::size_t k = 0; k < old.identities.size(); ++k) {
            const std::string& id = old.identities[k];
            // An axis this plan leaves out may have held only its default value. As repeated has
            // already refused doubles, such an axis had one value at most, so dropping it cannot
            // merge two runs.
            if (grown == nullptr ? id == default_identity(old.name, start)
                                 : std::find(grown->identities.begin(), grown->identities.end(),
                                             id) != grown->identities.end()) {
                continue;
            }
            // The path is still listed but its identity is gone, so the digest differs: the
            // script's content changed, which is told apart from a value taken away.
            if (old.name == "script" && grown != nullptr &&
                std::find(grown->items.begin(), grown->items.end(), old.items[k]) !=
                    grown->items.end()) {
                return "axes.script: " + shown(old, k) +
                       " has changed since the folder's runs were made with it";
            }
            return key_of(old.name) + ": " + shown(old, k) +
                   " is in the folder's plan and not in this one: a plan may add values to its "
                   "axes, not take them away";
        }
    }
    for (const axis& grown : now) {
        if (find(was, grown.name) != nullptr) continue;
        const std::string id = default_identity(grown.name, start);
        // An axis new to the plan must hold the default: seed with 0, 1, 2 is accepted, as the old
        // runs were made with seed 0, but seed with 1, 2 has no place for them.
        if (std::find(grown.identities.begin(), grown.identities.end(), id) !=
            grown.identities.end()) {
            continue;
        }
        std::string made = "with " + id;
        if (grown.name == "random") made = "with no random value";
        if (grown.name.rfind("set.", 0) == 0) made = "with it at 0";
        if (id == plan_own_triples) made = "with the start world's own triples";
        return key_of(grown.name) + ": the folder's runs were made " + made +
               ", which this axis does not hold";
    }
    return "";
}

} // namespace

// Decides whether the stored plan can grow into this one. On success it returns "" and fills
// growth.moved_to, indexed by old run number; otherwise it returns the reason. The checks go from
// settings to axes to run count, and the arithmetic at the end needs them all to have passed.
std::string sweep_grow_plan(const std::string& stored, const sweep_plan& plan,
                            sweep_growth& growth) {
    // dir_check may be called twice with one growth, so what an earlier look left is dropped.
    growth = sweep_growth{};
    toml::table t;
    try {
        t = toml_parse_bounded(stored, sweep_plan_name);
    } catch (const toml::parse_error&) {
        return std::string(sweep_plan_name) + ": it is not a plan a sweep wrote";
    }
    if (std::string why = setting_difference(stored, plan); !why.empty()) return why;
    std::vector<axis> was;
    if (!stored_axes(t, was)) return std::string(sweep_plan_name) + ": its axes cannot be read";
    std::vector<axis> now;
    for (const plan_axis_values& a : plan_axes(plan))
        now.push_back({a.name, a.items, a.identities});
    if (std::string why = repeated(was, "the folder's plan"); !why.empty()) return why;
    if (std::string why = repeated(now, "this plan"); !why.empty()) return why;
    const bool start = !plan.start.path.empty();
    if (std::string why = axis_difference(was, now, start); !why.empty()) return why;

    // The product of the axis sizes must match the count the plan states and stay within
    // plan_runs_most before moved_to is sized by it.
    std::uint64_t runs = 1;
    for (const axis& a : was) runs *= a.identities.size();
    const std::optional<std::int64_t> stored_runs = t["runs"].value<std::int64_t>();
    if (!stored_runs || static_cast<std::uint64_t>(*stored_runs) != runs || runs > plan_runs_most) {
        return std::string(sweep_plan_name) + ": its axes do not make its runs";
    }
    // Each old run's values, slowest axis first, found among the grown
    // plan's; the last axis varies fastest in both.
    growth.moved_to.resize(runs);
    // Place of the current old run's value on each old axis.
    std::vector<std::size_t> at(was.size());
    for (std::uint64_t i = 0; i < runs; ++i) {
        std::uint64_t rest = i;
        // Takes the run number apart from the fastest axis back. With axes of 2 and 2 values, run
        // 2 gives 2 % 2 = 0 on the last axis and, after the division, 1 on the first.
        for (std::size_t k = was.size(); k-- > 0;) {
            at[k] = static_cast<std::size_t>(rest % was[k].identities.size());
            rest /= was[k].identities.size();
        }
        std::uint64_t index = 0;
        for (const axis& grown : now) {
            // An axis the old plan did not have stands at its default, which axis_difference has
            // shown to be on the new axis; an old axis of the same name overrides it below.
            std::string id = default_identity(grown.name, start);
            for (std::size_t k = 0; k < was.size(); ++k) {
                if (was[k].name == grown.name) id = was[k].identities[at[k]];
            }
            // The search cannot miss, since axis_difference has passed, so the distance is a valid
            // place. Continuing the example, if the last axis grows from 2 to 3 values at its end,
            // places 1 and 0 give 1 * 3 + 0 = 3: old run 2 becomes run 3.
            const auto found = std::find(grown.identities.begin(), grown.identities.end(), id);
            index = index * grown.identities.size() +
                    static_cast<std::uint64_t>(found - grown.identities.begin());
        }
        growth.moved_to[i] = index;
    }
    return "";
}

namespace {

// lstat does not follow a link, so a link counts as being there even when it leads nowhere.
bool there(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// The presence of this file is what marks a renumbering as unfinished.
std::string journal_path(const std::string& dir) {
    return dir + "/" + sweep_grow_folder + "/journal.toml";
}

// The grown plan kept beside the journal; a resume compares it with its own plan to know whether
// it may finish the work.
std::string journal_plan_path(const std::string& dir) {
    return dir + "/" + sweep_grow_folder + "/" + sweep_plan_name;
}

struct journal {
    char phase = 'A'; // A: folders going aside; B: folders going to their numbers
    // Digest of the plan being replaced, by which records not yet rewritten are recognised. It is
    // kept here because the folder's own plan may already be the new one when a cut-short run
    // resumes.
    std::string old_sha256;
    // New number by old number: 0, 1, 3, 4 leaves runs 0 and 1 alone and sends 2 to 3 and 3 to 4.
    std::vector<std::uint64_t> moved_to;
};

// Written once before the first folder moves, with phase A, and again with phase B when the
// folders are aside.
study_refusal journal_write(const std::string& dir, const journal& j) {
    std::string text = "# A renumbering of this folder's runs for the plan beside this file;\n"
                       "# a sweep of that plan finishes it.\n";
    text += std::string("phase = \"") + j.phase + "\"\n";
    text += "old_plan_sha256 = \"" + j.old_sha256 + "\"\n";
    text += "moved_to = [";
    for (std::size_t i = 0; i < j.moved_to.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(j.moved_to[i]);
    }
    text += "]\n";
    const file_write_result put = file_replace(journal_path(dir), text.data(), text.size());
    if (!put.ok())
        return study_refused(study_exit_refused, journal_path(dir), file_write_reason(put));
    return {};
}

// False when the journal cannot be read, parsed or has a missing or malformed field. Numbers are
// appended to moved_to, so `j` must come in fresh, and it may be partly filled on failure.
bool journal_read(const std::string& dir, journal& j) {
    std::vector<std::uint8_t> bytes;
    if (file_read_own(journal_path(dir), file_text_limit, bytes).outcome != file_read_done) {
        return false;
    }
    try {
        const toml::table t = toml_parse_bounded(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
            journal_path(dir));
        const std::optional<std::string> phase = t["phase"].value<std::string>();
        const std::optional<std::string> sha = t["old_plan_sha256"].value<std::string>();
        const toml::array* moved = t["moved_to"].as_array();
        if (!phase || (*phase != "A" && *phase != "B") || !sha || moved == nullptr) return false;
        j.phase = (*phase)[0];
        j.old_sha256 = *sha;
        for (const toml::node& n : *moved) {
            const std::optional<std::int64_t> m = n.value<std::int64_t>();
            if (!m || *m < 0) return false;
            j.moved_to.push_back(static_cast<std::uint64_t>(*m));
        }
    } catch (const toml::parse_error&) {
        return false;
    }
    return true;
}

study_refusal moved(const std::string& from, const std::string& to) {
    if (rename(from.c_str(), to.c_str()) == 0) return {};
    return study_refused(study_exit_refused, from,
                         std::string("cannot move it to ") + to + ": " + std::strerror(errno));
}

// The steps of a renumbering from where the journal says it got: every
// folder that changes its number goes aside, then to its number; the
// records are written as the grown plan's runs; the plan takes the folder
// plan's place; the journal goes. Each step may be made again.
study_refusal renumber(const std::string& dir, const sweep_plan& plan, journal j) {
    const std::string aside = dir + "/" + sweep_grow_folder;
    const auto n = static_cast<std::uint64_t>(j.moved_to.size());
    if (j.phase == 'A') {
        for (std::uint64_t i = 0; i < n; ++i) {
            // A run that keeps its number stays in place throughout; only its record is rewritten
            // later.
            if (j.moved_to[i] == i) continue;
            // Going aside first is needed because old and new numbers overlap: with 2 to 3 and 3
            // to 4, moving run 2 directly would meet the old run 3 still standing there.
            const std::string from = sweep_run_folder(dir, i);
            const std::string to = sweep_run_folder(aside, i);
            // Nothing to move: the run was not made, or an earlier attempt already put it aside.
            if (!there(from) || there(to)) continue;
            if (study_refusal r = moved(from, to); !r.ok()) return r;
        }
        // The phase is recorded before any folder takes its new number. If phase A were repeated
        // after that, a new run 3 would be taken for the old run 3 and moved aside again.
        j.phase = 'B';
        if (study_refusal r = journal_write(dir, j); !r.ok()) return r;
    }
    for (std::uint64_t i = 0; i < n; ++i) {
        if (j.moved_to[i] == i) continue;
        const std::string from = sweep_run_folder(aside, i);
        const std::string to = sweep_run_folder(dir, j.moved_to[i]);
        // A folder no longer aside has reached its number in an earlier attempt, or was not there
        // to begin with.
        if (!there(from)) continue;
        // Checked first because rename would silently replace an empty folder at the target.
        if (there(to))
            return study_refused(study_exit_refused, to,
                                 "is in the way of the run renumbered to it");
        if (study_refusal r = moved(from, to); !r.ok()) return r;
    }
    // Goes over the runs that kept their number as well, since their records still name the old
    // plan's digest.
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t m = j.moved_to[i];
        const std::string path = sweep_run_folder(dir, m) + "/" + sweep_record_name;
        sweep_record record;
        // Without a record that parses there is nothing to rewrite, and the folder is left as it
        // stands.
        if (!sweep_record_parse(path, record)) continue;
        // The folder's run i, or already the grown plan's run m.
        const bool old = record.run == i && record.plan_sha256 == j.old_sha256;
        // A record already rewritten by an earlier attempt is accepted and written again; one that
        // belongs to neither plan is left alone.
        const bool grown = record.run == m && record.plan_sha256 == plan.sha256;
        if (!old && !grown) continue;
        // The parameters are taken from the grown plan at the new number, so the record agrees
        // with its folder and plan; its other fields are kept as read.
        sweep_record_set_parameters(record, plan_run_at(plan, m), plan.start.sha256);
        record.plan_sha256 = plan.sha256;
        const std::string text = sweep_record_text(record);
        const file_write_result put = file_replace(path, text.data(), text.size());
        if (!put.ok()) return study_refused(study_exit_refused, path, file_write_reason(put));
    }
    const std::string path = dir + "/" + sweep_plan_name;
    const file_write_result put =
        file_replace(path, plan.normalised.data(), plan.normalised.size());
    if (!put.ok()) return study_refused(study_exit_refused, path, file_write_reason(put));
    // The journal goes last: without it the folder is whole.
    unlink(journal_path(dir).c_str());
    // The plan copy goes after the journal: were it removed first and the work cut short there, a
    // resume would have no plan to compare with and would refuse.
    unlink(journal_plan_path(dir).c_str());
    // rmdir takes only an empty folder, so whatever is still inside stays.
    rmdir(aside.c_str());
    return {};
}

// Gives "" when the file cannot be read, which callers then treat as a text that differs from the
// plan.
std::string text_at(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (file_read_own(path, file_text_limit, bytes).outcome != file_read_done) return "";
    return {bytes.begin(), bytes.end()};
}

// The journal's folder, made if need be; a refusal when something else
// stands in its place, which is never followed.
study_refusal aside_made(const std::string& dir) {
    const std::string aside = dir + "/" + sweep_grow_folder;
    // An existing folder is fine here, as a resume or an earlier attempt leaves one; what kind of
    // thing it is gets checked next.
    if (mkdir(aside.c_str(), 0777) != 0 && errno != EEXIST) {
        return study_refused(study_exit_refused, aside,
                             std::string("cannot make the folder: ") + std::strerror(errno));
    }
    if (const std::string stray = file_own_stray(aside, true); !stray.empty()) {
        return {study_exit_usage, aside + ": is " + stray + ", not the sweep's own folder"};
    }
    return {};
}

} // namespace

// Starts a renumbering. `growth` must come from sweep_grow_plan for this same plan and the folder
// as it stands, and no other sweep may be working there, since run folders are moved.
study_refusal sweep_grow(const std::string& dir, const sweep_plan& plan,
                         const sweep_growth& growth) {
    const std::string stored = text_at(dir + "/" + sweep_plan_name);
    // The folder already holds this plan, so there is nothing to renumber.
    if (stored == plan.normalised) return {};
    if (study_refusal r = aside_made(dir); !r.ok()) return r;
    // The plan copy is written before the journal, so once the journal exists a resume has what it
    // needs. Cut short before that, no run has moved and the folder's own plan is unchanged.
    const file_write_result put =
        file_replace(journal_plan_path(dir), plan.normalised.data(), plan.normalised.size());
    if (!put.ok())
        return study_refused(study_exit_refused, journal_plan_path(dir), file_write_reason(put));
    journal j;
    j.old_sha256 = digest_sha256_hex(stored);
    j.moved_to = growth.moved_to;
    // Must succeed before renumber moves a folder; without it a cut-short move could not be told
    // from a finished one.
    if (study_refusal r = journal_write(dir, j); !r.ok()) return r;
    return renumber(dir, plan, j);
}

bool sweep_grow_unfinished(const std::string& dir) {
    return there(journal_path(dir));
}

// Finishes a renumbering that was cut short, or does nothing when no journal is there. sweep_make
// calls it before its second look at the folder, so that look finds the plan and the run numbers
// in agreement.
study_refusal sweep_grow_resume(const std::string& dir, const sweep_plan& plan) {
    if (!sweep_grow_unfinished(dir)) return {};
    if (study_refusal r = aside_made(dir); !r.ok()) return r;
    // The journal's numbers have meaning only for the plan they were worked out for, so a sweep of
    // another plan is told which one to run instead.
    if (text_at(journal_plan_path(dir)) != plan.normalised) {
        return {study_exit_usage,
                dir +
                    ": a renumbering of its runs for another plan was cut short: sweep that "
                    "plan (" +
                    journal_plan_path(dir) + ") again to finish it"};
    }
    journal j;
    if (!journal_read(dir, j))
        return study_refused(study_exit_refused, journal_path(dir), "cannot be read");
    // Carries on from the recorded phase, with moved_to as saved: it cannot be worked out afresh
    // once the folder's plan has been replaced.
    return renumber(dir, plan, j);
}
