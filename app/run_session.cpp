// The run loop every front end drives its worlds through.
#include "app/run_session.h"

#include <optional>

#include "app/pedigree.h"
#include "app/run_evolution.h"
#include "app/run_measure.h"
#include "app/run_stats.h"
#include "app/script_place.h"
#include "sim/brain.h"
#include "sim/world.h"

namespace {

// What the events table needs while a run goes on: the pedigree that names
// the parents, the batch being run and the rows it has made so far.
struct session_events {
    world& w;
    pedigree* lineage = nullptr;
    pedigree own; // when the caller keeps none
    lineage_hook hook_was;
    pedigree_watch was;
    std::uint64_t cycle = 0;
    std::string rows;

    static void told(void* context, const group& g, std::uint32_t slot, run_event event) {
        session_events& e = *static_cast<session_events*>(context);
        const std::uint64_t number = g.lineage.number[slot];
        const pedigree_being* b = pedigree_find(*e.lineage, number);
        if (b != nullptr) run_event_row(e.rows, g, e.cycle, event, slot, number, *b);
    }
    static void born(void* context, const group& g, std::uint32_t child) {
        told(context, g, child, run_event::birth);
    }
    static void died(void* context, const group& g, std::uint32_t index) {
        told(context, g, index, run_event::death);
    }

    session_events(world& shown, pedigree* given) : w(shown), lineage(given) {
        if (lineage == nullptr) {
            hook_was = w.g.lineage.hook;
            pedigree_start(own, w);
            lineage = &own;
        }
        was = lineage->watch;
        lineage->watch = pedigree_watch{this, born, died};
    }
    ~session_events() {
        lineage->watch = was;
        if (lineage == &own) w.g.lineage.hook = hook_was;
    }
    session_events(const session_events&) = delete;
    session_events& operator=(const session_events&) = delete;
};

struct session {
    world& w;
    const run_options& options;
    const run_sink& sink;
    run_vital_counts counts;
    session_events* events = nullptr;

    // The events of the batch just run.
    bool batch_events() {
        if (events == nullptr || events->rows.empty()) return true;
        const bool kept = sink.events(sink.context, events->rows);
        events->rows.clear();
        return kept;
    }

    bool held = false; // the stop condition held at the last stats row

    // The rows due after `cycle` of a run that ends at `last`, or earlier
    // when the stop condition holds at this cycle's stats row.
    bool rows(std::uint64_t cycle, std::uint64_t last) {
        const bool stopping = !options.stop.empty();
        if ((sink.stats != nullptr || stopping) && run_row_due(cycle, options.stats_every, last)) {
            const run_stats_sample sample = run_stats_take(w, cycle, counts);
            const std::vector<run_value> measured = run_measures_take(w, options.measures);
            counts = {};
            if (stopping && run_stop_holds(options.stop, sample, measured)) {
                held = true;
                last = cycle;
            }
            if (sink.stats != nullptr &&
                !sink.stats(sink.context, run_stats_row_of(sample, measured))) {
                return false;
            }
        }
        if (sink.genes != nullptr && run_row_due(cycle, options.stats_every, last)) {
            if (!sink.genes(sink.context, run_genes_rows(w, cycle))) return false;
        }
        if (sink.beings != nullptr && run_row_due(cycle, options.beings_every, last)) {
            if (!sink.beings(sink.context, run_beings_rows(w, cycle))) return false;
        }
        return true;
    }
};

} // namespace

run_result run_session(world& w, const run_options& options, const run_sink& sink,
                       watched_script* script) {
    session s{w, options, sink, {}};
    // Batches run ahead of their brains' sweeps (nothing between two of them
    // reads a brain); the brains are all swept before a checkpoint and
    // before the run returns, however it returns.
    struct swept_at_end {
        world& w;
        ~swept_at_end() { brain_passes_end(w); }
    } const swept{w};
    run_result result;
    if (sink.stats != nullptr && !sink.stats(sink.context, run_stats_header_of(options.measures))) {
        result.outcome = run_outcome::failed;
        return result;
    }
    if (sink.beings != nullptr && !sink.beings(sink.context, run_beings_header)) {
        result.outcome = run_outcome::failed;
        return result;
    }
    if ((sink.events != nullptr && !sink.events(sink.context, run_events_header)) ||
        (sink.genes != nullptr && !sink.genes(sink.context, run_genes_header))) {
        result.outcome = run_outcome::failed;
        return result;
    }
    std::optional<session_events> events;
    if (sink.events != nullptr) s.events = &events.emplace(w, sink.lineage);
    if (!s.rows(0, options.cycles)) {
        result.outcome = run_outcome::failed;
        return result;
    }
    if (s.held) {
        result.outcome = run_outcome::held;
        return result;
    }
    const std::uint64_t every = options.checkpoint_every;
    for (std::uint64_t cycle = 1; cycle <= options.cycles; ++cycle) {
        const run_vital_mark before = run_vital_mark_of(w);
        if (s.events != nullptr) s.events->cycle = cycle;
        if (sink.batch != nullptr) {
            sink.batch(w);
        } else {
            sim_batch_ahead(w);
        }
        run_vitals_count(w, before, s.counts);
        if (script != nullptr) watched_script_cycle(w, *script, cycle);
        result.cycle = cycle;
        const bool stopping = sink.cycled != nullptr && !sink.cycled(sink.context, w, cycle);
        // A run stopped here ends as a run of this many cycles does.
        if (!s.batch_events() || !s.rows(cycle, stopping ? cycle : options.cycles)) {
            result.outcome = run_outcome::failed;
            return result;
        }
        if (stopping || s.held) {
            result.outcome = s.held ? run_outcome::held : run_outcome::stopped;
            return result;
        }
        if (sink.checkpoint != nullptr && every != 0 && cycle % every == 0 &&
            cycle < options.cycles) {
            brain_passes_end(w);
            sink.checkpoint(sink.context, w, cycle);
        }
    }
    return result;
}
