// The brain's rule, its plain sweep, and the passes that step the brains of
// the population.
#include "sim/brain.h"

#include <algorithm>

#include "sim/being.h"
#include "sim/brain_cells.h"
#include "sim/brain_crew.h"
#include "sim/brain_lanes.h"
#include "sim/land.h"
#include "sim/world.h"

using namespace brain_cells;

namespace {

// The most brains brain_steps groups at once, and one pass hands it: more
// than the largest arena's population. Each group has one brain at least.
constexpr int steps_batch = brain_crew_groups_most;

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

    template <int range>
    std::int32_t run(std::int32_t from, std::int32_t to, std::int32_t left) const {
        for (std::int32_t i = from; i < to; ++i) {
            const auto n = neighbours<range>(i);
            const std::int32_t others =
                current[n[0]] + current[n[1]] + current[n[2]] + current[n[3]] + current[n[4]];
            left = update(i, left, others);
        }
        return left;
    }
};

// Cuts `count` brains into `made` groups of sizes that differ by one at
// most. Returns `made`.
int cut_into(std::uint8_t* const* brains, const brain_rule* rules, int count, int made,
             brain_group* groups) {
    int first = 0;
    for (int g = 0; g < made; ++g) {
        const int size = count / made + (g < count % made ? 1 : 0);
        groups[g] = {brains + first, rules + first, size};
        first += size;
    }
    return made;
}

// The groups of eight or fewer for `count` brains: at least one for every
// member of the crew while there are brains enough.
int groups_of_eight(int count, int members) {
    constexpr int eight = brain_lanes_any_rule;
    return count == 0 ? 0 : std::min(count, std::max((count + eight - 1) / eight, members));
}

// About how long one thread takes for `count` brains in `made` groups, a
// group of more than eight swept sixteen lanes wide, of eight or fewer eight
// lanes wide, in tenths of a microsecond: the sweep of either width costs
// the same whatever its lanes carry, the copies in and out cost by the brain
// (measured over 91 brains: 209 us a group of sixteen, 110 a group of
// eight).
std::int64_t groups_cost(int count, int made) {
    const int biggest = (count + made - 1) / made;
    return ((biggest > brain_lanes_any_rule ? 1200 : 660) + 55 * biggest) * std::int64_t{made};
}

void steps_of_batch(const brain_sweep_settings& settings, std::uint8_t* const* brains,
                    const brain_rule* rules, int count) {
    brain_lanes_buffer* const scratch = settings.lanes ? settings.scratch : nullptr;
    const bool lanes = scratch != nullptr;
    const int members = brain_crew_members(settings.crew);
    // Brains under a narrow rule may go sixteen to a group, the others eight
    // (see brain_lanes.h). On one thread a narrow batch is cut the way it is
    // swept soonest; a crew, whose threads run at different speeds and share
    // the caches, finishes soonest with the smaller groups of eight, at least
    // one for every member. One brain alone is swept by itself, which is as
    // fast. The groups touch different brains, so their order is free.
    std::uint8_t* sorted[steps_batch];
    brain_rule sorted_rules[steps_batch];
    int narrow = 0;
    for (int i = 0; i < count; ++i) {
        if (!brain_rule_is_narrow(rules[i])) continue;
        sorted[narrow] = brains[i];
        sorted_rules[narrow++] = rules[i];
    }
    int placed = narrow;
    for (int i = 0; i < count; ++i) {
        if (brain_rule_is_narrow(rules[i])) continue;
        sorted[placed] = brains[i];
        sorted_rules[placed++] = rules[i];
    }

    brain_group groups[steps_batch];
    int made = 0;
    if (lanes) {
        const int by_sixteen = (narrow + brain_lanes - 1) / brain_lanes;
        const int small = groups_of_eight(narrow, members);
        const bool sixteen = members == 1 && narrow > brain_lanes_any_rule &&
                             groups_cost(narrow, by_sixteen) <= groups_cost(narrow, small);
        made = cut_into(sorted, sorted_rules, narrow, sixteen ? by_sixteen : small, groups);
        made += cut_into(sorted + narrow, sorted_rules + narrow, count - narrow,
                         groups_of_eight(count - narrow, members), groups + made);
    } else {
        for (int i = 0; i < count; ++i) groups[made++] = {brains + i, rules + i, 1};
    }
    if (settings.crew != nullptr && made > 1) {
        brain_crew_run(*settings.crew, scratch, groups, made);
        return;
    }
    for (int g = 0; g < made; ++g) {
        brain_steps_group(scratch, groups[g].brains, groups[g].rules, groups[g].count);
    }
}

