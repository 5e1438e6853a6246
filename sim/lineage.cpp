// The beings' serial numbers.
#include "sim/lineage.h"

#include "sim/records.h"

// Entries past number_beings keep their old values; only living slots are renumbered.
void lineage_restart(group& g) {
    for (std::uint32_t i = 0; i < g.number_beings; ++i) g.lineage.number[i] = i;
    g.lineage.next = g.number_beings;
}
