// The frame step against a fake clock and a recorder of what it presents.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/frame_step.h"
#include "app/user_control.h"
#include "draw/draw_views.h"
#include "draw/font.h"
#include "sim/rate.h"
#include "tests/test_world.h"

namespace {

// A clock that moves on by `step` milliseconds at every reading, and a record
// of every call the frame makes of the platform.
struct fake_platform {
    std::uint32_t now = 0;
    std::uint32_t step = 0;
    std::vector<std::uint32_t> sleeps;
    std::vector<std::uint8_t> presented;
    int repaints = 0;
    // The Map buffer as it was when presented, to see the marks drawn.
    std::vector<std::uint8_t> map_at_present;

    frame_platform interface() {
        frame_platform p{};
        p.context = this;
        p.clock_ms = [](void* c) {
            auto* self = static_cast<fake_platform*>(c);
            const std::uint32_t t = self->now;
            self->now += self->step;
            return t;
        };
        p.sleep_ms = [](void* c, std::uint32_t ms) {
            auto* self = static_cast<fake_platform*>(c);
            self->sleeps.push_back(ms);
            self->now += ms;
        };
        p.present_buffers = [](void* c, std::uint8_t bits) {
            auto* self = static_cast<fake_platform*>(c);
            self->presented.push_back(bits);
            const std::uint8_t* map = arena_map(test_world().g);
            self->map_at_present.assign(map, map + map_cells);
        };
        p.request_repaint = [](void* c) { ++static_cast<fake_platform*>(c)->repaints; };
        return p;
    }
};

class FrameStep : public testing::Test {
  protected:
    group& g = test_world_flat();
    fake_platform fake;
    frame_platform platform = fake.interface();

    FrameStep() {
        test_screen().frame = frame_run_state{};
        test_screen().redraw = 0;
        test_screen().view.about_countdown = 0;
        test_world().rate = rate_counter{};
        for (int i = 0; i < 6; ++i) {
            test_add_being(g, static_cast<std::uint16_t>(3000 + 700 * i),
                           static_cast<std::uint16_t>(4000 + 300 * i),
                           static_cast<std::uint8_t>(5 * i), 10);
        }
        draw_views(test_world(), test_screen().view, draw_mode_refresh, view_windows);
    }

    // Minutes the world advanced since `before`: one per batch.
    int batches_since(std::uint16_t before) const { return (g.land->time + 1440 - before) % 1440; }
};

} // namespace

TEST_F(FrameStep, OneBatchPerFrameThenDrawPresentEraseAndRepaint) {
    fake.step = 1;
    const std::uint16_t t = g.land->time;
    frame_step(test_world(), test_screen(), platform);
    EXPECT_EQ(batches_since(t), 1);
    ASSERT_EQ(fake.presented.size(), 1u);
    EXPECT_EQ(fake.presented[0], 15) << "the cycle's bits and the Brain bit";
    EXPECT_EQ(fake.repaints, 1);
    EXPECT_TRUE(fake.sleeps.empty()) << "a millisecond passed";
    EXPECT_EQ(test_screen().redraw, 0);
    // The marks were in the Map buffer when it was presented and are gone
    // again after the frame.
    EXPECT_NE(std::memcmp(fake.map_at_present.data(), land_heights(g), map_cells), 0);
    EXPECT_EQ(std::memcmp(arena_map(g), land_heights(g), map_cells), 0);
}

TEST_F(FrameStep, TimedModeCyclesUpToTheNextMultipleOfEight) {
    struct timed_case {
        std::uint32_t start, step;
        int batches;
        bool sleeps;
    };
    const timed_case cases[] = {
        {8, 1, 8, false},  // t0 = 8; the readings 9 to 16 follow the batches
        {13, 1, 3, false}, // 14, 15, 16
        {16, 0, 1, true},  // a stopped clock: one batch, then the idle sleep
        {5, 3, 1, false},  // 8 is read after the first batch
    };
    test_screen().frame.timed = true;
    for (const timed_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " step " << c.step);
        fake.now = c.start;
        fake.step = c.step;
        fake.sleeps.clear();
        const std::uint16_t t = g.land->time;
        frame_step(test_world(), test_screen(), platform);
        EXPECT_EQ(batches_since(t), c.batches);
        EXPECT_EQ(fake.sleeps.size(), c.sleeps ? 1u : 0u);
    }
}

TEST_F(FrameStep, AFrontEndsBatchRunsEveryBatchInPlaceOfTheWorlds) {
    // It runs the batch itself, so the frame takes its bits and nothing else
    // moves the world.
    struct watcher {
        int batches = 0;
    } seen;
    platform.context = &seen;
    platform.clock_ms = [](void*) { return std::uint32_t{9}; };
    platform.sleep_ms = [](void*, std::uint32_t) {};
    platform.present_buffers = [](void*, std::uint8_t) {};
    platform.request_repaint = [](void*) {};
    platform.batch = [](void* c, world& w) {
        ++static_cast<watcher*>(c)->batches;
        sim_batch(w);
        return std::uint8_t{view_meters};
    };
    const std::uint16_t t = g.land->time;
    test_screen().redraw = 0;
    frame_step(test_world(), test_screen(), platform);
    EXPECT_EQ(seen.batches, 1);
    EXPECT_EQ(batches_since(t), 1);

    // Timed, from a clock at 9 that moves a millisecond a reading: the
    // batches up to 16, each through the front end.
    std::uint32_t now = 9;
    platform.context = &now;
    platform.clock_ms = [](void* c) { return (*static_cast<std::uint32_t*>(c))++; };
    static int timed_batches;
    timed_batches = 0;
    platform.batch = [](void*, world& w) {
        ++timed_batches;
        return sim_batch(w);
    };
    test_screen().frame.timed = true;
    const std::uint16_t before = g.land->time;
    frame_step(test_world(), test_screen(), platform);
    EXPECT_EQ(timed_batches, 7);
    EXPECT_EQ(batches_since(before), 7);
}

