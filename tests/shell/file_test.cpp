// The file commands end to end on real files, with the dialogs and message
// boxes stood in for: what they are asked, what they show, what is written.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/error_list.h"
#include "file/sim_file.h"
#include "script/script_compile.h"
#include "shell_fixture.h"
#include "tests/test_files.h"
#include "tests/test_privilege.h"

namespace {

// These two strings are compared with the entries in fake.asked, a caption and a filter joined by
// a bar. The open text serves Open and Open Script alike, so a change to either prompt must keep
// both in mind.
const std::string save_dialog = "Quenvale File Save...|Quenvale Files (*.qvs)";
const std::string open_dialog = "Quenvale File Open...|All Files (*.*)";

// The same without the weather, which a world read back recomputes.
std::string without_weather(std::string text) {
    // Cuts from the first "wea=" up to the next ';' and leaves that ';' standing, so
    // "a=1;wea=7;b=2" becomes "a=1;;b=2". With no ';' after it the cut runs to the end of the
    // text, and a text without "wea=" comes back unchanged. Both sides of a comparison must pass
    // through here, or the leftover ';' makes them differ.
    const std::size_t at = text.find("wea=");
    if (at != std::string::npos) text.erase(at, text.find(';', at) - at);
    return text;
}

// The title starts with the current file's name, or with "Quenvale" while there is none, which
// makes it a second witness beside current_file_name().
QString meters_title() {
    return window_frame(window_meters)->windowTitle();
}

bool save_enabled() {
    return menu_action(command_save)->isEnabled();
}

// Makes writes past `bytes` fail, as a full disk would, while it lives.
struct write_limit {
    // Holds the limit found at construction, which the destructor puts back.
    rlimit old{};
    explicit write_limit(rlim_t bytes) {
        // The default action of SIGXFSZ ends the process. With the signal ignored, a write past
        // the limit returns an error instead, which the save code can report. The destructor
        // leaves the signal ignored.
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        // Starting from a copy keeps the hard limit as it was. Lowering that one too would stop an
        // unprivileged process from raising the soft limit again in the destructor.
        rlimit small = old;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~write_limit() { setrlimit(RLIMIT_FSIZE, &old); }
};

} // namespace

// Qt Test runs each private slot as a test, with init before it and cleanup after it. A test
// queues paths in fake.answers, sends a command through shell_command, then checks the prompts,
// the message boxes, the bytes on disk, the title and the state of Save.
class file_test : public QObject {
    Q_OBJECT

    fake_dialogs fake;
    // Lives as long as the test object, so the tests share one folder and init has to empty it
    // between them.
    QTemporaryDir scratch;

    std::string in_scratch(const std::string& name) const {
        return scratch.filePath(QString::fromStdString(name)).toStdString();
    }

  private Q_SLOTS:
    // Assigning a new fake_dialogs drops the answers, messages and save_fails of the test before.
    // The folder is emptied because several tests compare its exact listing. It takes remove_all,
    // since some tests leave folders with files inside.
    void init() {
        shell_test_start();
        fake = fake_dialogs{};
        fake.install();
        QVERIFY(scratch.isValid());
        for (const std::string& name : test_names_in(scratch.path().toStdString())) {
            std::filesystem::remove_all(in_scratch(name));
        }
    }
    void cleanup() { shell_test_stop(); }

    void save_as_writes_the_world_and_names_it() {
        fake.answers = {in_scratch("world")};
        shell_command(test_world(), command_save_as);
        QCOMPARE(fake.asked, std::vector<std::string>{save_dialog});
        QVERIFY(fake.messages.empty());
        // The first flag the fake recorded must be true, while the frame's own flag must be down
        // again once the command has returned.
        QVERIFY(fake.dialog_open_flags.at(0));
        QVERIFY(!shell_screen().frame.file_dialog_open);
        QCOMPARE(test_read_file(in_scratch("world.qvs")), test_world_text(test_world()));
        QCOMPARE(current_file_name(), in_scratch("world.qvs"));
        QCOMPARE(meters_title(), QStringLiteral("world.qvs : Meters"));
        QVERIFY(save_enabled());
        // The exact listing also shows that the save left no working file beside the result.
        QCOMPARE(test_names_in(scratch.path().toStdString()),
                 std::vector<std::string>{"world.qvs"});
    }

