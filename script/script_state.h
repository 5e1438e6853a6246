// The script language's part of a world: the world's names table, its
// compiled script and how its runs are watched and paused. The script is
// plugged into the simulation cycle through the world's behaviour hook.
#pragma once

#include "script/script_program.h"
#include "script/script_run.h"
#include "sim/world.h"

struct script_state {
    script_name_table names;
    script_program* loaded;     // the compiled script in place, or nullptr
    script_watch* watch;        // while set, every run tells it what it did
    script_pause_handler pause; // nullptr: no pause
};

// The world's script state, made the first time it is asked for, with the
// built-in names only.
script_state& script_state_of(world& w);
// The world's script state if it has one yet.
script_state* script_state_in(const world& w);

// The compiled script in place, or nullptr.
script_program* script_loaded(const world& w);
// Puts `program` in place of the world's compiled script, releasing that.
// nullptr leaves none.
void script_put_in_place(world& w, script_program* program);
// Releases the compiled script in place, if any, and forgets it.
void script_release(world& w);

// Watches every run of the world from now on into `watch`; nullptr stops.
void script_watch_runs(world& w, script_watch* watch);
// What the world's runs call to pause; nullptr, as a world starts, never
// pauses.
void script_set_pause_handler(world& w, script_pause_handler handler);
// Whether the world's scripted beings give birth as natively behaving ones
// do: after each run that succeeds, a female applies the birth rule of
// native behaviour (being_breed). Off, as a world starts, a script
// replaces native behaviour births included. It stays as set across the
// scripts put in place.
void script_set_breeding(world& w, bool breeding);
// Sleeps for `milliseconds`: the pause a desktop asks for, so that a long
// script gives its frame loop time back. Headless runs do without it: the
// pause changes nothing a run makes.
void script_pause_sleep(int milliseconds);

// The names table of the world, made on first use.
script_name_table& script_names(world& w);
// Back to the 48 built-in names: for tests and the fuzzer, which compile
// many unrelated scripts in one world.
void script_names_reset(world& w);
