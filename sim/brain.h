// The brain: a 32 × 32 × 32 cube of byte cells stepped by a local rule, with
// the current state in the first half and the previous state in the second.
#pragma once

#include <cstdint>

#include "sim/records.h"

struct world;
struct brain_sweep_settings;

struct brain_rule {
    std::uint16_t r1; // weight of the six neighbours' sum
    std::uint16_t r2; // weight of the cell's own value
    std::uint16_t r3; // weight of the cell's last change
};

// The rule that leaves a brain alone: the pass skips it without a draw.
inline bool brain_rule_is_idle(brain_rule r) {
    return r.r1 == 0 && r.r2 == 1024 && r.r3 == 0;
}

// One in-place sweep over all 32768 cells, lowest index first.
void brain_step(std::uint8_t* brain, brain_rule rule);

// The most brains swept side by side, one in each lane of wide registers.
inline constexpr int brain_lanes = 16;

// Steps `count` different brains, brain i under rules[i]: the same bytes as
// brain_step on each in turn. With `settings.lanes` and a processor that has
// wide registers the brains are swept up to brain_lanes at a time; with a
// crew the groups are shared among its threads.
void brain_steps(const brain_sweep_settings& settings, std::uint8_t* const* brains,
                 const brain_rule* rules, int count);

// Steps one group of at most brain_lanes brains on the calling thread, side
// by side in `scratch`, or one at a time without it.
struct brain_lanes_buffer;
void brain_steps_group(brain_lanes_buffer* scratch, std::uint8_t* const* brains,
                       const brain_rule* rules, int count);

// Steps the brains of half 0 (beings 0..n/2-1) or half 1 (the rest) of the
// world's population.
void brain_pass(world& w, int half);

// Both halves of the pass, as brain_pass(w, 0) and then brain_pass(w, 1)
// leave them, with all the draws made first and every sweep of the two
// handed out at once.
void brain_passes(world& w);

// brain_passes in two: begin makes all the draws and hands the sweeps to the
// world's crew, returning while its workers sweep; end has the caller take
// the sweeps still left and returns when every brain is swept (nothing, if
// none is under way). In between the caller may do anything that neither
// reads nor moves a brain. Without a crew, or with a behaviour in place that
// touches the brains, begin sweeps them all before it returns. `ahead`
// says that the caller will begin the next batch's passes before it ends
// these, as sim_batch_ahead does, which the crew cuts the brains for.
void brain_passes_begin(world& w, bool ahead = false);
void brain_passes_end(world& w);

// Whether the world's brains hold what the rule made of them, so that they
// may be read, shown or written out: false once a pass left its sweeps out
// (brain_sweep_settings), until sim_init clears the brains.
bool brain_readable(const world& w);

// Turns the side-by-side sweep of a world on (the default, where the
// processor has it) or off, for comparing the two; returns whether it is now
// in use. Turning it on makes the world's working memory for it, if it has
// none yet.
bool brain_set_lanes(world& w, bool on);

// Gives back the world's sweep crew and working memory.
void brain_release(world& w);

// How many threads sweep a world's brains: the calling thread and count - 1
// workers, which only sweep. One starts no thread. The bytes are the same
// for every count. Returns the number in use, which may be fewer than asked
// if the system grants fewer threads.
int brain_set_threads(world& w, int count);

// Lets the crew's threads go once every sweep handed to them is done,
// without waiting for them to end: for a world whose brains the calling
// thread alone sweeps from here on (to the same bytes), so that closing it
// does not wait for threads still waking. Setting the threads again hires a
// new crew.
void brain_threads_let_go(world& w);

// The cores this process may run on, at least one: its affinity set where the
// system has one, which a batch system narrows to the job's share, or else
// every core the system reports.
int brain_cores();
