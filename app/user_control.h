// The user's hand on the selected being: keys, held pointer input and the
// choice of the selected being.
#pragma once

#include <cstdint>

#include "draw/view_state.h"
#include "sim/world.h"

// Window types as the actions take them: the window index minus 1.
enum window_type : int {
    window_type_meters = 0,
    window_type_brain = 1,
    window_type_terrain = 2,
    window_type_map = 3,
};

// Key codes; the control key adds key_control.
enum key_code : int {
    key_left = 28,
    key_right = 29,
    key_up = 30,
    key_down = 31,
    key_control = 2048,
    key_next_being = key_control + key_up,
    key_previous_being = key_control + key_down,
};

// What an action on the being or the selection asks to redraw: Meters,
// Terrain and Map.
inline constexpr std::uint8_t user_redraw = view_meters | view_terrain | view_map;

// Modes of being_steer.
enum steer_mode : int { steer_turn = 0, steer_step = 1, steer_shift = 2 };

// Turn: facing -= amount (mod 64). Step: move amount/512 of the facing's unit
// vector (840 long). Shift: amount 0 down, 1 up, 2 right, 3 left by 100
// location units. Steps and shifts wrap each coordinate to the opposite edge.
void being_steer(being& b, std::int32_t amount, int mode);

// Acts on the selected being for a key code; returns the view bits to redraw.
std::uint8_t key_action(group& g, int window, int code);

// The region of a window that a point lies in: in the Terrain window 1 lower,
// 2 top, 3 left, 4 right triangle; in the Brain window 6 upper, 5 lower half.
// 0 for the other windows.
int view_region(int window, std::int32_t x, std::int32_t y);

// Acts on the selected being for the left button held at (x, y) of a window,
// or tilts the Brain view of `view` for a click in the Brain window; returns
// the view bits to redraw.
std::uint8_t pointer_action(group& g, view_state& view, int window, std::int32_t x, std::int32_t y,
                            bool control);
