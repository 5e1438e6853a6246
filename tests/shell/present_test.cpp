// Presenting: each window's image is its buffer, pixel for pixel, refreshed
// only when its bit is presented; and paint requests drive the frames.
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <cstring>

#include "draw/palette.h"
#include "shell/present.h"
#include "shell_fixture.h"
#include "sim/records.h"

namespace {

// Returns the live buffer in the world's arena, not a copy, so writing through it changes what the
// next present will show. Any index other than Meters, Brain or Terrain gives the Map.
std::uint8_t* buffer_of(int index) {
    const group& g = test_world().g;
    switch (index) {
    case window_meters:
        return arena_meters(g);
    case window_brain:
        return arena_brain_view(g);
    case window_terrain:
        return arena_terrain(g);
    default:
        return arena_map(g);
    }
}

// Terrain and Map share the default because both hold one byte for each of 256 by 256 cells; the
// other two pack eight pixels into a byte.
std::size_t size_of(int index) {
    switch (index) {
    case window_meters:
        return arena_meters_size;
    case window_brain:
        return arena_brain_view_size;
    default:
        return map_cells;
    }
}

// The same seed always gives the same bytes, so a failure can be repeated. Callers use different
// seeds for each window and round, so a mixed up or stale image shows as a difference.
void scribble(int index, std::uint32_t seed) {
    QRandomGenerator random(seed);
    std::uint8_t* buffer = buffer_of(index);
    for (std::size_t k = 0; k < size_of(index); ++k) {
        buffer[k] = static_cast<std::uint8_t>(random.bounded(256));
    }
}

// The colour the buffer asks for at (x, y), read straight from its bytes.
QRgb buffer_colour(int index, int x, int y) {
    const std::uint8_t* buffer = buffer_of(index);
    if (index == window_meters || index == window_brain) {
        // A row is 32 bytes and the highest bit is the leftmost pixel. For (10, 1) that is byte 1
        // * 32 + 1 = 33 and bit 7 - 2 = 5; a set bit is white.
        const bool white = (buffer[y * 32 + x / 8] >> (7 - x % 8)) & 1;
        return white ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
    }
    std::uint8_t palette[256][3];
    view_palette_build(palette);
    // Here a byte is a whole pixel, and its value picks one of the 256 palette entries.
    const std::uint8_t* c = palette[buffer[y * 256 + x]];
    return qRgb(c[0], c[1], c[2]);
}

// The first pixel where the image differs from the buffer, or an empty text.
QByteArray difference(int index, const QImage& image) {
    const int rows = index == window_meters ? 50 : 256;
    // Checked first because the loops below read pixels by position and rely on these dimensions.
    if (image.width() != 256 || image.height() != rows) return "size";
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < 256; ++x) {
            if (image.pixel(x, y) != buffer_colour(index, x, y)) {
                return "window " + QByteArray::number(index) + " at " + QByteArray::number(x) +
                       "," + QByteArray::number(y);
            }
        }
    }
    return {};
}

} // namespace

