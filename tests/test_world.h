// Small worlds for tests: a real arena from sim_init, with the land and the
// population replaced by what a test needs.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/screen_state.h"
#include "app/sim_place.h"
#include "core/error_list.h"
#include "file/sim_file.h"
#include "sim/being.h"
#include "sim/records.h"
#include "sim/world.h"

// The world the tests of one process share, one test after another; each
// test starts it afresh. Tests of several worlds at once make their own.
inline world& test_world() {
    static world w;
    return w;
}

// What a front end keeps beside the shared world: the run state, what the
// views remember and the views still to redraw.
inline screen_state& test_screen() {
    static screen_state screen;
    return screen;
}

// The lines an error list shows, the overflow notice among them.
inline std::vector<std::string> test_error_texts(const error_list& errors) {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(error_lines(errors)));
    for (int i = 0; i < error_lines(errors); ++i) lines.emplace_back(error_line(errors, i));
    return lines;
}

// The world's whole text as a save writes it. Every world's text fits the
// buffer a save sizes, so a block that does not fit fails the test.
inline std::string test_world_text(world& w) {
    std::vector<std::uint8_t> text;
    if (!file_sim_text(w, text)) throw std::runtime_error("the world's text does not fit");
    return {text.begin(), text.end()};
}

// Loads a text as the tool does: the file read into an empty arena, the
// world rebuilt from what was read. False, with the world closed, when the
// text is refused.
inline bool test_world_load(world& w, const std::string& text) {
    std::vector<script_check_message> refused;
    return sim_open_placed(w, w.arena_limit, {text.begin(), text.end()}, refused) == sim_open_done;
}

// A simulation text of two beings with no energy left: both are gone within
// the first cycles.
inline std::string test_dying_world_text() {
    std::string text = "sim{sig=20822;ver=675;};lnd{rnd=1,2;tim=600;dat=0;gen=3,4;wea=0;};";
    for (int i = 0; i < 2; ++i) {
        text += "bng{loc=" + std::to_string(1000 * i) +
                ",500;fac=1;spd=30;nrg=1;idn=2;dob=0;sta=0;brn=171,0,146,86,501,73;};";
    }
    return text;
}

// A first-start world whose heights are all `height`, with no beings, daytime
// clear weather and a fixed random state.
inline group& test_world_flat(int height = 140) {
    sim_init(test_world(), sim_kind_first, 0x00010002u);
    group& g = test_world().g;
    std::memset(land_heights(g), height, map_cells);
    g.number_beings = 0;
    g.selected = -1;
    g.current = 0;
    g.land->weather = 0;
    g.land->time = 600;
    g.land->random_state[0] = 1234;
    g.land->random_state[1] = 5678;
    return g;
}

inline void test_set_height(group& g, int x, int y, int height) {
    land_heights(g)[(y & 255) * 256 + (x & 255)] = static_cast<std::uint8_t>(height);
}

// Appends a being with the given fields and the defaults of a newborn for the
// rest; returns its index.
inline std::uint32_t test_add_being(group& g, std::uint16_t x, std::uint16_t y,
                                    std::uint8_t facing = 0, std::uint8_t speed = 0,
                                    std::uint16_t energy = being_start_energy,
                                    std::uint16_t id_number = 0) {
    being& b = g.beings[g.number_beings];
    b.location_x = x;
    b.location_y = y;
    b.facing = facing;
    b.speed = speed;
    b.energy = energy;
    b.id_number = id_number;
    b.date_of_birth = g.land->date;
    b.state = 0;
    std::memcpy(b.brain_rules, being_default_rules, sizeof b.brain_rules);
    if (g.selected < 0) g.selected = 0;
    return g.number_beings++;
}
