// The web page's hold on a world: a small C interface that the page's
// script calls. Each page holds one world and what the page keeps beside
// it: the backing images its canvases show, the history of the run for the
// population chart, the script it opened, and the last bytes or text it
// handed out. Everything the world does goes through app/, as the desktop's
// windows do.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/ape_readout.h"
#include "app/frame_step.h"
#include "app/pedigree.h"
#include "app/record.h"
#include "app/run_history.h"
#include "app/run_stats.h"
#include "app/screen_state.h"
#include "app/script_place.h"
#include "app/sim_place.h"
#include "app/view_layout.h"
#include "app/world_commands.h"
#include "draw/canvas.h"
#include "draw/draw_views.h"
#include "draw/font.h"
#include "draw/palette.h"
#include "file/sim_file.h"
#include "script/script_state.h"
#include "sim/arena.h"
#include "sim/being.h"
#include "sim/brain.h"
#include "sim/records.h"
#include "sim/world.h"

namespace {

constexpr int windows = view_count;
constexpr std::size_t image_bytes = static_cast<std::size_t>(canvas_width) * byte_canvas_rows * 4;

// A sample every simulated hour, 2048 kept, as the desktop's chart keeps.
constexpr std::uint64_t history_every = 60;
constexpr std::size_t history_capacity = 2048;

} // namespace

struct web_page {
    world w;
    screen_state screen; // the run state, the views' memory, the views to redraw
    run_history history;
    watched_script script;
    std::uint64_t script_cycles = 0; // cycles run since the script was opened
    bool script_failure_told = false;
    // A frozen clock reads 0 for ever: no rate window closes, and Timed runs
    // one batch a frame.
    bool clock_frozen = false;
    double clock_start = 0;
    std::uint8_t presented = 0; // the view bits the last frame presented
    // The backing image of each window, as RGBA, in window order (Meters,
    // Brain, Terrain, Map).
    std::uint8_t images[windows][image_bytes];
    std::uint8_t palette[256][3];
    std::vector<std::uint8_t> bytes; // the last save or picture handed out
    std::string text;                // the last text handed out
    std::string messages;            // placed messages the page should show
    std::uint32_t messages_told = 0; // counts every new set of messages
    pedigree lineage;                // of the world, from its New or Open
};

namespace {

std::uint32_t clock_ms(const web_page& p) {
    if (p.clock_frozen) return 0;
    return static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(emscripten_get_now() - p.clock_start));
}

// Window index 1..4 and its view bit.
std::uint8_t bit_of(int index) {
    return static_cast<std::uint8_t>(1u << (index - 1));
}

std::int32_t rows_of(std::uint8_t bit) {
    return bit == view_meters ? meters_rows : byte_canvas_rows;
}

// A buffer as the desktop presents it: the 1-bit views in black and white,
// most significant bit leftmost, the 8-bit ones through the view palette.
void present_into(const web_page& p, std::uint8_t bit, std::uint8_t* rgba) {
    const std::uint8_t* buffer = view_buffer(p.w.g, bit);
    const std::int32_t pixels = canvas_width * rows_of(bit);
    const bool mono = bit == view_meters || bit == view_brain;
    for (std::int32_t i = 0; i < pixels; ++i) {
        std::uint8_t* at = rgba + 4 * i;
        if (mono) {
            const std::uint8_t v = (buffer[i >> 3] & (0x80u >> (i & 7))) != 0 ? 255 : 0;
            at[0] = at[1] = at[2] = v;
        } else {
            const std::uint8_t* c = p.palette[buffer[i]];
            at[0] = c[0];
            at[1] = c[1];
            at[2] = c[2];
        }
        at[3] = 255;
    }
}

// The brains are swept only while someone can see them: the Brain view
// shown (a script that reads them has them swept all the same).
void sweep_as_seen(web_page& p) {
    p.w.brains.sweep = (p.screen.frame.visible_windows & view_brain) != 0;
}

void tell(web_page& p, std::string messages) {
    p.messages = std::move(messages);
    ++p.messages_told;
}

// The frame's width at the sides and the bottom of a window.
constexpr std::int32_t view_frame_side = 3;

// Every batch the page runs: kept in the history, and watched for a failed
// run of the script.
std::uint8_t page_batch(void* context, world& w) {
    auto& p = *static_cast<web_page*>(context);
    const std::uint8_t bits = run_history_batch(p.history, w);
    if (!p.script.path.empty()) {
        watched_script_cycle(w, p.script, ++p.script_cycles);
        if (p.script.failed_cycle != 0 && !p.script_failure_told) {
            p.script_failure_told = true;
            tell(p, watched_script_failure(w, p.script));
        }
    }
    return bits;
}

