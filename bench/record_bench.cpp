// Recording: drawing one picture of a running world, a recorded cycle
// (the batch, the picture and its GIF image), and a GIF picture on its own.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "app/record.h"
#include "bench/bench_world.h"
#include "media/gif_write.h"
#include "sim/world.h"

namespace {

constexpr std::uint8_t all_views = view_windows;

// A sink that keeps only the count.
bool count_bytes(void* context, const std::uint8_t*, std::size_t size) {
    *static_cast<std::size_t*>(context) += size;
    return true;
}

void BM_RecordDraw(benchmark::State& state) {
    world& w = bench_world(23);
    for (int i = 0; i < 4; ++i) sim_batch(w);
    const auto views = static_cast<std::uint8_t>(state.range(0));
    record_frame frame;
    for (auto _ : state) {
        record_draw(w, views, -1, frame);
        benchmark::DoNotOptimize(frame.layers.data());
    }
    state.SetLabel(views == view_map ? "Map" : "all four");
}
BENCHMARK(BM_RecordDraw)->Arg(view_map)->Arg(all_views)->Unit(benchmark::kMicrosecond);

// One cycle of `record --every 1`: the batch, then its picture drawn and
// written; against sim_batch alone, the cost of recording every cycle.
void BM_RecordCycle(benchmark::State& state) {
    world& w = bench_world(23);
    const world_snapshot start(w.g);
    const auto views = static_cast<std::uint8_t>(state.range(0));
    std::size_t bytes = 0;
    gif_writer gif;
    gif_write_start(gif, gif_sink{&bytes, count_bytes}, gif_settings{});
    record_frame frame;
    std::int64_t since_restore = 0;
    for (auto _ : state) {
        if (++since_restore == restore_every) {
            start.restore(w.g);
            since_restore = 0;
        }
        sim_batch(w);
        record_draw(w, views, -1, frame);
        gif_write_frame(gif, frame);
    }
    gif_write_finish(gif);
    state.counters["bytes_per_picture"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
    state.SetLabel(views == view_map ? "Map" : "all four");
}
BENCHMARK(BM_RecordCycle)->Arg(view_map)->Arg(all_views)->Unit(benchmark::kMicrosecond);

// The GIF image of one picture, the next cycle's of the same run each time.
void BM_GifPicture(benchmark::State& state) {
    world& w = bench_world(23);
    const auto views = static_cast<std::uint8_t>(state.range(0));
    std::vector<record_frame> frames(16);
    for (record_frame& f : frames) {
        sim_batch(w);
        record_draw(w, views, -1, f);
    }
    std::size_t bytes = 0;
    gif_writer gif;
    gif_write_start(gif, gif_sink{&bytes, count_bytes}, gif_settings{});
    std::size_t k = 0;
    for (auto _ : state) gif_write_frame(gif, frames[k++ % frames.size()]);
    gif_write_finish(gif);
    state.SetLabel(views == view_map ? "Map" : "all four");
}
BENCHMARK(BM_GifPicture)->Arg(view_map)->Arg(all_views)->Unit(benchmark::kMicrosecond);

} // namespace
