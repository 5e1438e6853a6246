// The brain step on one brain, per cell, under the two default triples; the
// side-by-side step of several brains; and the plain sweep as the baseline.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "sim/being.h"
#include "sim/brain.h"
#include "sim/brain_lanes.h"
#include "sim/world.h"
#include "tests/brain_plain.h"
#include "tests/test_world.h"

namespace {

constexpr std::int64_t cells = 32768;

// Stirred brains: the step has no data-dependent branches, so its cost does
// not drift as the cells settle over the iterations.
std::vector<std::uint8_t> stirred_brains(std::size_t count) {
    std::vector<std::uint8_t> brains(count * brain_size);
    std::uint32_t x = 0x12345678u;
    for (auto& cell : brains) {
        x = x * 1664525u + 1013904223u;
        cell = static_cast<std::uint8_t>(x >> 24);
    }
    return brains;
}

template <typename Step>
void step_bench(benchmark::State& state, brain_rule rule, Step step) {
    std::vector<std::uint8_t> brain = stirred_brains(1);
    for (auto _ : state) {
        step(brain.data(), rule);
        benchmark::DoNotOptimize(brain.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_cell"] = benchmark::Counter(
        static_cast<double>(cells),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

constexpr brain_rule awake_rule{being_default_rules[0], being_default_rules[1],
                                being_default_rules[2]};
constexpr brain_rule asleep_rule{being_default_rules[3], being_default_rules[4],
                                 being_default_rules[5]};

// range(0) brains, laid out like the arena's, stepped together under the
// awake triple.
void brain_steps_bench(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    std::vector<std::uint8_t> brains = stirred_brains(static_cast<std::size_t>(count));
    std::vector<std::uint8_t*> each;
    each.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        each.push_back(brains.data() + static_cast<std::size_t>(i) * brain_size);
    const std::vector<brain_rule> rules(static_cast<std::size_t>(count), awake_rule);
    world& w = test_world();
    brain_set_lanes(w, true);
    for (auto _ : state) {
        brain_steps(w.brains, each.data(), rules.data(), count);
        benchmark::DoNotOptimize(brains.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_cell"] = benchmark::Counter(
        static_cast<double>(cells * count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Each of the benchmark's threads sweeps a group of range(0) brains of its
// own, sixteen lanes wide when there are more than eight, all from one
// allocation laid out like the arena, so that thread t's brains come right
// after thread t - 1's, as a crew's groups do. The time is a thread's sweep
// while the others sweep theirs; one thread's is the sweep alone.
void brain_groups_side_by_side_bench(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    constexpr int most_threads = 16;
    static std::vector<std::uint8_t> brains =
        stirred_brains(static_cast<std::size_t>(most_threads * brain_lanes));
    if (state.thread_index() >= most_threads) {
        state.SkipWithError("more threads than the benchmark's brains");
        return;
    }
    std::vector<std::uint8_t*> each;
    for (int i = 0; i < count; ++i) {
        const auto at = static_cast<std::size_t>(state.thread_index() * count + i);
        each.push_back(brains.data() + at * brain_size);
    }
    const std::vector<brain_rule> rules(static_cast<std::size_t>(count), awake_rule);
    brain_lanes_buffer* const scratch = brain_lanes_buffer_new();
    // Timed from the first sweep on, which every thread begins together.
    std::chrono::steady_clock::time_point start;
    bool started = false;
    for (auto _ : state) {
        if (!started) {
            start = std::chrono::steady_clock::now();
            started = true;
        }
        brain_steps_group(scratch, each.data(), rules.data(), count);
        benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    brain_lanes_buffer_free(scratch);
    // The column of Time divides by the threads; this is one thread's sweep.
    state.counters["us_a_sweep"] = benchmark::Counter(
        took.count() / static_cast<double>(state.iterations()), benchmark::Counter::kAvgThreads);
}

} // namespace

BENCHMARK(brain_groups_side_by_side_bench)
    ->Name("brain_groups_side_by_side")
    ->ArgName("brains")
    ->Arg(7)
    ->Arg(12)
    ->ThreadRange(1, 8)
    ->Threads(14)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(step_bench, awake, awake_rule, brain_step)->Name("brain_step_awake");
BENCHMARK_CAPTURE(step_bench, asleep, asleep_rule, brain_step)->Name("brain_step_asleep");
BENCHMARK_CAPTURE(step_bench, plain, awake_rule, plain_step)->Name("plain_step_awake");
BENCHMARK(brain_steps_bench)
    ->Name("brain_steps")
    ->Arg(1)
    ->Arg(6)
    ->Arg(8)
    ->Arg(12)
    ->Arg(16)
    ->Arg(91);
