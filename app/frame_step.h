// One frame of the running program: held input, the cycles, the rate, and
// drawing and presenting the views that need it.
#pragma once

#include <cstdint>

#include "app/screen_state.h"
#include "sim/world.h"

// What a frame needs from the platform. Each call gets `context` first.
struct frame_platform {
    void* context;
    // Milliseconds since the start of the run.
    std::uint32_t (*clock_ms)(void* context);
    void (*sleep_ms)(void* context, std::uint32_t ms);
    // Copies the buffers of the views in `view_bits` to their windows.
    void (*present_buffers)(void* context, std::uint8_t view_bits);
    // Asks for a repaint of all four windows, which brings the next frame.
    void (*request_repaint)(void* context);
    // Runs one batch of the world and returns its view bits, for a front end
    // that watches every cycle; nullptr runs sim_batch.
    std::uint8_t (*batch)(void* context, world& w) = nullptr;
};

// How long a frame in which no millisecond passed sleeps.
inline constexpr std::uint32_t frame_idle_sleep_ms = 30;

// One paint request's work on the world: held input, the cycles unless the
// run state of its screen stops them, the rate, and drawing and presenting
// the views in the screen's redraw bits. Ends by asking for the next request.
void frame_step(world& w, screen_state& screen, const frame_platform& platform);
