// The Python binding: a world as an object, its memory as numpy arrays that
// share the arena, and the core's failures as Python exceptions.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/pedigree.h"
#include "app/record.h"
#include "app/run_evolution.h"
#include "app/run_expr.h"
#include "app/run_params.h"
#include "app/run_session.h"
#include "app/run_stats.h"
#include "app/script_check.h"
#include "app/script_place.h"
#include "app/sim_place.h"
#include "core/error_list.h"
#include "core/map.h"
#include "core/version.h"
#include "file/file_read.h"
#include "file/file_replace.h"
#include "file/sim_file.h"
#include "media/gif_record.h"
#include "media/gif_write.h"
#include "python/python_watch.h"
#include "python/quenvale_study.h"
#include "script/script_params.h"
#include "script/script_state.h"
#include "sim/arena.h"
#include "sim/brain.h"
#include "sim/land.h"
#include "sim/world.h"

namespace py = pybind11;

namespace {

// A failure of the core, with the world's error list, innermost first, and
// for scripts where in the text it arose. The Python side turns it into one
// of the package's exception classes.
struct core_failure {
    std::string kind; // "world", "script" or "file"
    std::string message;
    std::vector<std::string> messages;
    std::string file;
    // Where each message stands in the text as written, (line, column) from
    // 1; empty when the failure has no place.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> places;
};

// A view into a world's memory that Python may read but not write: the land
// is grown again from its genetics when a file is read, and a run on another
// thread steps the brains, so a write would be lost or race with it. The view
// keeps the world's memory alive: a world closed or dropped while views of it
// remain is released with the last of them.
py::array_t<std::uint8_t> arena_view(const std::shared_ptr<world>& owner,
                                     std::vector<py::ssize_t> shape,
                                     std::vector<py::ssize_t> strides, const std::uint8_t* bytes) {
    py::capsule keep(new std::shared_ptr<world>(owner),
                     [](void* held) { delete static_cast<std::shared_ptr<world>*>(held); });
    py::array_t<std::uint8_t> view(std::move(shape), std::move(strides), bytes, keep);
    view.attr("setflags")(py::arg("write") = false);
    return view;
}

// A world of its own on the heap, closed when its last owner lets it go.
std::shared_ptr<world> world_owned() {
    return {new world, [](world* w) {
                sim_close(*w);
                delete w;
            }};
}

// Who is using a Python world. A world serves one call at a time: a run or a
// recording lets go of the GIL for most of its work, and another thread's
// call in the meantime, even a read, would see the world half-stepped or
// change what the run computes (drawing a view moves the selection and the
// cycle's current being while it draws).
struct world_guard {
    std::mutex lock;
    const char* call = nullptr; // the call that holds the world, if any
    std::thread::id thread;     // and the thread it runs on
    bool closed = false;
};

// Refuses `call` while another call holds the world: checked before the
// call touches anything, so the one that holds it goes on undisturbed.
[[noreturn]] void refuse_busy(const char* call, const world_guard& g) {
    const bool here = g.thread == std::this_thread::get_id();
    throw std::runtime_error(std::string(call) + ": the world is busy with " + g.call +
                             (here ? ", which this call was made from"
                                   : " on another thread; call again once it has returned"));
}

// One call's hold on a world, for as long as the call lasts. A closed world
// refuses every call with ValueError, as a closed file does.
class world_hold {
  public:
    world_hold(world_guard& g, const char* call) : guard(g) {
        const std::lock_guard<std::mutex> locked(g.lock);
        if (g.closed) throw py::value_error(std::string(call) + ": the world is closed");
        if (g.call != nullptr) refuse_busy(call, g);
        g.call = call;
        g.thread = std::this_thread::get_id();
    }
    ~world_hold() {
        const std::lock_guard<std::mutex> locked(guard.lock);
        guard.call = nullptr;
        guard.thread = {};
    }
    world_hold(const world_hold&) = delete;
    world_hold& operator=(const world_hold&) = delete;

