// Writing a recording as an animated GIF.
#include "media/gif_write.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace {

// Colours from rgb() leave the top byte zero, so this equals none of them and each opaque pixel of
// the first layer counts as changed.
constexpr std::uint32_t gif_unshown = 0xFF000000u;

// Called by giflib for its output; a return below `size` tells it that the write failed. While
// discarding, the bytes are claimed as taken but dropped, so that closing can free giflib's memory
// without touching the sink.
int put_bytes(GifFileType* file, const GifByteType* bytes, int size) {
    gif_writer& gif = *static_cast<gif_writer*>(file->UserData);
    if (gif.discarding || size <= 0) return size;
    if (!gif.sink.write(gif.sink.context, bytes, static_cast<std::size_t>(size))) {
        gif.discarding = true;
        gif.status = gif_status::sink_failed;
        return 0;
    }
    return size;
}

// Sets the writer's status after giflib failed with `error`: a refusal of the
// sink stays the sink's, whatever giflib made of it. False, for returning.
bool giflib_failed(gif_writer& gif, int error) {
    if (gif.status == gif_status::ok) {
        gif.status =
            error == E_GIF_ERR_NOT_ENOUGH_MEM ? gif_status::no_memory : gif_status::encoder_failed;
    }
    // Keeps whatever giflib still writes while closing away from the sink.
    gif.discarding = true;
    return false;
}

// Packs as 0xRRGGBB: red 255, green 128, blue 0 give 0xFF8000.
std::uint32_t rgb(const record_colour& c) {
    return std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
}

// A colour table of `colours` followed by black up to a power of two of at
// least `entries` (and 2) entries, as red, green, blue bytes.
std::vector<std::uint8_t> table_of(const std::vector<record_colour>& colours, std::size_t entries) {
    // Five entries go 2, 4, 8 and make a table of 24 bytes. `entries` must not be less than the
    // number of colours, or the copying below would run past the end.
    std::size_t size = 2;
    while (size < entries) size *= 2;
    std::vector<std::uint8_t> table(size * 3, 0);
    for (std::size_t k = 0; k < colours.size(); ++k) {
        table[3 * k] = colours[k].red;
        table[3 * k + 1] = colours[k].green;
        table[3 * k + 2] = colours[k].blue;
    }
    return table;
}

// giflib copies the maps it is given; the caller frees its own.
ColorMapObject* map_of(const std::vector<std::uint8_t>& table) {
    return GifMakeMapObject(static_cast<int>(table.size() / 3),
                            reinterpret_cast<const GifColorType*>(table.data()));
}

// layer_write indexes by these sizes and pixels without checking again, so a layer must pass here
// first. The transparent index must lie outside the colours: with 16 colours, 16 to 255 are
// accepted and 15 is refused; with 256, only -1 is left.
bool layer_valid(const gif_writer& gif, const record_layer& layer) {
    const std::size_t colours = layer.colours.size();
    if (colours == 0 || colours > 256) return false;
    if (layer.transparent != -1 &&
        (layer.transparent < static_cast<std::int32_t>(colours) || layer.transparent > 255)) {
        return false;
    }
    if (layer.pixels.size() !=
        static_cast<std::size_t>(gif.width) * static_cast<std::size_t>(gif.rows))
        return false;
    for (const std::uint8_t p : layer.pixels) {
        if (p >= colours && p != layer.transparent) return false;
    }
    return true;
}

bool header_write(gif_writer& gif, const record_frame& frame) {
    const std::int32_t s = gif.settings.scale;
    // The scale is tested first because the later tests divide by it. Dividing the limit instead
    // of multiplying the side avoids overflow: a limit of 1000 at scale 3 would admit a width of
    // 333.
    if (s < 1 || s > gif_scale_most || frame.width < 1 || frame.rows < 1 ||
        frame.width > gif_side_most / s || frame.rows > gif_side_most / s) {
        gif.status = gif_status::too_large;
        return false;
    }
    gif.width = frame.width;
    gif.rows = frame.rows;
    int error = 0;
    // giflib keeps the address of the writer for put_bytes, so the writer must not move while the
    // file is open.
    gif.file = EGifOpen(&gif, put_bytes, &error);
    if (gif.file == nullptr) {
        gif.status = gif_status::no_memory;
        return false;
    }
    // The extensions below need GIF89, and the version is written with the screen descriptor, so
    // it has to be chosen before that.
    EGifSetGifVersion(gif.file, true);
    // The first picture's colours serve every later image that has the same.
    const record_layer& first = frame.layers[0];
    // Kept with its padding, because layer_write compares whole padded tables to decide whether an
    // image can do without its own.
    gif.global = table_of(first.colours, first.colours.size());
    ColorMapObject* map = map_of(gif.global);
    if (map == nullptr) {
        gif.status = gif_status::no_memory;
        return false;
    }
    const int put = EGifPutScreenDesc(gif.file, gif.width * s, gif.rows * s, 8, 0, map);
    GifFreeMapObject(map);
    if (put == GIF_ERROR) return giflib_failed(gif, gif.file->Error);
    // Repeated for ever.
    static const GifByteType netscape[] = "NETSCAPE2.0";
    // A sub-block number, then a loop count of two bytes in which zero means without end.
    static const GifByteType repeat[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif.file, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif.file, 11, netscape) == GIF_ERROR ||
        EGifPutExtensionBlock(gif.file, 3, repeat) == GIF_ERROR ||
        EGifPutExtensionTrailer(gif.file) == GIF_ERROR) {
        return giflib_failed(gif, gif.file->Error);
    }
    // One entry for each unscaled pixel: the colour a viewer has there after the images so far.
    // Scaling happens only on output.
    gif.shown.assign(static_cast<std::size_t>(gif.width) * static_cast<std::size_t>(gif.rows),
                     gif_unshown);
    return true;
}