    void save_as_adds_the_extension_only_when_there_is_none() {
        struct name_case {
            std::string given;
            std::string saved;
        };
        // The cases fit a check for a dot four characters from the end: "world.txt" has one there
        // and keeps its name, while "w.x" and "my.world" have their dots elsewhere and gain
        // ".qvs".
        const name_case cases[] = {
            {"world", "world.qvs"},       {"world.txt", "world.txt"}, {"world.QVS", "world.QVS"},
            {"my.world", "my.world.qvs"}, {"w.x", "w.x.qvs"},
        };
        for (const name_case& c : cases) {
            fake.answers = {in_scratch(c.given)};
            shell_command(test_world(), command_save_as);
            QVERIFY2(std::filesystem::exists(in_scratch(c.saved)), c.given.c_str());
            QCOMPARE(meters_title(), QString::fromStdString(c.saved + " : Meters"));
            QCOMPARE(current_file_name(), in_scratch(c.saved));
        }
        // A path shorter than four characters always gets it.
        const QString here = QDir::currentPath();
        // An absolute path cannot be this short here, so the test moves into the scratch folder
        // and answers with a relative one. The old folder is restored before the checks, because a
        // failing QVERIFY returns at once and would leave later tests in the wrong place.
        QDir::setCurrent(scratch.path());
        fake.answers = {"ab"};
        shell_command(test_world(), command_save_as);
        QDir::setCurrent(here);
        QVERIFY(std::filesystem::exists(in_scratch("ab.qvs")));
        QCOMPARE(current_file_name(), std::string("ab.qvs"));
        QVERIFY(fake.messages.empty());
    }

    void save_replaces_a_longer_file_exactly() {
        const std::string path = in_scratch("long.qvs");
        // If the save wrote over the old bytes without cutting the file, the tail of the 300000
        // x's would remain and the comparison below would fail.
        test_write_file(path, std::string(300000, 'x'));
        fake.answers = {path};
        shell_command(test_world(), command_save_as);
        // Moves the world on after the first save, so Save has to write the later state and cannot
        // pass on what Save As left there.
        for (int k = 0; k < 3; ++k) sim_cycle(test_world());
        shell_command(test_world(), command_save);
        QCOMPARE(test_read_file(path), test_world_text(test_world()));
        QVERIFY(fake.messages.empty());
        QCOMPARE(test_names_in(scratch.path().toStdString()), std::vector<std::string>{"long.qvs"});
    }

    void open_reads_a_saved_world_back() {
        const group& g = test_world().g;
        fake.answers = {in_scratch("kept.qvs")};
        shell_command(test_world(), command_save_as);
        const std::string saved = test_world_text(test_world());
        // g refers to the live world, which New and Open change, so the values to compare are
        // copied out first.
        const std::uint16_t genetics[2] = {g.land->genetics[0], g.land->genetics[1]};
        const std::uint32_t beings = g.number_beings;

        shell_command(test_world(), command_new);
        QVERIFY(!save_enabled());
        QCOMPARE(meters_title(), QStringLiteral("Quenvale : Meters"));
        // Without this check, an Open that did nothing could pass the comparison further down.
        QVERIFY(test_world_text(test_world()) != saved);

        fake.answers = {in_scratch("kept.qvs")};
        fake.asked.clear();
        // Cleared first, so that the 255 seen afterwards must come from Open.
        shell_screen().redraw = 0;
        shell_command(test_world(), command_open);
        QCOMPARE(fake.asked, std::vector<std::string>{open_dialog});
        QVERIFY(fake.messages.empty());
        QCOMPARE(without_weather(test_world_text(test_world())), without_weather(saved));
        QCOMPARE(g.land->genetics[0], genetics[0]);
        QCOMPARE(g.land->genetics[1], genetics[1]);
        QCOMPARE(g.number_beings, beings);
        QCOMPARE(g.selected, 0);
        QCOMPARE(meters_title(), QStringLiteral("kept.qvs : Meters"));
        QCOMPARE(current_file_name(), in_scratch("kept.qvs"));
        QVERIFY(save_enabled());
        QCOMPARE(shell_screen().redraw, std::uint8_t{255});
        QVERIFY(!shell_screen().frame.file_dialog_open);
    }

    void a_file_named_at_start_opens_as_open_would() {
        fake.answers = {in_scratch("start.qvs")};
        shell_command(test_world(), command_save_as);
        const std::string saved = test_world_text(test_world());
        shell_command(test_world(), command_new);
        // Save As has already recorded a prompt. Clearing it lets the empty list below prove that
        // opening by path asks nothing.
        fake.asked.clear();
        shell_open_path(test_world(), in_scratch("start.qvs"));
        QVERIFY(fake.asked.empty());
        QCOMPARE(without_weather(test_world_text(test_world())), without_weather(saved));
        QCOMPARE(meters_title(), QStringLiteral("start.qvs : Meters"));
        QVERIFY(save_enabled());
    }

