// Qt's own dialogs keep what they remember (the file dialog its folder, its
// history and its layout) in a settings file of the user's. The program
// remembers nothing from one run to the next, so while a settings_scope
// lives, Qt's user-scope settings go to a folder of its own that goes with it.
// The folder is made only when a dialog that keeps settings is about to open,
// so a run that opens none, or is killed before it could remove it, leaves
// nothing behind.
#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

class settings_scope {
  public:
    // Made before the application object, it outlives every dialog.
    settings_scope();
    ~settings_scope();
    settings_scope(const settings_scope&) = delete;
    settings_scope& operator=(const settings_scope&) = delete;

    // Where Qt's user-scope settings go while the scope lives: its folder
    // once made, else a path where writing fails.
    QString folder() const;

  private:
    friend void settings_scope_before_dialog();
    std::unique_ptr<QTemporaryDir> temporary;
};

// Called before a dialog that keeps settings opens: the live scope makes its
// folder if it has none yet. Without a live scope it does nothing.
void settings_scope_before_dialog();
