// Recording a run: the layout of the views, every picture against a render
// of its cycle, the run left exactly as a plain run leaves it, exact colours
// past 256, and where a recording stops.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/record.h"
#include "app/view_layout.h"
#include "core/error_list.h"
#include "script/script_compile.h"
#include "sim/arena.h"
#include "tests/record_fixture.h"
#include "tests/test_script.h"
#include "tests/test_world.h"

namespace {

// Runs record_run and record_draw over small worlds and compares what they hand back, pixel by
// pixel, with record_render, which loads the same text into a fresh world, runs the batches and
// draws once. record_text ties the parts together: it loads a world and passes a taken as the
// context of the hooks, take_frame copies pictures into it and cycle_seen can end the run. The
// tests then read that taken beside the returned record_result. Pictures are compared as 0xRRGGBB
// colours, not as palette indexes, so how a picture is split into layers does not affect the
// comparison.
constexpr std::uint8_t all_views = view_windows;

TEST(ViewLayout, OneViewAloneAndSeveralAsTheDesktopPlacesThem) {
    struct place_case {
        std::uint8_t bits;
        std::int32_t width, rows;
        // Bit, x, y and rows of each place, in the order view_layout_of must list them; the width
        // is 256 for every view and is checked apart.
        std::vector<std::tuple<std::uint8_t, std::int32_t, std::int32_t, std::int32_t>> places;
    };
    // Places count from the corner of the smallest box around the views asked for: Terrain alone
    // is at 0, 0, but beside the Map at x = 256 + 20 = 276, which makes the width 276 + 256 = 532.
    // Gaps inside the box stay: Meters and Brain without the Map still take 387 + 256 = 643 rows.
    const place_case cases[] = {
        {view_meters, 256, 50, {{view_meters, 0, 0, 50}}},
        {view_brain, 256, 256, {{view_brain, 0, 0, 256}}},
        {view_terrain, 256, 256, {{view_terrain, 0, 0, 256}}},
        {view_map, 256, 256, {{view_map, 0, 0, 256}}},
        // Meters above; Map, and Terrain 20 pixels to its right, below the
        // Meters frame and the Map caption; Brain below the Map.
        {all_views,
         532,
         643,
         {{view_meters, 0, 0, 50},
          {view_brain, 0, 387, 256},
          {view_terrain, 276, 95, 256},
          {view_map, 0, 95, 256}}},
        {view_terrain | view_map, 532, 256, {{view_terrain, 276, 0, 256}, {view_map, 0, 0, 256}}},
        {view_meters | view_brain, 256, 643, {{view_meters, 0, 0, 50}, {view_brain, 0, 387, 256}}},
        {0, 0, 0, {}},
    };
    for (const place_case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.bits));
        const view_layout layout = view_layout_of(c.bits);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.rows, c.rows);
        // Asserted, not expected, because the loop below indexes c.places by layout.count.
        ASSERT_EQ(layout.count, static_cast<int>(c.places.size()));
        for (int k = 0; k < layout.count; ++k) {
            const auto [bit, x, y, rows] = c.places[static_cast<std::size_t>(k)];
            EXPECT_EQ(layout.places[k].bit, bit);
            EXPECT_EQ(layout.places[k].x, x);
            EXPECT_EQ(layout.places[k].y, y);
            EXPECT_EQ(layout.places[k].width, 256);
            EXPECT_EQ(layout.places[k].rows, rows);
        }
    }
    EXPECT_GE(view_layout_of(all_views).width, 512);
}

// The context that both hooks share: the pictures taken so far and the two points at which a test
// can have the run stopped.
struct taken {
    std::vector<record_frame> frames;
    std::size_t stop_after = 0; // 0: take them all
    std::uint64_t stop_at_cycle = 0;
};

bool take_frame(void* context, const record_frame& frame) {
    taken& t = *static_cast<taken*>(context);
    // The check comes before the push, so a refused picture is not stored: with stop_after 2, the
    // third call returns false and two frames remain.
    if (t.stop_after != 0 && t.frames.size() == t.stop_after) return false;
    t.frames.push_back(frame);
    return true;
}

