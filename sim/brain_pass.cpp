// The brain's rule, its plain sweep, and the pass that steps the brains of
// half the population.
#include "sim/brain.h"

#include <algorithm>
#include <memory>

#include "sim/being.h"
#include "sim/brain_cells.h"
#include "sim/brain_crew.h"
#include "sim/brain_lanes.h"
#include "sim/land.h"
#include "sim/world.h"

using namespace brain_cells;

namespace {

// The most brains one pass hands to brain_steps at once; a half of the
// largest arena's population has fewer.
constexpr int pass_batch = 64;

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

    template <int part>
    std::int32_t run(std::int32_t from, std::int32_t to, std::int32_t left) const {
        for (std::int32_t i = from; i < to; ++i) {
            const auto n = neighbours<part>(i);
            const std::int32_t others =
                current[n[0]] + current[n[1]] + current[n[2]] + current[n[3]] + current[n[4]];
            left = update(i, left, others);
        }
        return left;
    }
};

// The scratch of the side-by-side sweep on this thread, made the first time
// the thread sweeps side by side. It holds nothing from one group to the next.
brain_lanes_buffer* thread_scratch() {
    thread_local std::unique_ptr<brain_lanes_buffer, void (*)(brain_lanes_buffer*)> scratch{
        brain_lanes_buffer_new(), brain_lanes_buffer_free};
    return scratch.get();
}

} // namespace

void brain_step(std::uint8_t* brain, brain_rule rule) {
    const sweep s{brain, brain + cells, rule.r1, rule.r2 + rule.r3, rule.r3};
    // The sweep runs in place: neighbours below i already hold new values.
    // `left` carries the new value of cell i - 1 so it is never reloaded; for
    // cell 0 it is the old value of the last cell.
    std::int32_t left = brain[mask];
    left = s.run<0>(0, plane, left);
    left = s.run<1>(plane, cells - plane, left);
    s.run<2>(cells - plane, cells, left);
}

void brain_steps_group(bool lanes, std::uint8_t* const* brains, const brain_rule* rules,
                       int count) {
    // A brain left alone in a group is swept faster by itself.
    if (lanes && count > 1) {
        if (brain_lanes_buffer* scratch = thread_scratch()) {
            brain_lanes_step(*scratch, brains, rules, count);
            return;
        }
    }
    for (int i = 0; i < count; ++i) brain_step(brains[i], rules[i]);
}

void brain_steps(const brain_sweep_settings& settings, std::uint8_t* const* brains,
                 const brain_rule* rules, int count) {
    const bool lanes = settings.lanes && brain_lanes_possible();
    if (settings.crew != nullptr && count > brain_lanes) {
        brain_crew_run(*settings.crew, lanes, brains, rules, count);
        return;
    }
    for (int first = 0; first < count; first += brain_lanes) {
        brain_steps_group(lanes, brains + first, rules + first,
                          std::min(brain_lanes, count - first));
    }
}

bool brain_set_lanes(world& w, bool on) {
    w.brains.lanes = on && brain_lanes_possible();
    return w.brains.lanes;
}

int brain_set_threads(world& w, int count) {
    brain_crew_dismiss(w.brains.crew);
    w.brains.crew = brain_crew_hire(count);
    return brain_crew_members(w.brains.crew);
}

void brain_pass(world& w, int half) {
    group& g = w.g;
    const std::uint32_t n = g.number_beings;
    const std::uint32_t m = n >> 1;
    const std::uint32_t first = half == 0 ? 0 : m;
    const std::uint32_t last = half == 0 ? m : n;
    // The draws are made being by being, as the plain pass makes them; the
    // sweeps wait until the half's brains are ready. That changes nothing:
    // a sweep draws no number and writes only its own brain, while the awake
    // test reads the weather, the heights and the being's own record, so
    // every test, draw and stirred cell comes out as if each brain had been
    // swept at its turn.
    std::uint8_t* brains[pass_batch];
    brain_rule rules[pass_batch];
    int ready = 0;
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
        brains[ready] = brain;
        rules[ready] = rule;
        if (++ready == pass_batch) {
            brain_steps(w.brains, brains, rules, ready);
            ready = 0;
        }
    }
    brain_steps(w.brains, brains, rules, ready);
}
