// The brain's rule, its plain sweep, and the passes that step the brains of
// the population.
#include "sim/brain.h"

#include <algorithm>
#include <cstdint>
#include <limits>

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

// About how long a member takes to sweep a group of `size` brains, in
// tenths of a microsecond: a brain alone by itself, two to eight eight lanes
// wide, nine to sixteen sixteen lanes wide, and without working memory every
// brain by itself. Either width costs nearly the same whatever its lanes
// carry; the copies in and out cost by the brain. Measured on one core of the
// 15-core machine with AVX2: 50 us for a brain alone, 71 to 77 for two to
// eight, 105 to 117 for nine to sixteen; members sweeping side by side take
// some 5 % longer each, at either width.
std::int64_t group_cost(int size, bool lanes) {
    if (!lanes || size == 1) return 505;
    if (size <= brain_lanes_any_rule) return 690 + 9 * size;
    return 910 + 16 * size;
}

// Cuts `count` brains into `made` groups of sizes that differ by one at
// most, the larger first.
void cut_into(std::uint8_t* const* brains, const brain_rule* rules, const brain_stir* stirs,
              int count, int made, brain_group* groups) {
    int first = 0;
    for (int g = 0; g < made; ++g) {
        const int size = count / made + (g < count % made ? 1 : 0);
        groups[g] = {brains + first, rules + first, stirs != nullptr ? stirs + first : nullptr,
                     size};
        first += size;
    }
}

// When `free_at` has each member free to sweep, the time the last of `made`
// groups of `count` brains, cut as cut_into cuts them, is done, each group
// going in turn to the member free first, as the crew shares them out;
// `free_at` is moved on.
std::int64_t take_in_turn(std::int64_t* free_at, int members, int count, int made, bool lanes) {
    std::int64_t last = 0;
    for (int g = 0; g < made; ++g) {
        std::int64_t* first = std::min_element(free_at, free_at + members);
        *first += group_cost(count / made + (g < count % made ? 1 : 0), lanes);
        last = std::max(last, *first);
    }
    return last;
}

// How many groups of at most `widest` brains to cut `count` brains into so
// that the members, free from `free_at`, finish soonest; the fewest groups
// among equals, which cost the least in all. `free_at` is moved on by the
// cut chosen.
int best_cut(std::int64_t* free_at, int members, int count, int widest, bool lanes) {
    if (count == 0) return 0;
    if (!lanes) {
        take_in_turn(free_at, members, count, count, lanes);
        return count;
    }
    const int fewest = (count + widest - 1) / widest;
    const int most = std::min(count, std::max(fewest, (count + 7) / 8) + 2 * members);
    int best = fewest;
    std::int64_t soonest = std::numeric_limits<std::int64_t>::max();
    std::int64_t trial[brain_threads_most];
    for (int made = fewest; made <= most; ++made) {
        std::copy(free_at, free_at + members, trial);
        const std::int64_t done = take_in_turn(trial, members, count, made, lanes);
        if (done < soonest) {
            soonest = done;
            best = made;
        }
    }
    take_in_turn(free_at, members, count, best, lanes);
    return best;
}

// The period of batches run ahead of their sweeps when `members` sweep the
// chains of `narrow` brains cut into `made_narrow` groups and `wide` ones
// into `made_wide`, the caller busy for `late` of every batch: no shorter
// than the costliest group, which its chain sweeps once a batch, nor than
// the cost of all the groups and the caller's own work, shared by all.
std::int64_t ahead_period(int narrow, int made_narrow, int wide, int made_wide, std::int64_t late,
                          int members) {
    std::int64_t longest = 0;
    std::int64_t all = late;
    for (const auto& [count, made] : {std::pair{narrow, made_narrow}, {wide, made_wide}}) {
        if (made == 0) continue;
        const int small = count / made, larger = count % made;
        longest = std::max(longest, group_cost(larger > 0 ? small + 1 : small, true));
        all += larger * group_cost(small + 1, true) + (made - larger) * group_cost(small, true);
    }
    return std::max(longest, (all + members - 1) / members);
}

// The cut of narrow and wide brains into groups whose chains give the
// shortest period (ahead_period), the fewest groups among equals.
void best_ahead_cut(int members, std::int64_t late, int narrow, int wide, int& made_narrow,
                    int& made_wide) {
    const auto range = [members](int count, int widest) {
        const int fewest = (count + widest - 1) / widest;
        return std::pair{fewest, std::min(count, fewest + 2 * members)};
    };
    const auto [narrow_from, narrow_to] = range(narrow, brain_lanes);
    const auto [wide_from, wide_to] = range(wide, brain_lanes_any_rule);
    std::int64_t shortest = std::numeric_limits<std::int64_t>::max();
    for (int n = narrow_from; n <= narrow_to; ++n) {
        for (int m = wide_from; m <= wide_to; ++m) {
            const std::int64_t period = ahead_period(narrow, n, wide, m, late, members);
            if (period < shortest) {
                shortest = period;
                made_narrow = n;
                made_wide = m;
            }
        }
    }
}

