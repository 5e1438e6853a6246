// The one random generator of the simulation. Its whole state is the land's
// random_state, so every draw is part of the world's behaviour.
#pragma once

#include <cstdint>

#include "sim/records.h"

std::uint16_t math_random(land& l);
