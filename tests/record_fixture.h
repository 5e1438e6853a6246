// Worlds and pictures for the tests of recordings: a world as a simulation
// text, what render draws from it, and a recorded picture as its colours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/record.h"
#include "app/view_layout.h"
#include "draw/canvas.h"
#include "draw/draw_views.h"
#include "draw/palette.h"
#include "sim/land.h"
#include "sim/world.h"
#include "tests/test_world.h"

// The first start of `seed` with its clock at ten in the morning, so that
// every being is awake, as a simulation text.
inline std::string record_world_text(std::uint32_t seed) {
    world w;
    if (sim_init(w, sim_kind_first, seed) == nullptr) return {};
    w.g.land->time = 600;
    land_cycle(*w.g.land, 0);
    std::string text = test_world_text(w);
    return text;
}

// A colour as 0xRRGGBB.
inline std::uint32_t record_packed(const record_colour& c) {
    return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
}

// The shared test world with land of every height below the marks and three
// beings, the second behind the first, to be marked in both reds: the Map
// alone shows all 256 colours of the palette, the four windows those and
// white and the background, 258.
inline group& record_world_of_258_colours() {
    group& g = test_world_flat();
    for (std::uint32_t i = 0; i < map_cells; ++i) {
        land_heights(g)[i] = static_cast<std::uint8_t>((i * 7 + i / 256) % 254);
    }
    test_add_being(g, 100 * 64, 100 * 64, 0, 0);
    test_add_being(g, 100 * 64 - 10, 100 * 64, 0, 0);
    test_add_being(g, 104 * 64, 100 * 64, 0, 0);
    return g;
}

// The colours of one view's display buffer, 0xRRGGBB a pixel, rows from the
// top: the 1-bit buffers black and white, the 8-bit ones through the view
// palette.
inline std::vector<std::uint32_t> record_buffer_colours(const group& g, std::uint8_t bit) {
    std::uint8_t palette[256][3];
    view_palette_build(palette);
    const bool mono = bit == view_meters || bit == view_brain;
    const std::int32_t rows = bit == view_meters ? meters_rows : byte_canvas_rows;
    const std::uint8_t* buffer = view_buffer(g, bit);
    std::vector<std::uint32_t> out;
    for (std::int32_t y = 0; y < rows; ++y) {
        for (std::int32_t x = 0; x < canvas_width; ++x) {
            if (mono) {
                const bool white = (buffer[y * mono_row_bytes + x / 8] & (0x80 >> (x % 8))) != 0;
                out.push_back(white ? 0xFFFFFFu : 0u);
            } else {
                const std::uint8_t* c = palette[buffer[y * canvas_width + x]];
                out.push_back(record_packed({c[0], c[1], c[2]}));
            }
        }
    }
    return out;
}

// What `render --view V --cycles N [--selected K]` draws of a text: a fresh
// world run N batches and drawn once.
inline std::vector<std::uint32_t> record_render(const std::string& text, std::uint64_t cycles,
                                                std::uint8_t bit, std::int64_t selected = -1) {
    world w;
    if (!test_world_load(w, text)) return {};
    for (std::uint64_t c = 0; c < cycles; ++c) sim_batch(w);
    if (selected >= 0) w.g.selected = static_cast<std::int32_t>(selected);
    view_state fresh;
    draw_views(w, fresh, draw_mode_refresh, bit);
    draw_views(w, fresh, draw_mode_draw, bit);
    std::vector<std::uint32_t> colours = record_buffer_colours(w.g, bit);
    return colours;
}

// A recorded picture as colours: its layers drawn one over the other.
// Pixels that no layer covers stay 0xFF000000.
inline std::vector<std::uint32_t> record_frame_colours(const record_frame& frame) {
    std::vector<std::uint32_t> out(static_cast<std::size_t>(frame.width * frame.rows), 0xFF000000u);
    for (const record_layer& layer : frame.layers) {
        for (std::size_t i = 0; i < out.size() && i < layer.pixels.size(); ++i) {
            const std::uint8_t p = layer.pixels[i];
            if (p == layer.transparent || p >= layer.colours.size()) continue;
            out[i] = record_packed(layer.colours[p]);
        }
    }
    return out;
}

// The pixels of a picture (`width` wide) in the rectangle of a place.
inline std::vector<std::uint32_t> record_crop(const std::vector<std::uint32_t>& picture,
                                              std::int32_t width, const view_place& p) {
    std::vector<std::uint32_t> out;
    for (std::int32_t y = 0; y < p.rows; ++y) {
        const auto row = picture.begin() + static_cast<std::ptrdiff_t>(p.y + y) * width + p.x;
        out.insert(out.end(), row, row + p.width);
    }
    return out;
}
