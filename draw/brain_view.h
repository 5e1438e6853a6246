// The Brain view: the cells of a brain that changed in its last step, as a
// spinning cloud of points, under a line giving the cycle rate.
#pragma once

#include <cstdint>

#include "draw/canvas.h"

// Draws the rate text and the cloud of `brain` (current state, then the
// previous state) tilted by `angle` and turned by `spin` (0..127), on the
// canvas `t`, then advances the spin: the cube turns 2 steps per drawing.
void brain_view(const draw_target& t, const std::uint8_t* brain, std::uint8_t angle,
                std::uint32_t rate, std::uint8_t& spin);

// The rate as the view prints it: tenths with one decimal, right-aligned,
// then " BCPS"; `text` receives 19 characters and a terminating zero.
void brain_rate_text(std::uint32_t rate, char text[20]);