  private:
    world_guard& guard;
};

core_failure placed_failure(const std::string& kind, const std::string& path,
                            const std::vector<script_check_message>& placed) {
    core_failure f{kind, path + ": File processing failed", {}, path, {}};
    for (const script_check_message& m : placed) {
        f.messages.push_back(m.text);
        f.places.emplace_back(m.line, m.column);
    }
    return f;
}

std::vector<std::string> error_texts(const world& w) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(error_lines(w.errors)));
    for (int i = 0; i < error_lines(w.errors); ++i) lines.emplace_back(error_line(w.errors, i));
    return lines;
}

// A file's bytes, refused in the tool's words; `kind` names the file in a
// refusal ("script", "simulation").
std::vector<std::uint8_t> read_whole(const std::string& path, const char* kind) {
    std::vector<std::uint8_t> bytes;
    const file_read_result r = file_read(path, file_text_limit, bytes);
    // Ctrl-C while it waited on a FIFO: Python's KeyboardInterrupt, held.
    if (r.outcome == file_read_interrupted && PyErr_Occurred() != nullptr) {
        throw py::error_already_set();
    }
    if (r.outcome != file_read_done) {
        throw core_failure{
            "file", path + ": " + file_read_reason(r, kind, file_text_limit), {}, path, {}};
    }
    return bytes;
}

// A read that a signal interrupts while it waits (a FIFO with no writer)
// gives up when the signal's Python handler raised, as Ctrl-C's does. Only
// a thread holding the GIL may ask; a read without it (a watched script's,
// during a run) waits on, and the run's watch sees the signal.
bool python_read_stopping() {
    return PyGILState_Check() != 0 && PyErr_CheckSignals() != 0;
}

core_failure write_failure(const std::string& path, const file_write_result& result) {
    return {"file", path + ": " + file_write_reason(result), {}, path, {}};
}

// After each cycle of a recording (and of a run): the progress and Ctrl-C,
// now and then and at the last cycle.
bool python_recorded(void* context, std::uint64_t cycle) {
    python_watch& watch = *static_cast<python_watch*>(context);
    return watch.tell(cycle, cycle == watch.total);
}

// After each cycle of a check: Ctrl-C, now and then.
bool python_checked(void* context, std::uint64_t cycle) {
    return static_cast<python_watch*>(context)->tell(cycle, false);
}

// A run's stats table as it is made, the watch on it, and the events and
// gene tables when they are asked for.
struct python_run {
    python_watch watch;
    std::string stats;
    std::string events;
    std::string genes;
};

bool python_stats(void* context, const std::string& lines) {
    static_cast<python_run*>(context)->stats += lines;
    return true;
}

bool python_events(void* context, const std::string& lines) {
    static_cast<python_run*>(context)->events += lines;
    return true;
}

bool python_genes(void* context, const std::string& lines) {
    static_cast<python_run*>(context)->genes += lines;
    return true;
}

// The rows of one run's table added to those of the runs before, which
// hold its header already.
void table_add(std::string& kept, const std::string& run) {
    kept += kept.empty() ? run : run.substr(run.find('\n') + 1);
}

bool python_cycled(void* context, world&, std::uint64_t cycle) {
    return python_recorded(&static_cast<python_run*>(context)->watch, cycle);
}

// What a Python run asks beyond its cycles, as `quenvale-cli run` options
// give it: the script's parameters (none: as they are), measures, a stop
// condition, breeding (none: as it is) and the generator's new state (-1:
// as it is).
struct run_experiment {
    std::optional<std::vector<run_param>> params;
    std::vector<std::pair<std::string, std::string>> measures;
    std::string stop;
    std::optional<bool> breeding;
    std::int64_t random = -1;
};

// The world of one Python object. It never moves: the arena's records and
// the arrays handed out point into it.
class py_world {
  public:
    py_world() = default;
    py_world(const py_world&) = delete;
    py_world& operator=(const py_world&) = delete;
    ~py_world() {
        if (owner) pedigree_stop(lineage, *owner);
    }

    // Lets go of the world once no call holds it; closing a closed world
    // does nothing.
    void close() {
        const std::lock_guard<std::mutex> locked(guard.lock);
        if (guard.closed) return;
        if (guard.call != nullptr) refuse_busy("close", guard);
        guard.closed = true;
        // The arrays handed out may keep the world; its hook must not point
        // at this object's pedigree once it goes.
        pedigree_stop(lineage, w);
        owner.reset();
    }

