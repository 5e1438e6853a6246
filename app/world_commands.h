// What the menu commands and the input of a front end do to the world it
// shows and to the screen state it keeps beside it: the same for the
// desktop and the web page, each of which only turns its own events into
// these calls and shows what they change.
#pragma once

#include <cstdint>

#include "app/screen_state.h"
#include "sim/world.h"

// Pause and Timed flip their flag; each returns whether it is now set.
bool world_pause(screen_state& screen);
bool world_timed(screen_state& screen);

// Next Ape and Previous Ape, as control with the up or down arrow typed in
// the Meters window.
void world_next_ape(world& w, screen_state& screen);
void world_previous_ape(world& w, screen_state& screen);

// Hides or shows the window of a view bit (Brain, Terrain or Map); a window
// shown again has its view rebuilt. Returns whether it is now shown.
bool world_window_toggle(world& w, screen_state& screen, std::uint8_t bit);

// New: a new island and population grown from `seed`, every view redrawn.
void world_new(world& w, screen_state& screen, std::uint32_t seed);
// After a simulation text was read into the world (Open): the world is
// rebuilt around it and every view redrawn.
void world_opened(world& w, screen_state& screen);
// After a save or any command that had a dialog open: the persistent
// images of the windows shown are drawn again.
void world_refresh(world& w, screen_state& screen);
// Open Script, whatever it loaded: every view is redrawn.
void world_script_opened(screen_state& screen);

// Step One Cycle: one batch of a paused run, through `batch` with
// `context` (as frame_platform::batch; nullptr runs sim_batch), drawn by
// the next frame. False, with nothing run, when the run is not paused or a
// file command is in progress.
bool world_step(world& w, screen_state& screen, std::uint8_t (*batch)(void* context, world& w),
                void* context);

// The keys and the pointer, as a window reports them; `window` is the
// window index, 1 Meters, 2 Brain, 3 Terrain, 4 Map. An arrow key's code
// (key_left .. key_down) acts on the selected being as the control key
// says; the held pointer acts in every frame until it is released.
void input_control(screen_state& screen, bool down);
void input_arrow(world& w, screen_state& screen, int window, int code);
void input_pointer_move(screen_state& screen, std::int32_t x, std::int32_t y);
void input_pointer_press(screen_state& screen, int window, std::int32_t x, std::int32_t y);
void input_pointer_release(screen_state& screen);
