// The stats of a run kept as it goes, for a chart of it: a sample at cycle 0
// and every `every` cycles after, the numbers of the stats table's rows, in a
// buffer of a fixed size.
//
// A full buffer is thinned to every other sample and the step doubled, so
// that it always covers the whole run since it started, more coarsely the
// longer the run goes. A sample's births and deaths stay those since the
// sample before it: thinned, the samples are the rows a run with the doubled
// step writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/run_stats.h"

struct world;

struct run_history {
    std::uint64_t every = 0;   // cycles from one sample to the next
    std::size_t capacity = 0;  // samples held at most, an even number
    std::uint64_t cycles = 0;  // cycles run since the start
    std::uint64_t thinned = 0; // times the samples were thinned
    run_vital_counts pending;  // births and deaths since the last sample
    run_vital_mark mark;       // taken before the batch that is running
    std::vector<run_stats_sample> samples;
};

// Starts the history afresh with the sample of cycle 0 of the world as it
// stands. `every` is at least 1 and `capacity` at least 2; an odd capacity
// is taken as the even number below it. The buffer is reserved here, so that
// no cycle allocates.
void run_history_start(run_history& h, const world& w, std::uint64_t every, std::size_t capacity);

// For a batch run by someone else: the mark just before it, and the count
// and any sample due just after.
void run_history_before(run_history& h, const world& w);
void run_history_after(run_history& h, const world& w);

// One batch (sim_batch) of the world, kept in the history.
std::uint8_t run_history_batch(run_history& h, world& w);

// The samples as a stats table: its header, then a row each.
std::string run_history_table(const run_history& h);
