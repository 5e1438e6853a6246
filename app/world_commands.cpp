// The menu commands and the input of a front end.
#include "app/world_commands.h"

#include "app/user_control.h"
#include "draw/draw_views.h"

namespace {

void redraw_all(world& w) {
    w.redraw = view_all;
    world_refresh(w);
}

} // namespace

bool world_pause(world& w) {
    w.frame.paused = !w.frame.paused;
    return w.frame.paused;
}

bool world_timed(world& w) {
    w.frame.timed = !w.frame.timed;
    return w.frame.timed;
}

void world_next_ape(world& w) {
    w.redraw |= key_action(w.g, window_type_meters, key_next_being);
}

void world_previous_ape(world& w) {
    w.redraw |= key_action(w.g, window_type_meters, key_previous_being);
}

bool world_window_toggle(world& w, std::uint8_t bit) {
    frame_run_state& s = w.frame;
    if ((s.visible_windows & bit) != 0) {
        s.visible_windows = static_cast<std::uint8_t>(s.visible_windows & ~bit);
        return false;
    }
    s.visible_windows = static_cast<std::uint8_t>(s.visible_windows | bit);
    draw_views(w, draw_mode_refresh, bit);
    return true;
}

void world_new(world& w, std::uint32_t seed) {
    sim_init(w, sim_kind_new, seed);
    redraw_all(w);
}

void world_opened(world& w) {
    sim_init(w, sim_kind_rebuild, 0);
    redraw_all(w);
}

void world_refresh(world& w) {
    draw_views(w, draw_mode_refresh, w.frame.visible_windows);
}

void world_script_opened(world& w) {
    w.redraw = view_all;
}

bool world_step(world& w, std::uint8_t (*batch)(void* context, world& w), void* context) {
    if (!w.frame.paused || w.frame.file_dialog_open) return false;
    w.redraw |= batch != nullptr ? batch(context, w) : sim_batch(w);
    return true;
}

void input_control(world& w, bool down) {
    w.frame.control_down = down;
}

void input_arrow(world& w, int window, int code) {
    if (w.frame.control_down) code += key_control;
    w.redraw |= key_action(w.g, window - 1, code);
}

void input_pointer_move(world& w, std::int32_t x, std::int32_t y) {
    w.frame.pointer_x = x;
    w.frame.pointer_y = y;
}

void input_pointer_press(world& w, int window, std::int32_t x, std::int32_t y) {
    input_pointer_move(w, x, y);
    w.frame.pointer_window = window;
}

void input_pointer_release(world& w) {
    w.frame.pointer_window = 0;
}
