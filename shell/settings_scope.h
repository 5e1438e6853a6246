// Qt's own dialogs keep what they remember (the file dialog its folder, its
// history and its layout) in a settings file of the user's. The program
// remembers nothing from one run to the next, so while a settings_scope
// lives, Qt's user-scope settings go to a folder of its own that goes with it.
#pragma once

#include <QString>
#include <QTemporaryDir>

class settings_scope {
  public:
    // Made before the application object, it outlives every dialog.
    settings_scope();
    ~settings_scope();
    settings_scope(const settings_scope&) = delete;
    settings_scope& operator=(const settings_scope&) = delete;

    // Where Qt's user-scope settings go while the scope lives.
    QString folder() const;

  private:
    QTemporaryDir temporary;
};
