// Birth and genetics.
#include <cassert>
#include <cstring>

#include "sim/being.h"
#include "sim/land.h"

// Makes new beings and their genes. being_birth puts a founder at a random place or a child at its
// mother's, gets its id_number from genes_mix as eight two-bit genes, and fills the slot after the
// last being. The random draws come from the land, so their order and number affect later results:
// gene_allele draws twice for genes 1 and 2, never for 0 and 3.
int gene_allele(int gene, land& l) {
    if (gene == 0) return 0;
    if (gene == 3) return 1;
    const std::uint16_t w = math_random(l);
    const int s = math_random(l) & 15;
    return (w >> s) & 1;
}

std::uint16_t genes_mix(std::uint16_t first, std::uint16_t second, land* l) {
    std::uint16_t genes = 0;
    for (int i = 0; i < 8; ++i) {
        const int f = (first >> (2 * i)) & 3;
        int gene;
        if (l == nullptr) {
            gene = f == 1 ? 2 : f;
        } else {
            // The father's allele is drawn first.
            const int from_father = gene_allele((second >> (2 * i)) & 3, *l);
            const int from_mother = gene_allele(f, *l);
            const int sum = from_father + from_mother;
            // Sums 0, 1 and 2 become genes 0, 1 and 3, so a child never carries gene 2.
            gene = sum == 2 ? 3 : sum;
        }
        genes = static_cast<std::uint16_t>(genes | (gene << (2 * i)));
    }
    return genes;
}

int being_birth(group& g, std::int32_t mate, std::int32_t father) {
    // A child's mother is the being at `current`.
    assert(mate == -1 || g.current < g.number_beings);
    // Births stop one short of the capacity.
    if (g.number_beings + 1 >= g.max_beings) return 0;
    land& l = *g.land;

    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t genes;
    if (mate < 0) {
        // When all 20 tries hit water, the last place is kept.
        for (int attempt = 0; attempt < 20; ++attempt) {
            x = static_cast<std::uint16_t>((math_random(l) & 4095) * 4);
            y = static_cast<std::uint16_t>((math_random(l) & 4095) * 4);
            if (land_height(g, location_cell(x), location_cell(y)) >= water_level) break;
        }
        // Setting bit 1 makes the lowest gene 2 or 3, so a founder is female only when that gene
        // was drawn as 3.
        genes = static_cast<std::uint16_t>(genes_mix(math_random(l), 0, nullptr) | 2);
    } else {
        const being& mother = g.beings[g.current];
        x = mother.location_x;
        y = mother.location_y;
        genes = genes_mix(mother.id_number, static_cast<std::uint16_t>(mate), &l);
    }

    // The brain reference and contents stay: a newborn inherits the slot's brain.
    being& child = g.beings[g.number_beings];
    child.id_number = genes;
    child.facing = static_cast<std::uint8_t>((math_random(l) & 15) * 4 + 1);
    child.speed = 0;
    child.energy = being_start_energy;
    child.location_x = x;
    child.location_y = y;
    child.date_of_birth = l.date;
    child.state = 0;
    std::memcpy(child.brain_rules, being_default_rules, sizeof child.brain_rules);

    being_lineage& lineage = g.lineage;
    lineage.number[g.number_beings] = lineage.next++;
    ++g.number_beings;
    // Called after the count has grown, so the newborn's slot is already valid; founders are not
    // reported.
    if (mate >= 0 && lineage.hook.born != nullptr) {
        lineage.hook.born(lineage.hook.context, g, g.number_beings - 1, father);
    }
    return 0;
}
