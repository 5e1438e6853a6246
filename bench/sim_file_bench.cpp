// Saving and loading a full world (91 beings, the most a file may hold in the
// largest arena): the ordinary values of a run, and every field at its widest.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_world.h"
#include "file/sim_file.h"
#include "sim/being.h"
#include "sim/world.h"

namespace {

void full_world(bool widest) {
    group& g = bench_world(~0u).g;
    if (widest) {
        std::memset(g.land, 0xFF, offsetof(land, weather) + 1);
        for (std::uint32_t i = 0; i < g.number_beings; ++i) {
            std::memset(&g.beings[i], 0xFF, offsetof(being, brain));
        }
    }
}

std::vector<std::uint8_t> world_text() {
    std::vector<std::uint8_t> text;
    file_sim_text(test_world(), text);
    return text;
}

void BM_file_write_sim(benchmark::State& state) {
    full_world(state.range(0) != 0);
    std::uint32_t size = 0;
    file_write_sim(test_world(), nullptr, &size);
    std::vector<std::uint8_t> buffer(size);
    for (auto _ : state) {
        std::uint32_t written = 0;
        file_write_sim(test_world(), buffer.data(), &written);
        benchmark::DoNotOptimize(buffer.data());
        size = written;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size);
    sim_close(test_world());
}
BENCHMARK(BM_file_write_sim)->Arg(0)->Arg(1)->ArgName("widest");

// Each read strips its text in place, so every iteration reads a fresh copy;
// the copy of a few kilobytes is a small part of the cost.
void BM_file_read_sim(benchmark::State& state) {
    full_world(state.range(0) != 0);
    const std::vector<std::uint8_t> text = world_text();
    std::vector<std::uint8_t> bytes(text.size());
    for (auto _ : state) {
        std::memcpy(bytes.data(), text.data(), text.size());
        if (file_read_sim(test_world(), bytes.data(), static_cast<std::uint32_t>(bytes.size())) !=
            0) {
            state.SkipWithError("the text was refused");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    sim_close(test_world());
}
BENCHMARK(BM_file_read_sim)->Arg(0)->Arg(1)->ArgName("widest");

} // namespace
