// The cycle-rate counter: beings stepped over a window of about six seconds.
#pragma once

#include <cstdint>

struct rate_counter {
    std::uint32_t count; // sum of number_beings over the open window's cycles
    std::uint32_t start; // clock reading at which the window opened
    std::uint32_t shown; // count of the last closed window
};

// Closes the window when more than 6000 ms have passed since it opened.
void rate_update(rate_counter& rate, std::uint32_t now_ms);
