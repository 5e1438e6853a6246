// The stats row and the being table of a run.
#include "app/run_stats.h"

#include "app/csv_row.h"
#include "sim/being.h"
#include "sim/world.h"

// run_stats_text writes its cells, and run_stop_holds lists its columns, in this same order; the
// three change together.
const char run_stats_header[] =
    "cycle,time,date,weather,number_beings,females,births,deaths,mean_energy,minute\n";

// run_beings_rows writes its cells in this order, with the genes and the rules coming from loops.
const char run_beings_header[] =
    "cycle,minute,being,id,x,y,facing,speed,energy,female,date_of_birth,state,awake,"
    "gene_0,gene_1,gene_2,gene_3,gene_4,gene_5,gene_6,gene_7,"
    "awake_r1,awake_r2,awake_r3,asleep_r1,asleep_r2,asleep_r3\n";

// The cycle's rate count grows by the population right after the dead are
// removed and before anyone is born (not at all when no one is left), so it
// tells the two apart.
run_vital_mark run_vital_mark_of(const world& w) {
    // Must be taken before the batch runs, since run_vitals_count works from the difference.
    return {w.g.number_beings, w.rate.count};
}

void run_vitals_count(const world& w, const run_vital_mark& before, run_vital_counts& counts) {
    // With 100 beings and a count of 500 before, and 103 beings and a count of 597 after, 97
    // survived: 3 died and 6 were born. When no one is left the count stands still, survivors is 0
    // and all 100 are deaths.
    const std::uint32_t survivors = w.rate.count - before.counted;
    // The counts are added to, not replaced, so they gather over batches until the caller clears
    // them, as run_session does at each stats row.
    counts.deaths += before.beings - survivors;
    counts.births += w.g.number_beings - survivors;
}

std::uint8_t run_batch_counted(world& w, run_vital_counts& counts) {
    const run_vital_mark before = run_vital_mark_of(w);
    const std::uint8_t flags = sim_batch(w);
    run_vitals_count(w, before, counts);
    return flags;
}

std::uint32_t run_minute(const land& l) {
    // Day 2 at time 30 is minute 2910. The date is widened first so that the product is taken in
    // unsigned 32 bits.
    return static_cast<std::uint32_t>(l.date) * 1440u + l.time;
}

bool run_row_due(std::uint64_t cycle, std::uint64_t every, std::uint64_t cycles) {
    // `every` is tested before the remainder, which would otherwise divide by zero. With 150
    // cycles and a row every 60, rows fall at 0, 60, 120 and 150.
    return cycle == 0 || cycle == cycles || (every != 0 && cycle % every == 0);
}

run_stats_sample run_stats_take(const world& w, std::uint64_t cycle,
                                const run_vital_counts& counts) {
    const group& g = w.g;
    run_stats_sample s;
    // Summed in 64 bits so that a large population does not overflow the total.
    std::uint64_t energy = 0;
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        // The lowest bit of the id number is 1 for a female, so adding it counts them.
        s.females += g.beings[i].id_number & 1u;
        energy += g.beings[i].energy;
    }
    s.cycle = cycle;
    s.time = g.land->time;
    s.date = g.land->date;
    s.weather = g.land->weather;
    s.number_beings = g.number_beings;
    s.births = counts.births;
    s.deaths = counts.deaths;
    // An empty world has a mean of 0 rather than a division by zero. Otherwise the mean is rounded
    // down: energies 10 and 13 give 11.
    s.mean_energy = g.number_beings == 0 ? 0 : energy / g.number_beings;
    s.minute = run_minute(*g.land);
    return s;
}

std::string run_stats_text(const run_stats_sample& s) {
    std::string row;
    csv_put(row, s.cycle);
    csv_put(row, s.time);
    csv_put(row, s.date);
    csv_put(row, s.weather);
    csv_put(row, s.number_beings);
    csv_put(row, s.females);
    csv_put(row, s.births);
    csv_put(row, s.deaths);
    csv_put(row, s.mean_energy);
    csv_put(row, s.minute);
    csv_end(row);
    return row;
}

std::string run_stats_row(const world& w, std::uint64_t cycle, const run_vital_counts& counts) {
    return run_stats_text(run_stats_take(w, cycle, counts));
}

std::string run_beings_rows(const world& w, std::uint64_t cycle) {
    // being_awake asks about the being at `current`; a copy of the group
    // leaves the world's own untouched.
    group g = w.g;
    const std::uint32_t minute = run_minute(*g.land);
    std::string rows;
    // The index is `current` itself, so being_awake answers for the same being that `b` refers to.
    for (g.current = 0; g.current < g.number_beings; ++g.current) {
        const being& b = g.beings[g.current];
        std::string row;
        csv_put(row, cycle);
        csv_put(row, minute);
        csv_put(row, g.current);
        csv_put(row, b.id_number);
        csv_put(row, b.location_x);
        csv_put(row, b.location_y);
        csv_put(row, b.facing);
        csv_put(row, b.speed);
        csv_put(row, b.energy);
        csv_put(row, b.id_number & 1u);
        csv_put(row, b.date_of_birth);
        csv_put(row, b.state);
        csv_put(row, static_cast<std::uint64_t>(being_awake(g)));
        // Two bits a gene from the low end: an id of 228 (binary 11100100) starts with genes 0, 1,
        // 2 and 3.
        for (int gene = 0; gene < 8; ++gene) csv_put(row, (b.id_number >> (2 * gene)) & 3u);
        // The rules go out in stored order, which the header names as three awake and then three
        // asleep.
        for (const std::uint16_t rule : b.brain_rules) csv_put(row, rule);
        csv_end(row);
        rows += row;
    }
    return rows;
}