// True lets the run go on. With stop_at_cycle 5, cycles 1 to 4 pass and cycle 5 ends the run; 0
// never ends it.
bool cycle_seen(void* context, std::uint64_t cycle) {
    const taken& t = *static_cast<taken*>(context);
    return t.stop_at_cycle == 0 || cycle < t.stop_at_cycle;
}

// The world lives only for this call, so a test sees the run through t and the result alone. A
// text that does not load gives a default result and leaves t without frames.
record_result record_text(const std::string& text, const record_options& options, taken& t) {
    world w;
    if (!test_world_load(w, text)) return {};
    const record_result r = record_run(w, options, record_hooks{&t, take_frame, cycle_seen});
    return r;
}

TEST(Record, EveryPictureIsTheRenderOfItsCycle) {
    const std::string text = record_world_text(0x2545F491u);
    ASSERT_FALSE(text.empty());
    std::map<std::tuple<std::uint64_t, std::uint8_t, std::int64_t>, std::vector<std::uint32_t>>
        renders;
    // Each render replays the run from its start, so results are kept by cycle, view and
    // selection. The loops below ask 48 times (8 places, 2 selections, 3 pictures) for 24
    // different renders.
    const auto render = [&](std::uint64_t cycle, std::uint8_t bit, std::int64_t selected) {
        auto key = std::make_tuple(cycle, bit, selected);
        if (renders.count(key) == 0) renders[key] = record_render(text, cycle, bit, selected);
        return renders[key];
    };
    const std::uint32_t background = record_packed(
        {view_layout_background[0], view_layout_background[1], view_layout_background[2]});
    for (const std::uint8_t views :
         {std::uint8_t{view_meters}, std::uint8_t{view_brain}, std::uint8_t{view_terrain},
          std::uint8_t{view_map}, all_views}) {
        // In record_render, -1 leaves the selection as the text loaded it; 3 selects the being of
        // that index.
        for (const std::int64_t selected : {std::int64_t{-1}, std::int64_t{3}}) {
            SCOPED_TRACE("views " + std::to_string(views) + ", selected " +
                         std::to_string(selected));
            taken t;
            // In order: views, cycles to run, cycles between pictures, selected being. 14 cycles
            // with a picture every 7 give pictures at 0, 7 and 14, hence the 3 frames expected
            // below.
            const record_result r = record_text(text, {views, 14, 7, selected}, t);
            EXPECT_EQ(r.outcome, record_outcome::done);
            EXPECT_EQ(r.cycle, 14u);
            ASSERT_EQ(r.frames, 3u);
            ASSERT_EQ(t.frames.size(), 3u);
            const view_layout layout = view_layout_of(views);
            for (std::size_t k = 0; k < t.frames.size(); ++k) {
                const record_frame& f = t.frames[k];
                SCOPED_TRACE("picture " + std::to_string(k));
                EXPECT_EQ(f.cycle, 7 * k);
                ASSERT_EQ(f.width, layout.width);
                ASSERT_EQ(f.rows, layout.rows);
                ASSERT_EQ(f.layers.size(), 1u);
                // Pixels are bytes, so -1 matches none of them: a single layer has no transparent
                // pixel.
                EXPECT_EQ(f.layers[0].transparent, -1);
                std::vector<std::uint32_t> picture = record_frame_colours(f);
                for (int p = 0; p < layout.count; ++p) {
                    const view_place& place = layout.places[p];
                    SCOPED_TRACE("view " + std::to_string(place.bit));
                    // The comparison must come before the loop below, which paints over the place
                    // in the same picture.
                    EXPECT_TRUE(record_crop(picture, f.width, place) ==
                                render(f.cycle, place.bit, selected));
                    // What is left is the background.
                    for (std::int32_t y = 0; y < place.rows; ++y) {
                        for (std::int32_t x = 0; x < place.width; ++x) {
                            picture[static_cast<std::size_t>((place.y + y) * f.width + place.x +
                                                             x)] = background;
                        }
                    }
                }
                // With every place painted over, a pixel of another colour must lie in a gap
                // between views. All four views cover 209408 of 532 x 643 = 342076 pixels, which
                // leaves 132668 to check; a single view leaves none.
                EXPECT_EQ(std::count(picture.begin(), picture.end(), background),
                          static_cast<std::ptrdiff_t>(picture.size()));
            }
        }
    }
    // The options show: another being, another cycle.
    EXPECT_NE(render(14, view_terrain, -1), render(14, view_terrain, 3));
    // If these pairs were equal, the comparisons above would also pass for a recording that
    // ignored the selection or the cycle.
    EXPECT_NE(render(7, view_brain, 3), render(14, view_brain, 3));
}

