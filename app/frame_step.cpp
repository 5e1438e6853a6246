// The frame step.
#include "app/frame_step.h"

#include "app/user_control.h"
#include "draw/draw_views.h"
#include "sim/rate.h"

void frame_step(world& w, screen_state& screen, const frame_platform& platform) {
    const frame_run_state& s = screen.frame;
    std::uint8_t& redraw = screen.redraw;
    void* const context = platform.context;

    if (s.pointer_window != 0) {
        redraw |= pointer_action(w.g, screen.view, s.pointer_window - 1, s.pointer_x, s.pointer_y,
                                 s.control_down);
    }
    const std::uint32_t t0 = platform.clock_ms(context);
    if (!s.paused && !s.file_dialog_open) {
        // At least one batch; in Timed mode more, up to the next multiple of
        // 8 ms, so that presenting is paid for once per several cycles.
        do {
            redraw |= platform.batch != nullptr ? platform.batch(context, w) : sim_batch(w);
        } while (s.timed && (platform.clock_ms(context) & 7) != 0);
    }
    if (platform.clock_ms(context) == t0) platform.sleep_ms(context, frame_idle_sleep_ms);
    rate_update(w.rate, platform.clock_ms(context));

    redraw |= view_brain;
    redraw &= s.visible_windows;
    draw_views(w, screen.view, draw_mode_draw, redraw);
    platform.present_buffers(context, redraw);
    draw_views(w, screen.view, draw_mode_erase, redraw);
    redraw = 0;
    platform.request_repaint(context);
}