// One layer as one image: the rectangle of the pixels it changes, the rest of
// the rectangle transparent where an index is free for it.
bool layer_write(gif_writer& gif, const record_layer& layer, bool last) {
    // The colour of each index; the transparent one matches nothing shown,
    // and neither does unshown.
    constexpr std::uint32_t none = 0xFE000000u;
    std::uint32_t colour[256];
    for (std::size_t k = 0; k < 256; ++k) {
        colour[k] = k < layer.colours.size() ? rgb(layer.colours[k]) : none;
    }
    const std::int32_t w = gif.width;
    // An inside-out rectangle, which the first changed pixel turns into a real one; `right` still
    // at -1 afterwards means that nothing changed.
    std::int32_t left = w, top = gif.rows, right = -1, bottom = -1;
    for (std::int32_t y = 0; y < gif.rows; ++y) {
        const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        const std::uint8_t* pixels = layer.pixels.data() + at;
        const std::uint32_t* shown = gif.shown.data() + at;
        std::int32_t first = -1, last_changed = -1;
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint32_t c = colour[pixels[x]];
            if (c == none || shown[x] == c) continue;
            if (first < 0) first = x;
            last_changed = x;
        }
        if (first < 0) continue;
        left = std::min(left, first);
        right = std::max(right, last_changed);
        top = std::min(top, y);
        // Rows are visited downwards, so the latest changed row is the lowest.
        bottom = y;
    }
    // A picture that changes nothing still takes its time: one pixel.
    if (right < 0) left = right = top = bottom = 0;

    const std::size_t colours = layer.colours.size();
    // The index for "leave as it is": the layer's own transparent one, else the first past its
    // colours (16 for 16 colours), else none when all 256 are taken.
    const std::int32_t spare = layer.transparent >= 0 ? layer.transparent
                               : colours < 256        ? static_cast<std::int32_t>(colours)
                                                      : -1;
    bool spare_used = false;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(right - left + 1) *
                                    static_cast<std::size_t>(bottom - top + 1));
    std::size_t n = 0;
    for (std::int32_t y = top; y <= bottom; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
        for (std::int32_t x = left; x <= right; ++x, ++n) {
            const std::size_t at = row + static_cast<std::size_t>(x);
            const std::uint8_t p = layer.pixels[at];
            const std::uint32_t c = colour[p];
            if (c != none && gif.shown[at] != c) {
                image[n] = p;
                // Updated at once, so that the next layer, even of the same picture, is compared
                // with what this one leaves on the screen.
                gif.shown[at] = c;
            } else if (spare >= 0) {
                // Unchanged, so whatever shows there already is right.
                image[n] = static_cast<std::uint8_t>(spare);
                spare_used = true;
            } else {
                // Without a spare index all 256 are colours, so this pixel is opaque and already
                // shows; painting it again changes nothing.
                image[n] = p;
            }
        }
    }

    GraphicsControlBlock control{};
    // Each image must stay in place under the next, as `shown` assumes.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    // Only the last layer carries the delay, so three layers with a delay of 5 get 0, 0 and 5 and
    // pass as one picture.
    control.DelayTime = last ? gif.settings.delay : 0;
    control.TransparentColor = spare_used ? spare : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif.file, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR) {
        return giflib_failed(gif, gif.file->Error);
    }

    // The spare index must lie inside the table. With 16 colours and spare 16, 17 entries round up
    // to 32; without the spare, 16 suffice. So the same colours may match the global table in one
    // image and need a local one in the next.
    const std::vector<std::uint8_t> table =
        table_of(layer.colours, spare_used ? static_cast<std::size_t>(spare) + 1 : colours);
    ColorMapObject* local = nullptr;
    if (table != gif.global) {
        local = map_of(table);
        if (local == nullptr) {
            gif.status = gif_status::no_memory;
            return false;
        }
    } else if (gif.file->Image.ColorMap != nullptr) {
        // giflib drops the table of the image before, without freeing it,
        // when the next image has none of its own.
        GifFreeMapObject(gif.file->Image.ColorMap);
        // Cleared so that giflib cannot free the same map again.
        gif.file->Image.ColorMap = nullptr;
    }
    const std::int32_t s = gif.settings.scale;
    const std::int32_t width = right - left + 1;
    // A rectangle starting at column 3 and 2 pixels wide becomes, at scale 4, column 12 and width
    // 8. The limits in header_write keep these products in range.
    const int put = EGifPutImageDesc(gif.file, left * s, top * s, width * s, (bottom - top + 1) * s,
                                     false, local);
    // Freed before the result is tested, so that neither outcome leaks it.
    if (local != nullptr) GifFreeMapObject(local);
    if (put == GIF_ERROR) return giflib_failed(gif, gif.file->Error);
    gif.line.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(s));
    for (std::int32_t y = 0; y <= bottom - top; ++y) {
        std::uint8_t* row =
            image.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        if (s > 1) {
            for (std::int32_t x = 0; x < width; ++x) {
                // Pixels 7 and 9 at scale 3 become 7 7 7 9 9 9.
                std::memset(gif.line.data() +
                                static_cast<std::size_t>(x) * static_cast<std::size_t>(s),
                            row[x], static_cast<std::size_t>(s));
            }
            row = gif.line.data();
        }
        // The widened row is repeated `s` times, which gives giflib exactly the number of lines
        // the descriptor promised.
        for (std::int32_t copy = 0; copy < s; ++copy) {
            if (EGifPutLine(gif.file, row, width * s) == GIF_ERROR) {
                return giflib_failed(gif, gif.file->Error);
            }
        }
    }
    return true;
}

} // namespace

