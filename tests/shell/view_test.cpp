// The View menu: its items and keys, the Inspector against the being record,
// the Population chart and Step against the command-line tool's run of the
// same world, a saved picture against the presented buffers, and Record
// against the tool's recording.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <cstring>
#include <filesystem>
#include <map>

#include "app/ape_readout.h"
#include "app/view_layout.h"
#include "file/sim_file.h"
#include "shell/ape_readout.h"
#include "shell/population.h"
#include "shell/present.h"
#include "shell/view_commands.h"
#include "shell_fixture.h"
#include "sim/being.h"
#include "sim/rate.h"
#include "sim/records.h"
#include "tests/test_files.h"

namespace {

// Runs the command-line tool; its exit status.
int cli(const QStringList& arguments) {
    // Any run that does not end by itself within two minutes, whether it failed to start, hung or
    // crashed, gives -1. Callers compare the result with 0, so all of these fail the same way as a
    // bad exit status.
    QProcess tool;
    // The tool's error output goes to the test's own, so its complaint stands in the test log
    // beside the failed check.
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(QStringLiteral(QV_CLI), arguments);
    if (!tool.waitForFinished(120000)) return -1;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

// The fields of a table's rows, past its header.
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> lines = test_lines_of(text);
    for (std::size_t i = 1; i < lines.size(); ++i) rows.push_back(test_split(lines[i], ','));
    return rows;
}

// What the Inspector must show for the world, worked out from the records.
std::map<std::string, QString> expected_texts(const world& w) {
    const group& g = w.g;
    const land& l = *g.land;
    std::map<std::string, QString> t;
    // The time counts minutes from midnight: 1100 reads "18:20".
    t["time"] = QString::asprintf("%02d:%02d", l.time / 60, l.time % 60);
    t["day"] = QString::number(l.date);
    const char* const weather[] = {"sunny",        "cloudy",        "rain",        "clear night",
                                   "cloudy night", "rain at night", "dawn or dusk"};
    t["weather"] = QString::fromLatin1(weather[l.weather]);
    t["population"] = QString::number(g.number_beings);
    int females = 0;
    // An odd id_number is a female, so the sum of the remainders is their number; the sex below
    // goes by the same parity.
    for (std::uint32_t i = 0; i < g.number_beings; ++i) females += g.beings[i].id_number % 2;
    t["females"] = QString::number(females);
    // The fields that describe the selected ape. One that is filled in below but left out here
    // would go unchecked when no ape is selected.
    const char* const ape[] = {"index",  "id",    "location",   "facing",     "speed",
                               "energy", "sex",   "born",       "age",        "state",
                               "awake",  "genes", "awake_rule", "asleep_rule"};
    // A negative selection means that no ape is selected, and every ape field must then show a
    // dash. The return has to come before g.selected is used as an index.
    if (g.selected < 0) {
        for (const char* name : ape) t[name] = QStringLiteral("-");
        return t;
    }
    const being& b = g.beings[g.selected];
    t["index"] = QString::number(g.selected);
    t["id"] = QString::number(b.id_number);
    // Positions are shown in steps of 64 with the remainder dropped: 130 reads as 2.
    t["location"] = QString::asprintf("%d, %d", b.location_x / 64, b.location_y / 64);
    t["facing"] = QString::asprintf("%d of 64", b.facing);
    t["speed"] = QString::number(b.speed);
    t["energy"] = QString::number(b.energy);
    t["sex"] = b.id_number % 2 == 1 ? QStringLiteral("female") : QStringLiteral("male");
    t["born"] = QString::number(b.date_of_birth);
    // Dates wrap at 65536. Born on 65535 and seen on day 1, an ape is (1 - 65535 + 65536) % 65536
    // = 2 days old, where a plain difference would be negative.
    const int age = (l.date - b.date_of_birth + 65536) % 65536;
    t["age"] = QString::asprintf(age == 1 ? "%d day" : "%d days", age);
    t["state"] = QString::number(b.state);
    // being_awake looks at the group's current being, and the world here is const, so the question
    // is put to a copy whose current is the selected ape. The world's own current stays as it was.
    group at = g;
    at.current = static_cast<std::uint32_t>(g.selected);
    const char* const awake[] = {"asleep", "awake at night", "awake"};
    t["awake"] = QString::fromLatin1(awake[being_awake(at)]);
    QStringList genes;
    // The id holds eight genes of two bits, the lowest pair first. An id of 27, binary 00011011,
    // gives "3 2 1 0 0 0 0 0".
    for (int k = 0; k < 8; ++k) genes << QString::number((b.id_number >> (2 * k)) & 3);
    t["genes"] = genes.join(QLatin1Char(' '));
    // Six numbers in a row: the first three are the rule for waking, the last three the rule for
    // sleep.
    const std::uint16_t* r = b.brain_rules;
    t["awake_rule"] = QString::asprintf("%d, %d, %d", r[0], r[1], r[2]);
    t["asleep_rule"] = QString::asprintf("%d, %d, %d", r[3], r[4], r[5]);
    return t;
}

// The first field the Inspector shows otherwise than the records say.
QByteArray readout_difference(const world& w) {
    // The fields are taken in the order of their names and the first mismatch ends the search.
    // Number, parents, generation and children are not among the expected texts, so the pedigree
    // test checks those itself.
    for (const auto& [name, text] : expected_texts(w)) {
        const QString shown = readout_text(name.c_str());
        if (shown != text) {
            return QByteArray::fromStdString(name) + ": shown '" + shown.toUtf8() + "', record '" +
                   text.toUtf8() + "'";
        }
    }
    // Empty means that every expected field matched, which is what the callers test for.
    return {};
}

// The labels of the Population chart's day axis, as its format writes its
// ticks.
QStringList day_labels() {
    // The cast is unchecked: the chart's first horizontal axis has to be a QValueAxis.
    const auto* days = static_cast<QValueAxis*>(population_chart()->axes(Qt::Horizontal).at(0));
    const int ticks = days->tickCount();
    QStringList labels;
    for (int k = 0; k < ticks; ++k) {
        // Ticks are spread evenly with both ends included: five ticks from 0 to 2 stand at 0, 0.5,
        // 1, 1.5 and 2. Qt allows no fewer than two ticks on a value axis, so the divisor is not
        // zero.
        const double day = days->min() + (days->max() - days->min()) * k / (ticks - 1);
        // The axis's own printf format is used, so a format with too few decimals gives equal
        // labels here just as it would on the screen.
        labels << QString::asprintf(days->labelFormat().toLatin1().constData(), day);
    }
    return labels;
}

// Whether the day axis reads each tick otherwise, and the three series show
// their points exactly when they hold one sample.
QByteArray chart_difference() {
    const QStringList labels = day_labels();
    // Equal labels fall together in the set: "0", "0", "1" leaves two of three, and the sizes
    // differ.
    if (labels.size() < 2 || QSet<QString>(labels.begin(), labels.end()).size() != labels.size()) {
        return "day ticks read " + labels.join(QStringLiteral(", ")).toUtf8();
    }
    for (QAbstractSeries* series : population_chart()->series()) {
        auto* line = static_cast<QLineSeries*>(series);
        // A line through a single point draws nothing, so a series with one sample has to show its
        // points, and a series with any other count must not.
        if (line->pointsVisible() != (line->count() == 1)) {
            return line->name().toUtf8() + " of " + QByteArray::number(line->count()) +
                   " points shows them: " + QByteArray::number(line->pointsVisible());
        }
    }
    return {};
}

// The View menu's actions, separators included. Index 3 is its place after File, Edit and Control,
// which the first test checks.
QList<QAction*> view_items() {
    return menu_bar()->actions().at(3)->menu()->actions();
}

} // namespace

