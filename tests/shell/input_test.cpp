// Keys and the pointer as the windows receive them, and what they do to the
// selected being.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "app/user_control.h"
#include "shell_fixture.h"
#include "sim/records.h"

namespace {

// The selected being, at a known place and facing, with the world paused so
// that only the input moves it.
being& placed_being() {
    // The group belongs to the shared test world, so a placement stays until the next call. Tests
    // call this again for each table row to undo what the row before it did.
    group& g = test_world().g;
    g.selected = 0;
    being& b = g.beings[0];
    b.location_x = 8000;
    b.location_y = 8000;
    b.facing = 0;
    shell_screen().frame.paused = true;
    return b;
}

// Sends one mouse event straight to a window's client. A global position of (-1, -1) means none
// was given, and it is then worked out from the local one; a caller passes its own when the two
// must disagree, as for a release far from the windows.
void mouse(int index, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton,
           QPoint global = QPoint(-1, -1)) {
    QWidget* client = window_client(index);
    if (global == QPoint(-1, -1)) global = client->mapToGlobal(at);
    // Qt reports the buttons still down after the event, so a release carries none. A move names
    // no button as its cause but still lists the held one, even when a test moves before it
    // presses.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    QMouseEvent event(type, QPointF(at), QPointF(global),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack
    // and the caller can check the result on its next line.
    QApplication::sendEvent(client, &event);
}

} // namespace

