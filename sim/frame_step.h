// One frame of the running program: held input, the cycles, the rate, and
// drawing and presenting the views that need it.
#pragma once

#include <cstdint>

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
};

// The run state that menus and input messages set between frames.
struct frame_run_state {
    bool paused = false;
    bool timed = false;
    bool file_dialog_open = false;
    int pointer_window = 0; // window index 1..4 while the left button is held, else 0
    std::int32_t pointer_x = 0;
    std::int32_t pointer_y = 0;
    bool control_down = false;
    std::uint8_t visible_windows = 15; // view bits of the windows shown
};

frame_run_state& frame_state();

// View bits still to draw in the next frame.
std::uint8_t& redraw_flags();

// How long a frame in which no millisecond passed sleeps.
inline constexpr std::uint32_t frame_idle_sleep_ms = 30;

// One paint request's work; ends by asking for the next one.
void frame_step(const frame_platform& platform);
