// The menus of the Meters window.
#include "shell/menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include "shell/shell.h"

namespace {

// Describes the menus as constant tables and builds the Qt menu bar from them. Each table becomes
// a menu_block, menu_layout puts the blocks in the order of the bar, and menu_build makes one
// action or separator for each entry. The tables give only the starting states; shell_command,
// which every action calls with its id, changes some of them later.
constexpr menu_item separator{nullptr, 0, false, false};

// Save starts disabled because there is no current file yet; shell_command enables it after an
// Open or a Save As.
constexpr menu_item file_items[] = {
    {"&New", command_new, true, false},
    separator,
    {"&Open...", command_open, true, false},
    {"Open Script...", command_open_script, true, false},
    separator,
    {"&Close", command_close, false, false},
    separator,
    {"&Save", command_save, false, false},
    {"Save &As...", command_save_as, true, false},
    separator,
    {"E&xit", command_exit, true, false},
};

constexpr menu_item edit_items[] = {
    {"&Undo", command_undo, true, false},   separator,
    {"Cu&t", command_cut, true, false},     {"&Copy", command_copy, true, false},
    {"&Paste", command_paste, true, false}, {"C&lear", command_clear, true, false},
};

constexpr menu_item control_items[] = {
    {"&Pause", command_pause, true, true},
    {"&Timed", command_timed, true, true},
    separator,
    {"P&revious Ape", command_previous_ape, true, false},
    {"&Next Ape", command_next_ape, true, false},
    separator,
    {"Hide Meters", command_hide_meters, false, false},
    {"Hide Brain", command_hide_brain, true, false},
    {"Hide Terrain", command_hide_terrain, true, false},
    {"Hide Map", command_hide_map, true, false},
};

// Step One Cycle is grayed while the run is not paused. Its key is one the
// windows take for nothing else.
constexpr menu_item view_items[] = {
    {"&Inspector", command_readout, true, true},
    {"&Population", command_population, true, true},
    separator,
    {"&Step One Cycle", command_step, false, false, "F8"},
    separator,
    {"S&ave Picture...", command_save_picture, true, false},
    {"&Record...", command_record, true, false},
};

constexpr menu_item help_items[] = {
    {"&About Quenvale...", command_about, true, false},
};

// Taking the array by reference lets n be deduced, so a count cannot drift from its table:
// help_items gives 1. The block keeps a pointer to the items, so they must have static storage, as
// the tables above do.
template <std::size_t n>
constexpr menu_block block(const char* title, const menu_item (&items)[n]) {
    return {title, items, static_cast<int>(n)};
}

} // namespace

const menu_block menu_layout[menu_block_count] = {
    block("&File", file_items), block("&Edit", edit_items), block("&Control", control_items),
    block("&View", view_items), block("&Help", help_items),
};

void menu_build(QMenuBar* bar, world& w) {
    for (const menu_block& b : menu_layout) {
        QMenu* menu = bar->addMenu(QString::fromLatin1(b.title));
        for (int k = 0; k < b.count; ++k) {
            const menu_item& item = b.items[k];
            // The null label is the only mark of a separator, so this test must come before the
            // label is used.
            if (item.label == nullptr) {
                menu->addSeparator();
                continue;
            }
            QAction* action = menu->addAction(QString::fromLatin1(item.label));
            action->setData(item.id);
            action->setEnabled(item.enabled);
            action->setCheckable(item.checkable);
            // Keeps Qt on macOS from moving items such as About and Exit into the application menu
            // because of their text.
            action->setMenuRole(QAction::NoRole);
            if (item.shortcut != nullptr) {
                action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
                action->setShortcutContext(Qt::ApplicationShortcut);
            }
            const int id = item.id;
            // The id is copied, but the world is held by reference, so it must outlive the actions
            // of this bar.
            QObject::connect(action, &QAction::triggered, [id, &w] { shell_command(w, id); });
        }
    }
}
