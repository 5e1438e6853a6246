// The GIF writer: pictures read back with giflib's reader come out pixel for
// pixel as they went in, at any scale, with and without room for a
// transparent index, in one layer or two; only what changed is written; and
// every failure is told, never written past.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/record.h"
#include "media/gif_write.h"
#include "tests/gif_decode.h"
#include "tests/record_fixture.h"
#include "tests/test_world.h"

namespace {

// Bytes in memory; refuses everything past `limit` when it is set.
struct memory_sink {
    std::string bytes;
    std::size_t limit = 0;
    int refusals = 0;
};

bool memory_write(void* context, const std::uint8_t* bytes, std::size_t size) {
    memory_sink& m = *static_cast<memory_sink*>(context);
    if (m.limit != 0 && m.bytes.size() + size > m.limit) {
        ++m.refusals;
        return false;
    }
    m.bytes.append(reinterpret_cast<const char*>(bytes), size);
    return true;
}

// A fixed stream of numbers, the same on every run.
struct numbers {
    std::uint32_t state = 12345;
    std::uint32_t next() {
        state = state * 1103515245u + 12345u;
        return state >> 8;
    }
};

record_colour colour_of(std::uint32_t n) {
    return {static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 8),
            static_cast<std::uint8_t>(n)};
}

// `count` distinct colours.
std::vector<record_colour> colours(std::size_t count, std::uint32_t salt) {
    std::vector<record_colour> out;
    for (std::size_t k = 0; k < count; ++k) {
        out.push_back(colour_of(static_cast<std::uint32_t>(k) * 0x010305u + salt));
    }
    return out;
}

record_layer layer(std::int32_t width, std::int32_t rows, std::vector<record_colour> table,
                   numbers& n) {
    record_layer l;
    l.colours = std::move(table);
    for (std::int32_t i = 0; i < width * rows; ++i) {
        l.pixels.push_back(static_cast<std::uint8_t>(n.next() % l.colours.size()));
    }
    return l;
}

// Pictures of every kind the writer meets, one after another.
std::vector<record_frame> mixed_pictures(std::int32_t width, std::int32_t rows) {
    numbers n;
    std::vector<record_frame> out;
    const auto frame = [&](std::vector<record_layer> layers) {
        record_frame f;
        f.cycle = out.size();
        f.width = width;
        f.rows = rows;
        f.layers = std::move(layers);
        out.push_back(f);
    };
    frame({layer(width, rows, colours(200, 7), n)}); // room for a transparent index
    record_frame changed = out.back();
    for (int k = 0; k < 9; ++k) {
        changed.layers[0].pixels[n.next() % static_cast<std::uint32_t>(width * rows)] = 3;
    }
    frame(changed.layers);                           // a few pixels changed
    frame(changed.layers);                           // nothing changed
    frame({layer(width, rows, colours(256, 1), n)}); // a full table: no room
    // Two layers, each pixel opaque in one.
    record_layer below = layer(width, rows, colours(255, 99), n);
    below.transparent = 255;
    record_layer above = layer(width, rows, colours(3, 5000), n);
    above.transparent = 3;
    for (std::size_t i = 0; i < below.pixels.size(); ++i) {
        if (n.next() % 5 == 0) {
            below.pixels[i] = 255;
        } else {
            above.pixels[i] = 3;
        }
    }
    frame({below, above});
    frame({layer(width, rows, {{0, 0, 0}, {255, 255, 255}}, n)}); // black and white
    return out;
}

// A picture's colours, each pixel made scale × scale.
std::vector<std::uint32_t> enlarged(const record_frame& f, std::int32_t scale) {
    const std::vector<std::uint32_t> small = record_frame_colours(f);
    std::vector<std::uint32_t> out;
    for (std::int32_t y = 0; y < f.rows * scale; ++y) {
        for (std::int32_t x = 0; x < f.width * scale; ++x) {
            out.push_back(small[static_cast<std::size_t>(y / scale * f.width + x / scale)]);
        }
    }
    return out;
}

