#include "shell/settings_scope.h"

#include <QDir>
#include <QSettings>

namespace {

// With no temporary folder to be had, settings go under a path that can
// never be a folder, so that writing them fails rather than landing
// anywhere.
const char nowhere[] = "/dev/null/settings";

void point_settings_at(const QString& path) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, path);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, path);
}

} // namespace

settings_scope::settings_scope()
    : temporary(QDir::tempPath() + QStringLiteral("/quenvale-settings-XXXXXX")) {
    point_settings_at(folder());
}

settings_scope::~settings_scope() {
    // Whatever asks for settings after the folder has gone writes nothing.
    point_settings_at(QString::fromLatin1(nowhere));
}

QString settings_scope::folder() const {
    return temporary.isValid() ? temporary.path() : QString::fromLatin1(nowhere);
}