    bool closed() {
        const std::lock_guard<std::mutex> locked(guard.lock);
        return guard.closed;
    }

    // A first start grown from `seed`, as `quenvale-cli new [--random R]`
    // makes it (`random` -1: without).
    static std::unique_ptr<py_world> make(std::uint32_t seed, std::size_t arena,
                                          std::int64_t random) {
        auto p = std::make_unique<py_world>();
        p->start(seed, arena, random);
        return p;
    }

    // A simulation file read as the Open command reads it.
    static std::unique_ptr<py_world> open(const std::string& path, std::size_t arena) {
        const std::vector<std::uint8_t> bytes = read_whole(path, "simulation");
        arena_allowed(arena);
        auto p = std::make_unique<py_world>();
        std::vector<script_check_message> placed;
        switch (sim_open_placed(p->w, arena, bytes, placed)) {
        case sim_open_done:
            return p;
        case sim_open_no_memory:
            throw core_failure{"world", sim_no_memory_message, {}, {}, {}};
        case sim_open_refused:
            break;
        }
        throw placed_failure("world", path, placed);
    }

    void save(const std::string& path) {
        std::vector<std::uint8_t> text;
        if (!file_sim_text(w, text)) {
            throw core_failure{"world",
                               path + ": the simulation did not fit its buffer",
                               error_texts(w),
                               path,
                               {}};
        }
        const file_write_result put = file_replace(path, text.data(), text.size());
        if (!put.ok()) throw write_failure(path, put);
    }

    void load_script(const std::string& path) {
        std::vector<std::uint8_t> bytes = read_whole(path, "script");
        bytes.push_back(0); // so that an empty file still has a buffer
        if (watched_script_load(w, path, bytes.data(), static_cast<std::uint32_t>(bytes.size() - 1),
                                script) != 0) {
            throw placed_failure("script", path, script_load_messages(w, script.source));
        }
    }

    bool script_loaded_now() const { return script_loaded(w) != nullptr; }

    // Runs `cycles` batches with the GIL released, handing it back now and
    // then so that Python can show progress and a Ctrl-C stops the run at
    // the end of a cycle. With `every` above 0, returns the stats table of
    // the run as `quenvale-cli run --stats --every` writes it; else "".
    // Without `brains` the sweeps are left out (a script that reads the
    // brains has them swept all the same) and the brains stay unreadable.
    //
    // `experiment`: what `run --set/--measure/--stop-when/--breeding/--random`
    // add; `pedigree`, `events` and `genes` what --pedigree, --events and
    // --genes keep. Returns the stats text and the cycle at whose row the
    // stop condition held, or -1.
    std::pair<std::string, std::int64_t> run(std::uint64_t cycles, int threads, std::uint64_t every,
                                             const py::object& progress, bool brains,
                                             const run_experiment& experiment, bool pedigree,
                                             bool events, bool genes) {
        run_options plan;
        experiment_apply(experiment, plan);
        brain_set_threads(w, threads);
        w.brains.sweep = brains;
        // However the run ends, the world is left swept on one thread.
        struct sweeps_back {
            world& w;
            ~sweeps_back() {
                w.brains.sweep = true;
                brain_set_threads(w, 1);
            }
        } back{w};
        // Once kept, the pedigree hears of every later birth and death of
        // the world, whatever runs or records it.
        if ((pedigree || events) && !lineage_kept) {
            pedigree_start(lineage, w);
            lineage_kept = true;
        }
        python_run running{{progress, cycles}, {}, {}, {}};
        plan.cycles = cycles;
        plan.stats_every = every;
        run_sink sink;
        sink.context = &running;
        sink.stats = every != 0 ? python_stats : nullptr;
        sink.cycled = python_cycled;
        sink.lineage = lineage_kept ? &lineage : nullptr;
        sink.events = events ? python_events : nullptr;
        sink.genes = genes ? python_genes : nullptr;
        run_result ran;
        {
            py::gil_scoped_release free;
            ran = run_session(w, plan, sink, &script);
        }
        cycles_run += ran.cycle;
        table_add(events_kept, running.events);
        table_add(genes_kept, running.genes);
        running.watch.raise_again();
        script_failed();
        return {running.stats,
                ran.outcome == run_outcome::held ? static_cast<std::int64_t>(ran.cycle) : -1};
    }

