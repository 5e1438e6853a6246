// A simulation text read into a world as the Open command reads it, keeping
// what it takes to say where a refused text went wrong: every message placed
// at the line and column of the text as written where reading stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/script_place.h"

struct world;

// Reads `text` (as written; it is not changed) into the world with
// file_read_sim. 0 on success, else -1 with `messages` holding the world's
// error list, led, when the list says nothing, by the reason for the
// refusal, each at the place where reading stopped.
int sim_read_placed(world& w, const std::vector<std::uint8_t>& text,
                    std::vector<script_check_message>& messages);

enum sim_open_outcome { sim_open_done, sim_open_no_memory, sim_open_refused };

// Makes `w` the world of a simulation text as the Open command does: an
// empty arena of `arena` bytes (sim_init_empty), `text` read into it with
// sim_read_placed, then the land and brains rebuilt. Unless it is done, no
// world is left open; when refused, `messages` say why.
sim_open_outcome sim_open_placed(world& w, std::size_t arena, const std::vector<std::uint8_t>& text,
                                 std::vector<script_check_message>& messages);
