// The tables of evolution over the week of world_week with its brains
// unseen: a run with the stats alone against the same run that also keeps
// the pedigree and writes the events and the gene table (run --stats
// --pedigree --events --genes), which should cost at most a few per cent
// more. The full world (91 beings) is that of world_week; one half full
// has births and deaths in its week too, counted as `births` and `deaths`.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "app/pedigree.h"
#include "app/run_session.h"
#include "bench/bench_world.h"
#include "sim/arena.h"
#include "sim/brain.h"
#include "sim/world.h"

namespace {

struct kept_tables {
    std::string stats, events, genes;
};

bool keep_stats(void* context, const std::string& lines) {
    static_cast<kept_tables*>(context)->stats.append(lines);
    return true;
}
bool keep_events(void* context, const std::string& lines) {
    static_cast<kept_tables*>(context)->events.append(lines);
    return true;
}
bool keep_genes(void* context, const std::string& lines) {
    static_cast<kept_tables*>(context)->genes.append(lines);
    return true;
}

void evolution_week_bench(benchmark::State& state) {
    const bool evolution = state.range(1) != 0;
    world& w = test_world();
    const world_snapshot start(bench_world(static_cast<std::uint32_t>(state.range(0))).g);
    kept_tables kept;
    pedigree lineage;
    run_sink sink;
    sink.context = &kept;
    sink.stats = keep_stats;
    if (evolution) {
        sink.lineage = &lineage;
        sink.events = keep_events;
        sink.genes = keep_genes;
    }
    std::string text;
    for (auto _ : state) {
        state.PauseTiming();
        start.restore(w.g);
        brains_clear(w.g, w.g.max_beings);
        w.brains.sweep = false;
        kept = kept_tables{};
        if (evolution) pedigree_start(lineage, w);
        state.ResumeTiming();
        benchmark::DoNotOptimize(run_session(w, {10080, 60, 0, 0}, sink).cycle);
        // The pedigree is written once, at the end, as run writes it.
        if (evolution) text = pedigree_text(lineage);
    }
    pedigree_stop(lineage, w);
    w.brains.sweep = true;
    if (evolution) {
        std::uint64_t births = 0, deaths = 0;
        for (const pedigree_being& b : lineage.beings) {
            births += b.mother >= 0 ? 1 : 0;
            deaths += b.destruction >= 0 ? 1 : 0;
        }
        state.counters["births"] = static_cast<double>(births);
        state.counters["deaths"] = static_cast<double>(deaths);
    }
    state.counters["bytes"] = static_cast<double>(kept.stats.size() + kept.events.size() +
                                                  kept.genes.size() + text.size());
}

} // namespace

BENCHMARK(evolution_week_bench)
    ->Name("evolution_week")
    ->Args({91, 0})
    ->Args({91, 1})
    ->Args({46, 0})
    ->Args({46, 1})
    ->ArgNames({"beings", "evolution"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