    // Puts in place what a run of `experiment` asks, and its measures and
    // stop condition in `plan`: refusals are ValueErrors naming the argument,
    // made before anything changes.
    void experiment_apply(const run_experiment& e, run_options& plan) {
        for (const auto& [name, text] : e.measures) {
            run_measure m;
            run_expr_error error;
            if (!run_measure_read(name, text, m, error)) {
                throw py::value_error(
                    "measures['" + name + "']: " +
                    (error.column == 0 ? "" : "column " + std::to_string(error.column) + ": ") +
                    error.what);
            }
            for (const run_measure& before : plan.measures) {
                if (before.name == name) {
                    throw py::value_error("measures['" + name + "']: measured already");
                }
            }
            plan.measures.push_back(std::move(m));
        }
        if (!e.stop.empty()) {
            run_expr_error error;
            if (!run_condition_read(e.stop, run_stop_names(plan.measures), run_stop_names_kind,
                                    plan.stop, error)) {
                throw py::value_error("stop: column " + std::to_string(error.column) + ": " +
                                      error.what);
            }
        }
        const bool scripted = script_loaded(w) != nullptr;
        if (e.breeding.value_or(false) && !scripted) {
            throw py::value_error("breeding: there is no script: native behaviour breeds "
                                  "already");
        }
        if (e.params.has_value()) {
            if (!scripted && !e.params->empty()) {
                throw py::value_error("params: there is no script to set them in: give script= "
                                      "or load one first");
            }
            // Checked all before any is set, so that a refused one changes
            // nothing.
            const std::vector<script_own_name> names =
                scripted ? script_own_names(*script_loaded(w), script_names(w))
                         : std::vector<script_own_name>{};
            for (const run_param& p : *e.params) {
                const std::string why = run_param_refusal(script.path, names, p.name);
                if (!why.empty()) throw py::value_error("params: " + why);
            }
            script_params_clear(w);
            run_params_set(w, script.path, *e.params);
        }
        if (e.breeding.has_value()) script_set_breeding(w, *e.breeding);
        if (e.random >= 0) land_set_random_as_read(*w.g.land, static_cast<std::uint32_t>(e.random));
    }

    // When a run of the script failed, the cycle dropped it and the beings
    // went on natively, as in quenvale-cli run; the failure is told once the
    // run has ended, placed in the script.
    void script_failed() {
        if (!watched_script_stop(w, script)) return;
        core_failure f = placed_failure("script", script.path, watched_script_messages(w, script));
        std::string note =
            script_run_note(script.path, script.watch.failed_being, script.failed_cycle,
                            script.failed_date, script.failed_time);
        note.pop_back(); // its line's end
        f.message = note + "; the beings went on natively";
        script.path.clear();
        throw f;
    }

    // The pedigree kept since the first run that asked for it, as `run
    // --pedigree` writes it.
    std::string pedigree_table() const {
        if (!lineage_kept) {
            throw core_failure{"world",
                               "no pedigree is kept of this world: run it with pedigree=True "
                               "first, and the pedigree starts with that run",
                               {},
                               {},
                               {}};
        }
        return pedigree_text(lineage);
    }

    // The events or gene rows of every run that asked for them, as `run
    // --events` and `--genes` write them; the header alone when none did.
    std::string events_table() const {
        return events_kept.empty() ? run_events_header : events_kept;
    }
    std::string genes_table() const { return genes_kept.empty() ? run_genes_header : genes_kept; }

    // The numbers of the living, in index order.
    py::array_t<std::int64_t> ids() const {
        const group& g = w.g;
        py::array_t<std::int64_t> out(static_cast<py::ssize_t>(g.number_beings));
        std::int64_t* at = out.mutable_data();
        for (std::uint32_t i = 0; i < g.number_beings; ++i) {
            at[i] = static_cast<std::int64_t>(g.lineage.number[i]);
        }
        return out;
    }

    // The being table of the world as it stands, as `run --beings` writes
    // it, its cycle the cycles this object has run.
    std::string beings_table() const {
        return std::string(run_beings_header) + run_beings_rows(w, cycles_run);
    }

