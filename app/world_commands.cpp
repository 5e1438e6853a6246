// The menu commands and the input of a front end.
#include "app/world_commands.h"

#include "app/user_control.h"
#include "draw/draw_views.h"

namespace {

// Marks every view in the redraw mask, then rebuilds the images at once, but only for windows now
// visible; a hidden one gets its rebuild when world_window_toggle shows it.
void redraw_all(world& w, screen_state& screen) {
    screen.redraw = view_all;
    world_refresh(w, screen);
}

} // namespace

bool world_pause(screen_state& screen) {
    screen.frame.paused = !screen.frame.paused;
    return screen.frame.paused;
}

bool world_timed(screen_state& screen) {
    screen.frame.timed = !screen.frame.timed;
    return screen.frame.timed;
}

void world_next_ape(world& w, screen_state& screen) {
    // Or-ed in, so view bits already waiting in the mask are kept.
    screen.redraw |= key_action(w.g, window_type_meters, key_next_being);
}

void world_previous_ape(world& w, screen_state& screen) {
    screen.redraw |= key_action(w.g, window_type_meters, key_previous_being);
}

bool world_window_toggle(world& w, screen_state& screen, std::uint8_t bit) {
    frame_run_state& s = screen.frame;
    if ((s.visible_windows & bit) != 0) {
        // `~bit` is computed as an int, hence the cast back: with 15 visible and bit 4, 15 & ~4
        // leaves 11.
        s.visible_windows = static_cast<std::uint8_t>(s.visible_windows & ~bit);
        return false;
    }
    s.visible_windows = static_cast<std::uint8_t>(s.visible_windows | bit);
    // Only the view just shown is rebuilt; the others keep their images.
    draw_views(w, screen.view, draw_mode_refresh, bit);
    return true;
}

void world_new(world& w, screen_state& screen, std::uint32_t seed) {
    // The world must be set up before redraw_all, which draws from it.
    sim_init(w, sim_kind_new, seed);
    redraw_all(w, screen);
}

void world_opened(world& w, screen_state& screen) {
    sim_init(w, sim_kind_rebuild, 0);
    redraw_all(w, screen);
}

void world_refresh(world& w, screen_state& screen) {
    draw_views(w, screen.view, draw_mode_refresh, screen.frame.visible_windows);
}

void world_script_opened(screen_state& screen) {
    screen.redraw = view_all;
}

bool world_step(world& w, screen_state& screen, std::uint8_t (*batch)(void* context, world& w),
                void* context) {
    if (!screen.frame.paused || screen.frame.file_dialog_open) return false;
    // Either way the result is a mask of views, added to those already waiting.
    screen.redraw |= batch != nullptr ? batch(context, w) : sim_batch(w);
    return true;
}

void input_control(screen_state& screen, bool down) {
    screen.frame.control_down = down;
}

void input_arrow(world& w, screen_state& screen, int window, int code) {
    if (screen.frame.control_down) code += key_control;
    // Windows count from 1 here but from 0 in key_action, so Meters, 1, is passed as 0.
    screen.redraw |= key_action(w.g, window - 1, code);
}

void input_pointer_move(screen_state& screen, std::int32_t x, std::int32_t y) {
    screen.frame.pointer_x = x;
    screen.frame.pointer_y = y;
}

void input_pointer_press(screen_state& screen, int window, std::int32_t x, std::int32_t y) {
    input_pointer_move(screen, x, y);
    screen.frame.pointer_window = window;
}

void input_pointer_release(screen_state& screen) {
    // Window numbers start at 1, so 0 means none is held; the last position stays.
    screen.frame.pointer_window = 0;
}