// Everything a run leaves that the simulation reads: the arena past the
// display buffers (heights, land, beings, brains), the selection, the error
// list and the simulation text.
struct run_state {
    std::vector<std::uint8_t> arena;
    std::int32_t selected = 0;
    std::vector<std::string> errors;
    std::string text;

    // Defaulted, so a member added to run_state is compared without further code.
    bool operator==(const run_state&) const = default;
};

run_state state_of(world& w) {
    run_state s;
    // Copied out of the world, so the state can still be compared after the world has run on or is
    // gone.
    s.arena.assign(w.g.arena + arena_display_size, w.g.arena + w.g.arena_size);
    s.selected = w.g.selected;
    s.errors = test_error_texts(w.errors);
    s.text = test_world_text(w);
    return s;
}

// The steering script, so that anything a recording disturbed would show in
// the run.
void script_load(world& w) {
    // A failed ASSERT_EQ returns from this helper only, which is why it is void; the calling test
    // goes on.
    script_set_pause_handler(w, test_no_pause);
    ASSERT_EQ(test_script_load(w, test_steering_script), 0);
}

TEST(Record, DrawingChangesNothingTheRunReads) {
    const std::string text = record_world_text(0x00C0FFEEu);
    world plain;
    ASSERT_TRUE(test_world_load(plain, text));
    script_load(plain);
    for (int c = 0; c < 30; ++c) sim_batch(plain);
    const run_state expected = state_of(plain);

    // The plain world never had its selection set, so equal states also mean that the recording
    // put its own selection of 5 back.
    for (const std::int64_t selected : {std::int64_t{-1}, std::int64_t{5}}) {
        SCOPED_TRACE(selected);
        world w;
        ASSERT_TRUE(test_world_load(w, text));
        script_load(w);
        taken t;
        const record_result r =
            record_run(w, {all_views, 30, 1, selected}, record_hooks{&t, take_frame, nullptr});
        EXPECT_EQ(r.outcome, record_outcome::done);
        EXPECT_EQ(r.frames, 31u);
        EXPECT_TRUE(state_of(w) == expected);
        // run_state does not hold the script, so that it is still loaded is checked here.
        EXPECT_NE(script_loaded(w), nullptr);
    }
}

TEST(Record, APictureIsDrawnAsByAFreshWorldAndPutsTheSelectionBack) {
    const std::string text = record_world_text(0x00010002u);
    world w;
    ASSERT_TRUE(test_world_load(w, text));
    for (int c = 0; c < 5; ++c) sim_batch(w);
    // A world that was shown: another being selected, the marks' index moved.
    w.g.selected = 2;
    w.g.current = 7;
    record_frame frame;
    // Being 6 is drawn while 2 is selected, so the pictures below match only if the argument is
    // used and the world's own selection is not.
    ASSERT_TRUE(record_draw(w, view_brain | view_meters, 6, frame));
    EXPECT_EQ(w.g.selected, 2);
    EXPECT_EQ(w.g.current, 7u);
    const view_layout layout = view_layout_of(view_brain | view_meters);
    const std::vector<std::uint32_t> picture = record_frame_colours(frame);
    EXPECT_TRUE(record_crop(picture, frame.width, layout.places[0]) ==
                record_render(text, 5, view_meters, 6));
    EXPECT_TRUE(record_crop(picture, frame.width, layout.places[1]) ==
                record_render(text, 5, view_brain, 6));

    // No being 23 among 23: nothing is drawn and nothing changes.
    frame = record_frame{};
    EXPECT_FALSE(record_draw(w, view_map, 23, frame));
    // The frame was emptied just before, so a layer here could only come from the refused draw.
    // The valid indexes are 0 to 22.
    EXPECT_TRUE(frame.layers.empty());
    EXPECT_EQ(w.g.selected, 2);
}

