// What the views remember from one drawing to the next. The world does not
// hold it: a front end keeps one beside each world it shows and hands it to
// the drawing functions.
#pragma once

#include <cstdint>

struct view_state {
    std::uint8_t brain_view_angle = 244; // tilt of the Brain view, 256 steps to a turn
    std::uint8_t brain_spin = 0;         // the Brain view's cube turns 2 steps a drawing
    std::uint8_t about_countdown = 0;    // while 2 or more the Brain buffer is left alone
};