// Compares the shell's View commands with the records or with the command-line tool run on the
// same world file. Qt Test runs init before and cleanup after each slot, so each gets a freshly
// started shell and new scripted dialogs, while the object itself, and with it the scratch folder,
// serves all of them. The tests drive the shell through commands, menu actions and key events, and
// call shell_frame when they want a frame.
class view_test : public QObject {
    Q_OBJECT

    fake_dialogs fake;
    // Lives as long as the test object, so files stay from one test to the next. The names must
    // not clash: seed3.qvs, for one, is used by both the chart test and the day label test.
    test_scratch_folder scratch;
    std::vector<bool> record_dialog_open; // file_dialog_open while the record dialog was up
    record_choice record_answer;

    std::string at(const std::string& name) const { return scratch.at(name).string(); }

    // A world made by the tool, opened as the File menu opens it.
    void open_world(std::uint32_t seed) {
        // The seed is in the name, so a world file that already exists is used again and the tool
        // runs once for each seed.
        const std::string path = at("seed" + std::to_string(seed) + ".qvs");
        if (!std::filesystem::exists(path)) {
            QCOMPARE(
                cli({"new", "--seed", QString::number(seed), "-o", QString::fromStdString(path)}),
                0);
        }
        shell_open_path(test_world(), path);
        // A failed open would be told in a message. The check needs the list to be empty
        // beforehand, so a test that expects messages has to open its world first or reset the
        // list.
        QVERIFY(fake.messages.empty());
    }

    // command_pause is a toggle, so the flag is looked at first; sent to a paused run it would set
    // the run going again.
    void pause() {
        if (!shell_screen().frame.paused) shell_command(test_world(), command_pause);
    }

  private Q_SLOTS:
    // The fake is reset by assignment and stays at the same address, which the callbacks made by
    // install hold. The reset also drops answers, questions and messages left by the test before.
    void init() {
        shell_test_start();
        fake = fake_dialogs{};
        fake.install();
        record_dialog_open.clear();
        // Stands in for the record dialog: it notes whether file_dialog_open was set while it was
        // up, hands back record_answer and returns true, after which the command goes on to ask
        // for a file name. A test must set record_answer before it sends command_record.
        view_ui().record = [this](record_choice& choice) {
            record_dialog_open.push_back(shell_screen().frame.file_dialog_open);
            choice = record_answer;
            return true;
        };
    }
    // Qt Test calls this after a failed test too. The record callback holds a pointer to this
    // object, so the real dialogs are put back here; shell_test_stop does the same for the file
    // dialogs.
    void cleanup() {
        shell_test_stop();
        view_ui() = view_ui_qt();
    }