    // The views as `quenvale-cli render` draws them from this world: an
    // (h, w, 3) array of red, green and blue.
    py::array_t<std::uint8_t> render(std::uint8_t views) {
        if ((views & view_brain) != 0) brains_readable();
        record_frame frame;
        if (!record_draw(w, views, -1, frame)) {
            throw py::value_error("the world has no being to draw the views of");
        }
        py::array_t<std::uint8_t> image({frame.rows, frame.width, 3});
        record_frame_colours(frame, image.mutable_data(), 3);
        return image;
    }

    // Runs the world `options.cycles` cycles as `quenvale-cli record` does,
    // writing the GIF through the safe replace. Returns the pictures.
    std::uint64_t record(const std::string& path, const record_options& options,
                         const gif_settings& settings, const py::object& progress) {
        if (options.selected >= 0) being_at(options.selected);
        if ((options.views & view_brain) != 0) brains_readable();
        file_output out;
        if (!file_output_open(out, path).ok()) {
            const core_failure f = write_failure(path, out.result);
            file_output_abandon(out);
            throw f;
        }
        python_watch watch{progress, options.cycles};
        gif_recording done;
        {
            py::gil_scoped_release free;
            done = gif_record(w, options, settings, out, python_recorded, &watch, nullptr, &script);
        }
        cycles_run += done.run.cycle;
        if (watch.raised) {
            file_output_abandon(out);
            watch.raise_again();
        }
        if (done.run.outcome == record_outcome::no_such_being) {
            file_output_abandon(out);
            throw py::index_error("there is no being " + std::to_string(options.selected) +
                                  " among the " + std::to_string(done.run.beings) + " at cycle " +
                                  std::to_string(done.run.cycle) +
                                  ", numbered from 0; no GIF is written");
        }
        if (!done.written || !file_output_finish(out).ok() || !file_output_commit(out).ok()) {
            // As the tool's record says it: the file's failure, else the GIF's.
            core_failure f = write_failure(path, out.result);
            if (out.result.ok()) f.message = path + ": cannot write: " + gif_status_text(done.gif);
            file_output_abandon(out);
            throw f;
        }
        script_failed();
        return done.run.frames;
    }

    py::array_t<std::uint8_t> heights() const {
        return arena_view(owner, {256, 256}, {256, 1}, land_heights(w.g));
    }

    // Refuses to show brains that a run left unswept: they hold stirred
    // cells, not what the rule made of them.
    void brains_readable() const {
        if (brain_readable(w)) return;
        throw core_failure{"world",
                           "the brains were not swept: a run with brains=False left them out; "
                           "make or open the world again to look at them",
                           {},
                           {},
                           {}};
    }

    py::array_t<std::uint8_t> brain(std::int64_t index) {
        being& b = being_at(index);
        brains_readable();
        // Cell (x, y, z) is byte x + 32 y + 1024 z of the current state.
        return arena_view(owner, {32, 32, 32}, {1024, 32, 1}, being_brain(w.g, b));
    }

    being& being_at(std::int64_t index) {
        if (index < 0 || index >= static_cast<std::int64_t>(w.g.number_beings)) {
            throw py::index_error("there is no being " + std::to_string(index) + " among the " +
                                  std::to_string(w.g.number_beings) + ", numbered from 0");
        }
        return w.g.beings[index];
    }

    void select(std::int64_t index) {
        being_at(index);
        w.g.selected = static_cast<std::int32_t>(index);
    }

    // Shared with the arrays handed out, which point into its arena; closing
    // lets go of this object's share.
    std::shared_ptr<world> owner = world_owned();
    world& w = *owner;
    world_guard guard;
    // The script in place, kept to place the messages of a run that fails.
    watched_script script;
    // Cycles run since the world was made or opened.
    std::uint64_t cycles_run = 0;
    // The pedigree, from the first run that asked for it (or for events),
    // and the events and gene tables of the runs that asked for them.
    pedigree lineage;
    bool lineage_kept = false;
    std::string events_kept;
    std::string genes_kept;

  private:
    static void arena_allowed(std::size_t arena) {
        if (std::find(std::begin(arena_sizes), std::end(arena_sizes), arena) ==
            std::end(arena_sizes)) {
            throw py::value_error(
                "arena is 6291456 (92 slots), 4718592 (68) or 3538944 (50), not " +
                std::to_string(arena));
        }
    }

