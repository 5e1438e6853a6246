// One run of a sweep, in its own folder, through the run loop every front
// end uses.
#include "study/sweep_run.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "app/pedigree.h"
#include "app/run_params.h"
#include "app/run_session.h"
#include "app/script_place.h"
#include "app/sim_place.h"
#include "core/error_list.h"
#include "file/file_own.h"
#include "file/file_replace.h"
#include "file/sim_file.h"
#include "script/script_state.h"
#include "sim/land.h"
#include "sim/world.h"
#include "study/digest.h"
#include "study/study_exit.h"

namespace {

std::string error_list_text(const world& w) {
    std::string text;
    for (int i = 0; i < error_lines(w.errors); ++i)
        text += std::string(error_line(w.errors, i)) + "\n";
    return text;
}

// A line of what `run` would print on standard error.
std::string complaint(const std::string& what, const std::string& reason) {
    return std::string(study_tool_name) + ": " + what + ": " + reason + "\n";
}

// An output of the run: written to its temporary file as it goes, summed on
// the way.
struct run_output {
    std::string name;
    file_output out;
    digest_sha256 digest;
    std::uint64_t bytes = 0;

    bool write(const void* data, std::size_t size) {
        digest.add(data, size);
        bytes += size;
        return file_output_write(out, data, size).ok();
    }
    bool write(const std::string& text) { return write(text.data(), text.size()); }
};

class run_outputs {
  public:
    explicit run_outputs(std::string folder) : folder_(std::move(folder)) {}
    ~run_outputs() {
        for (run_output& o : outputs_) file_output_abandon(o.out);
    }

    // Opens `name` in the run's folder; nullptr, with the reason in `error`,
    // when it cannot be written.
    run_output* open(const std::string& name, std::string& error) {
        run_output& o = outputs_.emplace_back();
        o.name = name;
        if (!file_output_open(o.out, path(name)).ok()) {
            error += complaint(path(name), file_write_reason(o.out.result));
            return nullptr;
        }
        return &o;
    }

    // Every output reaches the disk whole before any takes its place.
    bool commit(std::string& error) {
        bool whole = true;
        for (run_output& o : outputs_) {
            if (!file_output_finish(o.out).ok()) {
                error += complaint(path(o.name), file_write_reason(o.out.result));
                whole = false;
            }
        }
        if (!whole) return false;
        for (run_output& o : outputs_) {
            if (!file_output_commit(o.out).ok()) {
                error += complaint(path(o.name), file_write_reason(o.out.result));
                whole = false;
            }
        }
        return whole;
    }

    std::vector<sweep_output> summary() {
        std::vector<sweep_output> list;
        for (run_output& o : outputs_) list.push_back({o.name, o.bytes, o.digest.hex()});
        return list;
    }

    // A row that could not be written: why.
    std::string failed(const run_output& o) const {
        return complaint(path(o.name), file_write_reason(o.out.result));
    }

  private:
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    std::string folder_;
    std::deque<run_output> outputs_;
};

// The tables of a run as the run loop makes them, and the sweep it is part
// of.
struct run_tables {
    run_output* stats;
    run_output* beings;
    const run_output* failed; // the table that could not be written
    const std::atomic<bool>& stop;
    sweep_progress& progress;
    run_output* events = nullptr;
    run_output* genes = nullptr;
};

bool table_lines(run_tables& t, run_output* table, const std::string& lines) {
    if (table->write(lines)) return true;
    t.failed = table;
    return false;
}

bool stats_lines(void* context, const std::string& lines) {
    run_tables& t = *static_cast<run_tables*>(context);
    return table_lines(t, t.stats, lines);
}

bool beings_lines(void* context, const std::string& lines) {
    run_tables& t = *static_cast<run_tables*>(context);
    return table_lines(t, t.beings, lines);
}

bool events_lines(void* context, const std::string& lines) {
    run_tables& t = *static_cast<run_tables*>(context);
    return table_lines(t, t.events, lines);
}

bool genes_lines(void* context, const std::string& lines) {
    run_tables& t = *static_cast<run_tables*>(context);
    return table_lines(t, t.genes, lines);
}

bool cycled(void* context, world&, std::uint64_t) {
    run_tables& t = *static_cast<run_tables*>(context);
    t.progress.cycles.fetch_add(1, std::memory_order_relaxed);
    return !t.stop.load(std::memory_order_relaxed);
}

} // namespace