    void view_menu_sits_between_control_and_help_with_its_keys() {
        const QList<QAction*> tops = menu_bar()->actions();
        QStringList titles;
        for (const QAction* top : tops) titles << top->text();
        QCOMPARE(titles, QStringList({"&File", "&Edit", "&Control", "&View", "&Help"}));

        struct item {
            const char* label;
            int id;
            // An upper-case letter, because Qt's key codes for letters are their upper-case ASCII
            // values and the check below casts this to Qt::Key.
            char mnemonic;
            bool checkable;
        };
        // In menu order. A null label stands for a separator, whose other fields are not looked
        // at.
        const item items[] = {
            {"&Inspector", command_readout, 'I', true},
            {"&Population", command_population, 'P', true},
            {nullptr, 0, 0, false},
            {"&Step One Cycle", command_step, 'S', false},
            {nullptr, 0, 0, false},
            {"S&ave Picture...", command_save_picture, 'A', false},
            {"&Record...", command_record, 'R', false},
        };
        const QList<QAction*> actions = view_items();
        // Comes before the loop, which uses the same index in both lists and would otherwise run
        // past the shorter one.
        QCOMPARE(actions.size(), qsizetype(std::size(items)));
        for (qsizetype k = 0; k < actions.size(); ++k) {
            const item& want = items[k];
            QAction* a = actions[k];
            if (want.label == nullptr) {
                QVERIFY(a->isSeparator());
                continue;
            }
            QCOMPARE(a->text(), QString::fromLatin1(want.label));
            QCOMPARE(a->data().toInt(), want.id);
            // Looking an item up by its command must give the very action in the menu, since other
            // tests reach the items through menu_action.
            QCOMPARE(menu_action(want.id), a);
            // The letter after the ampersand counts, not the first one: "S&ave Picture..." answers
            // to Alt+A, which leaves Alt+S to Step.
            QCOMPARE(QKeySequence::mnemonic(a->text()),
                     QKeySequence(Qt::ALT | Qt::Key(want.mnemonic)));
            QVERIFY2(a->isCheckable() == want.checkable, want.label);
            QVERIFY2(!a->isChecked(), want.label);
        }
        // The menus' own mnemonics stay apart.
        QSet<QKeySequence> top_keys;
        // Two menus with the same mnemonic would leave one entry in the set, and its size would
        // fall below the number of menus.
        for (const QAction* top : tops) top_keys.insert(QKeySequence::mnemonic(top->text()));
        QCOMPARE(top_keys.size(), tops.size());

        // Step is the one item with a key, and it works from every window;
        // the windows take the arrows with and without Control.
        QAction* step = menu_action(command_step);
        QCOMPARE(step->shortcut(), QKeySequence(Qt::Key_F8));
        QCOMPARE(step->shortcutContext(), Qt::ApplicationShortcut);
        for (const QAction* top : tops) {
            for (const QAction* a : top->menu()->actions()) {
                if (a != step) QVERIFY2(a->shortcut().isEmpty(), qPrintable(a->text()));
            }
        }

        // Step is offered only while the run is paused.
        QVERIFY(!step->isEnabled());
        // A started shell is running, so the first toggle pauses it and the second sets it going
        // again; the item has to follow both ways.
        shell_command(test_world(), command_pause);
        QVERIFY(step->isEnabled());
        shell_command(test_world(), command_pause);
        QVERIFY(!step->isEnabled());
    }

    void readout_and_population_toggle_their_windows() {
        struct toggle {
            int id;
            // A function and not a pointer to the window, so that one loop can ask for either
            // window when its turn comes.
            QWidget* (*window)();
            const char* title;
        };
        const toggle toggles[] = {
            {command_readout, readout_window, "Inspector"},
            {command_population, population_window, "Population"},
        };
        for (const toggle& t : toggles) {
            QWidget* window = t.window();
            QAction* item = menu_action(t.id);
            QCOMPARE(window->windowTitle(), QString::fromLatin1(t.title));
            QVERIFY2(!window->isVisible(), t.title);
            // The window is shown and hidden by its item, shown by the command and hidden by its
            // own close. After each step the check mark must agree with the window, whichever way
            // the change came.
            item->trigger();
            QVERIFY2(window->isVisible() && item->isChecked(), t.title);
            item->trigger();
            QVERIFY2(!window->isVisible() && !item->isChecked(), t.title);
            shell_command(test_world(), t.id);
            QVERIFY2(window->isVisible() && item->isChecked(), t.title);
            // Closed from its frame, it is hidden and its item unchecked.
            window->close();
            QVERIFY2(!window->isVisible() && !item->isChecked(), t.title);
            // The four windows are not the View menu's business.
            QCOMPARE(shell_screen().frame.visible_windows, std::uint8_t{15});
            // Windows are numbered from 1 to window_count. The value 15 above is their four bits,
            // all set.
            for (int index = 1; index <= window_count; ++index) {
                QVERIFY(window_frame(index)->isVisible());
            }
        }
    }