// Most tests fill the buffers with known noise, present some of them, and compare the images with
// the bytes.
class present_test : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init() { shell_test_start(); }
    void cleanup() { shell_test_stop(); }

    void images_are_their_buffers() {
        for (int index = 1; index <= window_count; ++index) {
            scribble(index, static_cast<std::uint32_t>(index));
            // Presents one window at a time by its own bit: 1, 2, 4, then 8.
            present_buffers(test_world(), static_cast<std::uint8_t>(1 << (index - 1)));
            const QByteArray diff = difference(index, present_image(index));
            QVERIFY2(diff.isEmpty(), diff);
        }
        QCOMPARE(present_image(window_meters).format(), QImage::Format_Mono);
        QCOMPARE(present_image(window_map).format(), QImage::Format_Indexed8);
    }

    void corner_pixels() {
        std::uint8_t* meters = buffer_of(window_meters);
        std::memset(meters, 0, arena_meters_size);
        // Only the top bit is set, so pixel 0 is white and pixels 1 to 7 are black. With the bit
        // order reversed, the white pixel would be at 7.
        meters[0] = 0x80;
        std::uint8_t* map = buffer_of(window_map);
        // The last cell, 255 * 256 + 255 = 65535, is the bottom right pixel.
        map[65535] = 128;
        present_buffers(test_world(), 1 | 8);
        const QImage& m = present_image(window_meters);
        QCOMPARE(m.pixel(0, 0), qRgb(255, 255, 255));
        for (int x = 1; x < 8; ++x) QCOMPARE(m.pixel(x, 0), qRgb(0, 0, 0));
        std::uint8_t palette[256][3];
        view_palette_build(palette);
        QCOMPARE(present_image(window_map).pixel(255, 255),
                 qRgb(palette[128][0], palette[128][1], palette[128][2]));
    }

    void only_presented_windows_change() {
        for (int index = 1; index <= window_count; ++index)
            scribble(index, 10u + static_cast<std::uint32_t>(index));
        present_buffers(test_world(), 15);
        // One element more than there are windows, so that the array can be indexed by window
        // number; element 0 stays unused.
        QImage before[window_count + 1];
        for (int index = 1; index <= window_count; ++index) before[index] = present_image(index);
        // All four buffers change, but only the Brain's bit, 2, is presented next. The other three
        // images must therefore still show the first round.
        for (int index = 1; index <= window_count; ++index)
            scribble(index, 20u + static_cast<std::uint32_t>(index));
        present_buffers(test_world(), 2);
        QVERIFY(difference(window_brain, present_image(window_brain)).isEmpty());
        for (int index : {window_meters, window_terrain, window_map}) {
            QVERIFY2(present_image(index) == before[index], QByteArray::number(index));
        }
    }

    void windows_paint_their_images_at_the_top_left() {
        for (int index = 1; index <= window_count; ++index)
            scribble(index, 30u + static_cast<std::uint32_t>(index));
        present_buffers(test_world(), 15);
        for (int index = 1; index <= window_count; ++index) {
            // grab renders the client widget itself, so this tests the painting and not only the
            // stored image. An image drawn off the corner, or a client of another size, would be
            // reported.
            const QImage shown = window_client(index)->grab().toImage();
            const QByteArray diff = difference(index, shown);
            QVERIFY2(diff.isEmpty(), diff);
        }
    }

    void a_frame_presents_what_it_drew() {
        // Paused, a frame redraws and presents the Brain view only.
        shell_command(test_world(), command_pause);
        for (int index = 1; index <= window_count; ++index)
            scribble(index, 40u + static_cast<std::uint32_t>(index));
        present_buffers(test_world(), 15);
        QImage map_before = present_image(window_map);
        // Clears requests left over from earlier steps; a pending Map bit would make the frame
        // present the Map as well.
        shell_screen().redraw = 0;
        shell_frame();
        QVERIFY(present_image(window_map) == map_before);
        // The Brain buffer was presented with the view drawn, then erased
        // to white: the image is not white, the buffer is.
        const QImage& brain = present_image(window_brain);
        bool inked = false;
        for (int y = 0; y < 256 && !inked; ++y) {
            for (int x = 0; x < 256 && !inked; ++x) inked = brain.pixel(x, y) == qRgb(0, 0, 0);
        }
        QVERIFY(inked);
        const std::uint8_t* buffer = buffer_of(window_brain);
        // Eight white pixels in each byte.
        for (std::size_t k = 0; k < arena_brain_view_size; ++k) QCOMPARE(buffer[k], 0xFF);
    }

    void paint_requests_run_frames_and_dialogs_stop_the_cycles() {
        shell_set_frames(true);
        const group& g = test_world().g;
        // The count before waiting. No frame is run by hand in this test, so growth has to come
        // from paint requests.
        const std::uint64_t frames = shell_frames_run();
        QTRY_VERIFY_WITH_TIMEOUT(shell_frames_run() > frames, 10000);

        // While a dialog is up, paint requests still run frames, but no cycle.
        fake_dialogs fake;
        fake.install();
        std::uint16_t time_in_dialog = 0;
        std::uint64_t frames_in_dialog = 0;
        // Runs in place of the open dialog, inside shell_command, so everything measured here
        // happens while the shell believes a dialog is up.
        file_ui().open = [&](const char*, const char*) {
            const std::uint16_t time = g.land->time;
            const std::uint64_t start = shell_frames_run();
            QElapsedTimer waited;
            // The loop ends after six frames or ten seconds, whichever comes first. qWait handles
            // events, which lets paint requests through while this function has not yet returned.
            waited.start();
            while (shell_frames_run() <= start + 5 && waited.elapsed() < 10000) QTest::qWait(10);
            frames_in_dialog = shell_frames_run() - start;
            // The subtraction is cast back to 16 bits so that the difference stays right even if
            // the time wraps.
            time_in_dialog = static_cast<std::uint16_t>(g.land->time - time);
            return std::string();
        };
        shell_command(test_world(), command_open);
        QVERIFY(frames_in_dialog > 5);
        QCOMPARE(time_in_dialog, std::uint16_t{0});
        // The flag must be cleared once the dialog returns, or the cycles would never start again;
        // the final wait checks that they do.
        QVERIFY(!shell_screen().frame.file_dialog_open);
        const std::uint16_t time = g.land->time;
        QTRY_VERIFY_WITH_TIMEOUT(g.land->time != time, 10000);
    }

    void a_window_shown_again_is_presented_even_while_paused() {
        shell_command(test_world(), command_pause);
        shell_command(test_world(), command_hide_map);
        shell_frame();
        // Noise is put into both the buffer and the image while the window is hidden, so the
        // heights can be found later only if showing the window refreshes both.
        scribble(window_map, 50);
        present_buffers(test_world(), 8);
        shell_command(test_world(), command_hide_map);
        // Showing the window has to request the Map's bit, since a paused frame would otherwise
        // leave the Map's image alone.
        QVERIFY(shell_screen().redraw & 8);
        shell_frame();
        // The refreshed heights reached the image: all but the being marks
        // show the height map.
        const group& g = test_world().g;
        std::uint8_t palette[256][3];
        view_palette_build(palette);
        const std::uint8_t* heights = land_heights(g);
        const QImage& image = present_image(window_map);
        int same = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const std::uint8_t* c = palette[heights[y * 256 + x]];
                // The comparison adds 1 for a match and 0 otherwise.
                same += image.pixel(x, y) == qRgb(c[0], c[1], c[2]);
            }
        }
        // Of the 65536 pixels, up to 5535 may differ, which leaves room for the marks of the
        // beings.
        QVERIFY2(same > 60000, QByteArray::number(same));
    }
};

// Creates the QApplication that the windows and their images are tested under.
QTEST_MAIN(present_test)
#include "present_test.moc"
