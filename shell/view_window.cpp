/*
 * Keeps a top-level window and the check mark of its View menu item in step: toggle and closeEvent
 * both look the item up afresh by command, and leave the mark alone when menu_action finds none.
 */
#include "shell/view_window.h"

#include <QAction>
#include <QCloseEvent>

#include "shell/shell.h"

view_window::view_window(int command_id, Qt::WindowFlags flags)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint | flags),
      command(command_id) {}

void view_window::toggle(void (*shown)()) {
    const bool show = !isVisible();
    if (show) {
        this->show();
        shown();
    } else {
        hide();
    }
    if (QAction* item = menu_action(command)) item->setChecked(show);
}

void view_window::closeEvent(QCloseEvent* event) {
    event->accept();
    if (QAction* item = menu_action(command)) item->setChecked(false);
}
