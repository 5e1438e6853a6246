// The windows and their menus: labels, ids and states, titles and sizes,
// Pause and Timed, Hide and Show, New, About, and ending the run.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <cstring>

#include "draw/font.h"
#include "shell_fixture.h"
#include "sim/records.h"

namespace {

// One row of a menu. For a separator only the null label counts, and the other fields are not
// compared.
struct expected_item {
    const char* label; // nullptr for a separator
    int id;
    bool enabled;
    bool checkable;
};

// Items are compared by position, so their order here is part of what is tested, separators
// included.
struct expected_menu {
    const char* title;
    std::vector<expected_item> items;
};

// The state expected straight after the shell starts, with no checkable item checked. Labels keep
// their ampersands because QAction::text returns them. An enabled item need not do anything: the
// Edit commands are enabled, yet a later test expects no effect from them.
const std::vector<expected_menu> expected_menus = {
    {"&File",
     {{"&New", 40101, true, false},
      {nullptr, 0, false, false},
      {"&Open...", 40102, true, false},
      {"Open Script...", 40103, true, false},
      {nullptr, 0, false, false},
      {"&Close", 40104, false, false},
      {nullptr, 0, false, false},
      {"&Save", 40105, false, false},
      {"Save &As...", 40106, true, false},
      {nullptr, 0, false, false},
      {"E&xit", 40107, true, false}}},
    {"&Edit",
     {{"&Undo", 40256, true, false},
      {nullptr, 0, false, false},
      {"Cu&t", 40257, true, false},
      {"&Copy", 40258, true, false},
      {"&Paste", 40259, true, false},
      {"C&lear", 40260, true, false}}},
    {"&Control",
     {{"&Pause", 40017, true, true},
      {"&Timed", 40018, true, true},
      {nullptr, 0, false, false},
      {"P&revious Ape", 40019, true, false},
      {"&Next Ape", 40020, true, false},
      {nullptr, 0, false, false},
      {"Hide Meters", 40021, false, false},
      {"Hide Brain", 40022, true, false},
      {"Hide Terrain", 40023, true, false},
      {"Hide Map", 40024, true, false}}},
    {"&View",
     {{"&Inspector", 40301, true, true},
      {"&Population", 40302, true, true},
      {nullptr, 0, false, false},
      {"&Step One Cycle", 40303, false, false},
      {nullptr, 0, false, false},
      {"S&ave Picture...", 40304, true, false},
      {"&Record...", 40305, true, false}}},
    {"&Help", {{"&About Quenvale...", 40255, true, false}}},
};

// The action is used without a null check, so the id has to belong to a menu item.
QString label_of(int id) {
    return menu_action(id)->text();
}

} // namespace

