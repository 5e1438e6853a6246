// The Population window: a chart of the population, the females and the
// mean energy since the world was made or opened, from a history of the run
// that is kept whether the window is shown or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/run_history.h"

class QChart;
class QWidget;
struct world;

// Cycles from one sample to the next at the start: a simulated hour, the
// step of the tool's stats table.
inline constexpr std::uint64_t population_every = 60;
// Samples kept at most; a full history is thinned to every other sample.
inline constexpr std::size_t population_capacity = 2048;

// Makes the window, hidden, and starts the history of the world.
void population_start(world& w);
void population_stop();
// Starts the history afresh, at the world as it stands (New, Open).
void population_restart(const world& w);

// One batch of the world, kept in the history: every cycle the desktop runs
// goes through here.
std::uint8_t population_batch(world& w);

const run_history& population_history();

void population_toggle();
// Brings the chart up to date when the window is shown; nothing otherwise.
void population_frame();

QWidget* population_window();
QChart* population_chart();

// Asks for a name and saves the chart as a PNG picture, or its samples as a
// CSV table with the columns of the tool's stats; true when written.
bool population_save_png();
bool population_save_csv();

// The printf format of the day axis's labels for ticks `step` days apart:
// the fewest decimals (six at most) that write every multiple of the step
// as it is, so that no two ticks read the same.
std::string population_day_format(double step);
