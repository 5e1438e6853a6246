// The four windows: start-up, paint requests as frames, keys, the pointer,
// closing, hiding and showing.
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLayout>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>
#include <QWidget>
#include <cmath>

#include "app/frame_step.h"
#include "app/screen_state.h"
#include "app/user_control.h"
#include "app/view_layout.h"
#include "app/world_commands.h"
#include "core/memory.h"
#include "draw/canvas.h"
#include "draw/draw_views.h"
#include "script/script_state.h"
#include "shell/menu.h"
#include "shell/present.h"
#include "shell/shell.h"
#include "shell/view_commands.h"
#include "sim/brain.h"
#include "sim/world.h"

namespace {

// The client area of a window: shows its backing image, takes its keys and
// pointer. Brain, Terrain and Map are top-level themselves; the Meters
// client sits under the menu bar of its frame.
class window_view : public QWidget {
  public:
    window_view(world& shown, int window, QWidget* parent, Qt::WindowFlags flags);
    world& w;
    const int index;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

class meters_frame : public QMainWindow {
  public:
    explicit meters_frame(Qt::WindowFlags flags) : QMainWindow(nullptr, flags) {}

  protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        shell_end_run();
    }
};

// Indexed by window number.
constexpr const char* titles[window_count + 1] = {nullptr, "Quenvale : Meters", "Brain", "Terrain",
                                                  "Map"};

// Where window `index` stands, as pictures of the desktop lay the views out.
const view_desktop_window& place_of(int index) {
    return view_desktop_windows[index - 1];
}
static_assert(view_desktop_windows[window_meters - 1].bit == view_meters &&
              view_desktop_windows[window_brain - 1].bit == view_brain &&
              view_desktop_windows[window_terrain - 1].bit == view_terrain &&
              view_desktop_windows[window_map - 1].bit == view_map);

struct shell_windows {
    world* shown = nullptr; // the world the windows show, from shell_start to shell_stop
    screen_state screen;    // and what they keep beside it
    meters_frame* meters = nullptr;
    window_view* clients[window_count + 1] = {};
    QWidget* frames[window_count + 1] = {};
    QElapsedTimer clock;
    int painting = 0;
    bool frames_on = true;
    std::uint64_t frames_run = 0;
};

shell_windows shell;

// A caption, a system menu, minimize and close boxes, and no resizing.
constexpr Qt::WindowFlags window_flags = Qt::Window | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

frame_platform shell_platform(world& w) {
    frame_platform p{};
    p.context = &w;
    p.clock_ms = [](void*) { return shell_clock_ms(); };
    p.sleep_ms = [](void*, std::uint32_t ms) { QThread::msleep(ms); };
    p.present_buffers = [](void* shown, std::uint8_t bits) {
        present_buffers(*static_cast<world*>(shown), bits);
    };
    p.request_repaint = [](void*) {
        for (int index = 1; index <= window_count; ++index) shell.clients[index]->update();
    };
    p.batch = [](void*, world& shown) { return view_batch(shown); };
    return p;
}

window_view::window_view(world& shown, int window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), w(shown), index(window) {
    setFixedSize(canvas_width, place_of(window).rows);
    setFocusPolicy(Qt::StrongFocus);
    // Every move over the window is reported, the button held or not.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void window_view::paintEvent(QPaintEvent*) {
    // Every paint request runs a frame; the images it presents in other
    // windows are painted by it at once, without running frames of theirs.
    if (shell.frames_on && shell.painting == 0) {
        shell.painting = index;
        shell_frame();
        shell.painting = 0;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, present_image(index));
}

void window_view::showEvent(QShowEvent*) {
    // A window that comes into view asks for its image, as an erase request
    // does, so that it is presented by the next frame even while paused.
    shell.screen.redraw |= window_bit(index);
}

int key_code(int key) {
    switch (key) {
    case Qt::Key_Left:
        return key_left;
    case Qt::Key_Right:
        return key_right;
    case Qt::Key_Up:
        return key_up;
    case Qt::Key_Down:
        return key_down;
    default:
        return 0;
    }
}

void window_view::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Control) {
        input_control(shell.screen, true);
        return;
    }
    const int code = key_code(event->key());
    if (code == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    input_arrow(w, shell.screen, index, code);
}

void window_view::keyReleaseEvent(QKeyEvent* event) {
    // A held key repeats as release and press pairs; only a real release
    // lets go of the control key.
    if (event->key() == Qt::Key_Control && !event->isAutoRepeat()) {
        input_control(shell.screen, false);
        return;
    }
    QWidget::keyReleaseEvent(event);
}

// A position is reported only while the pointer is over the client area,
// as if the pointer were never captured.
void report_pointer(const QWidget* client, const QPointF& position) {
    const int x = static_cast<int>(std::floor(position.x()));
    const int y = static_cast<int>(std::floor(position.y()));
    if (client->rect().contains(x, y)) input_pointer_move(shell.screen, x, y);
}

void window_view::mouseMoveEvent(QMouseEvent* event) {
    report_pointer(this, event->position());
}

void window_view::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    report_pointer(this, event->position());
    const frame_run_state& s = shell.screen.frame;
    input_pointer_press(shell.screen, index, s.pointer_x, s.pointer_y);
}

void window_view::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Qt hands the release to the window the button went down in; the
    // button counts as let go only where the release is over one of the
    // four client areas. Over anything else the held action goes on.
    const QWidget* under = QApplication::widgetAt(event->globalPosition().toPoint());
    for (int k = 1; k <= window_count; ++k) {
        if (under == shell.clients[k]) {
            input_pointer_release(shell.screen);
            break;
        }
    }
}

