// The tables a run writes as it goes: a row of the population every sampled
// cycle (the stats), and a row for every being (the being table). The tool's
// run and sweep and anything that charts a run take their columns from here.
#pragma once

#include <cstdint>
#include <string>

struct world;
struct land;

// Births and deaths since the last stats row.
struct run_vital_counts {
    std::uint32_t births = 0;
    std::uint32_t deaths = 0;
};

// One batch (sim_batch), adding the births and deaths it made to `counts`.
std::uint8_t run_batch_counted(world& w, run_vital_counts& counts);

// What a batch's births and deaths are told from: the population and the
// cycle's rate count just before it. A caller that cannot wrap the batch
// itself takes the mark before and counts after.
struct run_vital_mark {
    std::uint32_t beings = 0;
    std::uint32_t counted = 0;
};
run_vital_mark run_vital_mark_of(const world& w);
// Adds the births and deaths of the one batch run since `before` was taken.
void run_vitals_count(const world& w, const run_vital_mark& before, run_vital_counts& counts);

// The minute of the island's clock counted from its first day: date × 1440 +
// time. A run continued from a saved world goes on from where the first one
// stopped, where the cycle column starts again at 0.
std::uint32_t run_minute(const land& l);

// Whether a run of `cycles` cycles makes a row after `cycle`: at 0, every
// `every` cycles and at the last.
bool run_row_due(std::uint64_t cycle, std::uint64_t every, std::uint64_t cycles);

// The stats table's header line, ending in a line feed. The columns of the
// first version come first, in their order; `minute` was added at the end so
// that readers counting columns read the same.
extern const char run_stats_header[];

// The numbers of one stats row, in the order of its columns.
struct run_stats_sample {
    std::uint64_t cycle = 0;
    std::uint32_t time = 0;
    std::uint32_t date = 0;
    std::uint32_t weather = 0;
    std::uint32_t number_beings = 0;
    std::uint32_t females = 0;
    std::uint32_t births = 0;
    std::uint32_t deaths = 0;
    std::uint64_t mean_energy = 0; // rounded down; 0 with no one alive
    std::uint32_t minute = 0;

    bool operator==(const run_stats_sample&) const = default;
};

// The numbers of the world after `cycle` cycles.
run_stats_sample run_stats_take(const world& w, std::uint64_t cycle,
                                const run_vital_counts& counts);
// A sample as its row, ending in a line feed.
std::string run_stats_text(const run_stats_sample& sample);
// The row of the world after `cycle` cycles, ending in a line feed.
std::string run_stats_row(const world& w, std::uint64_t cycle, const run_vital_counts& counts);

// The being table's header line: where each being is, what it carries, its
// genes and its brain's two rules.
extern const char run_beings_header[];

// One row for every being, in index order, after `cycle` cycles.
std::string run_beings_rows(const world& w, std::uint64_t cycle);