// The set of colours of a picture and how many pixels each covers.
std::map<std::uint32_t, std::size_t> colour_counts(const std::vector<std::uint32_t>& picture) {
    std::map<std::uint32_t, std::size_t> counts;
    for (const std::uint32_t c : picture) ++counts[c];
    return counts;
}

// Each colour of a layer's table once, and each covering a pixel.
void expect_table_exact(const record_layer& layer) {
    std::set<std::uint32_t> table;
    for (const record_colour& c : layer.colours) table.insert(record_packed(c));
    // A colour listed twice would make the set smaller than the table.
    EXPECT_EQ(table.size(), layer.colours.size());
    std::vector<bool> used(layer.colours.size(), false);
    for (const std::uint8_t p : layer.pixels) {
        // The transparent index, where a layer has one, equals the size of its table, so this test
        // also passes over the transparent pixels.
        if (p < used.size()) used[p] = true;
    }
    EXPECT_EQ(std::count(used.begin(), used.end(), true), static_cast<std::ptrdiff_t>(used.size()));
}

TEST(Record, ColoursStayExactPast256) {
    const group& g = record_world_of_258_colours();
    // The helper fills the shared test world, so g and w are the same world, and the buffers read
    // through g are those record_draw has just drawn.
    world& w = test_world();

    struct colour_case {
        std::uint8_t views;
        std::size_t colours;
        std::size_t layers;
    };
    // 256 colours use up every value of a byte, so they fit one layer only because it needs no
    // transparent index; 258 need a second layer.
    const colour_case cases[] = {{view_map, 256, 1}, {all_views, 258, 2}};
    for (const colour_case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.views));
        record_frame frame;
        ASSERT_TRUE(record_draw(w, c.views, -1, frame));
        const std::vector<std::uint32_t> picture = record_frame_colours(frame);
        const view_layout layout = view_layout_of(c.views);
        for (int p = 0; p < layout.count; ++p) {
            EXPECT_TRUE(record_crop(picture, frame.width, layout.places[p]) ==
                        record_buffer_colours(g, layout.places[p].bit));
        }
        const std::map<std::uint32_t, std::size_t> counts = colour_counts(picture);
        EXPECT_EQ(counts.size(), c.colours);
        // 0xFF000000 marks pixels that no layer covered. Packed colours have a zero top byte, so
        // it cannot be mistaken for one.
        EXPECT_EQ(counts.count(0xFF000000u), 0u);
        ASSERT_EQ(frame.layers.size(), c.layers);
        for (const record_layer& layer : frame.layers) expect_table_exact(layer);
        if (c.layers == 1) {
            EXPECT_EQ(frame.layers[0].colours.size(), c.colours);
            EXPECT_EQ(frame.layers[0].transparent, -1);
            continue;
        }
        // Below, the 255 colours of the most pixels; above, the rest; every
        // pixel opaque in exactly one of them.
        const record_layer& below = frame.layers[0];
        const record_layer& above = frame.layers[1];
        // 255 and not 256, because index 255 is kept for transparent. The other 258 - 255 = 3
        // colours go above, where index 3 is the transparent one.
        EXPECT_EQ(below.colours.size(), 255u);
        EXPECT_EQ(below.transparent, 255);
        EXPECT_EQ(above.colours.size(), c.colours - 255);
        EXPECT_EQ(above.transparent, static_cast<std::int32_t>(above.colours.size()));
        // Starts at the largest count possible and falls to that of the rarest colour below. A
        // table colour missing from the picture makes counts.at throw, which fails the test.
        std::size_t least_below = picture.size();
        for (const record_colour& colour : below.colours) {
            least_below = std::min(least_below, counts.at(record_packed(colour)));
        }
        for (const record_colour& colour : above.colours) {
            // Not strictly less, since colours with equal counts may fall on either side of the
            // split.
            EXPECT_LE(counts.at(record_packed(colour)), least_below);
        }
        for (std::size_t i = 0; i < picture.size(); ++i) {
            const bool in_below = below.pixels[i] != below.transparent;
            const bool in_above = above.pixels[i] != above.transparent;
            // Unequal flags mean opaque in one layer and transparent in the other; both opaque or
            // both transparent fails.
            ASSERT_NE(in_below, in_above) << "pixel " << i;
        }
    }
}

