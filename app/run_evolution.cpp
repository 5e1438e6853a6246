// The events and gene tables of a run.
#include "app/run_evolution.h"

#include "app/csv_row.h"
#include "app/pedigree.h"
#include "app/run_stats.h"
#include "core/map.h"
#include "sim/world.h"

// Formats CSV text about a population: one row for a birth or death, and a block of rows counting
// the gene values among the living. Both functions only read the simulation and leave writing the
// text out to the caller.
const char run_events_header[] = "cycle,minute,event,id,being,mother,father,x,y,energy,genes\n";

const char run_genes_header[] = "cycle,minute,gene,value,count\n";

void run_event_row(std::string& rows, const group& g, std::uint64_t cycle, run_event event,
                   std::uint32_t slot, std::uint64_t number, const pedigree_being& b) {
    const being& it = g.beings[slot];
    std::string row;
    csv_put(row, cycle);
    csv_put(row, run_minute(*g.land));
    row += event == run_event::birth ? "birth," : "death,";
    // `number` fills the `id` column and `slot` the `being` column; the order of the puts has to
    // follow run_events_header.
    csv_put(row, number);
    csv_put(row, slot);
    csv_put_known(row, b.mother);
    csv_put_known(row, b.father);
    csv_put(row, static_cast<std::uint64_t>(location_cell(it.location_x)));
    csv_put(row, static_cast<std::uint64_t>(location_cell(it.location_y)));
    csv_put(row, it.energy);
    csv_put(row, it.id_number);
    csv_end(row);
    rows += row;
}

std::string run_genes_rows(const world& w, std::uint64_t cycle) {
    const group& g = w.g;
    std::uint32_t count[8][4] = {};
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        const std::uint16_t genes = g.beings[i].id_number;
        // Each gene takes two bits, gene 0 the lowest: 228 is 11 10 01 00 in binary, so genes 0 to
        // 3 carry 0, 1, 2 and 3, the rest 0.
        for (int gene = 0; gene < 8; ++gene) ++count[gene][(genes >> (2 * gene)) & 3u];
    }
    const std::string lead =
        std::to_string(cycle) + "," + std::to_string(run_minute(*g.land)) + ",";
    std::string rows;
    rows.reserve(32 * (lead.size() + 10));
    std::string row;
    for (std::uint32_t gene = 0; gene < 8; ++gene) {
        // A value nobody carries still gets a row, with count 0, so an empty population gives 32
        // rows too.
        for (std::uint32_t value = 0; value < 4; ++value) {
            row = lead;
            csv_put(row, gene);
            csv_put(row, value);
            csv_put(row, count[gene][value]);
            csv_end(row);
            rows += row;
        }
    }
    return rows;
}