    void readout_follows_steering_and_the_selection() {
        group& g = test_world().g;
        QVERIFY(g.number_beings > 2);
        g.beings[0].state = 3;
        // The largest 16-bit value, which would read as -1 if the Inspector took the rule as
        // signed.
        g.beings[0].brain_rules[4] = 65535;
        // Makes the second ape one day old, so that "1 day" in the singular is tried once it is
        // selected. On date 0 the cast gives 65535, and the age still comes out as 1.
        g.beings[1].date_of_birth = static_cast<std::uint16_t>(g.land->date - 1);
        shell_command(test_world(), command_readout);
        shell_frame();
        QVERIFY2(readout_difference(test_world()).isEmpty(), readout_difference(test_world()));

        // Steered in the Meters window: walked forward twice and turned; in the
        // Map window: moved a hundred units right.
        const being before = g.beings[0];
        // Each key goes to the client of the window named beside it. The same Right arrow turns
        // the ape in Meters and moves it in the Map, so the two uses must reach different windows.
        const std::pair<int, int> keys[] = {{window_meters, Qt::Key_Up},
                                            {window_meters, Qt::Key_Up},
                                            {window_meters, Qt::Key_Right},
                                            {window_map, Qt::Key_Right}};
        for (const auto& [index, qt_key] : keys) {
            shell_key(index, qt_key);
            // Every press is followed by its release, so no key counts as held when the next one
            // comes.
            shell_key(index, qt_key, QEvent::KeyRelease);
        }
        QVERIFY(g.beings[0].facing != before.facing);
        QVERIFY(g.beings[0].location_x != before.location_x);
        shell_frame();
        QVERIFY2(readout_difference(test_world()).isEmpty(), readout_difference(test_world()));
        QCOMPARE(readout_text("facing"), QString("%1 of 64").arg(g.beings[0].facing));

        // Moves the selection from ape 0 to ape 1, the one whose date of birth was set above.
        menu_action(command_next_ape)->trigger();
        shell_frame();
        QCOMPARE(readout_text("index"), QStringLiteral("1"));
        QCOMPARE(readout_text("age"), QStringLiteral("1 day"));
        QVERIFY2(readout_difference(test_world()).isEmpty(), readout_difference(test_world()));

        // Every weather code in words, day and night.
        for (std::uint8_t code = 0; code < 7; ++code) {
            g.land->weather = code;
            // Codes 0 to 2 have the daytime names and are shown at 10:00; the others are shown at
            // 01:40.
            g.land->time = code < 3 ? 600 : 100;
            shell_frame();
            QVERIFY2(readout_difference(test_world()).isEmpty(), readout_difference(test_world()));
        }

        // Hidden, it is left alone; shown, it catches up.
        shell_command(test_world(), command_readout);
        const QString energy = readout_text("energy");
        // Makes the old text and the record differ, so that a hidden Inspector that went on
        // updating would be noticed.
        g.beings[1].energy = static_cast<std::uint16_t>(g.beings[1].energy + 100);
        shell_frame();
        QCOMPARE(readout_text("energy"), energy);
        shell_command(test_world(), command_readout);
        // No frame runs between the command and this check, so showing the window must itself
        // bring the texts up to date.
        QCOMPARE(readout_text("energy"), QString::number(g.beings[1].energy));

        // With no one left there is no ape to show.
        g.number_beings = 0;
        // Goes with the count of 0: expected_texts takes a negative selection as no ape, and an
        // index left at 1 would point past the living.
        g.selected = -1;
        shell_frame();
        QVERIFY2(readout_difference(test_world()).isEmpty(), readout_difference(test_world()));
        QCOMPARE(readout_text("population"), QStringLiteral("0"));
    }

