// Recording a run as a series of pictures.
#include "app/record.h"

#include <algorithm>
#include <array>

#include "app/run_session.h"
#include "app/view_layout.h"
#include "draw/canvas.h"
#include "draw/draw_views.h"
#include "draw/palette.h"
#include "sim/brain.h"
#include "sim/records.h"

namespace {

// Every colour a picture can hold, by source: the view palette's 256, then
// the monochrome windows' black and white, then the background between the
// windows. Sources of one colour (the palette's first entry is black) are
// counted as the first of them.
enum : std::size_t {
    source_black = 256,
    source_white = 257,
    source_background = 258,
    source_count = 259,
};

// A lookup by source number. first_alike[k] is the lowest source with the same colour as k, so it
// is never above k. Pixels are stored only by that number, so one colour is counted once and gets
// one table entry even when two sources share it.
struct source_table {
    std::array<record_colour, source_count> colour;
    std::array<std::uint16_t, source_count> first_alike;
};

source_table sources_build() {
    source_table t;
    std::uint8_t palette[256][3];
    view_palette_build(palette);
    for (std::size_t k = 0; k < 256; ++k)
        t.colour[k] = {palette[k][0], palette[k][1], palette[k][2]};
    t.colour[source_black] = {0, 0, 0};
    t.colour[source_white] = {255, 255, 255};
    t.colour[source_background] = {view_layout_background[0], view_layout_background[1],
                                   view_layout_background[2]};
    for (std::size_t k = 0; k < source_count; ++k) {
        std::size_t first = 0;
        while (!(t.colour[first] == t.colour[k])) ++first;
        t.first_alike[k] = static_cast<std::uint16_t>(first);
    }
    return t;
}

// The source of every pixel of row y of the picture, from the display
// buffers.
void sources_of_row(const group& g, const view_layout& layout, const source_table& t,
                    std::int32_t y, std::uint16_t* row) {
    // The whole row starts as background and the views are written over it, so whatever no view
    // covers on this row keeps the background.
    std::fill(row, row + layout.width, t.first_alike[source_background]);
    for (int k = 0; k < layout.count; ++k) {
        const view_place& p = layout.places[k];
        if (y < p.y || y >= p.y + p.rows) continue;
        const std::int32_t v = y - p.y;
        std::uint16_t* out = row + p.x;
        if (p.bit == view_meters || p.bit == view_brain) {
            const std::uint16_t black = t.first_alike[source_black];
            const std::uint16_t white = t.first_alike[source_white];
            // These views hold one bit per pixel, the highest bit leftmost and a set bit white.
            // For x = 10 the byte is 10 >> 3 = 1 and the mask 0x80 >> 2 = 0x20.
            const std::uint8_t* bits = view_buffer(g, p.bit) + v * mono_row_bytes;
            for (std::int32_t x = 0; x < p.width; ++x) {
                out[x] = (bits[x >> 3] & (0x80u >> (x & 7))) != 0 ? white : black;
            }
        } else {
            // The other views hold one byte per pixel, which is itself a palette source. Rows lie
            // canvas_width apart in the buffer, whatever width the view takes in the picture.
            const std::uint8_t* bytes = view_buffer(g, p.bit) + v * canvas_width;
            for (std::int32_t x = 0; x < p.width; ++x) out[x] = t.first_alike[bytes[x]];
        }
    }
}

using source_set = std::array<bool, source_count>;

// A layer of the sources in `in_layer`, in source order; the pixels of other
// sources take its transparent index.
void layer_start(const source_table& t, const source_set& in_layer, bool with_transparent,
                 std::size_t pixels, record_layer& layer,
                 std::array<std::uint8_t, source_count>& index) {
    layer.colours.clear();
    for (std::size_t k = 0; k < source_count; ++k) {
        if (!in_layer[k]) continue;
        index[k] = static_cast<std::uint8_t>(layer.colours.size());
        layer.colours.push_back(t.colour[k]);
    }
    layer.transparent = with_transparent ? static_cast<std::int32_t>(layer.colours.size()) : -1;
    for (std::size_t k = 0; k < source_count; ++k) {
        if (!in_layer[k]) index[k] = static_cast<std::uint8_t>(layer.transparent);
    }
    layer.pixels.resize(pixels);
}

void frame_build(const group& g, const view_layout& layout, const source_table& t,
                 record_frame& frame) {
    const std::size_t size =
        static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.rows);
    std::vector<std::uint16_t>& picture = frame.sources;
    picture.resize(size);
    for (std::int32_t y = 0; y < layout.rows; ++y) {
        sources_of_row(g, layout, t, y,
                       picture.data() +
                           static_cast<std::size_t>(y) * static_cast<std::size_t>(layout.width));
    }
    std::array<std::uint32_t, source_count> pixels{};
    for (const std::uint16_t s : picture) ++pixels[s];
    source_set used{};
    std::size_t colours = 0;
    for (std::size_t k = 0; k < source_count; ++k) {
        used[k] = pixels[k] != 0;
        colours += used[k] ? 1u : 0u;
    }
    std::array<std::array<std::uint8_t, source_count>, 2> index{};
    if (colours <= 256) {
        frame.layers.resize(1);
        layer_start(t, used, false, size, frame.layers[0], index[0]);
    } else {
        // More than one layer can hold: the 255 colours that cover the most
        // pixels below (the first source first among equals), the rest on top.
        std::array<std::uint16_t, source_count> order;
        for (std::size_t k = 0; k < source_count; ++k) order[k] = static_cast<std::uint16_t>(k);
        std::stable_sort(order.begin(), order.end(), [&pixels](std::uint16_t a, std::uint16_t b) {
            return pixels[a] > pixels[b];
        });
        source_set below{}, above{};
        for (std::size_t k = 0; k < colours; ++k) (k < 255 ? below : above)[order[k]] = true;
        frame.layers.resize(2);
        layer_start(t, below, true, size, frame.layers[0], index[0]);
        layer_start(t, above, true, size, frame.layers[1], index[1]);
    }
    for (std::size_t n = 0; n < frame.layers.size(); ++n) {
        std::uint8_t* out = frame.layers[n].pixels.data();
        for (std::size_t i = 0; i < size; ++i) out[i] = index[n][picture[i]];
    }
}

} // namespace

