// The program remembers nothing between runs: Qt's file dialog, which keeps
// its folder, history and layout in the user's settings, writes nothing
// among them while a settings scope lives, and the scope's own folder goes
// with it.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QTest>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/settings_scope.h"
#include "tests/test_files.h"

namespace {

// The user's folders for the whole run, set before Qt looks at them.
test_scratch_folder* user_home = nullptr;

std::filesystem::path config_home() {
    return user_home->at("config");
}

// The planted settings file of an earlier run, where Qt keeps it.
std::filesystem::path planted() {
    return config_home() / "QtProject.conf";
}

// Every file and folder under `folder`, each with its content.
std::vector<std::string> contents(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string line = entry.path().lexically_relative(folder).string();
        if (entry.is_regular_file()) {
            line += '=';
            line += test_read_file(entry.path());
        }
        found.push_back(line);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The folders Qt's temporary folder holds whose names are the scope's.
QStringList scope_folders() {
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("quenvale-settings-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// A file dialog made and dropped, having gone to a folder, as the program
// opens one: Qt saves its state as the dialog goes.
void use_a_file_dialog(const QString& folder) {
    settings_scope_before_dialog();
    QFileDialog dialog(nullptr, QStringLiteral("Open"), folder);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDirectory(folder);
}

} // namespace

class settings_test : public QObject {
    Q_OBJECT

    std::optional<settings_scope> scope;
    std::vector<std::string> user_files; // what the user's folders held at the start

  private Q_SLOTS:
    void init() {
        scope.emplace();
        user_files = contents(user_home->path());
    }
    void cleanup() { scope.reset(); }

    void file_dialogs_keep_nothing_in_the_users_settings() {
        const QString elsewhere = QString::fromStdString(user_home->at("elsewhere").string());
        use_a_file_dialog(elsewhere);
        QCOMPARE(contents(user_home->path()), user_files);

        // The dialog did save its state, in the scope's folder.
        const QString folder = scope->folder();
        QVERIFY(folder.startsWith(QDir::tempPath() + QLatin1Char('/')));
        QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
        QVERIFY2(settings.fileName().startsWith(folder + QLatin1Char('/')),
                 qPrintable(settings.fileName()));
        QVERIFY(QFile::exists(settings.fileName()));
        settings.beginGroup(QStringLiteral("FileDialog"));
        QCOMPARE(QUrl(settings.value(QStringLiteral("lastVisited")).toString()).toLocalFile(),
                 elsewhere);
    }

    void no_folder_is_made_until_a_dialog_opens() {
        const QStringList before = scope_folders();
        scope.reset();
        scope.emplace();
        QCOMPARE(scope_folders(), before);
        QVERIFY(!QDir(scope->folder()).exists());
        // What asks for settings before then writes nowhere.
        QSettings early(QSettings::UserScope, QStringLiteral("QtProject"));
        early.setValue(QStringLiteral("early"), 1);
        early.sync();
        QCOMPARE(early.status(), QSettings::AccessError);
        QCOMPARE(contents(user_home->path()), user_files);
        use_a_file_dialog(QDir::tempPath());
        QCOMPARE(scope_folders().size(), before.size() + 1);
        QVERIFY(QDir(scope->folder()).exists());
    }

    void the_scopes_folder_goes_with_it() {
        use_a_file_dialog(QDir::tempPath());
        const QString folder = scope->folder();
        QVERIFY(QDir(folder).exists());
        QVERIFY(!QDir(folder).isEmpty());
        scope.reset();
        QVERIFY(!QDir(folder).exists());
        // A dialog after it writes nowhere.
        use_a_file_dialog(QDir::tempPath());
        QVERIFY(!QDir(folder).exists());
        QCOMPARE(contents(user_home->path()), user_files);
    }
};

// A test that throws here has failed, and ends as a failure should.
int main(int argc, char** argv) { // NOLINT(bugprone-exception-escape)
    test_scratch_folder home;
    user_home = &home;
    std::filesystem::create_directories(config_home());
    std::filesystem::create_directories(home.at("elsewhere"));
    // A temporary folder of the test's own, so that only its scopes make
    // folders there.
    test_scratch_folder temporary;
    qputenv("TMPDIR", QByteArray::fromStdString(temporary.path().string()));
    // What the file dialog kept in an earlier run stays as it was.
    test_write_file(planted(), "[FileDialog]\nlastVisited=file:///\n");
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_home().string()));
    QApplication app(argc, argv);
    settings_test test;
    return QTest::qExec(&test, argc, argv);
}

#include "settings_test.moc"
