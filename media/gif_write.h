// Writing a recording as an animated GIF, frame by frame as the pictures
// come, through giflib. The colours are kept exactly: every picture's layers
// become images with their own colour tables, and a decoder that follows the
// format shows each picture pixel for pixel as it was made.
//
// The file stays small: after the first picture only the rectangle that
// changed is written, and in it the pixels that did not change are
// transparent wherever the table has room for one more entry. Every image
// is left in place for the next; the delay belongs to each picture's last
// image (a picture of more than 256 colours has two, the first with no
// delay). The animation repeats for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/record.h"

struct GifFileType;

// Where the bytes go; `write` says whether they all got there.
struct gif_sink {
    void* context = nullptr;
    bool (*write)(void* context, const std::uint8_t* bytes, std::size_t size) = nullptr;
};

inline constexpr std::int32_t gif_scale_most = 16;
// The side of the largest picture a GIF holds, in pixels.
inline constexpr std::int32_t gif_side_most = 65535;

struct gif_settings {
    std::int32_t scale = 1;   // each pixel becomes scale × scale, 1 to gif_scale_most
    std::uint16_t delay = 10; // hundredths of a second each picture is shown
};

enum class gif_status : std::uint8_t {
    ok,
    sink_failed, // the sink refused bytes
    no_memory,
    bad_frame, // not the first picture's size, an index past its table, or no layer
    too_large, // wider or taller than gif_side_most once scaled, or a bad scale
    encoder_failed,
};

struct gif_writer {
    GifFileType* file = nullptr;
    gif_sink sink;
    gif_settings settings;
    gif_status status = gif_status::ok;
    bool discarding = false; // bytes written from here on are dropped
    std::int32_t width = 0;  // of the pictures, before scaling
    std::int32_t rows = 0;
    std::uint64_t frames = 0;
    std::vector<std::uint8_t> global; // the global colour table, red, green, blue
    // What a decoder shows after the images so far, 0xRRGGBB a pixel, or
    // gif_unshown before the first picture.
    std::vector<std::uint32_t> shown;
    std::vector<std::uint8_t> line; // one scaled row of an image
};

// Begins a GIF; nothing is written before the first picture.
void gif_write_start(gif_writer& gif, const gif_sink& sink, const gif_settings& settings);
// Writes a picture; the first one sets the size of all.
gif_status gif_write_frame(gif_writer& gif, const record_frame& frame);
// Ends the GIF with its trailer and releases the writer; bad_frame when no
// picture was written.
gif_status gif_write_finish(gif_writer& gif);
// Releases the writer, writing nothing more. Safe on a finished writer.
void gif_write_abandon(gif_writer& gif);

// What went wrong, in words for a message.
const char* gif_status_text(gif_status status);
