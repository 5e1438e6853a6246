// The menu commands.
#include <QAction>

#include "app/frame_step.h"
#include "app/screen_state.h"
#include "app/user_control.h"
#include "draw/draw_views.h"
#include "draw/font.h"
#include "file/sim_file.h"
#include "script/script_compile.h"
#include "shell/file_commands.h"
#include "shell/shell.h"
#include "shell/view_commands.h"
#include "sim/world.h"

namespace {

void refresh_visible_views(world& w) {
    screen_state& screen = shell_screen();
    draw_views(w, screen.view, draw_mode_refresh, screen.frame.visible_windows);
}

void enable_save(bool on) {
    menu_action(command_save)->setEnabled(on);
}

void flip_check(bool& flag, int id) {
    flag = !flag;
    menu_action(id)->setChecked(flag);
}

// After a simulation file was read: rebuild the world around what was read.
void opened(world& w) {
    sim_init(w, sim_kind_rebuild, 0);
    view_world_started(w);
    enable_save(true);
    shell_screen().redraw = view_all;
    refresh_visible_views(w);
}

} // namespace

void shell_command(world& w, int id) {
    screen_state& screen = shell_screen();
    frame_run_state& s = screen.frame;
    switch (id) {
    case command_pause:
        flip_check(s.paused, id);
        menu_action(command_step)->setEnabled(s.paused);
        break;
    case command_timed:
        flip_check(s.timed, id);
        break;
    case command_previous_ape:
        screen.redraw |= key_action(w.g, window_type_meters, key_previous_being);
        break;
    case command_next_ape:
        screen.redraw |= key_action(w.g, window_type_meters, key_next_being);
        break;
    case command_hide_brain:
    case command_hide_terrain:
    case command_hide_map:
        window_toggle(w, id);
        break;
    case command_new:
        sim_init(w, sim_kind_new, shell_clock_ms());
        view_world_started(w);
        enable_save(false);
        window_set_title("Quenvale");
        screen.redraw = view_all;
        refresh_visible_views(w);
        break;
    case command_open: {
        file_command_scope scope(s);
        if (file_open(w, file_read_sim)) opened(w);
        break;
    }
    case command_open_script: {
        file_command_scope scope(s);
        file_open(w, file_load_script);
        screen.redraw = view_all;
        break;
    }
    case command_save: {
        file_command_scope scope(s);
        file_save(w);
        refresh_visible_views(w);
        break;
    }
    case command_save_as: {
        file_command_scope scope(s);
        if (file_save_as(w)) enable_save(true);
        refresh_visible_views(w);
        break;
    }
    case command_exit:
        shell_end_run();
        break;
    case command_about:
        about_show(w.g, screen.view, about_platform_text, about_interface_text);
        break;
    case command_readout:
    case command_population:
    case command_step:
    case command_save_picture:
    case command_record:
        view_command(w, id);
        break;
    default:
        break;
    }
}

void shell_open_path(world& w, const std::string& path) {
    file_command_scope scope(shell_screen().frame);
    if (file_open_path(w, path, file_read_sim)) opened(w);
}
