// The canvas the drawing tests draw on: a test points it at a buffer, then
// draws there.
#pragma once

#include <cstdint>

#include "draw/canvas.h"

inline draw_target test_target{};

inline void test_set_target(std::uint8_t* buffer, std::int32_t rows) {
    test_target = draw_target{buffer, buffer == nullptr ? 0 : rows};
}
