// The brain sweep and a frame of a full world in WebAssembly, timed under
// node (Google Benchmark has no WebAssembly build here): the sweep of 91
// brains side by side and one at a time, and of one group of eight and one
// of sixteen side by side, per cell, as brain_steps/N and brain_step_awake
// measure the native ones, and a frame of a world of 91 beings with the
// Brain view shown, on one thread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "app/frame_step.h"
#include "bench/bench_world.h"
#include "draw/canvas.h"
#include "draw/draw_views.h"
#include "sim/brain.h"
#include "sim/records.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// The median of `repeats` timings of `run`, in milliseconds.
template <typename Run>
double median_ms(int repeats, Run run) {
    std::vector<double> times;
    for (int k = 0; k < repeats; ++k) {
        const auto t0 = clock_type::now();
        run();
        times.push_back(ms_since(t0));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

constexpr brain_rule awake_rule{171, 0, 146};
constexpr double cells = 32768;

double sweep_ns_per_cell(int count, bool lanes) {
    std::vector<std::uint8_t> brains(static_cast<std::size_t>(count) * brain_size);
    std::mt19937 gen(1);
    for (auto& cell : brains) cell = static_cast<std::uint8_t>(gen());
    std::vector<std::uint8_t*> each;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        each.push_back(brains.data() + i * brain_size);
    }
    const std::vector<brain_rule> rules(static_cast<std::size_t>(count), awake_rule);
    world& w = test_world();
    brain_set_lanes(w, lanes);
    const double ms = median_ms(15, [&] {
        for (int k = 0; k < 4; ++k) brain_steps(w.brains, each.data(), rules.data(), count);
    });
    brain_set_lanes(w, true);
    return ms * 1e6 / 4 / (cells * count);
}

} // namespace

int main() {
    std::printf("brain_steps/91, side by side: %.3f ns a cell\n", sweep_ns_per_cell(91, true));
    // One group of eight lanes and one of sixteen.
    for (const int count : {8, 16}) {
        std::printf("brain_steps/%d, side by side: %.3f ns a cell\n", count,
                    sweep_ns_per_cell(count, true));
    }
    std::printf("brain_steps/91, one at a time: %.3f ns a cell\n", sweep_ns_per_cell(91, false));

    // Frames of a full world, each one batch (both brain passes and the
    // cycle) and the drawing of the four views, as the page's frame runs.
    world& w = bench_world(91);
    screen_state screen;
    buffer_whiten(w.g.arena, arena_display_size);
    draw_views(w, screen.view, draw_mode_refresh, view_all);
    const world_snapshot start(w.g);
    frame_platform p{};
    p.context = nullptr;
    p.clock_ms = [](void*) { return std::uint32_t{0}; };
    p.sleep_ms = [](void*, std::uint32_t) {};
    p.present_buffers = [](void*, std::uint8_t) {};
    p.request_repaint = [](void*) {};
    constexpr int frames = 64;
    const double ms = median_ms(7, [&] {
        start.restore(w.g);
        for (int k = 0; k < frames; ++k) {
            screen.redraw = view_all;
            frame_step(w, screen, p);
        }
    });
    std::printf(
        "a frame of %u beings, Brain view shown, one thread: %.2f ms (%.0f frames a second)\n",
        start.number_beings, ms / frames, 1000.0 * frames / ms);
    sim_close(w);
    return 0;
}