    void open_failures_say_why_and_change_nothing() {
        const std::string folder = in_scratch("folder");
        std::filesystem::create_directory(folder);
        test_write_file(in_scratch("empty.qvs"), "");
        test_write_file(in_scratch("junk.qvs"), "this is not a simulation");
        // A saved world torn inside its last being's block.
        const std::string whole = test_world_text(test_world());
        // rfind finds the last "sta=" and substr keeps what comes before it, so a long valid
        // stretch precedes the damage. A loader that changed the world while still reading would
        // be caught by the comparison with the saved text.
        test_write_file(in_scratch("torn.qvs"), whole.substr(0, whole.rfind("sta=")));
        struct failure_case {
            std::string path;
            const char* message;
            const char* listed; // first line of the error list, or nullptr
        };
        // The cases fail at successive steps: opening, reading, then processing. On Linux a folder
        // can be opened for reading but not read, hence its own message. A nullptr in the last
        // column means the error list is not checked, not that it must be empty.
        const failure_case cases[] = {
            {in_scratch("missing.qvs"), "Invalid file handle", nullptr},
            {folder, "Unable to read from file", nullptr},
            {in_scratch("empty.qvs"), "File processing failed", "No file presented"},
            {in_scratch("junk.qvs"), "File processing failed", nullptr},
            {in_scratch("torn.qvs"), "File processing failed", nullptr},
        };
        // Gives the session a current file, so a failed Open has a name, a title and an enabled
        // Save that it could wrongly disturb.
        fake.answers = {in_scratch("before.qvs")};
        shell_command(test_world(), command_save_as);
        const std::string saved = test_world_text(test_world());
        for (const failure_case& c : cases) {
            error_list_reset(test_world().errors);
            fake.messages.clear();
            fake.answers = {c.path};
            shell_command(test_world(), command_open);
            QCOMPARE(fake.messages, std::vector<std::string>{c.message});
            if (c.listed != nullptr) {
                QVERIFY2(error_lines(test_world().errors) >= 1, c.path.c_str());
                QCOMPARE(std::string(error_line(test_world().errors, 0)), std::string(c.listed));
            }
            // The weather is compared too, unlike after a successful Open, since a refused file
            // gives no reason to recompute it.
            QCOMPARE(test_world_text(test_world()), saved);
            QCOMPARE(current_file_name(), in_scratch("before.qvs"));
            QCOMPARE(meters_title(), QStringLiteral("before.qvs : Meters"));
            QVERIFY(save_enabled());
            QVERIFY(!shell_screen().frame.file_dialog_open);
        }
        // Save still goes to the file that was current.
        fake.messages.clear();
        shell_command(test_world(), command_save);
        QVERIFY(fake.messages.empty());
        QCOMPARE(test_read_file(in_scratch("before.qvs")), saved);
    }

    void cancelled_dialogs_change_nothing_and_say_nothing() {
        const std::string saved = test_world_text(test_world());
        // No answers are queued, and the fake treats that as a cancelled dialog. The count of
        // three below shows that each command did reach its dialog.
        for (int id : {command_open, command_open_script, command_save_as}) {
            shell_command(test_world(), id);
        }
        QCOMPARE(fake.asked.size(), std::size_t{3});
        QVERIFY(fake.messages.empty());
        QVERIFY(!save_enabled());
        QCOMPARE(meters_title(), QStringLiteral("Quenvale : Meters"));
        QVERIFY(current_file_name().empty());
        QCOMPARE(test_world_text(test_world()), saved);
        QVERIFY(test_names_in(scratch.path().toStdString()).empty());

        // A dialog that fails is different from one that is cancelled: it gets a message, but
        // still sets no file name.
        fake.save_fails = true;
        shell_command(test_world(), command_save_as);
        QCOMPARE(fake.messages, std::vector<std::string>{"Unable to save file"});
        QVERIFY(!save_enabled());
    }

