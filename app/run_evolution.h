// The tables of a run's evolution: every birth and death as it happens (the
// events), and how many of the living carry each value of each gene (the
// gene table), taken with the stats rows.
#pragma once

#include <cstdint>
#include <string>

struct world;
struct group;
struct pedigree_being;

// The events table's header line, ending in a line feed.
extern const char run_events_header[];

enum class run_event : std::uint8_t { birth, death };

// The row of a birth (a child just born at `slot`) or a death (the being at
// `slot`, about to be removed) in cycle `cycle` of a run, appended to `rows`;
// `b` is the being's entry in the pedigree, for its number and parents.
void run_event_row(std::string& rows, const group& g, std::uint64_t cycle, run_event event,
                   std::uint32_t slot, std::uint64_t number, const pedigree_being& b);

// The gene table's header line, ending in a line feed.
extern const char run_genes_header[];

// Its rows for the world after `cycle` cycles: one for each gene 0..7 and
// value 0..3, the count of the living that carry it.
std::string run_genes_rows(const world& w, std::uint64_t cycle);