// Puts `count` brains into the round with their rules and stirs (none
// without `stirs`), those under a narrow rule first, and cuts them into
// groups for `members` members of whom the caller comes to sweep after
// `late`, tenths of a microsecond. Brains under a narrow rule go up to
// sixteen to a group, the others up to eight (see brain_lanes.h). On one
// thread that cuts a batch the way it is swept soonest; a crew, the way its
// members, sweeping at once, finish soonest: for a full world on every core,
// a group of six or seven brains eight lanes wide for each worker, and on
// eight threads one of thirteen sixteen lanes wide, and none for the caller
// while it runs the cycle. With `ahead`, batches run ahead of their sweeps
// and the caller's work in a batch holds up no chain but its own, so the cut
// is the one whose chains go fastest (ahead_period): for a full world on
// every core thirteen groups of seven, on twelve threads twelve, the
// caller's among them. The groups touch different brains, so the cut
// changes no byte.
void cut_round(brain_round& round, bool lanes, int members, std::int64_t late, bool ahead,
               std::uint8_t* const* brains, const brain_rule* rules, const brain_stir* stirs,
               int count) {
    int placed = 0;
    int narrow = 0;
    for (const bool under_narrow : {true, false}) {
        for (int i = 0; i < count; ++i) {
            if (brain_rule_is_narrow(rules[i]) != under_narrow) continue;
            round.brains[placed] = brains[i];
            round.rules[placed] = rules[i];
            if (stirs != nullptr) round.stirs[placed] = stirs[i];
            ++placed;
        }
        if (under_narrow) narrow = placed;
    }
    const int wide = count - narrow;
    const std::uint64_t cut_for =
        static_cast<std::uint64_t>(narrow) | static_cast<std::uint64_t>(wide) << 8 |
        static_cast<std::uint64_t>(members) << 16 | std::uint64_t{lanes} << 24 |
        std::uint64_t{ahead} << 25 | static_cast<std::uint64_t>(late) << 26;
    if (round.cut_for != cut_for) {
        if (ahead && lanes && members > 1) {
            best_ahead_cut(members, late, narrow, wide, round.narrow_groups, round.wide_groups);
        } else {
            std::int64_t free_at[brain_threads_most] = {};
            free_at[0] = late;
            round.narrow_groups = best_cut(free_at, members, narrow, brain_lanes, lanes);
            round.wide_groups = best_cut(free_at, members, wide, brain_lanes_any_rule, lanes);
        }
        round.cut_for = cut_for;
    }
    const brain_stir* const round_stirs = stirs != nullptr ? round.stirs : nullptr;
    cut_into(round.brains, round.rules, round_stirs, narrow, round.narrow_groups, round.groups);
    cut_into(round.brains + narrow, round.rules + narrow,
             round_stirs != nullptr ? round_stirs + narrow : nullptr, wide, round.wide_groups,
             round.groups + round.narrow_groups);
    round.count = round.narrow_groups + round.wide_groups;
}

// Sweeps at most steps_batch brains, each stirred first where `stirs` says,
// on the calling thread or with the crew. With `late` the crew's workers are
// handed them and the call returns at once: the caller, busy for about that
// long, comes to take what is left in brain_passes_end.
void steps_of_batch(const brain_sweep_settings& settings, std::uint8_t* const* brains,
                    const brain_rule* rules, const brain_stir* stirs, int count,
                    std::int64_t late = 0, bool ahead = false) {
    brain_lanes_buffer* const scratch = settings.lanes ? settings.scratch : nullptr;
    const bool lanes = scratch != nullptr;
    if (brain_crew_members(settings.crew) > 1) {
        brain_crew& crew = *settings.crew;
        brain_round& round = brain_crew_next_round(crew);
        cut_round(round, lanes, brain_crew_members(&crew), late, ahead && late > 0, brains, rules,
                  stirs, count);
        if (late > 0 && round.count > 0) {
            brain_crew_start(crew, scratch);
        } else if (round.count > 1) {
            brain_crew_run(crew, scratch);
        } else if (round.count == 1) {
            // Its brain may be in a round still under way.
            brain_crew_finish(crew);
            brain_group_sweep(scratch, round.groups[0]);
        }
        return;
    }
    brain_round round;
    cut_round(round, lanes, 1, 0, false, brains, rules, stirs, count);
    for (int g = 0; g < round.count; ++g) brain_group_sweep(scratch, round.groups[g]);
}

// Sets the stirred cell of each of `count` brains.
void stir_cells(std::uint8_t* const* brains, const brain_stir* stirs, int count) {
    for (int i = 0; i < count; ++i) brains[i][stirs[i].at] = stirs[i].value;
}

// The brains a pass has drawn for and not yet swept, with their stirs.
struct pass_queue {
    std::uint8_t* brains[steps_batch];
    brain_rule rules[steps_batch];
    brain_stir stirs[steps_batch];
    int ready = 0;
};

