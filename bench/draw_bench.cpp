// Drawing: a whole frame's draw and erase passes, and the views that cost the
// most on their own: the Terrain rays, the Brain cloud and the Map marks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>

#include "bench/bench_world.h"
#include "draw/brain_view.h"
#include "draw/canvas.h"
#include "draw/draw_views.h"
#include "draw/map_view.h"
#include "draw/terrain_view.h"
#include "sim/being.h"
#include "sim/land.h"
#include "sim/world.h"
#include "tests/test_canvas.h"

namespace {

// What the views of the benchmarks' world remember.
view_state views;

// A running world of `beings` whose brains have stepped a few times, so the
// Brain view has a cloud to draw, with the persistent images in place.
group& drawn_world(std::uint32_t beings) {
    group& g = bench_world(beings).g;
    for (int i = 0; i < 4; ++i) sim_batch(test_world());
    draw_views(test_world(), views, draw_mode_refresh, 15);
    return g;
}

void BM_FrameDrawing(benchmark::State& state) {
    drawn_world(static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) {
        draw_views(test_world(), views, draw_mode_draw, 15);
        draw_views(test_world(), views, draw_mode_erase, 15);
        benchmark::ClobberMemory();
    }
    state.SetLabel("draw_views modes 1 and 0, all views");
}
BENCHMARK(BM_FrameDrawing)->Arg(23)->Arg(91)->Unit(benchmark::kMicrosecond);

void BM_TerrainRender(benchmark::State& state) {
    group& g = drawn_world(23);
    const being& b = g.beings[g.selected];
    terrain_patch patch;
    terrain_patch_build(patch, land_heights(g), arena_map(g), b.location_x >> 6, b.location_y >> 6);
    std::uint8_t facing = 0;
    for (auto _ : state) {
        terrain_render(arena_terrain(g), patch, facing);
        facing = static_cast<std::uint8_t>((facing + 1) & 63);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TerrainRender)->Unit(benchmark::kMicrosecond);

void BM_BrainView(benchmark::State& state) {
    group& g = drawn_world(23);
    const std::uint8_t* brain = being_brain(g, g.beings[g.selected]);
    test_set_target(arena_brain_view(g), brain_view_rows);
    for (auto _ : state) {
        brain_view(test_target, brain, 244, 1234, views.brain_spin);
        benchmark::ClobberMemory();
    }
    std::size_t changed = 0;
    for (std::size_t i = 0; i < brain_half_size; ++i) {
        changed += ((brain[i] ^ brain[i + brain_half_size]) >> 5) != 0;
    }
    state.counters["cells_drawn"] = static_cast<double>(changed);
}
BENCHMARK(BM_BrainView)->Unit(benchmark::kMicrosecond);

// The most a drawing can cost: every one of the 32768 cells changed.
void BM_BrainViewEveryCell(benchmark::State& state) {
    group& g = drawn_world(23);
    std::uint8_t* brain = being_brain(g, g.beings[g.selected]);
    std::memset(brain, 0, brain_half_size);
    std::memset(brain + brain_half_size, 0xE0, brain_half_size);
    test_set_target(arena_brain_view(g), brain_view_rows);
    for (auto _ : state) {
        brain_view(test_target, brain, 244, 1234, views.brain_spin);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BrainViewEveryCell)->Unit(benchmark::kMicrosecond);

void BM_MapMarks(benchmark::State& state) {
    group& g = drawn_world(91);
    test_set_target(arena_map(g), byte_canvas_rows);
    for (auto _ : state) {
        map_view_draw(test_target, g, draw_mode_draw);
        map_view_draw(test_target, g, draw_mode_erase);
        benchmark::ClobberMemory();
    }
    state.SetLabel("91 beings, draw and erase");
}
BENCHMARK(BM_MapMarks)->Unit(benchmark::kMicrosecond);

} // namespace
