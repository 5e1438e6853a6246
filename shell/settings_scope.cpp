#include "shell/settings_scope.h"

#include <QDir>
#include <QSettings>

namespace {

// With no folder made, settings go under a path that can never be a folder,
// so that writing them fails rather than landing anywhere.
const char nowhere[] = "/dev/null/settings";

// Qt's settings paths are the process's, so there is one live scope.
settings_scope* live = nullptr;

void point_settings_at(const QString& path) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

} // namespace

settings_scope::settings_scope() {
    live = this;
    point_settings_at(folder());
}

settings_scope::~settings_scope() {
    if (live == this) live = nullptr;
    // Whatever asks for settings after the folder has gone writes nothing.
    point_settings_at(QString::fromLatin1(nowhere));
}

QString settings_scope::folder() const {
    return temporary && temporary->isValid() ? temporary->path() : QString::fromLatin1(nowhere);
}

void settings_scope_before_dialog() {
    if (live == nullptr || live->temporary) return;
    live->temporary = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                      QStringLiteral("/quenvale-settings-XXXXXX"));
    point_settings_at(live->folder());
}
