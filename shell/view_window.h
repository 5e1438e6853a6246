// The windows the View menu shows and hides: each has a checkable item that
// follows whether the window is shown, closing it included.
#pragma once

#include <QWidget>

class QCloseEvent;

class view_window : public QWidget {
  public:
    // `command` is the window's View menu item; `flags` beyond the title
    // bar's usual buttons.
    view_window(int command, Qt::WindowFlags flags);

    // Shows the window when hidden, calling `shown` to bring it up to date,
    // or hides it; checks or unchecks its item to match.
    void toggle(void (*shown)());

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    int command;
};