    // The Inspector's number, parents, generation and children of an ape are
    // those of the tool's pedigree of the same cycles, kept from the Open; a
    // New starts the pedigree again.
    void readout_shows_the_pedigree_kept_since_new_or_open() {
        // Has to come first: it makes seed42.qvs, which the tool reads next.
        open_world(42);
        const std::string ped = at("pedigree.csv");
        QCOMPARE(
            cli({"run", QString::fromStdString(at("seed42.qvs")), "--cycles", "7700", "--pedigree",
                 QString::fromStdString(ped), "-o", QString::fromStdString(at("run.qvs"))}),
            0);
        // Split at every comma, a row's list of two parents is two fields:
        // its columns are counted from the end.
        const std::vector<std::vector<std::string>> rows = csv_rows(test_read_file(ped));
        // Counted from 1 at the row's last field: 5 is the mother, 4 the father and 3 the
        // generation. These stay put whether or not the list of parents before them was split in
        // two.
        const auto column = [&rows](std::size_t id, std::size_t from_end) {
            return QString::fromStdString(rows.at(id).at(rows.at(id).size() - from_end));
        };
        pause();
        // Nothing here looks at the brains, which steer no one.
        test_world().brains.sweep = false;
        // Step works only on a paused run, hence the pause above. No frame is asked for in
        // between, so the world moves exactly the 7700 cycles that the tool ran.
        for (int cycle = 0; cycle < 7700; ++cycle) shell_command(test_world(), command_step);
        // test_world() hands out the same world each time, so the switch is put back for whatever
        // uses it next.
        test_world().brains.sweep = true;
        shell_command(test_world(), command_readout);
        const group& g = test_world().g;
        // The first ape, there from the start, and the last born, before it.
        for (const int index : {0, static_cast<int>(g.number_beings) - 1}) {
            // Going back from the first ape wraps round to the last, as the comparison of
            // g.selected confirms.
            if (index != 0) menu_action(command_previous_ape)->trigger();
            shell_frame();
            QCOMPARE(g.selected, index);
            // An ape's place among the living is not its number. The number is also its row in the
            // pedigree table, which is why it serves as an index below.
            const std::size_t number = g.lineage.number[index];
            QCOMPARE(readout_text("number"), QString::number(number));
            QVERIFY(number < rows.size());
            int children = 0;
            for (std::size_t id = 0; id < rows.size(); ++id) {
                const QString n = QString::number(number);
                // A row counts as a child if it names this ape as mother or father, and counts
                // once even if it names it as both.
                children += column(id, 5) == n || column(id, 4) == n ? 1 : 0;
            }
            // The table leaves the field of a missing parent empty, while the Inspector shows a
            // text of its own for it.
            const QString none = QString::fromLatin1(readout_no_parent);
            QCOMPARE(readout_text("mother"),
                     column(number, 5).isEmpty() ? none : column(number, 5));
            QCOMPARE(readout_text("father"),
                     column(number, 4).isEmpty() ? none : column(number, 4));
            QCOMPARE(readout_text("generation"), column(number, 3));
            QCOMPARE(readout_text("children"), QString::number(children));
            QVERIFY2(readout_difference(test_world()).isEmpty(), readout_difference(test_world()));
        }
        // The last born is still selected here. It must have a mother and be of generation 2 or
        // later, or the comparisons above would have matched only empty parents and founders.
        QVERIFY(readout_text("mother") != QString::fromLatin1(readout_no_parent));
        QVERIFY(readout_text("generation").toInt() > 1);

        // The numbers start again from 0, and the ape shown is a founder: no parents, generation 0
        // and no children yet.
        shell_command(test_world(), command_new);
        shell_frame();
        QCOMPARE(readout_text("number"), QStringLiteral("0"));
        QCOMPARE(readout_text("mother"), QString::fromLatin1(readout_no_parent));
        QCOMPARE(readout_text("children"), QStringLiteral("0"));
        QCOMPARE(readout_text("generation"), QStringLiteral("0"));
    }

    void population_chart_is_the_tools_stats() {
        const std::string in = at("seed3.qvs");
        QCOMPARE(cli({"new", "--seed", "3", "-o", QString::fromStdString(in)}), 0);
        const std::string stats = at("stats.csv");
        QCOMPARE(
            cli({"run", QString::fromStdString(in), "--cycles", "720", "--every", "60", "--stats",
                 QString::fromStdString(stats), "-o", QString::fromStdString(at("run.qvs"))}),
            0);
        const std::string table = test_read_file(stats);

        open_world(3);
        shell_command(test_world(), command_population);
        pause();
        for (int cycle = 0; cycle < 720; ++cycle) {
            shell_command(test_world(), command_step);
            // A frame comes only at every hundredth cycle, while the tool samples every 60. The
            // history therefore has to be kept by the steps and cannot depend on frames being
            // drawn.
            if (cycle % 100 == 0) shell_frame();
        }
        shell_frame();
        // The frames above ran while the run was paused and must not have added cycles of their
        // own.
        QCOMPARE(population_history().cycles, std::uint64_t{720});
        QCOMPARE(run_history_table(population_history()), table);

        // The three lines: day by day, the numbers of the tool's rows.
        const std::vector<std::vector<std::string>> rows = csv_rows(table);
        // One row for the start and one for every 60 of the 720 cycles: 1 + 12 = 13.
        QCOMPARE(rows.size(), std::size_t{13});
        const QList<QAbstractSeries*> series = population_chart()->series();
        QCOMPARE(series.size(), qsizetype(3));
        QVERIFY2(chart_difference().isEmpty(), chart_difference());
        // The columns are counted from 0 in the tool's table, and the order is that of the series
        // in the chart.
        const struct {
            const char* name;
            int column;
        } lines[] = {{"Population", 4}, {"Females", 5}, {"Mean energy", 8}};
        for (int k = 0; k < 3; ++k) {
            auto* line = static_cast<QLineSeries*>(series[k]);
            QCOMPARE(line->name(), QString::fromLatin1(lines[k].name));
            const QList<QPointF> points = line->points();
            QCOMPARE(points.size(), qsizetype(rows.size()));
            for (std::size_t r = 0; r < rows.size(); ++r) {
                const QPointF& p = points[static_cast<qsizetype>(r)];
                // Column 9 is in minutes and the axis in days of 1440 minutes, so a value of 720
                // stands at 0.5.
                QCOMPARE(p.x(), std::stod(rows[r][9]) / 1440.0);
                QCOMPARE(p.y(), std::stod(rows[r][static_cast<std::size_t>(lines[k].column)]));
            }
        }

        // Saved as a table it is the tool's, byte for byte; as a picture it
        // is the chart shown.
        fake.answers = {at("chart"), at("chart")};
        // Both answers are the bare name "chart"; the saves must add .csv and .png themselves, as
        // the files read back show.
        population_save_csv();
        QCOMPARE(test_read_file(at("chart.csv")), table);
        population_save_png();
        const QImage saved(QString::fromStdString(at("chart.png")));
        QVERIFY(!saved.isNull());
        // Both pictures are brought to one pixel format first, since images with different formats
        // would not compare as the same pixels.
        QCOMPARE(saved.convertToFormat(QImage::Format_RGB32),
                 population_window()->findChild<QChartView*>()->grab().toImage().convertToFormat(
                     QImage::Format_RGB32));
        QCOMPARE(fake.asked,
                 (std::vector<std::string>{"Quenvale Chart Save...|CSV Tables (*.csv)",
                                           "Quenvale Chart Save...|PNG Images (*.png)"}));
        QCOMPARE(fake.dialog_open_flags, (std::vector<bool>{true, true}));
        QVERIFY(fake.messages.empty());

        // Frames running go through the history too.
        shell_command(test_world(), command_pause);
        // Each frame of a running world is one cycle, which makes 720 + 3.
        for (int frame = 0; frame < 3; ++frame) shell_frame();
        QCOMPARE(population_history().cycles, std::uint64_t{723});
        // Paused again, so that the frame after New or Open below leaves the cycle count at 0.
        shell_command(test_world(), command_pause);

        // New and Open start it again from the world they make.
        for (int command : {command_new, command_open}) {
            fake.answers = {in};
            shell_command(test_world(), command);
            shell_frame();
            QCOMPARE(population_history().cycles, std::uint64_t{0});
            QCOMPARE(population_history().samples.size(), std::size_t{1});
            QCOMPARE(static_cast<QLineSeries*>(population_chart()->series()[0])->count(), 1);
            QVERIFY2(chart_difference().isEmpty(), chart_difference());
        }
        // Open comes last in the loop, so the history now starts from the same file as the tool's
        // run and its first row must be equal.
        QCOMPARE(csv_rows(run_history_table(population_history())).at(0), rows.at(0));
    }

