// The brain step on one brain, per cell, under the two default triples, and
// the plain sweep as the baseline.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sim/being.h"
#include "sim/brain.h"
#include "tests/brain_plain.h"

namespace {

constexpr std::int64_t cells = 32768;

template <typename Step>
void step_bench(benchmark::State& state, brain_rule rule, Step step) {
    // A stirred brain: the step has no data-dependent branches, so its cost
    // does not drift as the cells settle over the iterations.
    std::vector<std::uint8_t> brain(brain_size);
    std::uint32_t x = 0x12345678u;
    for (auto& cell : brain) {
        x = x * 1664525u + 1013904223u;
        cell = static_cast<std::uint8_t>(x >> 24);
    }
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

void brain_step_awake(benchmark::State& state) {
    step_bench(state, awake_rule, brain_step);
}
void brain_step_asleep(benchmark::State& state) {
    step_bench(state, asleep_rule, brain_step);
}
void plain_step_awake(benchmark::State& state) {
    step_bench(state, awake_rule, plain_step);
}

} // namespace

BENCHMARK(brain_step_awake);
BENCHMARK(brain_step_asleep);
BENCHMARK(plain_step_awake);