// The division rounds down and the 1 is the picture at cycle 0: 100 cycles at every 30 give 3 + 1
// = 4 pictures, at 0, 30, 60 and 90. A step of 0 counts as 1, as in record_run.
std::uint64_t record_frame_count(const record_options& options) {
    return options.cycles / std::max<std::uint64_t>(options.every, 1) + 1;
}

bool record_draw(world& w, std::uint8_t view_bits, std::int64_t selected, record_frame& frame) {
    group& g = w.g;
    if (selected >= static_cast<std::int64_t>(g.number_beings)) return false;
    const std::int32_t kept_selected = g.selected;
    const std::uint32_t kept_current = g.current;
    if (selected >= 0) g.selected = static_cast<std::int32_t>(selected);
    // The views as a world just loaded draws them, whatever a front end's
    // own views remember.
    view_state fresh;
    buffer_whiten(g.arena, arena_display_size);
    draw_views(w, fresh, draw_mode_refresh, view_bits);
    draw_views(w, fresh, draw_mode_draw, view_bits);
    g.selected = kept_selected;
    g.current = kept_current;

    // The colours of the sources never change: worked out once.
    static const source_table sources = sources_build();
    const view_layout layout = view_layout_of(view_bits);
    frame.width = layout.width;
    frame.rows = layout.rows;
    frame_build(g, layout, sources, frame);
    return true;
}

void record_frame_colours(const record_frame& frame, std::uint8_t* out, int channels) {
    const std::size_t pixels =
        static_cast<std::size_t>(frame.rows) * static_cast<std::size_t>(frame.width);
    // Layers from the bottom up; a transparent index leaves what is below.
    for (const record_layer& layer : frame.layers) {
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint8_t index = layer.pixels[i];
            if (static_cast<std::int32_t>(index) == layer.transparent) continue;
            const record_colour& c = layer.colours[index];
            std::uint8_t* at = out + i * static_cast<std::size_t>(channels);
            at[0] = c.red;
            at[1] = c.green;
            at[2] = c.blue;
            if (channels == 4) at[3] = 255;
        }
    }
}

namespace {

// A recording under way: the run's pictures as they fall due.
struct recording_run {
    world& w;
    const record_options& options;
    const record_hooks& hooks;
    std::uint64_t every;
    record_result result;
    record_frame frame;

    bool picture(std::uint64_t cycle) {
        if (!record_draw(w, options.views, options.selected, frame)) {
            result.outcome = record_outcome::no_such_being;
            result.beings = w.g.number_beings;
            return false;
        }
        frame.cycle = cycle;
        if (!hooks.take(hooks.context, frame)) {
            result.outcome = record_outcome::stopped;
            return false;
        }
        ++result.frames;
        return true;
    }
};

bool recorded_cycle(void* context, world& w, std::uint64_t cycle) {
    recording_run& r = *static_cast<recording_run*>(context);
    if (cycle % r.every == 0) {
        // A picture may show a brain.
        brain_passes_end(w);
        if (!r.picture(cycle)) return false;
    }
    if (r.hooks.cycled != nullptr && !r.hooks.cycled(r.hooks.context, cycle)) {
        r.result.outcome = record_outcome::stopped;
        return false;
    }
    return true;
}

} // namespace

record_result record_run(world& w, const record_options& options, const record_hooks& hooks) {
    recording_run r{w, options, hooks, std::max<std::uint64_t>(options.every, 1), {}, {}};
    if (!r.picture(0)) return r.result;
    run_options plan;
    plan.cycles = options.cycles;
    run_sink sink;
    sink.context = &r;
    sink.cycled = recorded_cycle;
    sink.batch = hooks.batch;
    r.result.cycle = run_session(w, plan, sink, hooks.script).cycle;
    return r.result;
}