// Each test function gets a freshly started shell. The tests work through the real menu actions or
// through shell_command, and then read the screen state, the windows and the world.
class menu_test : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init() { shell_test_start(); }
    void cleanup() { shell_test_stop(); }

    void menus_hold_every_item_in_order() {
        const QList<QAction*> tops = menu_bar()->actions();
        // The sizes are compared before the loops, here and for each menu. A failed comparison
        // leaves the function, so the indexing below cannot run past either list.
        QCOMPARE(tops.size(), static_cast<qsizetype>(expected_menus.size()));
        for (qsizetype m = 0; m < tops.size(); ++m) {
            const expected_menu& want = expected_menus[static_cast<std::size_t>(m)];
            QCOMPARE(tops[m]->text(), QString::fromLatin1(want.title));
            const QList<QAction*> items = tops[m]->menu()->actions();
            QCOMPARE(items.size(), static_cast<qsizetype>(want.items.size()));
            for (qsizetype k = 0; k < items.size(); ++k) {
                const expected_item& w = want.items[static_cast<std::size_t>(k)];
                const QAction* a = items[k];
                const QByteArray where = QByteArray(want.title) + " item " + QByteArray::number(k);
                if (w.label == nullptr) {
                    QVERIFY2(a->isSeparator(), where);
                    // A separator has no command, so its id and states are left out.
                    continue;
                }
                QVERIFY2(!a->isSeparator(), where);
                QCOMPARE(a->text(), QString::fromLatin1(w.label));
                QCOMPARE(a->data().toInt(), w.id);
                QVERIFY2(a->isEnabled() == w.enabled, where);
                QVERIFY2(a->isCheckable() == w.checkable, where);
                QVERIFY2(!a->isChecked(), where);
                // The lookup by id must return the very object in the menu, not just an equal one.
                // The other tests depend on this, since they trigger and inspect items through
                // menu_action.
                QCOMPARE(menu_action(w.id), a);
            }
        }
    }

    void windows_have_titles_places_and_fixed_client_sizes() {
        struct place {
            int index;
            const char* title;
            int x, y, width, height;
        };
        // Sizes are those of the client, without the frame or the menu bar; positions are those of
        // the frame.
        const place places[] = {
            {window_meters, "Quenvale : Meters", 10, 50, 256, 50},
            {window_brain, "Brain", 10, 457, 256, 256},
            {window_terrain, "Terrain", 286, 165, 256, 256},
            {window_map, "Map", 10, 165, 256, 256},
        };
        for (const place& p : places) {
            QWidget* frame = window_frame(p.index);
            QWidget* client = window_client(p.index);
            QVERIFY2(frame->isWindow() && frame->isVisible(), p.title);
            QCOMPARE(frame->windowTitle(), QString::fromLatin1(p.title));
            QCOMPARE(frame->pos(), QPoint(p.x, p.y));
            QCOMPARE(client->size(), QSize(p.width, p.height));
            // Not resizable: the smallest and largest sizes are the size.
            QCOMPARE(frame->minimumSize(), frame->maximumSize());
            QVERIFY2(!(frame->windowFlags() & Qt::WindowMaximizeButtonHint), p.title);
            QVERIFY2(frame->windowFlags() & Qt::WindowMinimizeButtonHint, p.title);
            // Either widget of a window leads to the same index, so input may arrive at the frame
            // or at the client.
            QCOMPARE(window_index(frame), p.index);
            QCOMPARE(window_index(client), p.index);
        }
        // The Meters client lies wholly below the menu bar.
        QCOMPARE(window_client(window_meters)->y(), menu_bar()->height());
        QCOMPARE(window_frame(window_meters)->width(), 256);
        // The menu bar sits in the Meters frame but counts as no window. Indices start at 1, which
        // leaves 0 free to mean none, and a null widget gives 0 as well.
        QCOMPARE(window_index(menu_bar()), 0);
        QCOMPARE(window_index(nullptr), 0);
    }

    void pause_and_timed_flip_their_checks_and_the_cycles() {
        // A reference and not a copy, so each later read of the time sees what the frames have
        // done.
        const land& l = *test_world().g.land;
        // Pause is switched on by a direct command and off by its menu item, so both routes have
        // to keep the check mark and the flag in step.
        shell_command(test_world(), command_pause);
        QVERIFY(menu_action(command_pause)->isChecked());
        QVERIFY(shell_screen().frame.paused);
        const std::uint16_t time = l.time;
        // Frames still run while paused, but the world's time must stand still; after the second
        // toggle a single frame has to move it.
        shell_frame();
        shell_frame();
        QCOMPARE(l.time, time);
        menu_action(command_pause)->trigger();
        QVERIFY(!menu_action(command_pause)->isChecked());
        QVERIFY(!shell_screen().frame.paused);
        shell_frame();
        QVERIFY(l.time != time);

        menu_action(command_timed)->trigger();
        QVERIFY(menu_action(command_timed)->isChecked());
        QVERIFY(shell_screen().frame.timed);
        menu_action(command_timed)->trigger();
        QVERIFY(!menu_action(command_timed)->isChecked());
        QVERIFY(!shell_screen().frame.timed);
    }

    // One item both hides and shows its window, and its label names what the next use will do.
    // Each row ends with all four windows visible, which the next row's mask relies on.
    void hide_and_show_each_window() {
        struct toggle {
            int id;
            int index;
            const char* hide;
            const char* show;
        };
        const toggle toggles[] = {
            {40022, window_brain, "Hide Brain", "Show Brain"},
            {40023, window_terrain, "Hide Terrain", "Show Terrain"},
            {40024, window_map, "Hide Map", "Show Map"},
        };
        for (const toggle& t : toggles) {
            // The Brain is index 2, so its bit is 1 << 1 = 2, and hiding it turns 15 into 13.
            const std::uint8_t bit = static_cast<std::uint8_t>(1 << (t.index - 1));
            menu_action(t.id)->trigger();
            QCOMPARE(label_of(t.id), QString::fromLatin1(t.show));
            QVERIFY2(!window_frame(t.index)->isVisible(), t.hide);
            QCOMPARE(shell_screen().frame.visible_windows, static_cast<std::uint8_t>(15 & ~bit));
            menu_action(t.id)->trigger();
            QCOMPARE(label_of(t.id), QString::fromLatin1(t.hide));
            QVERIFY2(window_frame(t.index)->isVisible(), t.show);
            QCOMPARE(shell_screen().frame.visible_windows, std::uint8_t{15});
        }
    }

    void closing_a_window_hides_it_and_its_item_offers_show() {
        const group& g = test_world().g;
        // Closing the frame directly skips the menu, yet the label and the visibility mask must
        // follow as if the item had been used. The Map's bit is 8, so 15 becomes 7.
        window_frame(window_map)->close();
        QVERIFY(!window_frame(window_map)->isVisible());
        QCOMPARE(label_of(command_hide_map), QStringLiteral("Show Map"));
        QCOMPARE(shell_screen().frame.visible_windows, std::uint8_t{7});

        // Showing it again rebuilds the view: the height map replaces
        // whatever the buffer held.
        std::memset(arena_map(g), 3, map_cells);
        // The same command shows the window here because closing it had already switched it to
        // hidden.
        menu_action(command_hide_map)->trigger();
        QVERIFY(window_frame(window_map)->isVisible());
        QCOMPARE(label_of(command_hide_map), QStringLiteral("Hide Map"));
        // No frame has run since the Map was shown, so nothing has been drawn over the heights and
        // all the cells must match.
        QVERIFY(std::memcmp(arena_map(g), land_heights(g), map_cells) == 0);

        window_frame(window_brain)->close();
        QCOMPARE(label_of(command_hide_brain), QStringLiteral("Show Brain"));
        // Only the Brain's bit, 2, is missing from 15, which also proves that the Map's bit came
        // back.
        QCOMPARE(shell_screen().frame.visible_windows, std::uint8_t{13});
    }

    void next_and_previous_ape_wrap_around() {
        group& g = test_world().g;
        // With a single being both ends of the list would be the same, and wrapping could not be
        // seen.
        QVERIFY(g.number_beings > 1);
        g.selected = 0;
        shell_screen().redraw = 0;
        menu_action(command_previous_ape)->trigger();
        QCOMPARE(g.selected, static_cast<std::int32_t>(g.number_beings - 1));
        // The bits for Meters, Terrain and Map, 1 + 4 + 8, the same value the arrow keys leave
        // when they change the selection.
        QCOMPARE(shell_screen().redraw, std::uint8_t{13});
        menu_action(command_next_ape)->trigger();
        QCOMPARE(g.selected, 0);
        menu_action(command_next_ape)->trigger();
        QCOMPARE(g.selected, 1);
    }

    void new_starts_a_fresh_world_and_grays_save() {
        group& g = test_world().g;
        // This and the next few lines move the title, the Save item, the time and the selection
        // away from their starting values, so that the checks after New can tell a reset from a
        // value that never changed.
        menu_action(command_save)->setEnabled(true);
        window_set_title("old.qvs");
        for (int k = 0; k < 5; ++k) sim_cycle(test_world());
        g.selected = 2;
        menu_action(command_new)->trigger();
        QCOMPARE(window_frame(window_meters)->windowTitle(), QStringLiteral("Quenvale : Meters"));
        QVERIFY(!menu_action(command_save)->isEnabled());
        QCOMPARE(g.selected, 0);
        QCOMPARE(g.land->time, std::uint16_t{0});
        // A new world starts with a quarter of the beings it has room for, by integer division.
        QCOMPARE(g.number_beings, g.max_beings / 4);
        // All eight bits are set, so every window is due to be drawn again.
        QCOMPARE(shell_screen().redraw, std::uint8_t{255});
        QVERIFY(std::memcmp(arena_map(g), land_heights(g), map_cells) == 0);
    }

    void items_without_an_action_change_nothing() {
        group& g = test_world().g;
        // The Edit commands, Hide Meters, Close, and two ids that no menu uses.
        const int ids[] = {40256, 40257, 40258, 40259, 40260, 40021, 40104, 40000, 0};
        for (int id : ids) {
            const std::uint16_t time = g.land->time;
            const std::int32_t selected = g.selected;
            shell_screen().redraw = 0;
            // Sent directly because Hide Meters and Close are disabled, and triggering a disabled
            // QAction does nothing; the command itself would then go untested.
            shell_command(test_world(), id);
            QVERIFY2(shell_screen().redraw == 0, QByteArray::number(id));
            QCOMPARE(g.land->time, time);
            QCOMPARE(g.selected, selected);
            QCOMPARE(shell_screen().frame.visible_windows, std::uint8_t{15});
            QVERIFY(window_frame(window_meters)->isVisible());
        }
        QCOMPARE(label_of(command_hide_meters), QStringLiteral("Hide Meters"));
    }

    void about_names_the_desktop_and_the_interface() {
        const group& g = test_world().g;
        menu_action(command_about)->trigger();
        QCOMPARE(shell_screen().view.about_countdown, std::uint8_t{255});
        const std::uint8_t* brain = arena_brain_view(g);
        // A copy is needed because about_show draws into this same buffer again below.
        const std::vector<std::uint8_t> shown(brain, brain + arena_brain_view_size);
        // A different desktop name must change the picture. Without this step, the match that
        // follows would also pass if the names were not drawn at all.
        about_show(test_world().g, shell_screen().view, "Windows", "Pavonet Interface");
        QVERIFY(std::memcmp(brain, shown.data(), shown.size()) != 0);
        about_show(test_world().g, shell_screen().view, "Linux", "Pavonet Interface");
        QVERIFY(std::memcmp(brain, shown.data(), shown.size()) == 0);
    }

    void exit_and_closing_meters_end_the_run_with_zero() {
        // A run that failed to end would hang the test; this ends it apart.
        QTimer guard;
        // The guard exits with 7, so a run that had to be cut short fails the comparison with 0.
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(7); });

        guard.start(10000);
        // The zero timer fires only once exec is running its loop. Triggered before that, Exit
        // would have no loop to end.
        QTimer::singleShot(0, [] { menu_action(command_exit)->trigger(); });
        QCOMPARE(QApplication::exec(), 0);

        // Starting a timer that is already active restarts it, so the second run gets its own full
        // ten seconds.
        guard.start(10000);
        // Closing Meters ends the run, whereas closing the Map or the Brain only hides it.
        QTimer::singleShot(0, [] { window_frame(window_meters)->close(); });
        QCOMPARE(QApplication::exec(), 0);
    }

    void paint_requests_keep_frames_running_with_one_window_shown() {
        shell_set_frames(true);
        // All four windows start visible, so these commands hide three and leave Meters as the
        // only one that can receive paint requests.
        for (int id : {command_hide_brain, command_hide_terrain, command_hide_map}) {
            shell_command(test_world(), id);
        }
        const std::uint16_t time = test_world().g.land->time;
        const std::uint64_t before = shell_frames_run();
        // The macro keeps processing events while it waits, which lets the paint requests arrive.
        // No frame is run by hand here, so the count can grow only if the shell keeps itself
        // going.
        QTRY_VERIFY_WITH_TIMEOUT(shell_frames_run() > before + 5, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(test_world().g.land->time != time, 10000);
    }
};

// Widgets need a QApplication, and this main creates one before it runs the tests.
QTEST_MAIN(menu_test)
#include "menu_test.moc"