std::string encoded(const std::vector<record_frame>& frames, const gif_settings& settings) {
    memory_sink sink;
    gif_writer gif;
    gif_write_start(gif, gif_sink{&sink, memory_write}, settings);
    for (const record_frame& f : frames) EXPECT_EQ(gif_write_frame(gif, f), gif_status::ok);
    EXPECT_EQ(gif_write_finish(gif), gif_status::ok);
    return sink.bytes;
}

TEST(GifWrite, PicturesComeBackExactlyAtEveryScale) {
    const std::vector<record_frame> frames = mixed_pictures(37, 23);
    for (const std::int32_t scale : {1, 3}) {
        SCOPED_TRACE(scale);
        const gif_movie movie = gif_decode(encoded(frames, gif_settings{scale, 7}));
        ASSERT_TRUE(movie.valid()) << movie.error;
        EXPECT_EQ(movie.width, 37 * scale);
        EXPECT_EQ(movie.rows, 23 * scale);
        EXPECT_TRUE(movie.repeats_for_ever);
        EXPECT_TRUE(movie.global_table);
        ASSERT_EQ(movie.pictures.size(), frames.size());
        for (std::size_t k = 0; k < frames.size(); ++k) {
            SCOPED_TRACE("picture " + std::to_string(k));
            EXPECT_EQ(movie.pictures[k].delay, 7);
            EXPECT_EQ(movie.pictures[k].images, static_cast<int>(frames[k].layers.size()));
            EXPECT_TRUE(movie.pictures[k].pixels == enlarged(frames[k], scale));
        }
    }
}

// A picture of the 258 colours of a real world: Map heights of every value,
// both reds, white and the background between the windows.
TEST(GifWrite, ARecordedPictureOfMoreThan256ColoursComesBackExactly) {
    group& g = record_world_of_258_colours();
    std::vector<record_frame> frames(2);
    ASSERT_TRUE(record_draw(test_world(), view_windows, -1, frames[0]));
    ASSERT_EQ(frames[0].layers.size(), 2u);
    g.beings[2].location_x = 120 * 64;
    ASSERT_TRUE(record_draw(test_world(), view_windows, -1, frames[1]));
    const gif_movie movie = gif_decode(encoded(frames, gif_settings{1, 10}));
    ASSERT_TRUE(movie.valid()) << movie.error;
    ASSERT_EQ(movie.pictures.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(movie.pictures[k].images, 2);
        EXPECT_TRUE(movie.pictures[k].pixels == record_frame_colours(frames[k]));
    }
}

TEST(GifWrite, OnlyWhatChangedIsWrittenAndTheSameTableIsShared) {
    numbers n;
    record_frame f;
    f.width = 256;
    f.rows = 256;
    f.layers = {layer(256, 256, colours(180, 3), n)};
    memory_sink sink;
    gif_writer gif;
    gif_write_start(gif, gif_sink{&sink, memory_write}, gif_settings{});
    ASSERT_EQ(gif_write_frame(gif, f), gif_status::ok);
    std::vector<std::size_t> sizes{sink.bytes.size()};
    // Two marks far apart, then nothing changed: tables alike, no local one.
    f.layers[0].pixels[10] = f.layers[0].pixels[10] == 1 ? 2 : 1;
    f.layers[0].pixels[65000] = f.layers[0].pixels[65000] == 1 ? 2 : 1;
    ASSERT_EQ(gif_write_frame(gif, f), gif_status::ok);
    sizes.push_back(sink.bytes.size());
    ASSERT_EQ(gif_write_frame(gif, f), gif_status::ok);
    sizes.push_back(sink.bytes.size());
    ASSERT_EQ(gif_write_finish(gif), gif_status::ok);

    EXPECT_GT(sizes[0], 40000u); // noise does not compress
    // The rectangle between the marks is nearly all one transparent index.
    EXPECT_LT(sizes[1] - sizes[0], 4000u);
    EXPECT_LT(sizes[2] - sizes[1], 40u);
    const gif_movie movie = gif_decode(sink.bytes);
    ASSERT_TRUE(movie.valid()) << movie.error;
    EXPECT_EQ(movie.local_tables, 0);
    ASSERT_EQ(movie.pictures.size(), 3u);
    EXPECT_TRUE(movie.pictures[2].pixels == record_frame_colours(f));
}

