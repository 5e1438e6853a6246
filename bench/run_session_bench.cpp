// The run loop every front end uses, over the week of world_week with its
// brains unseen: with an empty sink it should cost what the bare batches
// cost (world_week/observed:0/threads:1), and the tables of a run (a stats
// row an hour, the being table a day) little more; measures and a stop
// condition tested at every row, what they add.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "app/run_session.h"
#include "bench/bench_world.h"
#include "sim/arena.h"
#include "sim/brain.h"
#include "sim/world.h"

namespace {

bool keep_lines(void* context, const std::string& lines) {
    static_cast<std::string*>(context)->append(lines);
    return true;
}

bool go_on(void*, world&, std::uint64_t) {
    return true;
}

// Weeks of the bench world, brains unseen, each through the run loop with
// `options` into `sink`, whose lines gather in `kept`.
void weeks_timed(benchmark::State& state, const run_options& options, const run_sink& sink,
                 std::string& kept) {
    world& w = test_world();
    const world_snapshot start(bench_world(~0u).g);
    for (auto _ : state) {
        state.PauseTiming();
        start.restore(w.g);
        brains_clear(w.g, w.g.max_beings);
        w.brains.sweep = false;
        kept.clear();
        kept.reserve(std::size_t{1} << 20);
        state.ResumeTiming();
        benchmark::DoNotOptimize(run_session(w, options, sink).cycle);
    }
    w.brains.sweep = true;
    state.counters["bytes"] = static_cast<double>(kept.size());
}

void run_session_week_bench(benchmark::State& state) {
    std::string kept;
    run_sink sink;
    if (state.range(0) != 0)
        sink = run_sink{&kept, keep_lines, keep_lines, nullptr, go_on, nullptr};
    weeks_timed(state, {10080, 60, 1440, 0}, sink, kept);
}

// The stats an hour alone (measures:0), and with three measures over the
// beings and a stop condition that never holds (measures:1).
void run_session_measured_bench(benchmark::State& state) {
    run_options options{10080, 60, 1440, 0};
    const char* const measures[][2] = {{"she", "count(where female == 1)"},
                                       {"old", "max(age)"},
                                       {"fed", "mean(energy where energy > 1280 and awake == 2)"}};
    run_expr_error error;
    if (state.range(0) != 0) {
        for (const auto& m : measures) {
            run_measure measure;
            run_measure_read(m[0], m[1], measure, error);
            options.measures.push_back(measure);
        }
        run_condition_read("number_beings == 0 or she > 1000", run_stop_names(options.measures),
                           run_stop_names_kind, options.stop, error);
    }
    std::string kept;
    weeks_timed(state, options, run_sink{&kept, keep_lines, nullptr, nullptr, go_on, nullptr},
                kept);
}

} // namespace

BENCHMARK(run_session_measured_bench)
    ->Name("run_session_week_stats")
    ->Arg(0)
    ->Arg(1)
    ->ArgName("measures")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK(run_session_week_bench)
    ->Name("run_session_week")
    ->Arg(0)
    ->Arg(1)
    ->ArgName("tables")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
