// The one random generator of the simulation: a xorshift over two 16-bit
// words. A world keeps those words in its land record, so every draw is part
// of the world's behaviour.
#pragma once

#include <cstdint>

// Steps the generator whose state is `state` and returns the next number.
std::uint16_t math_random(std::uint16_t (&state)[2]);
