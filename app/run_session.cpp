// The run loop every front end drives its worlds through.
#include "app/run_session.h"

#include "app/run_measure.h"
#include "app/run_stats.h"
#include "app/script_place.h"
#include "sim/world.h"

namespace {

struct session {
    world& w;
    const run_options& options;
    const run_sink& sink;
    run_vital_counts counts;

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
    run_result result;
    if (sink.stats != nullptr && !sink.stats(sink.context, run_stats_header_of(options.measures))) {
        result.outcome = run_outcome::failed;
        return result;
    }
    if (sink.beings != nullptr && !sink.beings(sink.context, run_beings_header)) {
        result.outcome = run_outcome::failed;
        return result;
    }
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
        if (sink.batch != nullptr) {
            sink.batch(w);
        } else {
            sim_batch(w);
        }
        run_vitals_count(w, before, s.counts);
        if (script != nullptr) watched_script_cycle(w, *script, cycle);
        result.cycle = cycle;
        const bool stopping = sink.cycled != nullptr && !sink.cycled(sink.context, w, cycle);
        // A run stopped here ends as a run of this many cycles does.
        if (!s.rows(cycle, stopping ? cycle : options.cycles)) {
            result.outcome = run_outcome::failed;
            return result;
        }
        if (stopping || s.held) {
            result.outcome = s.held ? run_outcome::held : run_outcome::stopped;
            return result;
        }
        if (sink.checkpoint != nullptr && every != 0 && cycle % every == 0 &&
            cycle < options.cycles) {
            sink.checkpoint(sink.context, w, cycle);
        }
    }
    return result;
}