TEST_F(FrameStep, PausedFramesSleepButStillTakeHeldInputAndDrawTheBrain) {
    test_screen().frame.paused = true;
    test_screen().frame.pointer_window = 2; // the Brain window, upper half
    test_screen().frame.pointer_y = 10;
    test_screen().view.brain_view_angle = 255;
    const std::uint16_t t = g.land->time;
    for (int frame = 0; frame < 3; ++frame) frame_step(test_world(), test_screen(), platform);
    EXPECT_EQ(batches_since(t), 0);
    EXPECT_EQ(test_screen().view.brain_view_angle, 2) << "one step a frame, wrapping past 255";
    EXPECT_EQ(fake.sleeps, (std::vector<std::uint32_t>{30, 30, 30}));
    EXPECT_EQ(fake.presented, (std::vector<std::uint8_t>{2, 2, 2}));
    EXPECT_EQ(fake.repaints, 3);

    // Held input on the Terrain window moves the being while paused, and
    // asks for its views.
    test_screen().frame.pointer_window = 3;
    test_screen().frame.pointer_x = 128;
    test_screen().frame.pointer_y = 10;
    const std::uint16_t x = g.beings[0].location_x;
    frame_step(test_world(), test_screen(), platform);
    EXPECT_NE(g.beings[0].location_x, x);
    EXPECT_EQ(fake.presented.back(), 15);
    test_screen().view.brain_view_angle = 244;
}

TEST_F(FrameStep, FileCommandsStopTheCycles) {
    test_screen().frame.file_dialog_open = true;
    fake.step = 1;
    const std::uint16_t t = g.land->time;
    frame_step(test_world(), test_screen(), platform);
    EXPECT_EQ(batches_since(t), 0);
    EXPECT_EQ(fake.presented.back(), 2);
}

TEST_F(FrameStep, HiddenWindowsAreNeitherDrawnNorPresented) {
    test_screen().frame.paused = true;
    test_screen().frame.visible_windows = view_windows & ~view_brain;
    frame_step(test_world(), test_screen(), platform);
    EXPECT_EQ(fake.presented.back(), 0) << "nothing to present";

    // A key between frames: its bits are drawn and presented by the next
    // frame, less those of hidden windows, and then cleared.
    test_screen().frame.visible_windows = view_meters | view_map;
    test_screen().redraw |= key_action(g, window_type_meters, key_next_being);
    frame_step(test_world(), test_screen(), platform);
    EXPECT_EQ(fake.presented.back(), view_meters | view_map);
    EXPECT_EQ(test_screen().redraw, 0);
    frame_step(test_world(), test_screen(), platform);
    EXPECT_EQ(fake.presented.back(), 0);
}

TEST_F(FrameStep, RateWindowClosesOnTheFramesClock) {
    fake.now = 7000;
    fake.step = 1;
    frame_step(test_world(), test_screen(), platform);
    // The batch counted six beings, and the reading after it closed the
    // window that opened at 0.
    EXPECT_EQ(test_world().rate.shown, 6u);
    EXPECT_EQ(test_world().rate.count, 0u);
    EXPECT_GT(test_world().rate.start, 7000u);
}

TEST_F(FrameStep, AboutScreenStaysUntilTheBrainWindowWasHiddenLongEnough) {
    // Any change in the brains draws points, so the view shows whether the
    // brain view came back.
    std::memset(being_brain(g, g.beings[0]), 0xE0, brain_half_size);
    test_screen().frame.paused = true;
    struct about_case {
        int hidden_frames;
        bool about_stays;
    };
    const about_case cases[] = {{0, true}, {126, true}, {127, false}};
    for (const about_case& c : cases) {
        SCOPED_TRACE(c.hidden_frames);
        about_show(test_world().g, test_screen().view, about_platform_text, about_interface_text);
        std::vector<std::uint8_t> about(arena_brain_view(g), arena_brain_view(g) + 8192);
        test_screen().frame.visible_windows = view_windows & ~view_brain;
        for (int f = 0; f < c.hidden_frames; ++f) frame_step(test_world(), test_screen(), platform);
        test_screen().frame.visible_windows = view_windows;
        frame_step(test_world(), test_screen(), platform);
        frame_step(test_world(), test_screen(), platform);
        const bool same =
            std::memcmp(about.data(), arena_brain_view(g), arena_brain_view_size) == 0;
        EXPECT_EQ(same, c.about_stays);
    }
    test_screen().view.about_countdown = 0;
    test_screen().frame.visible_windows = view_windows & ~view_brain;
    frame_step(test_world(), test_screen(), platform);
    EXPECT_EQ(test_screen().view.about_countdown, 0) << "stays at 0 while hidden";
}