frame_platform platform_of(web_page& p) {
    frame_platform f{};
    f.context = &p;
    f.clock_ms = [](void* c) { return clock_ms(*static_cast<web_page*>(c)); };
    // A browser has no sleep: the next frame comes with the next animation
    // frame, which holds an idle page to the display's rate.
    f.sleep_ms = [](void*, std::uint32_t) {};
    f.present_buffers = [](void* c, std::uint8_t bits) {
        auto& p = *static_cast<web_page*>(c);
        for (int index = 1; index <= windows; ++index) {
            if ((bits & bit_of(index)) != 0) present_into(p, bit_of(index), p.images[index - 1]);
        }
        p.presented = bits;
    };
    f.request_repaint = [](void*) {};
    f.batch = page_batch;
    return f;
}

// The selected being's place and facing, as JSON members, or nothing.
std::string selected_being(const group& g) {
    if (g.selected < 0 || static_cast<std::uint32_t>(g.selected) >= g.number_beings) return {};
    const being& b = g.beings[g.selected];
    return ",\"x\":" + std::to_string(b.location_x) + ",\"y\":" + std::to_string(b.location_y) +
           ",\"facing\":" + std::to_string(b.facing);
}

void started(web_page& p) {
    run_history_start(p.history, p.w, history_every, history_capacity);
    pedigree_start(p.lineage, p.w);
}

} // namespace

