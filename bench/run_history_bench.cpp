// What the desktop's history of a run adds to a cycle: the count around each
// batch and, at worst, a sample after every one, the full buffer thinned as
// it fills. The batch itself is not run, so the figure is the history alone.
#include <benchmark/benchmark.h>

#include "app/run_history.h"
#include "bench/bench_world.h"

namespace {

void BM_run_history_cycle(benchmark::State& state) {
    world& w = bench_world(static_cast<std::uint32_t>(state.range(0)));
    const std::uint64_t every = static_cast<std::uint64_t>(state.range(1));
    run_history h;
    run_history_start(h, w, every, 2048);
    for (auto _ : state) {
        run_history_before(h, w);
        run_history_after(h, w);
        // Started again before thinning makes samples rare, so that the
        // figure stays that of a sample every `every` cycles.
        if (h.every > every * 64) run_history_start(h, w, every, 2048);
        benchmark::DoNotOptimize(h.samples.data());
    }
}
// 23 and 91 beings; a sample after every cycle, and the desktop's hourly one.
BENCHMARK(BM_run_history_cycle)->Args({23, 1})->Args({91, 1})->Args({91, 60});

} // namespace