    void open_script_loads_a_script_and_leaves_the_file_alone() {
        test_write_file(in_scratch("fast.qs"), "function ( being ) { speed = 5 ; }\r\n");
        // '$' belongs to no token class, so the compile refuses this text. The other script has
        // blanks and a line end that are stripped before compiling.
        test_write_file(in_scratch("bad.qs"), "speed=5$");
        fake.answers = {in_scratch("fast.qs")};
        shell_screen().redraw = 0;
        shell_command(test_world(), command_open_script);
        QCOMPARE(fake.asked, std::vector<std::string>{open_dialog});
        QVERIFY(fake.messages.empty());
        QVERIFY(script_loaded(test_world()) != nullptr);
        QCOMPARE(shell_screen().redraw, std::uint8_t{255});
        QVERIFY(current_file_name().empty());
        QCOMPARE(meters_title(), QStringLiteral("Quenvale : Meters"));
        QVERIFY(!save_enabled());

        // Script loading does not promise what Open does for worlds: file_load_script drops the
        // script already loaded once the compile is reached, even if it fails. The checks here
        // therefore cover the message, the error list and the current file.
        fake.answers = {in_scratch("bad.qs")};
        shell_command(test_world(), command_open_script);
        QCOMPARE(fake.messages, std::vector<std::string>{"File processing failed"});
        QVERIFY(error_lines(test_world().errors) >= 1);
        QVERIFY(current_file_name().empty());
        QVERIFY(!save_enabled());
    }

    void a_failed_save_keeps_the_old_file_and_leaves_nothing_behind() {
        const std::string path = in_scratch("precious.qvs");
        const std::string old_text = "an earlier save\r\n";
        test_write_file(path, old_text);
        // A mode unlike the common 0644 default, so finding it again after the save shows that it
        // was carried over from the old file.
        chmod(path.c_str(), 0640);
        fake.answers = {path};
        shell_command(test_world(), command_save_as);
        QVERIFY(fake.messages.empty());
        QCOMPARE(test_read_file(path), test_world_text(test_world()));
        struct stat status {};
        QCOMPARE(stat(path.c_str(), &status), 0);
        // The mask removes the file type bits and leaves the permission bits.
        QCOMPARE(status.st_mode & 07777, 0640u);

        // The first save replaced the old text, so it is put back, before the limit is in force.
        test_write_file(path, old_text);
        {
            // The inner block ends the limit before the checks run, as it applies to whatever file
            // this process writes. The world's text must be longer than these 64 bytes for the
            // save to fail.
            const write_limit full_disk(64);
            shell_command(test_world(), command_save);
        }
        QCOMPARE(fake.messages, std::vector<std::string>{"Unable to write to file"});
        // Truncating the target before writing would have lost this text, and an abandoned partial
        // copy would show up in the listing that follows.
        QCOMPARE(test_read_file(path), old_text);
        QCOMPARE(test_names_in(scratch.path().toStdString()),
                 std::vector<std::string>{"precious.qvs"});

        // A new file that could not be written is not left behind empty.
        fake.messages.clear();
        fake.answers = {in_scratch("fresh.qvs")};
        {
            const write_limit full_disk(64);
            shell_command(test_world(), command_save_as);
        }
        QCOMPARE(fake.messages, std::vector<std::string>{"Unable to write to file"});
        QCOMPARE(test_names_in(scratch.path().toStdString()),
                 std::vector<std::string>{"precious.qvs"});
        // Save As gave a name, so Save is on and the title names it.
        QVERIFY(save_enabled());
        QCOMPARE(meters_title(), QStringLiteral("fresh.qvs : Meters"));
    }

    void each_failed_step_has_its_message() {
        // A folder holding a file stands where the save should go. A regular file cannot take its
        // place, so this case fails at the replace step, whereas the path with missing parents
        // fails at opening.
        const std::string folder = in_scratch("taken.qvs");
        std::filesystem::create_directory(folder);
        test_write_file(folder + "/inside", "kept");
        struct step_case {
            std::string path;
            const char* message;
        };
        const step_case cases[] = {
            {in_scratch("no/such/folder/world.qvs"), "Invalid file handle"},
            {folder, "Unable to replace file"},
        };
        for (const step_case& c : cases) {
            fake.messages.clear();
            fake.answers = {c.path};
            shell_command(test_world(), command_save_as);
            QCOMPARE(fake.messages, std::vector<std::string>{c.message});
            QVERIFY(!shell_screen().frame.file_dialog_open);
        }
        // Shows both that the missing parent folders were not created and that the failed replace
        // cleaned up after itself.
        QCOMPARE(test_names_in(scratch.path().toStdString()),
                 std::vector<std::string>{"taken.qvs"});
        QCOMPARE(test_read_file(folder + "/inside"), std::string("kept"));
    }

