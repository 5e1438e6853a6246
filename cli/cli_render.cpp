// The render command: one view of a loaded world, drawn as a frame draws it,
// written as a PNG image.
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "draw/canvas.h"
#include "draw/draw_views.h"
#include "draw/font.h"
#include "draw/palette.h"
#include "sim/arena.h"
#include "sim/world.h"

namespace {

struct view_buffer {
    std::uint8_t bit;
    const std::uint8_t* pixels;
    std::uint32_t rows;
    bool mono;
};

view_buffer buffer_of(const group& g, cli_view view) {
    switch (view) {
    case cli_view::meters:
        return {view_meters, arena_meters(g), meters_rows, true};
    case cli_view::brain:
        return {view_brain, arena_brain_view(g), brain_view_rows, true};
    case cli_view::terrain:
        return {view_terrain, arena_terrain(g), byte_canvas_rows, false};
    case cli_view::map:
        break;
    }
    return {view_map, arena_map(g), byte_canvas_rows, false};
}

// Writes the 256 pixels by `rows` of a view: the 1-bit buffers in black and
// white, the 8-bit buffers as indexes into the view palette.
bool png_write_view(cli_output& out, const view_buffer& v) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = canvas_width;
    image.height = v.rows;
    int written = 0;
    if (v.mono) {
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(canvas_width) * v.rows);
        for (std::size_t i = 0; i < grey.size(); ++i) {
            grey[i] = (v.pixels[i / 8] & (128u >> (i % 8))) != 0 ? 255 : 0;
        }
        image.format = PNG_FORMAT_GRAY;
        written = png_image_write_to_stdio(&image, out.file, 0, grey.data(), canvas_width, nullptr);
    } else {
        std::uint8_t palette[256][3];
        view_palette_build(palette);
        image.format = PNG_FORMAT_RGB_COLORMAP;
        image.colormap_entries = 256;
        written = png_image_write_to_stdio(&image, out.file, 0, v.pixels, canvas_width, palette);
    }
    if (written == 0) {
        cli_complain(out.path, image.message[0] != '\0' ? image.message : "cannot write the image");
        png_image_free(&image);
        out.failed = true;
    }
    return cli_output_close(out) && written != 0;
}

} // namespace

int cli_render(const cli_render_options& options) {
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
    if (no_such_being()) {
        sim_close(w);
        return cli_exit_usage;
    }
    w.brains.sweep = options.view == cli_view::brain;
    // The image is opened before the run, so that a bad path is told at once.
    cli_output out;
    if (!cli_output_open(out, options.out)) {
        sim_close(w);
        return cli_exit_refused;
    }
    cli_progress progress = cli_progress_start(options.cycles);
    for (std::uint64_t cycle = 1; cycle <= options.cycles; ++cycle) {
        sim_batch(w);
        cli_progress_update(progress, cycle);
    }
    cli_progress_finish(progress);
    if (no_such_being()) {
        cli_output_close(out);
        std::remove(options.out.c_str());
        sim_close(w);
        return cli_exit_usage;
    }
    if (options.selected >= 0) g.selected = static_cast<std::int32_t>(options.selected);
    if (options.about) about_show(w, about_platform_text, about_interface_text);

    const view_buffer view = buffer_of(g, options.view);
    draw_views(w, draw_mode_refresh, view.bit);
    draw_views(w, draw_mode_draw, view.bit);
    const bool written = png_write_view(out, view);
    sim_close(w);
    return written ? cli_exit_ok : cli_exit_refused;
}