    void day_labels_have_the_decimals_of_their_step() {
        // The format has the fewest decimals that write the step exactly: 0.2 needs one and 0.25
        // two. Six is the limit, which 1/3 and 1e-9 both reach, and a step of 0 gets none.
        const struct {
            double step;
            const char* format;
        } cases[] = {
            {10, "%.0f"},    {2, "%.0f"},    {1, "%.0f"},       {0.5, "%.1f"},  {0.2, "%.1f"},
            {0.1, "%.1f"},   {0.25, "%.2f"}, {0.05, "%.2f"},    {0.01, "%.2f"}, {0.02, "%.2f"},
            {0.001, "%.3f"}, {5e-5, "%.5f"}, {1.0 / 3, "%.6f"}, {1e-9, "%.6f"}, {0, "%.0f"},
        };
        for (const auto& c : cases) {
            const std::string format = population_day_format(c.step);
            QVERIFY2(format == c.format, qPrintable(QString("%1 days: %2, not %3")
                                                        .arg(c.step)
                                                        .arg(QString::fromStdString(format))
                                                        .arg(c.format)));
        }
        // However short the span, a world opened late in its days shows
        // ticks that read apart, and its first sample.
        open_world(3);
        test_world().g.land->date = 6;
        test_world().g.land->time = 1100;
        // The date and time were changed after the open, so the history is started again here; its
        // one sample then lies at day 6 and 1100 minutes, about 6.76.
        view_world_started(test_world());
        shell_command(test_world(), command_population);
        QCOMPARE(static_cast<QLineSeries*>(population_chart()->series()[0])->count(), 1);
        QVERIFY2(chart_difference().isEmpty(), chart_difference());
    }

    void step_is_one_cycle_of_the_tool() {
        for (int cycles : {1, 3}) {
            const QString n = QString::number(cycles);
            const std::string run = at("run" + n.toStdString() + ".qvs");
            // Makes seed5.qvs for the tool on the first pass, and on the second puts the world
            // back to the same start after the steps of the first.
            open_world(5);
            QCOMPARE(cli({"run", QString::fromStdString(at("seed5.qvs")), "--cycles", n, "-o",
                          QString::fromStdString(run)}),
                     0);
            // Running, or with a dialog up, it does nothing.
            if (shell_screen().frame.paused) shell_command(test_world(), command_pause);
            // The whole world as text, so a command that should do nothing is caught whatever it
            // changes.
            const std::string opened = test_world_text(test_world());
            shell_command(test_world(), command_step);
            QCOMPARE(test_world_text(test_world()), opened);
            pause();
            // The flag is set by hand in place of a real dialog, and cleared again before the
            // steps that must work.
            shell_screen().frame.file_dialog_open = true;
            shell_command(test_world(), command_step);
            shell_screen().frame.file_dialog_open = false;
            QCOMPARE(test_world_text(test_world()), opened);

            // Cleared so that the bits checked further down can come only from the steps.
            shell_screen().redraw = 0;
            // The first cycle by its key, pressed in the Map window.
            QWidget* map = window_frame(window_map);
            map->activateWindow();
            // A shortcut is matched only in an active window, so the key must wait until the Map
            // has become active.
            QVERIFY(QTest::qWaitForWindowActive(map));
            QTest::keyClick(map, Qt::Key_F8);
            QCOMPARE(population_history().cycles, std::uint64_t{1});
            // Starts at 1 because the key has already run the first cycle: for three cycles the
            // item is triggered twice.
            for (int k = 1; k < cycles; ++k) menu_action(command_step)->trigger();
            // The cycle's bits are drawn by the next frame: Meters at least.
            QVERIFY(shell_screen().redraw & view_meters);
            shell_frame();
            QCOMPARE(shell_screen().redraw, std::uint8_t{0});
            fake.answers = {at("stepped" + n.toStdString() + ".qvs")};
            shell_command(test_world(), command_save_as);
            QCOMPARE(test_read_file(at("stepped" + n.toStdString() + ".qvs")), test_read_file(run));
        }
    }