    void start(std::uint32_t seed, std::size_t arena, std::int64_t random) {
        arena_allowed(arena);
        w.arena_limit = arena;
        std::uint8_t* started = random < 0 ? sim_init(w, sim_kind_first, seed)
                                           : sim_init_replicate(w, sim_kind_first, seed,
                                                                static_cast<std::uint32_t>(random));
        if (started == nullptr) {
            throw core_failure{"world", sim_no_memory_message, {}, {}, {}};
        }
    }
};

// Every field of a being record, in record order, then its map cell.
py::dtype being_dtype() {
    py::list fields;
    const auto add = [&fields](const char* name, const char* type) {
        fields.append(py::make_tuple(name, type));
    };
    add("location_x", "=u2");
    add("location_y", "=u2");
    add("facing", "u1");
    add("speed", "u1");
    add("energy", "=u2");
    add("id_number", "=u2");
    add("date_of_birth", "=u2");
    add("state", "=u2");
    fields.append(py::make_tuple("brain_rules", "=u2", py::make_tuple(6)));
    add("x", "=u2");
    add("y", "=u2");
    return py::dtype::from_args(fields);
}

py::array beings_array(const py_world& p) {
    const group& g = p.w.g;
    py::array out(being_dtype(),
                  std::vector<py::ssize_t>{static_cast<py::ssize_t>(g.number_beings)});
    auto* bytes = static_cast<std::uint8_t*>(out.mutable_data());
    // The record's fields end with the brain rules; the brain's reference
    // after them is the arena's business.
    constexpr std::size_t fields = offsetof(being, brain_rules) + sizeof(being::brain_rules);
    constexpr std::size_t row = fields + 4;
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        const being& b = g.beings[i];
        std::uint8_t* r = bytes + i * row;
        std::memcpy(r, &b, fields);
        const std::uint16_t cell[2] = {static_cast<std::uint16_t>(location_cell(b.location_x)),
                                       static_cast<std::uint16_t>(location_cell(b.location_y))};
        std::memcpy(r + fields, cell, sizeof cell);
    }
    return out;
}

// `quenvale-cli check SCRIPT [--world] --cycles N`: the script checked in a
// world of its own, the morning world, or, with `from`, a world read from
// its saved text as --world reads a file. `from` itself is not touched.
py::dict check_script(const py_world* from, const std::string& path, std::uint64_t cycles) {
    std::vector<std::uint8_t> text = read_whole(path, "script");
    world w;
    if (from == nullptr) {
        if (!script_check_morning(w))
            throw core_failure{"world", sim_no_memory_message, {}, {}, {}};
    } else {
        std::vector<std::uint8_t> saved;
        std::vector<script_check_message> refused;
        if (!file_sim_text(const_cast<world&>(from->w), saved) ||
            sim_open_placed(w, arena_sizes[0], saved, refused) != sim_open_done) {
            throw core_failure{"world", "the world could not be copied for the check", {}, {}, {}};
        }
    }
    script_check_report report;
    land l{};
    const py::object none = py::none();
    python_watch watch{none, cycles};
    {
        py::gil_scoped_release free;
        report = script_check_closing(w, std::move(text), cycles, l,
                                      script_check_watch{&watch, python_checked});
    }
    watch.raise_again();
    py::list messages;
    for (const script_check_message& m : report.messages) {
        messages.append(py::make_tuple(m.line, m.column, m.text));
    }
    py::dict out;
    out["text"] = script_check_text(path, report, cycles, l);
    out["compiled"] = report.compiled;
    out["failed"] = report.failed;
    out["messages"] = messages;
    out["being"] = report.being;
    out["cycle"] = report.cycle;
    out["runs"] = report.runs;
    out["statements_most"] = report.statements_most;
    out["read"] = report.read;
    out["written"] = report.written;
    out["parameters"] = report.parameters;
    return out;
}

