// The Inspector's numbers: the selected ape's and the world's, as the words
// and figures a front end shows beside the four views.
#pragma once

#include <array>
#include <cstddef>
#include <string>

struct world;
struct pedigree;

enum readout_field : std::size_t {
    readout_index,
    readout_id,
    readout_location,
    readout_facing,
    readout_speed,
    readout_energy,
    readout_sex,
    readout_born,
    readout_age,
    readout_state,
    readout_awake,
    readout_genes,
    readout_awake_rule,
    readout_asleep_rule,
    // The ape's place in the pedigree.
    readout_number,
    readout_mother,
    readout_father,
    readout_generation,
    readout_children,
    // From here on, the world's.
    readout_time,
    readout_day,
    readout_weather,
    readout_population,
    readout_females,
    readout_field_count,
};

struct readout_field_name {
    const char* name;  // a key for programs ("energy", "weather", ...)
    const char* label; // what a person reads beside the value
};
extern const readout_field_name readout_fields[readout_field_count];

// What the ape's fields show while no ape is selected.
inline constexpr char readout_no_ape[] = "-";
// The parents of an ape that was there when the pedigree started.
inline constexpr char readout_no_parent[] = "none";
// The pedigree's fields of an ape when none is kept of the world.
inline constexpr char readout_not_kept[] = "not kept";

// Every field's text for the world as it stands, the parents, generation
// and children from `lineage`, the pedigree kept of it, when there is one.
// Reads the world only.
std::array<std::string, readout_field_count> readout_texts(const world& w,
                                                           const pedigree* lineage = nullptr);
