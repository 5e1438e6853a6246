// The View menu: the Inspector and Population windows, stepping a paused
// run one cycle, saving a picture of the windows and recording a run.
#pragma once

#include <cstdint>
#include <functional>

#include "sim/world.h"

class QImage;

inline constexpr char picture_save_title[] = "Quenvale Picture Save...";
inline constexpr char picture_save_filter[] = "PNG Images (*.png)";
inline constexpr char record_save_title[] = "Quenvale Record...";
inline constexpr char record_save_filter[] = "GIF Images (*.gif)";

// What a recording is asked to make.
struct record_choice {
    std::uint8_t views = view_map; // one view bit, or all four
    std::uint64_t cycles = 1440;
    std::uint64_t every = 10;
    std::int32_t scale = 1;
    std::uint32_t delay_ms = 100; // a multiple of 10
};

// The dialog that asks for a recording; true when it was accepted.
struct view_dialogs {
    std::function<bool(record_choice& choice)> record;
};

// The dialogs in use: Qt's until a test puts its own in place.
view_dialogs& view_ui();
view_dialogs view_ui_qt();

// The windows of the View menu, made hidden with the four and gone with
// them; the history of the run starts with the world.
void view_windows_start(world& w);
void view_windows_stop();
// Once a frame: the windows shown catch up with the world.
void view_windows_frame();
// New or Open replaced the world: its history and pedigree start afresh.
void view_world_started(world& w);

// One batch of the desktop's world, as every cycle it runs goes.
std::uint8_t view_batch(world& w);

// Runs a command of the View menu.
void view_command(world& w, int id);

// The windows shown, each client area where the desktop places it, as one
// picture with grey between them.
QImage view_picture(std::uint8_t visible_windows);
