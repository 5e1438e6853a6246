// What a front end keeps beside a world it shows in windows: the run state
// that menus and input set between frames, what the views remember, and the
// views still to redraw. The world itself knows nothing of windows.
#pragma once

#include <cstdint>

#include "draw/view_state.h"
#include "sim/world.h"

// The run state that menus and input messages set between frames.
struct frame_run_state {
    bool paused = false;
    bool timed = false;
    bool file_dialog_open = false;
    int pointer_window = 0; // window index 1..4 while the left button is held, else 0
    std::int32_t pointer_x = 0;
    std::int32_t pointer_y = 0;
    bool control_down = false;
    std::uint8_t visible_windows = view_windows; // view bits of the windows shown
};

struct screen_state {
    frame_run_state frame;
    view_state view;
    std::uint8_t redraw = 0; // view bits still to draw in the next frame
};
