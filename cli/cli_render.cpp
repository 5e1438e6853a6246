// The render command: one view of a loaded world, drawn as a frame draws it,
// written as a PNG image.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/record.h"
#include "cli/cli.h"
#include "cli/cli_diagnose.h"
#include "draw/canvas.h"
#include "draw/draw_views.h"
#include "draw/font.h"
#include "draw/palette.h"
#include "file/file_replace.h"
#include "sim/arena.h"
#include "sim/brain.h"
#include "sim/world.h"

namespace {

struct view_image {
    std::uint8_t bit;
    const std::uint8_t* pixels;
    std::uint32_t rows;
    bool mono;
};

view_image image_of(const group& g, std::uint8_t bit) {
    const bool mono = bit == view_meters || bit == view_brain;
    const std::uint32_t rows = bit == view_meters  ? meters_rows
                               : bit == view_brain ? brain_view_rows
                                                   : byte_canvas_rows;
    return {bit, view_buffer(g, bit), rows, mono};
}

// Encodes `pixels` (`width` by `rows`, in `format`, indexes into `colours`
// for a colour-mapped one) as a PNG image. False, having said why, when the
// encoder failed.
bool png_encode(const std::string& path, std::uint32_t format, const void* pixels,
                std::uint32_t width, std::uint32_t rows, const void* colours,
                std::vector<std::uint8_t>& png) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = rows;
    image.format = format;
    if (colours != nullptr) image.colormap_entries = 256;
    const auto stride = static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    // Asked first for the size, then written into a buffer of that size.
    png_alloc_size_t size = 0;
    int encoded = png_image_write_to_memory(&image, nullptr, &size, 0, pixels, stride, colours);
    if (encoded != 0) {
        png.resize(size);
        encoded = png_image_write_to_memory(&image, png.data(), &size, 0, pixels, stride, colours);
        png.resize(size);
    }
    if (encoded == 0) {
        cli_complain(path, image.message[0] != '\0' ? image.message : "cannot encode the image");
        png_image_free(&image);
        return false;
    }
    return true;
}

// The 256 pixels by `rows` of a view: the 1-bit buffers in black and white,
// the 8-bit buffers as indexes into the view palette.
bool png_encode_view(const std::string& path, const view_image& v, std::vector<std::uint8_t>& png) {
    if (v.mono) {
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(canvas_width) * v.rows);
        for (std::size_t i = 0; i < grey.size(); ++i) {
            grey[i] = (v.pixels[i / 8] & (128u >> (i % 8))) != 0 ? 255 : 0;
        }
        return png_encode(path, PNG_FORMAT_GRAY, grey.data(), canvas_width, v.rows, nullptr, png);
    }
    std::uint8_t palette[256][3];
    view_palette_build(palette);
    return png_encode(path, PNG_FORMAT_RGB_COLORMAP, v.pixels, canvas_width, v.rows, palette, png);
}

// The four windows laid out as the desktop places them, as record draws
// them.
bool png_encode_windows(world& w, const std::string& path, std::vector<std::uint8_t>& png) {
    record_frame frame;
    record_draw(w, view_windows, -1, frame);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame.width) *
                                  static_cast<std::size_t>(frame.rows) * 3);
    record_frame_colours(frame, rgb.data(), 3);
    return png_encode(path, PNG_FORMAT_RGB, rgb.data(), static_cast<std::uint32_t>(frame.width),
                      static_cast<std::uint32_t>(frame.rows), nullptr, png);
}

} // namespace

int cli_render(const cli_render_options& options) {
    cli_interrupt_catch();
    std::vector<file_target> targets;
    if (const int checked =
            cli_paths_check("render", {{"IN", options.in}, {"--script", options.script}},
                            {{"-o", options.out}}, targets);
        checked != cli_exit_ok) {
        return checked;
    }
    world w;
    if (!cli_load_world(w, options.in, arena_sizes[0])) return cli_exit_refused;
    group& g = w.g;
    // Being K must be there before the run, and still there after it.
    const auto no_such_being = [&options, &g] {
        if (options.selected < static_cast<std::int64_t>(g.number_beings)) return false;
        cli_complain("--selected", "there is no being " + std::to_string(options.selected) +
                                       " among the " + std::to_string(g.number_beings) +
                                       ", numbered from 0");
        return true;
    };
    if (no_such_being()) return cli_exit_usage;
    watched_script script;
    if (!options.script.empty() && !cli_script_load(w, options.script, script)) {
        return cli_exit_refused;
    }
    cli_brains_seen(w, (options.view & view_brain) != 0, static_cast<unsigned>(brain_cores()));
    cli_progress progress = cli_progress_start(options.cycles);
    for (std::uint64_t cycle = 1; cycle <= options.cycles; ++cycle) {
        sim_batch(w);
        watched_script_cycle(w, script, cycle);
        if (const int signal = cli_interrupted(); signal != 0) {
            // An image of another cycle than the one asked for is no answer.
            cli_progress_finish(progress, cycle);
            std::fprintf(stderr, "%s: %s: stopped at cycle %llu of %llu; no image is written\n",
                         cli_name, cli_signal_name(signal), static_cast<unsigned long long>(cycle),
                         static_cast<unsigned long long>(options.cycles));
            return 128 + signal;
        }
        cli_progress_update(progress, cycle);
    }
    cli_progress_finish(progress, options.cycles);
    // A failed run of the script dropped it and the beings went on natively;
    // the image is drawn all the same, and where the run failed is told.
    const bool dropped = cli_script_report(w, script);
    if (no_such_being()) return cli_exit_usage;
    if (options.selected >= 0) g.selected = static_cast<std::int32_t>(options.selected);
    // Drawn as the first frame of a world just loaded.
    view_state views;
    if (options.about) about_show(g, views, about_platform_text, about_interface_text);

    std::vector<std::uint8_t> png;
    bool encoded = false;
    if (options.view == view_windows) {
        encoded = png_encode_windows(w, options.out, png);
    } else {
        const view_image view = image_of(g, options.view);
        draw_views(w, views, draw_mode_refresh, view.bit);
        draw_views(w, views, draw_mode_draw, view.bit);
        encoded = png_encode_view(options.out, view, png);
    }
    if (!encoded) return cli_exit_refused;
    const file_write_result put = file_replace(options.out, png.data(), png.size());
    if (!put.ok()) {
        cli_write_failed(options.out, put);
        return cli_exit_refused;
    }
    if (cli_interrupted() != 0) return 128 + cli_interrupted();
    return dropped ? cli_exit_script_dropped : cli_exit_ok;
}
