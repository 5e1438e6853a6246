// The cycle-rate counter.
#include "sim/rate.h"

void rate_update(rate_counter& rate, std::uint32_t now_ms) {
    // Unsigned difference: the clock may wrap.
    if (now_ms - rate.start > 6000) {
        rate.start = now_ms;
        rate.shown = rate.count;
        rate.count = 0;
    }
}
