// The frame step.
#include "sim/frame_step.h"

#include "draw/draw_views.h"
#include "sim/rate.h"
#include "sim/user_control.h"
#include "sim/world.h"

namespace {
frame_run_state run_state{};
std::uint8_t redraw = 0;
} // namespace

frame_run_state& frame_state() {
    return run_state;
}

std::uint8_t& redraw_flags() {
    return redraw;
}

void frame_step(const frame_platform& platform) {
    group& g = sim_group();
    frame_run_state& s = run_state;
    void* const context = platform.context;

    if (s.pointer_window != 0) {
        redraw |= pointer_action(g, s.pointer_window - 1, s.pointer_x, s.pointer_y, s.control_down);
    }
    const std::uint32_t t0 = platform.clock_ms(context);
    if (!s.paused && !s.file_dialog_open) {
        // At least one batch; in Timed mode more, up to the next multiple of
        // 8 ms, so that presenting is paid for once per several cycles.
        do {
            redraw |= sim_batch();
        } while (s.timed && (platform.clock_ms(context) & 7) != 0);
    }
    if (platform.clock_ms(context) == t0) platform.sleep_ms(context, frame_idle_sleep_ms);
    rate_update(platform.clock_ms(context));

    redraw |= view_brain;
    redraw &= s.visible_windows;
    draw_views(g, 1, redraw);
    platform.present_buffers(context, redraw);
    draw_views(g, 0, redraw);
    redraw = 0;
    platform.request_repaint(context);
}