// Stirs and sweeps the queue's brains, or with `late` hands them to the crew
// to stir and sweep while the caller goes on (steps_of_batch). Where nobody
// sees the brains only the stirs are made.
void sweep_queue(world& w, pass_queue& q, std::int64_t late = 0, bool ahead = false) {
    if (q.ready == 0) return;
    if (w.brains.sweep || w.behaviour.touches_brains) {
        steps_of_batch(w.brains, q.brains, q.rules, q.stirs, q.ready, late, ahead);
    } else {
        stir_cells(q.brains, q.stirs, q.ready);
        w.brains.skipped = true;
    }
    q.ready = 0;
}

// The draws of beings first..last-1, being by being, as the plain pass makes
// them: the awake test, the triple, the idle skip, two draws for the cell to
// stir. Each brain is queued with its stir for its sweep, and the member of
// the crew that sweeps it stirs it, in its own caches. That changes nothing:
// a sweep draws no number and writes only its own brain, while the awake test
// reads the weather, the heights and the being's own record, so every test,
// draw and stirred cell comes out as if each brain had been stirred and swept
// at its turn. Returns how many of the beings are awake.
std::uint32_t stir(world& w, std::uint32_t first, std::uint32_t last, pass_queue& q) {
    group& g = w.g;
    std::uint32_t awake = 0;
    for (g.current = first; g.current < last; ++g.current) {
        being& b = g.beings[g.current];
        const bool is_awake = being_awake(g) != 0;
        awake += is_awake ? 1 : 0;
        const std::uint16_t* r = is_awake ? b.brain_rules : b.brain_rules + 3;
        const brain_rule rule{r[0], r[1], r[2]};
        if (brain_rule_is_idle(rule)) continue;
        // Two draws, in this order, stir one random cell before the step.
        const std::uint16_t at = math_random(*g.land);
        const std::uint16_t value = math_random(*g.land) & 255;
        q.brains[q.ready] = being_brain(g, b);
        q.rules[q.ready] = rule;
        q.stirs[q.ready] = {static_cast<std::uint16_t>(at & mask),
                            static_cast<std::uint8_t>(value)};
        if (++q.ready == steps_batch) sweep_queue(w, q);
    }
    return awake;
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

void brain_group_sweep(brain_lanes_buffer* scratch, const brain_group& group) {
    if (group.stirs != nullptr) stir_cells(group.brains, group.stirs, group.count);
    brain_steps_group(scratch, group.brains, group.rules, group.count);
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
        steps_of_batch(settings, brains + first, rules + first, nullptr,
                       std::min(steps_batch, count - first));
    }
}

bool brain_set_lanes(world& w, bool on) {
    brain_passes_end(w);
    brain_sweep_settings& s = w.brains;
    if (on && s.scratch == nullptr) s.scratch = brain_lanes_buffer_new();
    // Without its working memory the sweep goes one brain at a time.
    s.lanes = on && s.scratch != nullptr;
    return s.lanes;
}

void brain_release(world& w) {
    brain_passes_end(w);
    brain_crew_dismiss(w.brains.crew);
    w.brains.crew = nullptr;
    brain_lanes_buffer_free(w.brains.scratch);
    w.brains.scratch = nullptr;
}

int brain_set_threads(world& w, int count) {
    brain_passes_end(w);
    brain_sweep_settings& s = w.brains;
    count = std::clamp(count, 1, brain_threads_most);
    // A crew with threads enough is kept, its threads warm, those not asked
    // for asleep; it goes with the world.
    if (s.crew == nullptr || brain_crew_hired(s.crew) < count) {
        brain_crew_dismiss(s.crew);
        s.crew = brain_crew_hire(count);
    }
    return s.crew == nullptr ? 1 : brain_crew_engage(*s.crew, count);
}

void brain_threads_let_go(world& w) {
    brain_passes_end(w);
    if (w.brains.crew != nullptr) brain_crew_let_go(*w.brains.crew);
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

void brain_passes_begin(world& w, bool ahead) {
    pass_queue q;
    const std::uint32_t awake = stir(w, 0, w.g.number_beings, q);
    // Only the workers can sweep while the caller goes on, and a behaviour
    // that reads brains must find them swept.
    const bool overlap = brain_crew_members(w.brains.crew) > 1 && !w.behaviour.touches_brains;
    // About how long the cycle keeps the caller, in tenths of a microsecond:
    // half a microsecond for a being awake, a fortieth for one asleep. It is
    // rounded up to steps of 6.4 us, so that a population waking or falling
    // asleep is not cut again every cycle.
    const std::int64_t late = 5 * std::int64_t{awake} + (w.g.number_beings - awake) / 4;
    sweep_queue(w, q, overlap ? (late / 64 + 1) * 64 : 0, ahead);
}

void brain_passes_end(world& w) {
    if (w.brains.crew != nullptr) brain_crew_finish(*w.brains.crew);
}