    void saved_picture_is_the_presented_buffers() {
        // A fixed seed gives the same noise on every run. Noise makes nearly any shift, swap or
        // stale part of a picture show up as a difference.
        QRandomGenerator random(7);
        group& g = test_world().g;
        for (std::size_t k = 0; k < arena_display_size; ++k) {
            g.arena[k] = static_cast<std::uint8_t>(random.bounded(256));
        }
        // Turns the noise into the images of all four windows; the saved picture is compared with
        // these below.
        present_buffers(test_world(), 15);
        for (const std::uint8_t shown :
             {std::uint8_t{15}, std::uint8_t{15 & ~view_map}, std::uint8_t{view_meters}}) {
            const QByteArray where = "windows " + QByteArray::number(shown);
            for (int id : {command_hide_brain, command_hide_terrain, command_hide_map}) {
                // The toggle commands follow the order of the windows, so the distance from the
                // command of window 0 is the window's index. Meters needs no toggle, since it is
                // shown in all three cases.
                const int index = id - window_toggle_id(0);
                const bool wanted = (shown & window_bit(index)) != 0;
                // The command is a toggle and windows keep their state from the case before, so it
                // is sent only where the state is wrong.
                if (window_frame(index)->isVisible() != wanted) shell_command(test_world(), id);
            }
            QCOMPARE(shell_screen().frame.visible_windows, shown);
            fake.answers = {at("picture")};
            // Cleared for each case, because the checks expect exactly one dialog.
            fake.asked.clear();
            fake.dialog_open_flags.clear();
            shell_command(test_world(), command_save_picture);
            QCOMPARE(fake.asked,
                     std::vector<std::string>{"Quenvale Picture Save...|PNG Images (*.png)"});
            QCOMPARE(fake.dialog_open_flags, std::vector<bool>{true});
            QVERIFY(!shell_screen().frame.file_dialog_open);
            const QImage picture(QString::fromStdString(at("picture.png")));
            QVERIFY2(!picture.isNull(), where);

            // Each window shown where the desktop places it, grey between.
            const view_layout layout = view_layout_of(shown);
            QCOMPARE(picture.size(), QSize(layout.width, layout.rows));
            QImage expected(layout.width, layout.rows, QImage::Format_RGB32);
            // The grey stays wherever no window is copied over it, so the gaps are compared as
            // well.
            expected.fill(qRgb(160, 160, 160));
            for (int k = 0; k < layout.count; ++k) {
                const view_place& p = layout.places[k];
                const int index = p.bit == view_meters    ? window_meters
                                  : p.bit == view_brain   ? window_brain
                                  : p.bit == view_terrain ? window_terrain
                                                          : window_map;
                // Each image is copied pixel by pixel to its place in the layout, which keeps the
                // expected picture apart from the drawing done by the save.
                const QImage& image = present_image(index);
                for (int y = 0; y < p.rows; ++y) {
                    for (int x = 0; x < p.width; ++x) {
                        expected.setPixel(p.x + x, p.y + y, image.pixel(x, y));
                    }
                }
            }
            QVERIFY2(picture.convertToFormat(QImage::Format_RGB32) == expected, where);
        }
        QCOMPARE(view_layout_of(15).width, 532);
        QVERIFY(fake.messages.empty());

        // A folder that is not there is told, and nothing is written.
        fake.answers = {at("missing/picture")};
        // The folder "missing" does not exist. The save must give exactly one message and must not
        // create the folder to make room for the file.
        shell_command(test_world(), command_save_picture);
        QCOMPARE(fake.messages, std::vector<std::string>{"Invalid file handle"});
        QVERIFY(!std::filesystem::exists(at("missing")));
    }