// `quenvale-cli record`'s options from Python's arguments.
std::uint64_t record_gif(py_world& p, const std::string& path, std::uint8_t views,
                         std::uint64_t cycles, std::uint64_t every, std::int64_t selected,
                         std::int32_t scale, std::uint16_t delay, const py::object& progress) {
    record_options options;
    options.views = views;
    options.cycles = cycles;
    options.every = every;
    options.selected = selected;
    gif_settings settings;
    settings.scale = scale;
    settings.delay = delay;
    return p.record(path, options, settings, progress);
}

// `f` as a call of CoreWorld named `call` that holds the world while it runs.
template <typename R, typename... A, typename F>
auto held_as(const char* call, F f) {
    return [call, f](py_world& p, A... args) -> R {
        const world_hold hold(p.guard, call);
        return std::invoke(f, p, std::forward<A>(args)...);
    };
}
template <typename R, typename... A>
auto held(const char* call, R (py_world::*f)(A...)) {
    return held_as<R, A...>(call, f);
}
template <typename R, typename... A>
auto held(const char* call, R (py_world::*f)(A...) const) {
    return held_as<R, A...>(call, f);
}
template <typename R, typename P, typename... A>
auto held(const char* call, R (*f)(P&, A...)) {
    return held_as<R, A...>(call, f);
}

// Every method and property of CoreWorld goes through these two, so that
// none can use the world while another call holds it. A lambda is passed as
// a function pointer (`+[]...`).
template <typename F, typename... Extra>
void method(py::class_<py_world>& c, const char* name, F f, const Extra&... extra) {
    c.def(name, held(name, f), extra...);
}
template <typename F>
void property(py::class_<py_world>& c, const char* name, F f, const char* doc) {
    c.def_property_readonly(name, held(name, f), doc);
}

} // namespace

