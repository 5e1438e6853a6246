// What a being does or has done to it. Per-being operations act on the being
// at the group's `current` index.
#pragma once

#include <cstdint>

#include "sim/records.h"

inline constexpr std::uint16_t being_start_energy = 3855;
inline constexpr std::uint16_t being_default_rules[6] = {171, 0, 146, 86, 501, 73};
// Energy below this is hunger (the script constant `hungry`).
inline constexpr int being_hungry = 1280;
// The fastest a being walks, natively or as a script sets it.
inline constexpr int being_speed_max = 39;

// Birth: a founder when `mate` is -1, else a child of the being at `current`
// with the father's id_number `mate`. Adds at most one being, numbered next;
// returns 0. A child's birth is told to the lineage hook with `father`, the
// father's slot (-1: not known).
int being_birth(group& g, std::int32_t mate, std::int32_t father = -1);

// Founder genes from `first` alone when `l` is null; otherwise a child of the
// mother `first` and the father `second`, random alleles drawn from `l`.
std::uint16_t genes_mix(std::uint16_t first, std::uint16_t second, land* l);
int gene_allele(int gene, land& l);

// 0 asleep, 1 awake at night, 2 fully awake.
int being_awake(const group& g);

// The movement pass; leaves `current` at number_beings.
void beings_move(group& g);
// Removes beings with no energy, keeping order, brains and the selection.
void beings_remove_dead(group& g);

// Native behaviour of the awake being at `current`.
void being_behave(group& g);

// The birth rule of native behaviour, for the being at `current` and its
// mate, the being at index `mate` that being_mate found: a female within a
// squared distance of 3 of him gives birth (being_birth, with his id_number,
// and his index for the lineage hook).
void being_mate_birth(group& g, std::int32_t mate);

// The birth rule alone, as native behaviour applies it, for a being whose
// facing, speed and energy something else has set (a script that breeds):
// a female on land, with land ahead of her, gives birth when her mate is
// near enough. Only the birth's draws are made, and nothing of the being
// changes.
void being_breed(group& g);
// The mate of the being at `current`: the nearest being of the other sex it
// can see, the lowest index among equally near ones; -1 when there is none.
// Changes nothing.
std::int32_t being_mate(const group& g);
