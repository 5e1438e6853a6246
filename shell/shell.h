// The desktop program on Qt Widgets: the four windows with their menus, keys
// and pointer, the frame loop that paint requests drive, and the commands.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

class QAction;
class QMenuBar;
class QWidget;
struct screen_state;
struct world;

// Window indexes; the view bit of window i is 1 << (i - 1) and the window
// type that the user actions take is i - 1.
enum window_number : int {
    window_meters = 1,
    window_brain = 2,
    window_terrain = 3,
    window_map = 4,
};
inline constexpr int window_count = 4;

constexpr std::uint8_t window_bit(int index) {
    return static_cast<std::uint8_t>(1u << (index - 1));
}
// The window that shows a view bit: window_bit's inverse.
constexpr int window_of(std::uint8_t bit) {
    return std::countr_zero(bit) + 1;
}

// Menu command ids.
enum menu_command : int {
    command_pause = 40017,
    command_timed = 40018,
    command_previous_ape = 40019,
    command_next_ape = 40020,
    command_hide_meters = 40021,
    command_hide_brain = 40022,
    command_hide_terrain = 40023,
    command_hide_map = 40024,
    command_new = 40101,
    command_open = 40102,
    command_open_script = 40103,
    command_close = 40104,
    command_save = 40105,
    command_save_as = 40106,
    command_exit = 40107,
    command_about = 40255,
    command_undo = 40256,
    command_cut = 40257,
    command_copy = 40258,
    command_paste = 40259,
    command_clear = 40260,
    command_readout = 40301,
    command_population = 40302,
    command_step = 40303,
    command_save_picture = 40304,
    command_record = 40305,
};

// The Hide/Show command of window index i.
constexpr int window_toggle_id(int index) {
    return 40020 + index;
}

// Creates the windows and menus, starts `w` as the first world, makes the
// backing images, shows the windows and asks for the first frame. The
// windows show `w` and act on it until shell_stop. False when no world could
// be made; the reason has been shown.
bool shell_start(world& w);
// Drops the backing images and closes the world; the windows are deleted.
void shell_stop();
// What the windows keep beside the world they show: the run state the menus
// and input set, what the views remember and the views still to redraw.
// shell_start sets it to its start.
screen_state& shell_screen();
// Ends the run with exit code 0 (closing Meters, Exit, or no memory).
void shell_end_run();

// The top-level window of index 1..4, and its client area of exactly the
// size of its display buffer.
QWidget* window_frame(int index);
QWidget* window_client(int index);
// 1..4 for one of the four windows (its frame or its client area), else 0.
int window_index(const QWidget* window);

QMenuBar* menu_bar();
// The menu item of a command id, or nullptr.
QAction* menu_action(int id);

// Hides or shows the window of a Hide/Show id and turns its label's first
// word between "Hide" and "Show".
void window_toggle(world& w, int id);
// Sets the Meters window's title to `name` followed by " : Meters".
void window_set_title(const std::string& name);

// Runs a menu command on the world.
void shell_command(world& w, int id);
// The Open command with a path given in place of the dialog's.
void shell_open_path(world& w, const std::string& path);

// Milliseconds since the start of the run.
std::uint32_t shell_clock_ms();

// One frame of the world the windows show, as a paint request runs it.
// Tests and the paint handler call it.
void shell_frame();
// The window whose paint request runs the current frame, or 0.
int window_painting();
// Whether paint requests run frames (on from start-up); tests turn it off to
// look at the windows without the world moving, a recording while it runs.
// Turning them back on asks the four windows for a repaint, which starts
// the frames again.
void shell_set_frames(bool on);
bool shell_frames_on();
// Frames run since start-up.
std::uint64_t shell_frames_run();
