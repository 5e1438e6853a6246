// The menu commands.
#include <QAction>

#include "draw/draw_views.h"
#include "draw/font.h"
#include "file/sim_file.h"
#include "script/script_compile.h"
#include "shell/file_commands.h"
#include "shell/shell.h"
#include "sim/frame_step.h"
#include "sim/user_control.h"
#include "sim/world.h"

namespace {

// No cycle runs while a file command has a dialog or a box open.
struct file_command_scope {
    file_command_scope() { frame_state().file_dialog_open = true; }
    ~file_command_scope() { frame_state().file_dialog_open = false; }
    file_command_scope(const file_command_scope&) = delete;
    file_command_scope& operator=(const file_command_scope&) = delete;
};

void refresh_visible_views() {
    draw_views(sim_group(), draw_mode_refresh, frame_state().visible_windows);
}

void enable_save(bool on) {
    menu_action(command_save)->setEnabled(on);
}

void flip_check(bool& flag, int id) {
    flag = !flag;
    menu_action(id)->setChecked(flag);
}

// After a simulation file was read: rebuild the world around what was read.
void opened() {
    sim_init(0, 0);
    enable_save(true);
    redraw_flags() = view_all;
    refresh_visible_views();
}

} // namespace

void shell_command(int id) {
    frame_run_state& s = frame_state();
    switch (id) {
    case command_pause:
        flip_check(s.paused, id);
        break;
    case command_timed:
        flip_check(s.timed, id);
        break;
    case command_previous_ape:
        redraw_flags() |= key_action(sim_group(), window_type_meters, key_previous_being);
        break;
    case command_next_ape:
        redraw_flags() |= key_action(sim_group(), window_type_meters, key_next_being);
        break;
    case command_hide_brain:
    case command_hide_terrain:
    case command_hide_map:
        window_toggle(id);
        break;
    case command_new:
        sim_init(1, shell_clock_ms());
        enable_save(false);
        window_set_title("Quenvale");
        redraw_flags() = view_all;
        refresh_visible_views();
        break;
    case command_open: {
        file_command_scope scope;
        if (file_open(file_read_sim)) opened();
        break;
    }
    case command_open_script: {
        file_command_scope scope;
        file_open(file_load_script);
        redraw_flags() = view_all;
        break;
    }
    case command_save: {
        file_command_scope scope;
        file_save();
        refresh_visible_views();
        break;
    }
    case command_save_as: {
        file_command_scope scope;
        if (file_save_as()) enable_save(true);
        refresh_visible_views();
        break;
    }
    case command_exit:
        shell_end_run();
        break;
    case command_about:
        about_show(sim_group().arena, about_platform_text, about_interface_text);
        break;
    default:
        break;
    }
}

void shell_open_path(const std::string& path) {
    file_command_scope scope;
    if (file_open_path(path, file_read_sim)) opened();
}