// The brains a pass has stirred and not yet swept.
struct pass_queue {
    std::uint8_t* brains[steps_batch];
    brain_rule rules[steps_batch];
    int ready = 0;
};

void sweep_queue(world& w, pass_queue& q) {
    if (q.ready == 0) return;
    if (w.brains.sweep || w.behaviour.touches_brains) {
        brain_steps(w.brains, q.brains, q.rules, q.ready);
    } else {
        w.brains.skipped = true;
    }
    q.ready = 0;
}

// The draws of beings first..last-1, being by being, as the plain pass makes
// them: the awake test, the triple, the idle skip, two draws, the stirred
// cell. Each brain is queued for its sweep. That changes nothing: a sweep
// draws no number and writes only its own brain, while the awake test reads
// the weather, the heights and the being's own record, so every test, draw
// and stirred cell comes out as if each brain had been swept at its turn.
void stir(world& w, std::uint32_t first, std::uint32_t last, pass_queue& q) {
    group& g = w.g;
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
        q.brains[q.ready] = brain;
        q.rules[q.ready] = rule;
        if (++q.ready == steps_batch) sweep_queue(w, q);
    }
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

void brain_steps_group(brain_lanes_buffer* scratch, std::uint8_t* const* brains,
                       const brain_rule* rules, int count) {
    // A brain left alone in a group is swept faster by itself.
    if (scratch != nullptr && count > 1) {
        brain_lanes_step(*scratch, brains, rules, count);
        return;
    }
    for (int i = 0; i < count; ++i) brain_step(brains[i], rules[i]);
}

void brain_steps(const brain_sweep_settings& settings, std::uint8_t* const* brains,
                 const brain_rule* rules, int count) {
    for (int first = 0; first < count; first += steps_batch) {
        steps_of_batch(settings, brains + first, rules + first,
                       std::min(steps_batch, count - first));
    }
}

bool brain_set_lanes(world& w, bool on) {
    brain_sweep_settings& s = w.brains;
    if (on && s.scratch == nullptr) s.scratch = brain_lanes_buffer_new();
    // Without its working memory the sweep goes one brain at a time.
    s.lanes = on && s.scratch != nullptr;
    return s.lanes;
}

void brain_release(world& w) {
    brain_set_threads(w, 1);
    brain_lanes_buffer_free(w.brains.scratch);
    w.brains.scratch = nullptr;
}

int brain_set_threads(world& w, int count) {
    brain_crew_dismiss(w.brains.crew);
    w.brains.crew = brain_crew_hire(count);
    return brain_crew_members(w.brains.crew);
}

bool brain_readable(const world& w) {
    return !w.brains.skipped;
}

void brain_pass(world& w, int half) {
    const std::uint32_t n = w.g.number_beings;
    const std::uint32_t m = n >> 1;
    pass_queue q;
    stir(w, half == 0 ? 0 : m, half == 0 ? m : n, q);
    sweep_queue(w, q);
}

void brain_passes(world& w) {
    // Half 0 is beings 0..n/2-1 and half 1 the rest, so the two halves'
    // draws, one after the other, are those of all beings in order.
    pass_queue q;
    stir(w, 0, w.g.number_beings, q);
    sweep_queue(w, q);
}