// Qt Test runs init and cleanup around each test function, not around each table row, so a
// function that loops over cases has to reset the state it compares.
class input_test : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init() { shell_test_start(); }
    void cleanup() { shell_test_stop(); }

    // On the Map, plain arrows move the being 100 units along an axis and Control with left or
    // right turns it. In the other windows left and right turn with or without Control, up and
    // down step along the facing, and Control with up or down changes the selection. Facings wrap
    // within 0 to 63, so one turn left from 0 gives 63.
    void arrow_keys_act_by_window_and_control() {
        // The numbers are the state expected after the key: position and facing as absolute
        // values, selected_step as a change from being 0.
        struct key_case {
            const char* name;
            int index;
            int key;
            bool control;
            int x, y, facing, selected_step;
        };
        // Facing 0 steps (32 * 840) >> 9 = 52 forward and -53 back.
        const key_case cases[] = {
            {"map left", window_map, Qt::Key_Left, false, 7900, 8000, 0, 0},
            {"map right", window_map, Qt::Key_Right, false, 8100, 8000, 0, 0},
            {"map up", window_map, Qt::Key_Up, false, 8000, 7900, 0, 0},
            {"map down", window_map, Qt::Key_Down, false, 8000, 8100, 0, 0},
            {"map control left", window_map, Qt::Key_Left, true, 8000, 8000, 63, 0},
            {"map control right", window_map, Qt::Key_Right, true, 8000, 8000, 1, 0},
            {"meters left", window_meters, Qt::Key_Left, false, 8000, 8000, 63, 0},
            {"brain right", window_brain, Qt::Key_Right, false, 8000, 8000, 1, 0},
            {"terrain up", window_terrain, Qt::Key_Up, false, 8052, 8000, 0, 0},
            {"meters down", window_meters, Qt::Key_Down, false, 7947, 8000, 0, 0},
            {"terrain control left", window_terrain, Qt::Key_Left, true, 8000, 8000, 63, 0},
            {"brain control up", window_brain, Qt::Key_Up, true, 8000, 8000, 0, 1},
            {"meters control down", window_meters, Qt::Key_Down, true, 8000, 8000, 0, -1},
        };
        group& g = test_world().g;
        for (const key_case& c : cases) {
            being& b = placed_being();
            // Cleared for each row so that the value checked below can only come from this row's
            // keys.
            shell_screen().redraw = 0;
            if (c.control) shell_key(c.index, Qt::Key_Control);
            shell_key(c.index, c.key);
            if (c.control) shell_key(c.index, Qt::Key_Control, QEvent::KeyRelease);
            // Control's state outlasts a key event, so a release that went unnoticed would change
            // the meaning of the next row's arrow.
            QVERIFY2(!shell_screen().frame.control_down, c.name);
            // Adding the count before the remainder keeps a step of -1 in range: with 12 beings,
            // (-1 + 12) % 12 is 11, the last being, and (1 + 12) % 12 is 1.
            const std::int32_t selected =
                (c.selected_step + static_cast<std::int32_t>(g.number_beings)) %
                static_cast<std::int32_t>(g.number_beings);
            QVERIFY2(g.selected == selected, c.name);
            // Each window has the bit 1 << (index - 1), so 13 is 1 + 4 + 8: Meters, Terrain and
            // Map, without the Brain.
            QVERIFY2(shell_screen().redraw == 13, c.name);
            if (c.selected_step != 0) continue;
            QVERIFY2(b.location_x == c.x, c.name);
            QVERIFY2(b.location_y == c.y, c.name);
            QVERIFY2(b.facing == c.facing, c.name);
        }
    }

    // The repeat flag on the release is what tells a held key from one let go. If a repeated
    // release cleared the state, the arrow after it would move the being instead of turning it.
    void control_counts_only_while_held() {
        being& b = placed_being();
        shell_key(window_map, Qt::Key_Control);
        // A held key repeats as release and press pairs.
        shell_key(window_map, Qt::Key_Control, QEvent::KeyRelease, true);
        shell_key(window_map, Qt::Key_Control, QEvent::KeyPress, true);
        QVERIFY(shell_screen().frame.control_down);
        shell_key(window_map, Qt::Key_Left);
        QCOMPARE(b.facing, std::uint8_t{63});
        QCOMPARE(b.location_x, std::uint16_t{8000});
        shell_key(window_map, Qt::Key_Control, QEvent::KeyRelease);
        QVERIFY(!shell_screen().frame.control_down);
        // The same key now moves: x drops by 100 to 7900, while the facing keeps the 63 from the
        // turn before.
        shell_key(window_map, Qt::Key_Left);
        QCOMPARE(b.facing, std::uint8_t{63});
        QCOMPARE(b.location_x, std::uint16_t{7900});
    }

    // Each key is pressed and released before the next, so Control is never down while one of the
    // others is tried.
    void other_keys_and_control_alone_do_nothing() {
        being& b = placed_being();
        shell_screen().redraw = 0;
        for (int k : {int(Qt::Key_Control), int(Qt::Key_A), int(Qt::Key_Space), int(Qt::Key_PageUp),
                      int(Qt::Key_Return)}) {
            shell_key(window_terrain, k);
            shell_key(window_terrain, k, QEvent::KeyRelease);
        }
        QCOMPARE(shell_screen().redraw, std::uint8_t{0});
        QCOMPARE(b.location_x, std::uint16_t{8000});
        QCOMPARE(b.facing, std::uint8_t{0});
        QCOMPARE(test_world().g.selected, 0);
    }

    // Pressing only records the window and position; the action happens in shell_frame. With
    // Control held, a Map press puts the being at the pointer's cell, 64 units to a cell, so pixel
    // 255 becomes 255 * 64 = 16320.
    void held_button_acts_every_frame_at_the_last_position() {
        struct pointer_case {
            const char* name;
            int index;
            QPoint at;
            bool control;
            int x, y, facing, angle_step;
        };
        const pointer_case cases[] = {
            {"map control corner", window_map, {255, 255}, true, 16320, 16320, 0, 0},
            {"map control origin", window_map, {0, 0}, true, 0, 0, 0, 0},
            {"terrain top steps forward", window_terrain, {128, 20}, false, 8052, 8000, 0, 0},
            {"terrain lower steps back", window_terrain, {128, 240}, false, 7947, 8000, 0, 0},
            {"terrain left turns", window_terrain, {20, 128}, false, 8000, 8000, 63, 0},
            {"terrain right turns", window_terrain, {240, 128}, false, 8000, 8000, 1, 0},
            {"brain upper half", window_brain, {30, 10}, false, 8000, 8000, 0, 1},
            {"brain lower half", window_brain, {30, 200}, false, 8000, 8000, 0, -1},
            {"meters", window_meters, {30, 20}, false, 8000, 8000, 0, 0},
        };
        for (const pointer_case& c : cases) {
            being& b = placed_being();
            // placed_being does not reset the view angle, so each row measures its change from the
            // angle the row before left behind.
            const std::uint8_t angle = shell_screen().view.brain_view_angle;
            if (c.control) shell_key(c.index, Qt::Key_Control);
            mouse(c.index, QEvent::MouseMove, c.at);
            mouse(c.index, QEvent::MouseButtonPress, c.at);
            // The window where the button went down is kept until the release, and 0 stands for no
            // button held.
            QVERIFY2(shell_screen().frame.pointer_window == c.index, c.name);
            QVERIFY2(shell_screen().frame.pointer_x == c.at.x() &&
                         shell_screen().frame.pointer_y == c.at.y(),
                     c.name);
            shell_frame();
            mouse(c.index, QEvent::MouseButtonRelease, c.at);
            if (c.control) shell_key(c.index, Qt::Key_Control, QEvent::KeyRelease);
            QVERIFY2(shell_screen().frame.pointer_window == 0, c.name);
            QVERIFY2(b.location_x == c.x, c.name);
            QVERIFY2(b.location_y == c.y, c.name);
            QVERIFY2(b.facing == c.facing, c.name);
            // The cast wraps the expected angle like the byte it is compared with, so one step
            // down from 0 is 255.
            QVERIFY2(shell_screen().view.brain_view_angle ==
                         static_cast<std::uint8_t>(angle + c.angle_step),
                     c.name);
            // Released: further frames leave the being alone.
            shell_frame();
            QVERIFY2(b.location_x == c.x && b.facing == c.facing, c.name);
        }
    }

    // Two things are tracked apart: the window that was pressed chooses the action, and the latest
    // move in any window supplies the position. At (20, 128) the Terrain's action is a left turn,
    // so the facing goes from 0 to 63.
    void holding_repeats_and_the_position_follows_any_window() {
        being& b = placed_being();
        mouse(window_terrain, QEvent::MouseMove, {128, 20});
        mouse(window_terrain, QEvent::MouseButtonPress, {128, 20});
        shell_frame();
        shell_frame();
        QCOMPARE(b.location_x, std::uint16_t{8000 + 52 + 52});
        // The pointer moved over the Map: its position, the Terrain's action.
        mouse(window_map, QEvent::MouseMove, {20, 128});
        shell_frame();
        QCOMPARE(b.facing, std::uint8_t{63});
        QCOMPARE(shell_screen().frame.pointer_window, int(window_terrain));
    }

    void only_positions_inside_the_client_are_reported() {
        mouse(window_map, QEvent::MouseMove, {40, 50});
        // One point beyond each edge. Clients are 256 wide, so 255 is the last column inside and
        // 256 the first outside; a rejected move leaves the earlier position as it was.
        for (QPoint outside : {QPoint(-1, 10), QPoint(256, 10), QPoint(10, 256), QPoint(10, -3)}) {
            mouse(window_map, QEvent::MouseMove, outside);
            QCOMPARE(shell_screen().frame.pointer_x, 40);
            QCOMPARE(shell_screen().frame.pointer_y, 50);
        }
        mouse(window_meters, QEvent::MouseMove, {255, 49});
        QCOMPARE(shell_screen().frame.pointer_x, 255);
        // The Meters client is only 50 rows high, so row 50 is already outside and y stays at 49,
        // although the same row was accepted in the Map.
        mouse(window_meters, QEvent::MouseMove, {10, 50});
        QCOMPARE(shell_screen().frame.pointer_y, 49);
    }

    void a_release_away_from_the_windows_leaves_the_button_held() {
        being& b = placed_being();
        mouse(window_terrain, QEvent::MouseButtonPress, {128, 20});
        mouse(window_terrain, QEvent::MouseButtonRelease, {-3000, -3000}, Qt::LeftButton,
              QPoint(-3000, -3000));
        QCOMPARE(shell_screen().frame.pointer_window, int(window_terrain));
        shell_frame();
        QCOMPARE(b.location_x, std::uint16_t{8052});
        // Released over another of the four windows: let go.
        const QPoint over_map = window_client(window_map)->mapToGlobal(QPoint(5, 5));
        // The event still goes to the Terrain with a local position far outside it. Only the
        // global position differs from the release before, so that is what decides whether the
        // button is let go.
        mouse(window_terrain, QEvent::MouseButtonRelease, {-3000, -3000}, Qt::LeftButton, over_map);
        QCOMPARE(shell_screen().frame.pointer_window, 0);
    }

    void other_buttons_are_not_the_pointer() {
        mouse(window_map, QEvent::MouseButtonPress, {10, 10}, Qt::RightButton);
        QCOMPARE(shell_screen().frame.pointer_window, 0);
        mouse(window_map, QEvent::MouseButtonPress, {10, 10});
        // A right release must not end a left press, or the being would stop while the left button
        // is still down.
        mouse(window_map, QEvent::MouseButtonRelease, {10, 10}, Qt::RightButton);
        QCOMPARE(shell_screen().frame.pointer_window, int(window_map));
    }

    void a_map_click_picks_the_nearest_being() {
        group& g = test_world().g;
        // The test writes to being 2, so at least three must exist.
        QVERIFY(g.number_beings >= 3);
        g.selected = 0;
        for (std::uint32_t i = 0; i < g.number_beings; ++i) {
            g.beings[i].location_x = 200 * 64;
            g.beings[i].location_y = 200 * 64;
        }
        // Being 2 stands alone at cell (50, 60), with the others far off at (200, 200). The
        // pointer at (56, 60) is 6 cells away, 36 when squared, and picks nothing; at (55, 60) the
        // square is 25 and being 2 is picked.
        g.beings[2].location_x = 50 * 64;
        g.beings[2].location_y = 60 * 64;
        shell_screen().frame.paused = true;
        mouse(window_map, QEvent::MouseMove, {56, 60});
        mouse(window_map, QEvent::MouseButtonPress, {56, 60});
        shell_frame();
        QCOMPARE(g.selected, 0); // 36 cells away
        // The button is still down from the first press, so moving and running another frame is
        // enough to try again.
        mouse(window_map, QEvent::MouseMove, {55, 60});
        shell_frame();
        QCOMPARE(g.selected, 2); // 25
    }
};

// Supplies main with the application object that widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(input_test)
#include "input_test.moc"
