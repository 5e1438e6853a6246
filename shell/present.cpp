// Presenting the display buffers in the four windows.
#include "shell/present.h"

#include <QImage>
#include <QVector>
#include <QWidget>
#include <cstring>

#include "draw/canvas.h"
#include "draw/palette.h"
#include "shell/shell.h"
#include "sim/records.h"
#include "sim/world.h"

namespace {

QImage images[window_count + 1];

QVector<QRgb> palette_table() {
    std::uint8_t palette[256][3];
    view_palette_build(palette);
    QVector<QRgb> table(256);
    for (int k = 0; k < 256; ++k) table[k] = qRgb(palette[k][0], palette[k][1], palette[k][2]);
    return table;
}

const std::uint8_t* window_buffer(const group& g, int index) {
    return view_buffer(g, window_bit(index));
}

} // namespace

QImage present_new_mono(int rows) {
    QImage image(canvas_width, rows, QImage::Format_Mono);
    // Bit 0 is ink, bit 1 paper.
    image.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    image.fill(1);
    return image;
}

QImage present_new_indexed() {
    QImage image(canvas_width, byte_canvas_rows, QImage::Format_Indexed8);
    image.setColorTable(palette_table());
    image.fill(255);
    return image;
}

void present_load_mono(QImage& image, const std::uint8_t* buffer) {
    // Scan lines may be padded; the buffer's rows are not.
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(image.scanLine(y), buffer + y * mono_row_bytes, mono_row_bytes);
    }
}

void present_load_indexed(QImage& image, const std::uint8_t* buffer) {
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(image.scanLine(y), buffer + y * canvas_width, canvas_width);
    }
}

void present_start() {
    images[window_meters] = present_new_mono(meters_rows);
    images[window_brain] = present_new_mono(brain_view_rows);
    images[window_terrain] = present_new_indexed();
    images[window_map] = present_new_indexed();
}

void present_stop() {
    for (QImage& image : images) image = QImage();
}

void present_buffers(const world& w, std::uint8_t view_bits) {
    const group& g = w.g;
    for (int index = 1; index <= window_count; ++index) {
        if ((view_bits & window_bit(index)) == 0) continue;
        QImage& image = images[index];
        if (image.format() == QImage::Format_Mono) {
            present_load_mono(image, window_buffer(g, index));
        } else {
            present_load_indexed(image, window_buffer(g, index));
        }
        // Painted now, as a copy into the window would be; the window whose
        // paint request runs this frame paints its image when the frame ends.
        QWidget* client = window_client(index);
        if (client != nullptr && client->isVisible() && index != window_painting()) {
            client->repaint();
        }
    }
}

const QImage& present_image(int index) {
    return images[index];
}