PYBIND11_MODULE(_quenvale, m) {
    m.doc() = "The core of Quenvale: worlds, their memory and their files.";
    file_read_set_stop(python_read_stopping);
    m.attr("version") = release_version;
    m.attr("arena_sizes") = py::make_tuple(arena_sizes[0], arena_sizes[1], arena_sizes[2]);
    py::list weather;
    for (int code = 0; code < land_weather_codes; ++code) weather.append(land_weather_words(code));
    m.attr("weather_names") = py::tuple(weather);
    py::dict views;
    views["meters"] = static_cast<int>(view_meters);
    views["brain"] = static_cast<int>(view_brain);
    views["terrain"] = static_cast<int>(view_terrain);
    views["map"] = static_cast<int>(view_map);
    views["all"] = static_cast<int>(view_windows);
    m.attr("views") = views;
    m.attr("gif_scale_most") = gif_scale_most;

    // pybind11 hands a translator the pointer by value.
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const core_failure& f) {
            py::object raise = py::module_::import("quenvale.errors").attr("_raise");
            py::object error = raise(f.kind, f.message, f.messages, f.file, f.places);
            PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
        }
    });

    m.def(
        "replace_file",
        [](const std::string& path, const py::bytes& data) {
            const std::string bytes = data;
            const file_write_result put = file_replace(path, bytes.data(), bytes.size());
            if (!put.ok()) throw write_failure(path, put);
        },
        py::arg("path"), py::arg("data"),
        "Replaces the file at `path` by `data` as every written file is replaced: the old "
        "file stays whole until the new one is on disk.");

    quenvale_study_bind(m);

    m.def("cores", &brain_cores,
          "The cores this process may run on, as the tool counts them for its threads.");

    m.def(
        "check_script",
        [](const std::string& path, std::uint64_t cycles) {
            return check_script(nullptr, path, cycles);
        },
        py::arg("path"), py::arg("cycles"),
        "Checks a script as `quenvale-cli check` does, in the morning world of seed 0.");

    py::class_<py_world> core(m, "CoreWorld",
                              "One world, as the package's World wraps it. A call on a world "
                              "that another call holds (a run on another thread) raises "
                              "RuntimeError; a call on a closed world raises ValueError.");
    core.def_static("new", &py_world::make, py::arg("seed"), py::arg("arena"), py::arg("random"),
                    "The first start grown from `seed` in an arena of `arena` bytes, its "
                    "founders placed from a generator set from `random` (-1: as the seed "
                    "leaves it).");
    core.def_static("open", &py_world::open, py::arg("path"), py::arg("arena"),
                    "The world of a simulation file, read as the Open command reads it.");
    core.def("close", &py_world::close,
             "Lets go of the world; arrays handed out keep its memory until they go.");
    core.def_property_readonly("closed", &py_world::closed, "Whether close() was called.");
    method(core, "save", &py_world::save, py::arg("path"), "Writes the world's simulation file.");
    method(core, "load_script", &py_world::load_script, py::arg("path"),
           "Loads a behaviour script as Open Script does.");
    property(core, "script_loaded", &py_world::script_loaded_now,
             "Whether a compiled script is in place.");
    method(
        core, "run",
        +[](py_world& p, std::uint64_t cycles, int threads, std::uint64_t every,
            const py::object& progress, bool brains,
            std::optional<std::vector<std::pair<std::string, std::int32_t>>> params,
            std::vector<std::pair<std::string, std::string>> measures, std::string stop,
            std::optional<bool> breeding, std::int64_t random, bool pedigree, bool events,
            bool genes) {
            run_experiment e;
            if (params.has_value()) {
                e.params.emplace();
                for (const auto& [name, value] : *params) e.params->push_back({name, value});
            }
            e.measures = std::move(measures);
            e.stop = std::move(stop);
            e.breeding = breeding;
            e.random = random;
            return p.run(cycles, threads, every, progress, brains, e, pedigree, events, genes);
        },
        py::arg("cycles"), py::arg("threads"), py::arg("every"), py::arg("progress"),
        py::arg("brains"), py::arg("params"), py::arg("measures"), py::arg("stop"),
        py::arg("breeding"), py::arg("random"), py::arg("pedigree"), py::arg("events"),
        py::arg("genes"),
        "Runs `cycles` cycles; returns the stats table as CSV text (empty for every=0) and the "
        "cycle at which the stop condition held, or -1.");
    method(core, "pedigree_table", &py_world::pedigree_table,
           "The pedigree kept of the world, as CSV text.");
    method(core, "events_table", &py_world::events_table,
           "The events of the runs that asked for them, as CSV text.");
    method(core, "genes_table", &py_world::genes_table,
           "The gene rows of the runs that asked for them, as CSV text.");
    property(core, "ids", &py_world::ids, "The numbers of the living beings, in index order.");
    method(core, "beings_table", &py_world::beings_table,
           "The being table of the world as it stands, as CSV text.");
    method(
        core, "check_script",
        +[](const py_world& p, const std::string& path, std::uint64_t cycles) {
            return check_script(&p, path, cycles);
        },
        py::arg("path"), py::arg("cycles"), "Checks a script in a copy of the world.");
    property(
        core, "cycles_run", +[](const py_world& p) { return p.cycles_run; },
        "Cycles run since the world was made or opened.");
    method(core, "render", &py_world::render, py::arg("views"),
           "The views of `views` (view bits) as an (h, w, 3) RGB array.");
    method(core, "record", &record_gif, py::arg("path"), py::arg("views"), py::arg("cycles"),
           py::arg("every"), py::arg("selected"), py::arg("scale"), py::arg("delay"),
           py::arg("progress"), "Runs and records the world as a GIF; returns the pictures.");
    property(core, "heights", &py_world::heights, "The height map, a read-only view.");
    method(core, "brain", &py_world::brain, py::arg("index"),
           "Being `index`'s brain, a read-only view.");
    property(core, "beings", &beings_array, "Every being as a structured array.");
    method(core, "select", &py_world::select, py::arg("index"), "Selects being `index`.");
    property(
        core, "selected", +[](const py_world& p) { return p.w.g.selected; },
        "The selected being, or -1.");
    property(
        core, "time", +[](const py_world& p) { return p.w.g.land->time; },
        "The minute of the day.");
    property(
        core, "date", +[](const py_world& p) { return p.w.g.land->date; }, "The day.");
    property(
        core, "weather", +[](const py_world& p) { return p.w.g.land->weather; },
        "The weather code.");
    property(
        core, "number_beings", +[](const py_world& p) { return p.w.g.number_beings; },
        "The population.");
    property(
        core, "max_beings", +[](const py_world& p) { return p.w.g.max_beings; },
        "The slots of the arena.");
    property(
        core, "errors", +[](const py_world& p) { return error_texts(p.w); },
        "The world's error list.");
}