TEST(GifWrite, BadPicturesAndFailingSinksAreToldAndNothingMoreIsWritten) {
    numbers n;
    record_frame good;
    good.width = 8;
    good.rows = 4;
    good.layers = {layer(8, 4, colours(5, 1), n)};
    struct bad_case {
        const char* name;
        record_frame frame;
        gif_settings settings;
        gif_status status;
    };
    std::vector<bad_case> cases;
    const auto with = [&](const char* name, auto change, gif_settings settings = {},
                          gif_status status = gif_status::bad_frame) {
        record_frame f = good;
        change(f);
        cases.push_back({name, f, settings, status});
    };
    with("no layer", [](record_frame& f) { f.layers.clear(); });
    with("an index past the table", [](record_frame& f) { f.layers[0].pixels[3] = 5; });
    with("too few pixels", [](record_frame& f) { f.layers[0].pixels.pop_back(); });
    with("an empty table", [](record_frame& f) { f.layers[0].colours.clear(); });
    with("257 colours", [](record_frame& f) { f.layers[0].colours = colours(257, 0); });
    with("a transparent index inside the table",
         [](record_frame& f) { f.layers[0].transparent = 2; });
    with(
        "too wide once enlarged", [](record_frame& f) { f.width = 4097; }, gif_settings{16, 10},
        gif_status::too_large);
    with(
        "no size", [](record_frame& f) { f.rows = 0; }, gif_settings{}, gif_status::too_large);
    with(
        "a scale of 0", [](record_frame&) {}, gif_settings{0, 10}, gif_status::too_large);
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        memory_sink sink;
        gif_writer gif;
        gif_write_start(gif, gif_sink{&sink, memory_write}, c.settings);
        EXPECT_EQ(gif_write_frame(gif, c.frame), c.status);
        EXPECT_EQ(gif_write_frame(gif, good), c.status); // it stays failed
        EXPECT_EQ(gif_write_finish(gif), c.status);
        EXPECT_NE(std::string(gif_status_text(c.status)).find("GIF"), std::string::npos);
    }

    // A later picture of another size.
    {
        memory_sink sink;
        gif_writer gif;
        gif_write_start(gif, gif_sink{&sink, memory_write}, gif_settings{});
        ASSERT_EQ(gif_write_frame(gif, good), gif_status::ok);
        record_frame other = good;
        other.width = 4;
        other.layers[0].pixels.resize(16);
        EXPECT_EQ(gif_write_frame(gif, other), gif_status::bad_frame);
        EXPECT_EQ(gif_write_finish(gif), gif_status::bad_frame);
    }
    // No picture at all.
    {
        memory_sink sink;
        gif_writer gif;
        gif_write_start(gif, gif_sink{&sink, memory_write}, gif_settings{});
        EXPECT_EQ(gif_write_finish(gif), gif_status::bad_frame);
        EXPECT_TRUE(sink.bytes.empty());
    }
    // A sink that fills up: the failure is the sink's, and the writer asks
    // nothing more of it, the trailer included.
    for (const std::size_t limit : {std::size_t{5}, std::size_t{300}, std::size_t{2000}}) {
        SCOPED_TRACE(limit);
        const std::vector<record_frame> frames = mixed_pictures(37, 23);
        memory_sink sink;
        sink.limit = limit;
        gif_writer gif;
        gif_write_start(gif, gif_sink{&sink, memory_write}, gif_settings{});
        gif_status status = gif_status::ok;
        for (const record_frame& f : frames) {
            if (status == gif_status::ok) status = gif_write_frame(gif, f);
        }
        if (status == gif_status::ok) status = gif_write_finish(gif);
        gif_write_abandon(gif);
        EXPECT_EQ(status, gif_status::sink_failed);
        EXPECT_EQ(sink.refusals, 1);
        EXPECT_LE(sink.bytes.size(), limit);
    }
}

} // namespace