extern "C" {

// A page with a world grown from `seed` in an arena of at most `arena`
// bytes (0: the largest); nullptr when there was no memory for it.
EMSCRIPTEN_KEEPALIVE web_page* qv_page_new(std::uint32_t seed, std::uint32_t arena,
                                           int frozen_clock) {
    auto* p = new web_page;
    p->clock_frozen = frozen_clock != 0;
    p->clock_start = emscripten_get_now();
    view_palette_build(p->palette);
    for (auto& image : p->images) std::memset(image, 255, image_bytes);
    p->w.arena_limit = arena;
    std::uint8_t* made = sim_init(p->w, sim_kind_first, seed);
    if (made == nullptr) {
        sim_close(p->w);
        delete p;
        return nullptr;
    }
    buffer_whiten(made, arena_display_size);
    draw_views(p->w, p->screen.view, draw_mode_refresh, view_all);
    // The four windows come into view: the first frame presents them all.
    p->screen.redraw = view_all;
    // Without threads a crew cannot be hired: the page sweeps on its own.
    started(*p);
    return p;
}

EMSCRIPTEN_KEEPALIVE void qv_page_free(web_page* p) {
    watched_script_stop(p->w, p->script);
    sim_close(p->w);
    delete p;
}

// One frame, as a paint request of the desktop runs it. Returns the view
// bits it presented.
EMSCRIPTEN_KEEPALIVE int qv_frame(web_page* p) {
    sweep_as_seen(*p);
    p->presented = 0;
    frame_step(p->w, p->screen, platform_of(*p));
    return p->presented;
}

// The backing image of window index 1..4: 256 pixels wide, RGBA.
EMSCRIPTEN_KEEPALIVE std::uint8_t* qv_image(web_page* p, int index) {
    return p->images[index - 1];
}

// Runs `cycles` batches at once, as frames would run them, and asks the
// next frame to draw what they changed.
EMSCRIPTEN_KEEPALIVE void qv_run(web_page* p, std::uint32_t cycles) {
    sweep_as_seen(*p);
    for (std::uint32_t k = 0; k < cycles; ++k) p->screen.redraw |= page_batch(p, p->w);
}

// The menu commands, by the desktop's ids; 1 when a flag it flips is now
// set or a window it toggles is now shown.
EMSCRIPTEN_KEEPALIVE int qv_command(web_page* p, int id) {
    world& w = p->w;
    screen_state& screen = p->screen;
    switch (id) {
    case 40017:
        return world_pause(screen) ? 1 : 0;
    case 40018:
        return world_timed(screen) ? 1 : 0;
    case 40019:
        world_previous_ape(w, screen);
        return 0;
    case 40020:
        world_next_ape(w, screen);
        return 0;
    case 40022:
    case 40023:
    case 40024: {
        // A window shown again is presented by the next frame, paused or not.
        const std::uint8_t bit = bit_of(id - 40020);
        if (!world_window_toggle(w, screen, bit)) return 0;
        screen.redraw |= bit;
        return 1;
    }
    case 40255:
        about_show(w.g, screen.view, about_platform_text, about_interface_text);
        return 0;
    case 40303:
        sweep_as_seen(*p);
        return world_step(w, screen, page_batch, p) ? 1 : 0;
    default:
        return 0;
    }
}

// New, from a seed.
EMSCRIPTEN_KEEPALIVE void qv_new(web_page* p, std::uint32_t seed) {
    world_new(p->w, p->screen, seed);
    started(*p);
}

// The keys and the pointer: window index 1..4, an arrow's code 28..31.
EMSCRIPTEN_KEEPALIVE void qv_control(web_page* p, int down) {
    input_control(p->screen, down != 0);
}

EMSCRIPTEN_KEEPALIVE void qv_arrow(web_page* p, int window, int code) {
    input_arrow(p->w, p->screen, window, code);
}

EMSCRIPTEN_KEEPALIVE void qv_pointer_move(web_page* p, std::int32_t x, std::int32_t y) {
    input_pointer_move(p->screen, x, y);
}

EMSCRIPTEN_KEEPALIVE void qv_pointer_press(web_page* p, int window, std::int32_t x,
                                           std::int32_t y) {
    input_pointer_press(p->screen, window, x, y);
}

EMSCRIPTEN_KEEPALIVE void qv_pointer_release(web_page* p) {
    input_pointer_release(p->screen);
}

// A buffer of `size` bytes for the page to fill, such as a file it opens.
EMSCRIPTEN_KEEPALIVE std::uint8_t* qv_bytes_room(web_page* p, std::uint32_t size) {
    p->bytes.assign(size, 0);
    return p->bytes.data();
}

EMSCRIPTEN_KEEPALIVE std::uint8_t* qv_bytes(web_page* p) {
    return p->bytes.data();
}

EMSCRIPTEN_KEEPALIVE std::uint32_t qv_bytes_size(web_page* p) {
    return static_cast<std::uint32_t>(p->bytes.size());
}

EMSCRIPTEN_KEEPALIVE const char* qv_text(web_page* p) {
    return p->text.c_str();
}

// Open: the simulation text in the page's bytes, read as the desktop's
// Open reads it. 0 when the world is now the file's; -1 when refused, with
// the text holding its messages as NAME:LINE:COLUMN: error: MESSAGE lines.
EMSCRIPTEN_KEEPALIVE int qv_open(web_page* p, const char* name) {
    std::vector<script_check_message> messages;
    p->screen.frame.file_dialog_open = true;
    const int read = sim_read_placed(p->w, p->bytes, messages);
    p->screen.frame.file_dialog_open = false;
    if (read != 0) {
        p->text = script_placed_lines(name, messages);
        return -1;
    }
    world_opened(p->w, p->screen);
    started(*p);
    p->text.clear();
    return 0;
}

// Open Script: the script text in the page's bytes. 0 when it compiled and
// is now in place; -1 when not, with the text as qv_open gives it.
EMSCRIPTEN_KEEPALIVE int qv_load_script(web_page* p, const char* name) {
    const int loaded = watched_script_load(p->w, name, p->bytes.data(),
                                           static_cast<std::uint32_t>(p->bytes.size()), p->script);
    p->script_cycles = 0;
    p->script_failure_told = false;
    world_script_opened(p->screen);
    if (loaded != 0) {
        p->text = script_placed_lines(name, script_load_messages(p->w, p->script.source));
        return -1;
    }
    p->text.clear();
    return 0;
}

// Messages the page has to show that no command returned: a failed run of
// the script. The count changes with each new set.
EMSCRIPTEN_KEEPALIVE std::uint32_t qv_messages_told(web_page* p) {
    return p->messages_told;
}

EMSCRIPTEN_KEEPALIVE const char* qv_messages(web_page* p) {
    return p->messages.c_str();
}

// Save: the world's whole text into the page's bytes; its size, or 0 when
// it did not fit.
EMSCRIPTEN_KEEPALIVE std::uint32_t qv_save(web_page* p) {
    if (!file_sim_text(p->w, p->bytes)) p->bytes.clear();
    world_refresh(p->w, p->screen);
    return static_cast<std::uint32_t>(p->bytes.size());
}

// The view of a view bit drawn from the world as it stands, as a world just
// opened draws its first frame and as the tool's render draws it, RGBA into
// the page's bytes. The display buffers are put back, and the page's own
// views' state is not used, so the page's own frames go on as before. 0 when there is no being to
// draw for; -1 for the Brain view while the brains were left unswept.
EMSCRIPTEN_KEEPALIVE int qv_view(web_page* p, int bit) {
    world& w = p->w;
    if ((bit & view_brain) != 0 && !brain_readable(w)) return -1;
    std::vector<std::uint8_t> kept(w.g.arena, w.g.arena + arena_display_size);
    record_frame frame;
    const bool drawn = record_draw(w, static_cast<std::uint8_t>(bit), -1, frame);
    std::memcpy(w.g.arena, kept.data(), kept.size());
    if (!drawn) return 0;
    p->bytes.assign(
        static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.rows) * 4, 0);
    record_frame_colours(frame, p->bytes.data(), 4);
    return frame.width;
}

