// The Inspector's numbers.
#include "app/ape_readout.h"

#include <cstdio>

#include "app/pedigree.h"
#include "core/map.h"
#include "sim/being.h"
#include "sim/land.h"
#include "sim/records.h"
#include "sim/world.h"

// Turns the world's state and the selected being's record into display strings, one for each
// readout_field value. readout_texts fills the world's fields first, so they are there whether or
// not a being is selected. It then either puts a dash in the rest or fills them from the being,
// its lineage number and the pedigree row that number finds. The table below is indexed by the
// same enum, so its rows must stay in the enum's order; a row out of place would put the wrong
// label beside a value.
const readout_field_name readout_fields[readout_field_count] = {
    {"index", "Index"},
    {"id", "Id"},
    {"location", "Location (cells)"},
    {"facing", "Facing"},
    {"speed", "Speed"},
    {"energy", "Energy"},
    {"sex", "Sex"},
    {"born", "Born on day"},
    {"age", "Age"},
    {"state", "State"},
    {"awake", "Awake"},
    {"genes", "Genes"},
    {"awake_rule", "Awake rule"},
    {"asleep_rule", "Asleep rule"},
    {"number", "Number"},
    {"mother", "Mother"},
    {"father", "Father"},
    {"generation", "Generation"},
    {"children", "Children"},
    {"time", "Time"},
    {"day", "Day"},
    {"weather", "Weather"},
    {"population", "Population"},
    {"females", "Females"},
};

namespace {

std::string triple(const std::uint16_t* rule) {
    return std::to_string(rule[0]) + ", " + std::to_string(rule[1]) + ", " +
           std::to_string(rule[2]);
}

const char* awake_words(int awake) {
    switch (awake) {
    case 0:
        return "asleep";
    case 1:
        return "awake at night";
    default:
        return "awake";
    }
}

} // namespace

std::array<std::string, readout_field_count> readout_texts(const world& w,
                                                           const pedigree* lineage) {
    std::array<std::string, readout_field_count> t;
    const group& g = w.g;
    const land& l = *g.land;
    char clock[16];
    // The time is in minutes: 754 gives 754 / 60 = 12 and 754 % 60 = 34, shown as 12:34.
    std::snprintf(clock, sizeof clock, "%02u:%02u", l.time / 60u, l.time % 60u);
    t[readout_time] = clock;
    t[readout_day] = std::to_string(l.date);
    t[readout_weather] = land_weather_words(l.weather);
    t[readout_population] = std::to_string(g.number_beings);
    std::uint32_t females = 0;
    // The low bit of id_number is set for a female, so adding up the bits counts them; the sex
    // field below tests the same bit.
    for (std::uint32_t i = 0; i < g.number_beings; ++i) females += g.beings[i].id_number & 1u;
    t[readout_females] = std::to_string(females);

    // The sign is tested first, so the cast sees no negative number. The loop relies on the enum
    // keeping the ape's fields together ahead of readout_time.
    if (g.selected < 0 || static_cast<std::uint32_t>(g.selected) >= g.number_beings) {
        const std::string none = readout_no_ape;
        for (std::size_t f = readout_index; f < readout_time; ++f) t[f] = none;
        return t;
    }
    const being& b = g.beings[g.selected];
    t[readout_index] = std::to_string(g.selected);
    // The index is only the being's slot in the group; the pedigree is searched by the lineage
    // number.
    const std::uint64_t number = g.lineage.number[g.selected];
    t[readout_number] = std::to_string(number);
    const pedigree_being* kept = lineage != nullptr ? pedigree_find(*lineage, number) : nullptr;
    if (kept == nullptr) {
        t[readout_mother] = t[readout_father] = t[readout_generation] = t[readout_children] =
            readout_not_kept;
    } else {
        const auto parent = [](std::int64_t n) {
            return n >= 0 ? std::to_string(n) : std::string(readout_no_parent);
        };
        t[readout_mother] = parent(kept->mother);
        t[readout_father] = parent(kept->father);
        t[readout_generation] = std::to_string(kept->generation);
        t[readout_children] = std::to_string(kept->children);
    }
    t[readout_id] = std::to_string(b.id_number);
    t[readout_location] = std::to_string(location_cell(b.location_x)) + ", " +
                          std::to_string(location_cell(b.location_y));
    t[readout_facing] = std::to_string(b.facing) + " of 64";
    t[readout_speed] = std::to_string(b.speed);
    t[readout_energy] = std::to_string(b.energy);
    t[readout_sex] = (b.id_number & 1u) != 0 ? "female" : "male";
    t[readout_born] = std::to_string(b.date_of_birth);
    // The cast takes the difference modulo 65536, so a day count that wrapped still gives the age:
    // day 2 less birth day 65535 is 3 days.
    const auto age = static_cast<std::uint16_t>(l.date - b.date_of_birth);
    t[readout_age] = std::to_string(age) + (age == 1 ? " day" : " days");
    t[readout_state] = std::to_string(b.state);
    // being_awake asks about the being at `current`; a copy of the group
    // leaves the world's own untouched.
    group at = g;
    at.current = static_cast<std::uint32_t>(g.selected);
    t[readout_awake] = awake_words(being_awake(at));
    std::string genes;
    for (int gene = 0; gene < 8; ++gene) {
        if (gene > 0) genes += ' ';
        // Two bits a gene, lowest first: an id_number of 27 reads 3 2 1 0 0 0 0 0.
        genes += static_cast<char>('0' + ((b.id_number >> (2 * gene)) & 3u));
    }
    t[readout_genes] = genes;
    t[readout_awake_rule] = triple(b.brain_rules);
    t[readout_asleep_rule] = triple(b.brain_rules + 3);
    return t;
}
