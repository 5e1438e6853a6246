// The events and gene tables of a run.
#include "app/run_evolution.h"

#include "app/pedigree.h"
#include "app/run_stats.h"
#include "core/map.h"
#include "sim/world.h"

const char run_events_header[] = "cycle,minute,event,id,being,mother,father,x,y,energy,genes\n";

const char run_genes_header[] = "cycle,minute,gene,value,count\n";

namespace {

void put(std::string& row, std::uint64_t value) {
    row += std::to_string(value);
    row += ',';
}

void put_parent(std::string& row, std::int64_t number) {
    if (number >= 0) row += std::to_string(number);
    row += ',';
}

} // namespace

void run_event_row(std::string& rows, const group& g, std::uint64_t cycle, run_event event,
                   std::uint32_t slot, std::uint64_t number, const pedigree_being& b) {
    const being& it = g.beings[slot];
    put(rows, cycle);
    put(rows, run_minute(*g.land));
    rows += event == run_event::birth ? "birth," : "death,";
    put(rows, number);
    put(rows, slot);
    put_parent(rows, b.mother);
    put_parent(rows, b.father);
    put(rows, static_cast<std::uint64_t>(location_cell(it.location_x)));
    put(rows, static_cast<std::uint64_t>(location_cell(it.location_y)));
    put(rows, it.energy);
    rows += std::to_string(it.id_number);
    rows += '\n';
}

std::string run_genes_rows(const world& w, std::uint64_t cycle) {
    const group& g = w.g;
    std::uint32_t count[8][4] = {};
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        const std::uint16_t genes = g.beings[i].id_number;
        for (int gene = 0; gene < 8; ++gene) ++count[gene][(genes >> (2 * gene)) & 3u];
    }
    const std::string lead =
        std::to_string(cycle) + "," + std::to_string(run_minute(*g.land)) + ",";
    std::string rows;
    rows.reserve(32 * (lead.size() + 10));
    for (int gene = 0; gene < 8; ++gene) {
        for (int value = 0; value < 4; ++value) {
            rows += lead;
            rows += static_cast<char>('0' + gene);
            rows += ',';
            rows += static_cast<char>('0' + value);
            rows += ',';
            rows += std::to_string(count[gene][value]);
            rows += '\n';
        }
    }
    return rows;
}