void window_view::closeEvent(QCloseEvent* event) {
    // Only Brain, Terrain and Map are top-level views; closing hides them.
    event->ignore();
    window_toggle(w, window_toggle_id(index));
}

} // namespace

bool shell_start(world& w) {
    shell.shown = &w;
    shell.clock.start();
    shell.painting = 0;
    shell.frames_on = true;
    shell.frames_run = 0;

    shell.meters = new meters_frame(window_flags);
    shell.meters->setWindowTitle(QString::fromLatin1(titles[window_meters]));
    menu_build(shell.meters->menuBar(), w);
    shell.clients[window_meters] = new window_view(w, window_meters, shell.meters, Qt::Widget);
    shell.meters->setCentralWidget(shell.clients[window_meters]);
    shell.meters->layout()->setSizeConstraint(QLayout::SetFixedSize);
    shell.frames[window_meters] = shell.meters;
    for (int index : {window_map, window_brain, window_terrain}) {
        auto* view = new window_view(w, index, nullptr, window_flags);
        view->setWindowTitle(QString::fromLatin1(titles[index]));
        shell.clients[index] = view;
        shell.frames[index] = view;
    }
    for (int index = 1; index <= window_count; ++index) {
        shell.frames[index]->move(place_of(index).x, place_of(index).y);
    }

    shell.screen = screen_state{};
    memory_set_quit_handler(shell_end_run);

    std::uint8_t* arena = sim_init(w, sim_kind_first, shell_clock_ms());
    if (arena == nullptr) {
        QMessageBox::critical(nullptr, QStringLiteral("Quenvale"),
                              QString::fromLatin1(sim_no_memory_message));
        shell_stop();
        return false;
    }
    buffer_whiten(arena, arena_display_size);
    draw_views(w, shell.screen.view, draw_mode_refresh, view_all);
    // The brains are swept on every core.
    brain_set_threads(w, brain_cores());
    // A long script gives the frame loop time back: the desktop alone asks
    // for the interpreter's pauses.
    script_set_pause_handler(w, script_pause_sleep);
    view_windows_start(w);

    present_start();
    for (int index : {window_map, window_terrain, window_brain, window_meters}) {
        shell.frames[index]->show();
    }
    shell.clients[window_meters]->setFocus();
    shell_platform(w).request_repaint(&w);
    return true;
}

void shell_stop() {
    view_windows_stop();
    present_stop();
    if (shell.shown != nullptr) sim_close(*shell.shown);
    shell.shown = nullptr;
    for (int index = 1; index <= window_count; ++index) {
        if (index != window_meters) delete shell.frames[index];
        shell.frames[index] = nullptr;
        shell.clients[index] = nullptr;
    }
    delete shell.meters;
    shell.meters = nullptr;
    memory_set_quit_handler(nullptr);
}

screen_state& shell_screen() {
    return shell.screen;
}

void shell_end_run() {
    QCoreApplication::exit(0);
}

QWidget* window_frame(int index) {
    return index >= 1 && index <= window_count ? shell.frames[index] : nullptr;
}

QWidget* window_client(int index) {
    return index >= 1 && index <= window_count ? shell.clients[index] : nullptr;
}

int window_index(const QWidget* window) {
    if (window == nullptr) return 0;
    for (int index : {window_meters, window_brain, window_terrain, window_map}) {
        if (window == shell.frames[index] || window == shell.clients[index]) return index;
    }
    return 0;
}

int window_painting() {
    return shell.painting;
}

QMenuBar* menu_bar() {
    return shell.meters != nullptr ? shell.meters->menuBar() : nullptr;
}

QAction* menu_action(int id) {
    QMenuBar* bar = menu_bar();
    if (bar == nullptr) return nullptr;
    for (QAction* top : bar->actions()) {
        if (top->menu() == nullptr) continue;
        for (QAction* action : top->menu()->actions()) {
            if (!action->isSeparator() && action->data().toInt() == id) return action;
        }
    }
    return nullptr;
}

void window_toggle(world& w, int id) {
    const int index = id - window_toggle_id(0);
    if (index < window_brain || index > window_map) return;
    QAction* action = menu_action(id);
    QString label = action->text();
    // The label and the window's bit in the run state always agree.
    if (world_window_toggle(w, shell.screen, window_bit(index))) {
        label.replace(0, 4, QStringLiteral("Hide"));
        shell.frames[index]->show();
        shell.clients[index]->update();
    } else {
        label.replace(0, 4, QStringLiteral("Show"));
        shell.frames[index]->hide();
    }
    action->setText(label);
}

void window_set_title(const std::string& name) {
    shell.meters->setWindowTitle(QFile::decodeName(QByteArray::fromStdString(name)) +
                                 QStringLiteral(" : Meters"));
}

std::uint32_t shell_clock_ms() {
    return static_cast<std::uint32_t>(shell.clock.elapsed());
}

void shell_frame() {
    if (shell.shown == nullptr) return;
    frame_step(*shell.shown, shell.screen, shell_platform(*shell.shown));
    view_windows_frame();
    ++shell.frames_run;
}

void shell_set_frames(bool on) {
    const bool resumed = on && !shell.frames_on;
    shell.frames_on = on;
    // Frames run only from paint requests, each asking for the next; while
    // they were off the requests were painted without one, so nothing would
    // ask again.
    if (!resumed) return;
    for (int index = 1; index <= window_count; ++index) {
        if (shell.clients[index] != nullptr) shell.clients[index]->update();
    }
}

bool shell_frames_on() {
    return shell.frames_on;
}

std::uint64_t shell_frames_run() {
    return shell.frames_run;
}
