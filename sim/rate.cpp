// The cycle-rate counter.
#include "sim/rate.h"

namespace {
rate_counter rate{};
}

rate_counter& sim_rate() {
    return rate;
}

void rate_update(std::uint32_t now_ms) {
    // Unsigned difference: the clock may wrap.
    if (now_ms - rate.start > 6000) {
        rate.start = now_ms;
        rate.shown = rate.count;
        rate.count = 0;
    }
}