// A writer used before is closed first, or its giflib file would leak when the writer is
// overwritten. Nothing reaches the sink yet: the header waits for the first picture, which sets
// the size.
void gif_write_start(gif_writer& gif, const gif_sink& sink, const gif_settings& settings) {
    gif_write_abandon(gif);
    gif = gif_writer{};
    gif.sink = sink;
    gif.settings = settings;
}

gif_status gif_write_frame(gif_writer& gif, const record_frame& frame) {
    // A failure is final: later pictures are turned away with the same status until
    // gif_write_start.
    if (gif.status != gif_status::ok) return gif.status;
    if (frame.layers.empty()) return gif.status = gif_status::bad_frame;
    if (gif.file == nullptr && !header_write(gif, frame)) return gif.status;
    if (frame.width != gif.width || frame.rows != gif.rows)
        return gif.status = gif_status::bad_frame;
    // All layers are checked before any is encoded, so a bad one does not leave half a picture
    // behind.
    for (const record_layer& layer : frame.layers) {
        if (!layer_valid(gif, layer)) return gif.status = gif_status::bad_frame;
    }
    for (std::size_t k = 0; k < frame.layers.size(); ++k) {
        if (!layer_write(gif, frame.layers[k], k + 1 == frame.layers.size())) return gif.status;
    }
    ++gif.frames;
    return gif_status::ok;
}

gif_status gif_write_finish(gif_writer& gif) {
    // Without a picture there is not even a header, so an empty recording counts as a failure.
    if (gif.status == gif_status::ok && gif.frames == 0) gif.status = gif_status::bad_frame;
    if (gif.status != gif_status::ok) {
        gif_write_abandon(gif);
        return gif.status;
    }
    int error = 0;
    // Closing writes the trailer through put_bytes, so discarding must still be off here. If the
    // sink refuses it, put_bytes sets the status itself, whatever giflib returns.
    const int closed = EGifCloseFile(gif.file, &error);
    gif.file = nullptr;
    if (closed == GIF_ERROR) giflib_failed(gif, error);
    gif.discarding = true;
    return gif.status;
}

// Leaves the status alone, so the reason for a failure survives, and does nothing when no file is
// open, so it may be called repeatedly.
void gif_write_abandon(gif_writer& gif) {
    if (gif.file == nullptr) return;
    gif.discarding = true;
    int error = 0;
    EGifCloseFile(gif.file, &error);
    gif.file = nullptr;
}

const char* gif_status_text(gif_status status) {
    switch (status) {
    case gif_status::ok:
        return "written";
    case gif_status::sink_failed:
        return "the GIF could not be written";
    case gif_status::no_memory:
        return "there is no memory to encode the GIF";
    case gif_status::bad_frame:
        return "a picture does not fit the GIF";
    case gif_status::too_large:
        return "the picture is too large for a GIF";
    // Leaves the switch for the text below, which also answers a value outside the enumeration.
    case gif_status::encoder_failed:
        break;
    }
    return "the GIF encoder failed";
}