    void saving_through_a_link_keeps_the_link() {
        const std::string real = in_scratch("real.qvs");
        const std::string link = in_scratch("link.qvs");
        test_write_file(real, "old");
        // Replacing the path as given would turn the link into a regular file and leave "old" in
        // the real one, so the test checks the link and the target separately.
        std::filesystem::create_symlink(real, link);
        fake.answers = {link};
        shell_command(test_world(), command_save_as);
        QVERIFY(fake.messages.empty());
        QVERIFY(std::filesystem::is_symlink(link));
        QCOMPARE(test_read_file(real), test_world_text(test_world()));
    }

    // Root may write anything, so the save runs as an unprivileged user.
    void a_read_only_target_is_refused_before_anything_is_written() {
        const std::string folder = scratch.path().toStdString();
        const std::string path = in_scratch("read-only.qvs");
        test_write_file(path, "kept");
        chmod(path.c_str(), 0444);
        // The folder is open to everyone, so the refusal must come from the file's own mode and
        // not from being unable to create files beside it.
        chmod(folder.c_str(), 0777);
        test_give_away(path);
        // Setting the name directly lets file_save run without a dialog.
        current_file_name() = path;
        // The lambda reports by its return value, 0 for a refusal with the right message. The
        // later check expects exactly one message without clearing the list, so it relies on the
        // lambda's message not staying in this fake.messages.
        const int refused = test_unprivileged([this] {
            fake.messages.clear();
            const bool saved = file_save(test_world());
            return !saved && fake.messages == std::vector<std::string>{"Invalid file handle"} ? 0
                                                                                              : 1;
        });
        QCOMPARE(refused, 0);
        QCOMPARE(test_read_file(path), std::string("kept"));
        QCOMPARE(test_names_in(folder), std::vector<std::string>{"read-only.qvs"});

        // The file is made writable again so that the immutable flag alone causes the next
        // refusal. Unlike mode bits, that flag stops root as well.
        chmod(path.c_str(), 0644);
        const test_immutable fixed(path);
        if (!fixed.set) {
            // QSKIP leaves the test here, after the read-only half has already been checked.
            QSKIP(("the immutable flag cannot be set here: " + fixed.why).c_str());
        }
        shell_command(test_world(), command_save);
        QCOMPARE(fake.messages, std::vector<std::string>{"Invalid file handle"});
        QCOMPARE(test_read_file(path), std::string("kept"));
        QCOMPARE(test_names_in(folder), std::vector<std::string>{"read-only.qvs"});
    }

    void a_save_keeps_the_owner_and_takes_the_longest_names() {
        // 251 letters and ".qvs" make 255 bytes, the usual limit for one file name on Linux. A
        // save that formed a working name by adding to this one would exceed it.
        const std::string path = in_scratch(std::string(251, 'w') + ".qvs");
        test_write_file(path, "theirs");
        chmod(path.c_str(), 0604);
        test_give_away(path);
        fake.answers = {path};
        shell_command(test_world(), command_save_as);
        QVERIFY(fake.messages.empty());
        QCOMPARE(test_read_file(path), test_world_text(test_world()));
        struct stat status {};
        QCOMPARE(stat(path.c_str(), &status), 0);
        QCOMPARE(status.st_mode & 07777, 0604u);
        // Changing a file's owner to another user takes root, so ownership is checked only then.
        // The mode above is checked for other users too.
        if (geteuid() == 0) {
            QCOMPARE(status.st_uid, test_nobody);
            QCOMPARE(status.st_gid, test_nobody);
        }
        QCOMPARE(test_names_in(scratch.path().toStdString()).size(), std::size_t{1});
    }

    void saving_through_a_link_to_a_device_writes_into_the_device() {
        const std::string device = in_scratch("null");
        // The link's name already ends in ".qvs", so Save As adds nothing and goes to the link
        // itself.
        const std::string link = in_scratch("null.qvs");
        std::string why;
        if (!test_null_device(device, why)) QSKIP(("mknod is not permitted here: " + why).c_str());
        std::filesystem::create_symlink(device, link);
        fake.answers = {link};
        shell_command(test_world(), command_save_as);
        // On a file system mounted nodev the device node can exist and still refuse to open. That
        // says nothing about the save code, so the test is skipped.
        if (fake.messages == std::vector<std::string>{"Invalid file handle"}) {
            QSKIP("the scratch folder's file system does not open devices (nodev)");
        }
        QVERIFY(fake.messages.empty());
        QVERIFY(std::filesystem::is_symlink(link));
        // Had the save put a regular file in the device's place, the link would still look right
        // and only this check would fail.
        QVERIFY(std::filesystem::is_character_file(device));
    }
};

// Supplies main with the application object that the widgets need. The moc file is included below
// because a class with Q_OBJECT defined in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(file_test)
#include "file_test.moc"
