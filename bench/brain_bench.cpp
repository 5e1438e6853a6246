// The brain step on one brain, per cell, under the two default triples.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "sim/being.h"
#include "sim/brain.h"

namespace {

constexpr std::int64_t cells = 32768;

void brain_step_bench(benchmark::State& state, brain_rule rule) {
    // A stirred brain: the step has no data-dependent branches, so its cost
    // does not drift as the cells settle over the iterations.
    std::vector<std::uint8_t> brain(brain_size);
    std::uint32_t x = 0x12345678u;
    for (auto& cell : brain) {
        x = x * 1664525u + 1013904223u;
        cell = static_cast<std::uint8_t>(x >> 24);
    }
    for (auto _ : state) {
        brain_step(brain.data(), rule);
        benchmark::DoNotOptimize(brain.data());
        benchmark::ClobberMemory();
    }
    state.counters["ns_per_cell"] = benchmark::Counter(
        static_cast<double>(cells),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void brain_step_awake(benchmark::State& state) {
    brain_step_bench(state,
                     {being_default_rules[0], being_default_rules[1], being_default_rules[2]});
}
void brain_step_asleep(benchmark::State& state) {
    brain_step_bench(state,
                     {being_default_rules[3], being_default_rules[4], being_default_rules[5]});
}

} // namespace

BENCHMARK(brain_step_awake);
BENCHMARK(brain_step_asleep);