// Where the desktop places the views of `bits`: the picture's width and
// rows, the count, then for each view its bit, x, y, width and rows, and
// the height of its window's frame above the client area (the caption, and
// for Meters the menu bar).
EMSCRIPTEN_KEEPALIVE const std::int32_t* qv_layout(web_page*, int bits) {
    static std::int32_t out[3 + 6 * view_count];
    const view_layout layout = view_layout_of(static_cast<std::uint8_t>(bits));
    out[0] = layout.width;
    out[1] = layout.rows;
    out[2] = layout.count;
    for (int k = 0; k < layout.count; ++k) {
        const view_place& v = layout.places[k];
        std::int32_t* at = out + 3 + 6 * k;
        at[0] = v.bit;
        at[1] = v.x;
        at[2] = v.y;
        at[3] = v.width;
        at[4] = v.rows;
        for (const view_desktop_window& d : view_desktop_windows) {
            if (d.bit == v.bit) at[5] = d.outer_height - d.rows - view_frame_side;
        }
    }
    return out;
}

// The run state and the world's numbers, as a JSON object.
EMSCRIPTEN_KEEPALIVE const char* qv_stats(web_page* p) {
    const world& w = p->w;
    const run_stats_sample s = run_stats_take(w, p->history.cycles, p->history.pending);
    const frame_run_state& f = p->screen.frame;
    p->text = "{\"cycles\":" + std::to_string(p->history.cycles) +
              ",\"time\":" + std::to_string(s.time) + ",\"date\":" + std::to_string(s.date) +
              ",\"weather\":" + std::to_string(s.weather) +
              ",\"population\":" + std::to_string(s.number_beings) +
              ",\"females\":" + std::to_string(s.females) +
              ",\"meanEnergy\":" + std::to_string(s.mean_energy) +
              ",\"minute\":" + std::to_string(s.minute) +
              ",\"selected\":" + std::to_string(w.g.selected) + selected_being(w.g) +
              ",\"paused\":" + (f.paused ? "true" : "false") +
              ",\"timed\":" + (f.timed ? "true" : "false") +
              ",\"visible\":" + std::to_string(f.visible_windows) +
              ",\"rate\":" + std::to_string(w.rate.shown) +
              ",\"brainsSwept\":" + (brain_readable(w) ? "true" : "false") +
              ",\"script\":" + (script_loaded(w) != nullptr ? "true" : "false") + "}";
    return p->text.c_str();
}

// The Inspector's fields, a line each: NAME TAB LABEL TAB VALUE.
EMSCRIPTEN_KEEPALIVE const char* qv_readout(web_page* p) {
    const auto texts = readout_texts(p->w, &p->lineage);
    p->text.clear();
    for (std::size_t f = 0; f < readout_field_count; ++f) {
        p->text += std::string(readout_fields[f].name) + '\t' + readout_fields[f].label + '\t' +
                   texts[f] + '\n';
    }
    return p->text.c_str();
}

// Every being's brain, one after another as `run --brains-out` writes
// them, into the page's bytes; their size.
EMSCRIPTEN_KEEPALIVE std::uint32_t qv_brains(web_page* p) {
    const group& g = p->w.g;
    p->bytes.clear();
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        const std::uint8_t* brain = being_brain(g, g.beings[i]);
        p->bytes.insert(p->bytes.end(), brain, brain + brain_size);
    }
    return static_cast<std::uint32_t>(p->bytes.size());
}

// The population chart's samples as the stats table, and how many there
// are (which changes with every sample taken or thinned away).
EMSCRIPTEN_KEEPALIVE const char* qv_history(web_page* p) {
    p->text = run_history_table(p->history);
    return p->text.c_str();
}

EMSCRIPTEN_KEEPALIVE std::uint32_t qv_history_mark(web_page* p) {
    return static_cast<std::uint32_t>(p->history.samples.size() + 4096 * p->history.thinned);
}

} // extern "C"
