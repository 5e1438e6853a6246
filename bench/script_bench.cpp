// Behaviour scripts at work: one run of a worked example script (a function,
// two ifs, a loop and the grass score) for one being, and a whole cycle of 23
// founders with that script loaded next to the same cycle with native
// behaviour.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_world.h"
#include "script/script_compile.h"
#include "script/script_run.h"
#include "sim/land.h"
#include "sim/world.h"

namespace {

const char worked_example[] = "function(turn_about){facing=facing+32;}"
                              "function(being){"
                              "tired=energy<hungry;"
                              "if(tired){speed=0;}"
                              "test_x=location_x;"
                              "test_y=location_y;"
                              "ahead=0;"
                              "while(ahead<3){ahead=ahead+1;}"
                              "biology_operator=biology_grass;"
                              "food=biology_output;"
                              "if(food<128){run(turn_about);}"
                              "}";

// The 23 founders of a first start, at ten in the morning, when they are
// awake and the script runs for each of them.
group& daytime_world() {
    return bench_world(23).g;
}

void load_worked_example() {
    std::vector<std::uint8_t> text(worked_example, worked_example + sizeof worked_example - 1);
    if (file_load_script(test_world(), text.data(), static_cast<std::uint32_t>(text.size())) != 0)
        std::abort();
}

void script_run_being_bench(benchmark::State& state) {
    const group& g = daytime_world();
    load_worked_example();
    script_program& s = *script_loaded(test_world());
    std::uint32_t index = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(script_run_being(test_world(), s, index));
        if (++index == g.number_beings) index = 0;
    }
    state.counters["runs_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    script_release(test_world());
}

// Runs cycles from the same daytime world, put back every hour of the
// world's clock so that it stays day and nobody starves, whatever the
// number of iterations.
void cycle_bench(benchmark::State& state, bool scripted) {
    group& g = daytime_world();
    if (scripted) load_worked_example();
    const land start_land = *g.land;
    const std::vector<being> start_beings(g.beings, g.beings + g.max_beings);
    const std::uint32_t start_number = g.number_beings;
    int since_restore = 0;
    for (auto _ : state) {
        if (since_restore == 60) {
            *g.land = start_land;
            std::memcpy(g.beings, start_beings.data(), start_beings.size() * sizeof(being));
            g.number_beings = start_number;
            g.selected = 0;
            since_restore = 0;
        }
        benchmark::DoNotOptimize(sim_cycle(test_world()));
        ++since_restore;
    }
    if (scripted && script_loaded(test_world()) == nullptr)
        state.SkipWithError("the script failed a run");
    script_release(test_world());
}

void sim_cycle_native_bench(benchmark::State& state) {
    cycle_bench(state, false);
}
void sim_cycle_script_bench(benchmark::State& state) {
    cycle_bench(state, true);
}

} // namespace

BENCHMARK(script_run_being_bench)->Name("script_run_being/worked_example");
BENCHMARK(sim_cycle_native_bench)->Name("sim_cycle_23/native")->Unit(benchmark::kMicrosecond);
BENCHMARK(sim_cycle_script_bench)
    ->Name("sim_cycle_23/worked_example")
    ->Unit(benchmark::kMicrosecond);
