// The menu commands.
#include <QAction>

#include "app/world_commands.h"
#include "draw/font.h"
#include "file/sim_file.h"
#include "script/script_compile.h"
#include "shell/file_commands.h"
#include "shell/shell.h"
#include "shell/view_commands.h"
#include "sim/world.h"

namespace {

// Turns a command id into calls on the world, the windows and the file commands, whether it comes
// from a menu or, for a path given at start, straight through shell_open_path. Each case works on
// the one screen state that shell_screen returns and sets the marks and graying of the items it
// changes. When a simulation has been read, opened rebuilds the world first, then restarts the
// views, then enables Save.
void enable_save(bool on) {
    menu_action(command_save)->setEnabled(on);
}

// setChecked does not emit triggered, the signal menu_build connects, so correcting the mark here
// does not run the command again.
void check(int id, bool on) {
    menu_action(id)->setChecked(on);
}

// After a simulation file was read: rebuild the world around what was read.
void opened(world& w) {
    world_opened(w, shell_screen());
    view_world_started(w);
    enable_save(true);
}

} // namespace

void shell_command(world& w, int id) {
    screen_state& screen = shell_screen();
    switch (id) {
    case command_pause: {
        const bool paused = world_pause(screen);
        check(id, paused);
        menu_action(command_step)->setEnabled(paused);
        break;
    }
    case command_timed:
        check(id, world_timed(screen));
        break;
    case command_previous_ape:
        world_previous_ape(w, screen);
        break;
    case command_next_ape:
        world_next_ape(w, screen);
        break;
    case command_hide_brain:
    case command_hide_terrain:
    case command_hide_map:
        window_toggle(w, id);
        break;
    case command_new:
        world_new(w, screen, shell_clock_ms());
        view_world_started(w);
        // Save stays gray until Open or Save As gives this world a path; this case does not itself
        // clear the current file name.
        enable_save(false);
        window_set_title("Quenvale");
        break;
    case command_open: {
        file_command_scope scope(screen.frame);
        // The scope is still held while opened rebuilds the world, so no cycle runs in the middle
        // of it.
        if (file_open(w, file_read_sim)) opened(w);
        break;
    }
    case command_open_script: {
        file_command_scope scope(screen.frame);
        file_open(w, file_load_script);
        world_script_opened(screen);
        break;
    }
    case command_save: {
        file_command_scope scope(screen.frame);
        file_save(w);
        world_refresh(w, screen);
        break;
    }
    case command_save_as: {
        file_command_scope scope(screen.frame);
        if (file_save_as(w)) enable_save(true);
        world_refresh(w, screen);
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

// Open without its dialog; the scope is still needed because a failed read shows a box.
void shell_open_path(world& w, const std::string& path) {
    file_command_scope scope(shell_screen().frame);
    if (file_open_path(w, path, file_read_sim)) opened(w);
}