TEST(Record, ItStopsWhereABeingIsGoneOrAHookSaysSo) {
    const std::string text = record_world_text(0x00010002u);
    struct stop_case {
        const char* name;
        std::string text;
        record_options options;
        std::size_t stop_after;
        std::uint64_t stop_at_cycle;
        record_outcome outcome;
        std::uint64_t cycle;
        std::uint64_t frames;
    };
    // Pictures every 2 cycles fall at 0, 2, 4 and so on. Refusing the third ends the run at cycle
    // 4 with 2 counted; stopping after cycle 5 keeps those of 0, 2 and 4. Being 1 is drawn at
    // cycle 0 and gone after the first batch, so cycle 1 has no picture.
    const stop_case cases[] = {
        {"no being 23 among 23",
         text,
         {view_map, 10, 5, 23},
         0,
         0,
         record_outcome::no_such_being,
         0,
         0},
        {"being 1 dies",
         test_dying_world_text(),
         {view_map, 50, 1, 1},
         0,
         0,
         record_outcome::no_such_being,
         1,
         1},
        {"the taker refuses the third",
         text,
         {view_map, 10, 2, -1},
         2,
         0,
         record_outcome::stopped,
         4,
         2},
        {"stopped after cycle 5", text, {view_map, 10, 2, -1}, 0, 5, record_outcome::stopped, 5, 3},
        {"to the end", text, {view_map, 10, 2, -1}, 0, 0, record_outcome::done, 10, 6},
    };
    for (const stop_case& c : cases) {
        SCOPED_TRACE(c.name);
        taken t;
        t.stop_after = c.stop_after;
        t.stop_at_cycle = c.stop_at_cycle;
        const record_result r = record_text(c.text, c.options, t);
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.cycle, c.cycle);
        EXPECT_EQ(r.frames, c.frames);
        EXPECT_EQ(t.frames.size(), c.frames);
        if (c.outcome == record_outcome::no_such_being) {
            // Indexes start at 0, so the selected one names no being once the count is no greater
            // than it, as with 23 among 23.
            EXPECT_LE(r.beings, static_cast<std::uint32_t>(c.options.selected));
        }
    }
}

TEST(Record, PicturesAreCycleZeroAndEveryKAfter) {
    struct count_case {
        std::uint64_t cycles, every;
        std::vector<std::uint64_t> at;
    };
    // The count is cycles / every + 1, rounded down: 10 every 3 gives 3 + 1 = 4 pictures, and the
    // last cycle, 10, has none. An interval longer than the run leaves cycle 0 alone.
    const count_case cases[] = {
        {0, 1, {0}}, {10, 5, {0, 5, 10}}, {10, 3, {0, 3, 6, 9}}, {2, 5, {0}}, {3, 1, {0, 1, 2, 3}},
    };
    const std::string text = record_world_text(0x00010002u);
    for (const count_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cycles) + " every " + std::to_string(c.every));
        const record_options options{view_meters, c.cycles, c.every, -1};
        // The count is worked out from the options before any run, and must agree with the
        // pictures then taken.
        EXPECT_EQ(record_frame_count(options), c.at.size());
        taken t;
        record_text(text, options, t);
        std::vector<std::uint64_t> at;
        for (const record_frame& f : t.frames) at.push_back(f.cycle);
        EXPECT_EQ(at, c.at);
    }
}

} // namespace
