// The Inspector window: the numbers of the selected ape and of the world, in
// words and figures, brought up to date every frame while it is shown.
#pragma once

class QString;
class QWidget;
struct world;

// Makes the window, hidden, for the world the desktop shows, and starts
// keeping its pedigree, which the window shows the parents from.
void readout_start(world& w);
void readout_stop();
// New or Open replaced the world: its pedigree starts afresh.
void readout_restart(world& w);
// Shows the window when hidden and hides it when shown, checking its View
// item to match.
void readout_toggle();
// Brings the numbers up to date when the window is shown; nothing otherwise.
void readout_frame();

QWidget* readout_window();
// The text shown for a field, by its name ("energy", "weather", ...); empty
// for a name the window has not.
QString readout_text(const char* name);
