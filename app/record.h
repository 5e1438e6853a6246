// Recording a run: one pass over it, with a picture of the chosen views at
// cycle 0 and every K cycles after, each drawn exactly as a frame of a world
// freshly loaded and run to that cycle draws it.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/world.h"

struct watched_script;

struct record_colour {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const record_colour&) const = default;
};

// One image of a picture: a colour index per pixel, rows from the top, into
// its own table of colours.
struct record_layer {
    std::vector<std::uint8_t> pixels;   // width × rows of the picture
    std::vector<record_colour> colours; // 1 to 256, each colour once
    // An index that leaves the pixel of the layer below showing, or -1; it
    // has no entry in `colours`.
    std::int32_t transparent = -1;
};

// A picture as exact colours in indexed layers. A picture of at most 256
// colours is one layer whose table holds exactly the colours it uses, in a
// fixed order (the view palette's, then black, white and the background), so
// that pictures of the same colours have the same table. One of more colours
// is two layers that make it together: the first has the 255 colours that
// cover the most pixels and leaves the others' pixels transparent, the
// second has the rest and leaves the first's pixels transparent.
struct record_frame {
    std::uint64_t cycle = 0;
    std::int32_t width = 0;
    std::int32_t rows = 0;
    std::vector<record_layer> layers; // from the bottom up
    // Each pixel's colour source while the picture is made; kept with the
    // frame so that the next picture of the same size allocates nothing.
    std::vector<std::uint16_t> sources;
};

struct record_options {
    std::uint8_t views = view_map; // view bits: one view, or several laid out together
    std::uint64_t cycles = 0;
    std::uint64_t every = 1; // cycles from one picture to the next, 1 or more
    // The being selected for each picture, counted from 0; -1 keeps the
    // selection the run has.
    std::int64_t selected = -1;
};

// Pictures in a recording: cycle 0 and every `every` cycles up to `cycles`.
std::uint64_t record_frame_count(const record_options& options);

// Draws the views in `view_bits` of the world as it stands and makes them a
// picture laid out by view_layout_of. Each view is drawn into the display
// buffers as a world just loaded draws its first frame (white buffers, the
// persistent images refreshed, then the draw pass, with the Brain view's
// tilt and spin and the About countdown at their start), with being
// `selected` selected when it is 0 or more; what a front end's own views
// remember is neither used nor changed. The selection and the group's
// `current` index are put back afterwards, so that nothing the simulation
// reads has changed; the display buffers keep the picture. False, with nothing drawn, when
// `selected` names no being.
bool record_draw(world& w, std::uint8_t view_bits, std::int64_t selected, record_frame& frame);

// The picture's colours, `channels` bytes a pixel (3: red, green, blue; 4:
// the same and an opaque alpha), rows from the top, into `out`, which
// holds width × rows × channels bytes.
void record_frame_colours(const record_frame& frame, std::uint8_t* out, int channels);

// What a recording takes from its caller.
struct record_hooks {
    void* context = nullptr;
    // Takes each picture as soon as it is drawn; false stops the recording.
    bool (*take)(void* context, const record_frame& frame) = nullptr;
    // Told after every cycle, when not nullptr; false stops the recording
    // there.
    bool (*cycled)(void* context, std::uint64_t cycle) = nullptr;
    // Runs each batch in place of sim_batch, when not nullptr: a front end
    // that keeps count of the run around its batches.
    std::uint8_t (*batch)(world& w) = nullptr;
    // The script the run watches (as run_session does), when not nullptr.
    watched_script* script = nullptr;
};

enum class record_outcome : std::uint8_t {
    done,
    stopped,       // a hook asked to stop
    no_such_being, // a picture was due and `selected` named no being
};

struct record_result {
    record_outcome outcome = record_outcome::done;
    std::uint64_t cycle = 0;  // the cycles run
    std::uint64_t frames = 0; // the pictures taken
    std::uint32_t beings = 0; // the population when no being `selected` was found
};

// Runs the world `cycles` batches through run_session, drawing a picture
// before the first and after every `every`-th, and hands each to `take`.
record_result record_run(world& w, const record_options& options, const record_hooks& hooks);
