// The world at work: the brain pass, the simulation cycle and the whole batch
// over a founding population (23) and a full one (91), on one thread and
// several, a whole week of a full world with its brains swept and without,
// and land growth. The plain pass and batch, built on the plain sweep, are
// the baseline.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "app/run_session.h"
#include "app/sim_place.h"
#include "bench/bench_world.h"
#include "file/sim_file.h"
#include "sim/arena.h"
#include "sim/being.h"
#include "sim/brain.h"
#include "sim/land.h"
#include "sim/records.h"
#include "sim/world.h"
#include "tests/brain_plain.h"

namespace {

void report_beings(benchmark::State& state, std::int64_t being_cycles) {
    state.counters["beings"] = benchmark::Counter(static_cast<double>(being_cycles) /
                                                  static_cast<double>(state.iterations()));
    state.counters["time_per_being"] = benchmark::Counter(
        static_cast<double>(being_cycles) / static_cast<double>(state.iterations()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Any triples, as a simulation file may load them: every 16-bit value is
// allowed, and large ones drive the results negative.
void load_any_rules(group& g) {
    std::mt19937 gen(2718);
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        for (std::uint16_t& r : g.beings[i].brain_rules) r = static_cast<std::uint16_t>(gen());
    }
}

template <typename Pass>
void pass_bench(benchmark::State& state, bool any_rules, Pass pass) {
    world& w = bench_world(static_cast<std::uint32_t>(state.range(0)));
    group& g = w.g;
    if (any_rules) load_any_rules(g);
    for (auto _ : state) {
        pass(w, 0);
        pass(w, 1);
        benchmark::ClobberMemory();
    }
    const auto cells = static_cast<double>(g.number_beings) * 32768.0;
    report_beings(state, state.iterations() * g.number_beings);
    state.counters["ns_per_cell"] = benchmark::Counter(
        cells, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs `step` once per iteration from the same starting world, restored now
// and then, and reports the population it ran over.
template <typename Step>
void world_step_bench(benchmark::State& state, Step step) {
    world& w = bench_world(static_cast<std::uint32_t>(state.range(0)));
    group& g = w.g;
    const world_snapshot start(g);
    std::int64_t being_cycles = 0;
    std::int64_t since_restore = 0;
    for (auto _ : state) {
        if (since_restore == restore_every) {
            start.restore(g);
            since_restore = 0;
        }
        being_cycles += g.number_beings;
        benchmark::DoNotOptimize(step(w));
        ++since_restore;
    }
    report_beings(state, being_cycles);
}

void sim_cycle_bench(benchmark::State& state) {
    world_step_bench(state, sim_cycle);
}
void sim_batch_bench(benchmark::State& state) {
    world_step_bench(state, sim_batch);
}

// The passes of a whole batch, both halves' draws and then all the sweeps at
// once, as sim_batch makes them.
void passes_bench(benchmark::State& state) {
    world& w = bench_world(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        brain_passes(w);
        benchmark::ClobberMemory();
    }
    report_beings(state, state.iterations() * w.g.number_beings);
    state.counters["ns_per_cell"] = benchmark::Counter(
        static_cast<double>(w.g.number_beings) * 32768.0,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The pass and the batch with the sweeps shared among range(1) threads.
struct threads_for {
    explicit threads_for(benchmark::State& state) {
        state.counters["threads"] =
            brain_set_threads(test_world(), static_cast<int>(state.range(1)));
    }
    ~threads_for() { brain_set_threads(test_world(), 1); }
};
void brain_pass_threads_bench(benchmark::State& state) {
    const threads_for threads(state);
    pass_bench(state, false, brain_pass);
}
void brain_passes_threads_bench(benchmark::State& state) {
    const threads_for threads(state);
    passes_bench(state);
}
void sim_batch_threads_bench(benchmark::State& state) {
    const threads_for threads(state);
    world_step_bench(state, sim_batch);
}

// One thread, two, four, eight, and one for every core.
void thread_counts(benchmark::internal::Benchmark* b) {
    const int cores = brain_cores();
    for (const int threads : {1, 2, 4, 8}) {
        if (threads < cores) b->Args({91, threads});
    }
    b->Args({91, cores});
    b->ArgNames({"beings", "threads"})->Unit(benchmark::kMicrosecond)->UseRealTime();
}

// A week (10080 batches) of a full world, as quenvale-cli run makes it:
// observed (range(0) 1), its brains swept on range(1) threads; unobserved,
// its sweeps left out. Births, deaths and the nights are all in it; each
// iteration runs the same week from the same world.
void world_week_bench(benchmark::State& state) {
    const bool observed = state.range(0) != 0;
    const threads_for threads(state);
    world& w = test_world();
    const world_snapshot start(bench_world(~0u).g);
    std::int64_t being_cycles = 0;
    for (auto _ : state) {
        state.PauseTiming();
        start.restore(w.g);
        brains_clear(w.g, w.g.max_beings);
        w.brains.sweep = observed;
        state.ResumeTiming();
        for (int cycle = 0; cycle < 10080; ++cycle) {
            being_cycles += w.g.number_beings;
            sim_batch(w);
        }
    }
    w.brains.sweep = true;
    report_beings(state, being_cycles);
}
// The text of a world grown as `quenvale-cli new --seed 42` and then
// `run --cycles 8640` grow it: six days of births and deaths from the
// founders leave 91 beings, the most a file holds.
const std::vector<std::uint8_t>& grown_world_text() {
    static const std::vector<std::uint8_t> text = [] {
        std::vector<std::uint8_t> t;
        world w;
        sim_init(w, sim_kind_first, 42);
        file_sim_text(w, t);
        std::vector<script_check_message> messages;
        sim_open_placed(w, arena_sizes[0], t, messages);
        w.brains.sweep = false;
        for (int cycle = 0; cycle < 8640; ++cycle) sim_batch(w);
        file_sim_text(w, t);
        sim_close(w);
        return t;
    }();
    return text;
}

// `quenvale-cli run --brains-out --threads N` but for its files: the grown
// world opened from its text, its crew hired, a run of range(0) batches
// with the brains swept on range(1) threads, and the world closed, every
// iteration from the start. The ratio of one thread's time to N threads' is
// the speed-up a run sees, the crew's start and first rounds included.
void world_run_bench(benchmark::State& state) {
    const std::int64_t cycles = state.range(0);
    const int threads = static_cast<int>(state.range(1));
    std::uint32_t beings = 0;
    for (auto _ : state) {
        world w;
        std::vector<script_check_message> messages;
        if (sim_open_placed(w, arena_sizes[0], grown_world_text(), messages) != sim_open_done) {
            state.SkipWithError("the grown world does not open");
            return;
        }
        beings = w.g.number_beings;
        w.brains.sweep = true;
        brain_set_threads(w, threads);
        run_options options;
        options.cycles = static_cast<std::uint64_t>(cycles);
        run_session(w, options, run_sink{}, nullptr);
        benchmark::DoNotOptimize(w.g.arena);
        sim_close(w);
    }
    state.counters["beings"] = beings;
    state.counters["threads"] = threads;
}

// One thread, four, six, eight, twelve, and one for every core.
void run_thread_counts(benchmark::internal::Benchmark* b) {
    const int cores = brain_cores();
    for (const int cycles : {200, 1600}) {
        for (const int threads : {1, 4, 6, 8, 12}) {
            if (threads < cores) b->Args({cycles, threads});
        }
        b->Args({cycles, cores});
    }
    b->ArgNames({"cycles", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The batch as it would run on the plain sweep: the baseline of sim_batch.
void plain_batch_bench(benchmark::State& state) {
    world_step_bench(state, [](world& w) {
        plain_pass(w.g, 0);
        plain_pass(w.g, 1);
        return sim_cycle(w);
    });
}

void land_generate_bench(benchmark::State& state) {
    sim_init(test_world(), sim_kind_first, 0x2545F491u);
    group& g = test_world().g;
    for (auto _ : state) {
        // Regrowing from the same genetics repeats the same work every time.
        land_generate(*g.land, land_heights(g), sim_kind_rebuild, arena_map(g));
        benchmark::ClobberMemory();
    }
}

} // namespace

BENCHMARK_CAPTURE(pass_bench, defaults, false, brain_pass)
    ->Name("brain_pass")
    ->Arg(23)
    ->Arg(91)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(pass_bench, any, true, brain_pass)
    ->Name("brain_pass_any_rules")
    ->Arg(23)
    ->Arg(91)
    ->Unit(benchmark::kMicrosecond);
void plain_pass_of(world& w, int half) {
    plain_pass(w.g, half);
}

BENCHMARK_CAPTURE(pass_bench, plain, false, plain_pass_of)
    ->Name("plain_pass")
    ->Arg(23)
    ->Arg(91)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(sim_cycle_bench)
    ->Name("sim_cycle")
    ->Arg(12)
    ->Arg(23)
    ->Arg(45)
    ->Arg(68)
    ->Arg(91)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(sim_batch_bench)->Name("sim_batch")->Arg(23)->Arg(91)->Unit(benchmark::kMicrosecond);
BENCHMARK(plain_batch_bench)->Name("plain_batch")->Arg(23)->Arg(91)->Unit(benchmark::kMicrosecond);
BENCHMARK(brain_pass_threads_bench)->Name("brain_pass_threads")->Apply(thread_counts);
BENCHMARK(brain_passes_threads_bench)->Name("brain_passes_threads")->Apply(thread_counts);
BENCHMARK(sim_batch_threads_bench)->Name("sim_batch_threads")->Apply(thread_counts);
BENCHMARK(world_run_bench)->Name("world_run")->Apply(run_thread_counts);
BENCHMARK(land_generate_bench)->Name("land_generate")->Unit(benchmark::kMicrosecond);
BENCHMARK(world_week_bench)
    ->Name("world_week")
    ->Args({1, 1})
    ->Args({1, 8})
    ->Args({0, 1})
    ->ArgNames({"observed", "threads"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