    // Frames run only from paint requests, each asking for the next; turned
    // back on, by hand or at the end of a recording, they go on by themselves.
    void frames_go_on_once_turned_back_on() {
        // Off, what was asked of the windows is painted without a frame, and
        // nothing asks again.
        QTest::qWait(300);
        // The count is taken after a wait that lets the paints still pending go by; the next wait
        // must add no frame to it.
        const std::uint64_t quiet = shell_frames_run();
        QTest::qWait(100);
        QCOMPARE(shell_frames_run(), quiet);
        shell_set_frames(true);
        // Nothing here asks for a paint after the switch, so five more frames show that each one
        // brings on the next.
        QTRY_VERIFY_WITH_TIMEOUT(shell_frames_run() >= quiet + 5, 10000);

        // A recording turns them off while it runs and on again after.
        record_answer = {view_map, 30, 10, 1, 100};
        fake.answers = {at("going_on")};
        shell_command(test_world(), command_record);
        QVERIFY(fake.messages.empty());
        // Recording puts back the state it found: frames were on here and are on again, while the
        // next test records with them off and finds them off.
        QVERIFY(shell_frames_on());
        // At least 30 and not exactly 30, since the frames that ran before the recording counted
        // cycles of their own.
        QVERIFY(population_history().cycles >= 30);
        const std::uint64_t recorded = shell_frames_run();
        QTRY_VERIFY_WITH_TIMEOUT(shell_frames_run() >= recorded + 5, 10000);
        shell_set_frames(false);
    }

    void record_is_the_tools_recording_of_the_next_cycles() {
        const std::string in = at("seed9.qvs");
        QCOMPARE(cli({"new", "--seed", "9", "-o", QString::fromStdString(in)}), 0);
        // Both tool runs start from the untouched file: this one gives the pictures to expect, the
        // next one the world after the same 30 cycles.
        QCOMPARE(cli({"record", QString::fromStdString(in), "--view", "all", "--cycles", "30",
                      "--every", "10", "--scale", "2", "--delay", "50", "-o",
                      QString::fromStdString(at("tool.gif"))}),
                 0);
        QCOMPARE(cli({"run", QString::fromStdString(in), "--cycles", "30", "-o",
                      QString::fromStdString(at("tool.qvs"))}),
                 0);
        open_world(9);
        // The Brain view prints the last cycle rate the frames counted; the
        // tool's world has counted none.
        test_world().rate = rate_counter{};
        // In the order of the tool's options above: the views as window bits, 15 for all four,
        // then cycles, every, scale and delay.
        record_answer = {static_cast<std::uint8_t>(15), 30, 10, 2, 50};
        fake.answers = {at("desk")};
        shell_command(test_world(), command_record);
        QCOMPARE(record_dialog_open, std::vector<bool>{true});
        QCOMPARE(fake.asked, std::vector<std::string>{"Quenvale Record...|GIF Images (*.gif)"});
        QVERIFY(fake.messages.empty());
        QVERIFY(!shell_screen().frame.file_dialog_open);
        QVERIFY(!shell_frames_on());
        QCOMPARE(test_read_file(at("desk.gif")), test_read_file(at("tool.gif")));
        // The world went on those cycles, as the chart did.
        QCOMPARE(test_world_text(test_world()), test_read_file(at("tool.qvs")));
        QCOMPARE(population_history().cycles, std::uint64_t{30});
        // The views are whole again: the Map buffer is the height map.
        const group& g = test_world().g;
        QVERIFY(std::memcmp(arena_map(g), land_heights(g), map_cells) == 0);
        // All bits are set, so the next frame draws every view afresh after the recording.
        QCOMPARE(shell_screen().redraw, std::uint8_t{255});

        // Stopped at once, it keeps the pictures so far, as the tool's
        // recording of the cycles it ran.
        open_world(9);
        // Far more cycles than can pass before the cancel, so the recording is still going when it
        // is stopped.
        record_answer = {view_map, 5000, 10, 1, 100};
        fake.answers = {at("stopped")};
        // Queued before the command, which does not return until the recording ends. It fires when
        // the recording lets events through, finds the progress dialog among the top-level windows
        // and cancels it.
        QTimer::singleShot(0, [] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (auto* progress = qobject_cast<QProgressDialog*>(top)) progress->cancel();
            }
        });
        shell_command(test_world(), command_record);
        // How far the recording got varies from run to run, so the tool is then asked for just
        // that many cycles.
        const std::uint64_t ran = population_history().cycles;
        QVERIFY(ran >= 1 && ran < 5000);
        // Scale and delay are left out, so the files are equal only while the tool's defaults are
        // the 1 and 100 given to the dialog.
        QCOMPARE(cli({"record", QString::fromStdString(in), "--view", "map", "--cycles",
                      QString::number(ran), "--every", "10", "-o",
                      QString::fromStdString(at("tool_stopped.gif"))}),
                 0);
        QCOMPARE(test_read_file(at("stopped.gif")), test_read_file(at("tool_stopped.gif")));

        // A GIF that may not be written is refused before the world moves.
        open_world(9);
        // Kept to show that the refusal comes before the first cycle: the text and the cycle count
        // must both be unchanged afterwards.
        const std::string opened = test_world_text(test_world());
        fake.answers = {at("missing/record")};
        shell_command(test_world(), command_record);
        QCOMPARE(fake.messages, std::vector<std::string>{"Invalid file handle"});
        QCOMPARE(population_history().cycles, std::uint64_t{0});
        QCOMPARE(test_world_text(test_world()), opened);
    }
};

// Makes a main with a QApplication, which the windows need, and runs the private slots. The moc
// output is included after it because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(view_test)
#include "view_test.moc"
