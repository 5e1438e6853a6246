// The menu bar of the Meters window: its menus, items, ids and states.
#pragma once

class QMenuBar;
struct world;

// One line of a menu; a separator has no label.
struct menu_item {
    const char* label;
    int id;
    bool enabled;
    bool checkable;
    // A key that chooses the item from any of the program's windows, in
    // QKeySequence's portable text, or nullptr.
    const char* shortcut = nullptr;
};

struct menu_block {
    const char* title;
    const menu_item* items;
    int count;
};

inline constexpr int menu_block_count = 5;
extern const menu_block menu_layout[menu_block_count];

// Fills the bar with the menus of menu_layout; every item's triggered signal
// runs shell_command on `w` with its id, which each action also holds as its
// data.
void menu_build(QMenuBar* bar, world& w);