bool sweep_run(const sweep_plan& plan, std::uint64_t index, const std::string& dir,
               const std::atomic<bool>& stop, sweep_progress& progress, sweep_record& record) {
    const auto began = std::chrono::steady_clock::now();
    const plan_run params = plan_run_at(plan, index);
    record = sweep_record_planned(plan, index);
    record.exit = study_exit_refused;

    const std::string folder = sweep_run_folder(dir, index);
    const auto finish = [&](int exit) {
        record.exit = exit;
        record.done = exit == study_exit_ok;
        record.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const std::string text = sweep_record_text(record);
        const std::string path = folder + "/" + sweep_record_name;
        int error = 0;
        file_own_clear(path, false, error);
        const file_write_result put = file_replace(path, text.data(), text.size());
        if (!put.ok()) {
            record.done = false;
            record.exit = study_exit_refused;
            record.error += complaint(path, file_write_reason(put));
        }
        return true;
    };
    // Whatever stands where the run's folder and files go and is not the
    // run's own (a link to elsewhere, a FIFO) goes first, named, so that the
    // run writes only its own folder; so do the temporary files of a run
    // killed before it put its files in place.
    const auto clear = [&](const std::string& path, bool is_folder) {
        int error = 0;
        const std::string stray = file_own_clear(path, is_folder, error);
        if (stray.empty()) return true;
        if (error != 0) {
            record.error += complaint(path, "is " + stray +
                                                ", not the run's own, and cannot be "
                                                "removed: " +
                                                std::generic_category().message(error));
            return false;
        }
        record.cleared.push_back(path + ": was " + stray + ", not the run's own" +
                                 (stray == "a symbolic link" ? ", and is removed (what it "
                                                               "pointed to is untouched)"
                                                             : ", and is removed"));
        return true;
    };
    if (!clear(folder, true)) return true;
    std::error_code made;
    std::filesystem::create_directory(folder, made);
    if (made) {
        record.error = complaint(folder, "cannot make the run's folder: " + made.message());
        return true; // no record can be written where there is no folder
    }
    std::vector<std::string> names = sweep_outputs_asked(plan);
    names.emplace_back(sweep_record_name);
    for (const std::string& name : names) {
        if (!clear(folder + "/" + name, false)) return true;
    }
    file_own_temporaries_clear(folder, names);
    run_outputs outputs(folder);

    // new --seed S --arena A [--random R], with the triples on every
    // founder; or the plan's start world, its text with the triples the
    // plan gives on every being and its generator set from R: read, not
    // rebuilt, so that the run reads it as `run --random R` reads the world.
    std::vector<std::uint8_t> start;
    {
        world w;
        w.arena_limit = params.arena;
        const bool started =
            !params.start.empty() || params.random < 0
                ? sim_init(w, sim_kind_first, params.start.empty() ? params.seed : 0) != nullptr
                : sim_init_replicate(w, sim_kind_first, params.seed,
                                     static_cast<std::uint32_t>(params.random)) != nullptr;
        if (!started) {
            record.error = std::string(study_tool_name) + ": " + sim_no_memory_message + "\n";
            return finish(study_exit_refused);
        }
        std::vector<script_check_message> unread;
        if (!params.start.empty() && sim_read_placed(w, *plan.start.bytes, unread) != 0) {
            // The plan's reader has opened it: it changed since, in memory.
            record.error = script_placed_lines(params.start, unread) +
                           complaint(params.start, "File processing failed");
            sim_close(w);
            return finish(study_exit_refused);
        }
        if (!params.start.empty() && params.random >= 0) {
            land_set_random(*w.g.land, static_cast<std::uint32_t>(params.random));
        }
        for (std::uint32_t i = 0; i < w.g.number_beings; ++i) {
            for (std::size_t k = 0; k < 3; ++k) {
                if (params.awake_set) w.g.beings[i].brain_rules[k] = params.awake[k];
                if (params.asleep_set) w.g.beings[i].brain_rules[3 + k] = params.asleep[k];
            }
        }
        const bool fits = file_sim_text(w, start);
        if (!fits) record.error = error_list_text(w);
        sim_close(w);
        if (!fits) return finish(study_exit_refused);
    }
    run_output* start_file = outputs.open("start.qvs", record.error);
    if (start_file == nullptr) return finish(study_exit_refused);
    if (!start_file->write(start.data(), start.size())) {
        record.error += outputs.failed(*start_file);
        return finish(study_exit_refused);
    }

    // run start.qvs --arena A: the file read as Open reads it, into a world
    // started first as the tool starts every world it loads.
    world w;
    std::vector<script_check_message> refused;
    switch (sim_open_placed(w, params.arena, start, refused)) {
    case sim_open_done:
        break;
    case sim_open_no_memory:
        record.error = std::string(study_tool_name) + ": " + sim_no_memory_message + "\n";
        return finish(study_exit_refused);
    case sim_open_refused:
        record.error = script_placed_lines("start.qvs", refused) +
                       complaint("start.qvs", "File processing failed");
        return finish(study_exit_refused);
    }
    // A sweep writes no brain, so the brains are swept only for a script
    // that reads them, and then on the run's own thread (no crew is hired):
    // the sweep's runs share the cores between them.
    w.brains.sweep = false;
    // The script is loaded and watched as run loads and watches it, so that a
    // failure is told in the same words.
    const plan_script& script = *params.script;
    watched_script watched;
    if (!script.path.empty()) {
        const std::vector<std::uint8_t>& bytes = *script.bytes;
        if (watched_script_load(w, script.path, bytes.data(),
                                static_cast<std::uint32_t>(bytes.size()), watched) != 0) {
            // The world of `new` is made; the run is refused.
            record.error =
                script_placed_lines(script.path, script_load_messages(w, watched.source)) +
                complaint(script.path, "File processing failed");
            sim_close(w);
            std::string committed;
            outputs.commit(committed);
            record.error += committed;
            record.outputs = outputs.summary();
            return finish(study_exit_refused);
        }
    }

    const auto give_up = [&](const std::string& why) {
        record.error += why;
        sim_close(w);
        return finish(study_exit_refused);
    };
    // The plan's reader checked each parameter against the script (one that
    // does not compile has failed above); native behaviour takes none.
    if (const std::string why =
            script.path.empty() ? "" : run_params_set(w, script.path, params.params);
        !why.empty()) {
        watched_script_stop(w, watched);
        return give_up(complaint(script.path, "--set " + why));
    }
    script_set_breeding(w, params.breeding);
    run_tables tables{outputs.open("stats.csv", record.error), nullptr, nullptr, stop, progress};
    if (tables.stats == nullptr) return give_up("");
    if (plan.beings_every != 0) {
        tables.beings = outputs.open("beings.csv", record.error);
        if (tables.beings == nullptr) return give_up("");
    }
    // As run --events --genes write them, and the pedigree of --pedigree
    // kept from the world as loaded.
    for (const auto& [asked, name, table] : {std::tuple{plan.events, "events.csv", &tables.events},
                                             {plan.genes, "genes.csv", &tables.genes}}) {
        if (!asked) continue;
        *table = outputs.open(name, record.error);
        if (*table == nullptr) return give_up("");
    }
    pedigree lineage;
    if (plan.pedigree || plan.events) pedigree_start(lineage, w);
    run_options steps;
    steps.cycles = plan.cycles;
    steps.stats_every = plan.every;
    steps.beings_every = plan.beings_every;
    steps.measures = plan.measures;
    steps.stop = plan.stop;
    run_sink sink;
    sink.context = &tables;
    sink.stats = stats_lines;
    sink.beings = tables.beings != nullptr ? beings_lines : nullptr;
    sink.cycled = cycled;
    sink.lineage = plan.pedigree || plan.events ? &lineage : nullptr;
    sink.events = tables.events != nullptr ? events_lines : nullptr;
    sink.genes = tables.genes != nullptr ? genes_lines : nullptr;
    const run_result ran = run_session(w, steps, sink, &watched);
    if (ran.outcome == run_outcome::failed) return give_up(outputs.failed(*tables.failed));
    // A run stopped before its end leaves no record; one that reached it is
    // whole.
    if (ran.outcome == run_outcome::stopped && ran.cycle < plan.cycles) {
        sim_close(w);
        return false;
    }

    if (ran.outcome == run_outcome::held) record.stopped = static_cast<std::int64_t>(ran.cycle);

    std::vector<std::uint8_t> end;
    if (!file_sim_text(w, end)) {
        return give_up(error_list_text(w) +
                       complaint(folder + "/end.qvs", "the simulation did not fit its buffer"));
    }
    if (plan.pedigree) {
        run_output* table = outputs.open("pedigree.csv", record.error);
        if (table == nullptr) return give_up("");
        if (!table->write(pedigree_text(lineage))) return give_up(outputs.failed(*table));
    }
    run_output* end_file = outputs.open("end.qvs", record.error);
    if (end_file == nullptr) return give_up("");
    if (!end_file->write(end.data(), end.size())) return give_up(outputs.failed(*end_file));
    if (!outputs.commit(record.error)) return give_up("");
    record.outputs = outputs.summary();
    // A failed run of the script dropped it, as the cycle does; the beings
    // went on natively, and run would print the messages and exit 3.
    const bool dropped = watched_script_stop(w, watched);
    if (dropped) record.error = watched_script_failure(w, watched);
    sim_close(w);
    return finish(dropped ? study_exit_script_dropped : study_exit_ok);
}
