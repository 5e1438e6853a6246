// Reading an animated GIF back with giflib's own reader, and showing it as a
// viewer does: every image drawn over the ones before, in its own colour
// table, its transparent pixels leaving what was there; images shown for no
// time belong to the picture of the next one.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// A pixel no image has drawn yet.
inline constexpr std::uint32_t gif_decode_unset = 0xFF000000u;

// A whole picture as a viewer would see it, not just the part its images changed. Pixels still
// holding gif_decode_unset cannot pass for a colour, since colours leave the top byte 0.
struct gif_picture {
    std::vector<std::uint32_t> pixels; // 0xRRGGBB, rows from the top
    int delay = 0;                     // hundredths of a second
    int images = 0;                    // images that made it
};

// Check valid() before using the rest: pictures may already hold entries when a later image sets
// the error.
struct gif_movie {
    std::string error; // empty when the file was read whole
    int width = 0;
    int rows = 0;
    bool repeats_for_ever = false;
    bool global_table = false;
    int local_tables = 0;
    std::vector<gif_picture> pictures;

    bool valid() const { return error.empty(); }
};

namespace gif_decode_detail {

// Only borrows the string, which must stay alive until the file is closed. Since at never passes
// the size, the subtraction in read_bytes cannot wrap.
struct reader {
    const std::string* bytes;
    std::size_t at;
};

// Near the end it hands over what is left and returns the short count, which giflib takes as a
// failed read; a truncated file thus becomes an error in gif_decode.
inline int read_bytes(GifFileType* file, GifByteType* out, int size) {
    reader& r = *static_cast<reader*>(file->UserData);
    const std::size_t left = r.bytes->size() - r.at;
    const std::size_t n = std::min(static_cast<std::size_t>(size), left);
    std::memcpy(out, r.bytes->data() + r.at, n);
    r.at += n;
    return static_cast<int>(n);
}

// Looks for the application block and the data block right after it. Byte 0 of the data is the
// block's id, 1, and the next two are the repeat count, where 0 means without end. Lengths are
// tested before any bytes are read.
inline bool is_repeat_block(const SavedImage& image) {
    for (int k = 0; k + 1 < image.ExtensionBlockCount; ++k) {
        const ExtensionBlock& app = image.ExtensionBlocks[k];
        const ExtensionBlock& data = image.ExtensionBlocks[k + 1];
        if (app.Function == APPLICATION_EXT_FUNC_CODE && app.ByteCount == 11 &&
            std::memcmp(app.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount == 3 &&
            data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0) {
            return true;
        }
    }
    return false;
}

} // namespace gif_decode_detail

inline gif_movie gif_decode(const std::string& bytes) {
    using namespace gif_decode_detail;
    gif_movie movie;
    reader r{&bytes, 0};
    int error = 0;
    GifFileType* file = DGifOpen(&r, read_bytes, &error);
    if (file == nullptr) {
        movie.error = std::string("not a GIF: ") + GifErrorString(error);
        return movie;
    }
    // The error text is fetched before closing, because closing frees the file object that holds
    // the code.
    if (DGifSlurp(file) == GIF_ERROR) {
        movie.error = std::string("cannot read it whole: ") + GifErrorString(file->Error);
        DGifCloseFile(file, &error);
        return movie;
    }
    movie.width = file->SWidth;
    movie.rows = file->SHeight;
    movie.global_table = file->SColorMap != nullptr;
    // One canvas serves all images, so each draws over what earlier ones left.
    std::vector<std::uint32_t> canvas(static_cast<std::size_t>(movie.width * movie.rows),
                                      gif_decode_unset);
    int images = 0;
    for (int i = 0; i < file->ImageCount && movie.error.empty(); ++i) {
        const SavedImage& image = file->SavedImages[i];
        // The repeat block comes ahead of the first image, and giflib attaches extensions to the
        // image that follows them.
        if (i == 0) movie.repeats_for_ever = is_repeat_block(image);
        // These values stand for an image without a control block. Its disposal is then
        // unspecified, so the next test refuses it.
        GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
        DGifSavedExtensionToGCB(file, i, &control);
        // The canvas is never cleared or restored between images, which matches a viewer only when
        // each image is left in place.
        if (control.DisposalMode != DISPOSE_DO_NOT) {
            movie.error = "image " + std::to_string(i) + " is not left in place";
            break;
        }
        const GifImageDesc& d = image.ImageDesc;
        const ColorMapObject* map = d.ColorMap != nullptr ? d.ColorMap : file->SColorMap;
        if (d.ColorMap != nullptr) ++movie.local_tables;
        // These bounds keep every canvas write below inside the vector.
        if (map == nullptr || d.Left < 0 || d.Top < 0 || d.Left + d.Width > movie.width ||
            d.Top + d.Height > movie.rows || d.Interlace) {
            movie.error = "image " + std::to_string(i) + " has no table or lies outside";
            break;
        }
        for (int y = 0; y < d.Height; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                const int p = image.RasterBits[y * d.Width + x];
                // Tested before the table's size, since the transparent index may lie just past
                // it, such as index 3 with three colours.
                if (p == control.TransparentColor) continue;
                if (p >= map->ColorCount) {
                    movie.error = "image " + std::to_string(i) + " points past its table";
                    break;
                }
                const GifColorType c = map->Colors[p];
                canvas[static_cast<std::size_t>((d.Top + y) * movie.width + d.Left + x)] =
                    std::uint32_t{c.Red} << 16 | std::uint32_t{c.Green} << 8 | c.Blue;
            }
        }
        ++images;
        // An image without delay waits for the next: delays 0 and 7 make one picture with delay 7
        // and images 2. The last image always completes a picture, even with delay 0.
        if (control.DelayTime != 0 || i + 1 == file->ImageCount) {
            movie.pictures.push_back({canvas, control.DelayTime, images});
            images = 0;
        }
    }
    DGifCloseFile(file, &error);
    return movie;
}
