// The brain step and the brain pass.
#include "sim/brain.h"

#include <limits>

#include "sim/being.h"
#include "sim/random.h"

namespace {

constexpr std::int32_t cells = 32768;
constexpr std::int32_t mask = cells - 1;
constexpr std::int32_t plane = 1024;
constexpr std::int32_t row = 32;

// The magnitudes of the rule's terms (r1 times six cells, r2 + r3 times one,
// r3 times one) add up to less than 2^31 for any 16-bit rule, so the update
// never leaves signed 32-bit range.
static_assert(std::int64_t{65535} * 255 * (6 + 2 + 1) < std::numeric_limits<std::int32_t>::max());

struct sweep {
    std::uint8_t* current;
    std::uint8_t* previous;
    std::int32_t a; // r1
    std::int32_t b; // r2 + r3
    std::int32_t c; // r3

    // New value of cell i from `left`, the new value of cell i - 1, and the
    // sum of its other five neighbours; the previous state takes the old
    // value. Only `left` waits on the cell just computed, so it is weighted
    // and added last: everything else is ready before it arrives, and the
    // chain from one cell to the next is one multiply, add and shift.
    // Only the low byte is kept, so a negative result wraps.
    std::int32_t update(std::int32_t i, std::int32_t left, std::int32_t others) const {
        const std::int32_t old = current[i];
        const std::int32_t p = previous[i];
        previous[i] = static_cast<std::uint8_t>(old);
        const std::int32_t ready = a * others + b * old - c * p;
        const std::int32_t v = ((a * left + ready) >> 10) & 255;
        current[i] = static_cast<std::uint8_t>(v);
        return v;
    }
};

} // namespace

void brain_step(std::uint8_t* brain, brain_rule rule) {
    const sweep s{brain, brain + cells, rule.r1, rule.r2 + rule.r3, rule.r3};
    const std::uint8_t* cur = brain;

    // The sweep runs in place: neighbours below i already hold new values.
    // `left` carries the new value of cell i - 1 so it is never reloaded; for
    // cell 0 it is the old value of the last cell. The first and last planes
    // reach across the ends of the array; the long middle range reads its
    // neighbours directly.
    std::int32_t left = cur[mask];
    for (std::int32_t i = 0; i < plane; ++i) {
        const std::int32_t others = cur[i + 1] + cur[i + row] + cur[(i - row) & mask] +
                                    cur[i + plane] + cur[(i - plane) & mask];
        left = s.update(i, left, others);
    }
    for (std::int32_t i = plane; i < cells - plane; ++i) {
        const std::int32_t others =
            cur[i + 1] + cur[i + row] + cur[i - row] + cur[i + plane] + cur[i - plane];
        left = s.update(i, left, others);
    }
    for (std::int32_t i = cells - plane; i < cells; ++i) {
        const std::int32_t others = cur[(i + 1) & mask] + cur[(i + row) & mask] + cur[i - row] +
                                    cur[(i + plane) & mask] + cur[i - plane];
        left = s.update(i, left, others);
    }
}

void brain_pass(group& g, int half) {
    const std::uint32_t n = g.number_beings;
    const std::uint32_t m = n >> 1;
    const std::uint32_t first = half == 0 ? 0 : m;
    const std::uint32_t last = half == 0 ? m : n;
    for (g.current = first; g.current < last; ++g.current) {
        being& b = g.beings[g.current];
        const std::uint16_t* r = being_awake(g) != 0 ? b.brain_rules : b.brain_rules + 3;
        const brain_rule rule{r[0], r[1], r[2]};
        if (brain_rule_is_idle(rule)) continue;
        std::uint8_t* brain = being_brain(g, b);
        // Two draws, in this order, stir one random cell before the step.
        const std::uint16_t at = math_random(*g.land);
        const std::uint16_t value = math_random(*g.land) & 255;
        brain[at & mask] = static_cast<std::uint8_t>(value);
        brain_step(brain, rule);
    }
}
