// The one loop that runs a world for a front end: its batches, the tables it
// writes as it goes, its checkpoints and the watch on its script. The tool's
// run, a sweep's runs, recordings and the Python package all run through it,
// so that a run makes the same rows whoever asks for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/run_expr.h"

struct world;
struct watched_script;
struct pedigree;

// What a run is: how long, and when its rows and checkpoints fall.
struct run_options {
    std::uint64_t cycles = 0;
    // A stats row at cycle 0, every this many cycles and at the last (0: at
    // the first and the last only), when the sink takes the stats.
    std::uint64_t stats_every = 60;
    // The same for the being table's rows.
    std::uint64_t beings_every = 60;
    // A checkpoint after every this many cycles but the last; 0: none.
    std::uint64_t checkpoint_every = 0;
    // Columns of the caller's own after the stats table's, each the value of
    // a measure over the beings at the row (app/run_expr.h). None costs
    // nothing.
    std::vector<run_measure> measures{};
    // Tested at every row the stats would have (whether the sink takes them
    // or not), over their columns and the measures: the run ends at the
    // first where it holds, with the rows of a run of that many cycles.
    // Empty: never.
    run_condition stop{};
};

// What a run hands its caller as it goes, and what it asks of it. Each member
// may be left out, and what nobody takes is not made: a run with an empty
// sink is its batches alone.
struct run_sink {
    void* context = nullptr;
    // Lines of the stats table, ending in a line feed: its header before the
    // first batch, then each row as it falls due. False when they could not
    // be kept: the run ends there, failed.
    bool (*stats)(void* context, const std::string& lines) = nullptr;
    // The same for the being table: its header, then a row for every being.
    bool (*beings)(void* context, const std::string& lines) = nullptr;
    // A checkpoint is due after `cycle`, once its rows are out: the caller
    // keeps what it keeps of the run so far. It cannot end the run.
    void (*checkpoint)(void* context, world& w, std::uint64_t cycle) = nullptr;
    // After every batch, once the script's runs are watched and before the
    // cycle's rows: false stops the run there. A stopped run makes its last
    // rows as a run of that many cycles would, and no checkpoint. The crew
    // may still be sweeping the batch's brains (sim_batch_ahead): a hook that
    // reads or shows them ends the sweeps first (brain_passes_end).
    bool (*cycled)(void* context, world& w, std::uint64_t cycle) = nullptr;
    // Runs each batch in place of sim_batch: a front end that keeps count of
    // the run around its batches. It must run one sim_batch.
    std::uint8_t (*batch)(world& w) = nullptr;
    // The pedigree the run adds to, which the caller started on the world
    // (app/pedigree.h) and writes out as it likes. The events name parents
    // from it; without one, a run that takes them keeps its own from its
    // start, numbering the living afresh, so a world whose pedigree is kept
    // passes it here.
    pedigree* lineage = nullptr;
    // Lines of the events table: its header before the first batch, then
    // the births and deaths of each batch once it has run.
    bool (*events)(void* context, const std::string& lines) = nullptr;
    // Lines of the gene table: its header, then its rows with every stats
    // row that falls due (whether the sink takes the stats or not).
    bool (*genes)(void* context, const std::string& lines) = nullptr;
};

enum class run_outcome : std::uint8_t {
    done,
    stopped, // `cycled` asked to stop
    failed,  // the sink could not keep a table's lines
    held,    // the stop condition held at the row of `cycle`
};

struct run_result {
    run_outcome outcome = run_outcome::done;
    std::uint64_t cycle = 0; // the cycles run
};

// Runs `options.cycles` batches of `w`, handing the sink its tables, its
// checkpoints and every cycle as it goes. With `script` (loaded by
// watched_script_load), the cycle in which a run of it failed is noted
// there; the caller stops the watch and tells the failure.
run_result run_session(world& w, const run_options& options, const run_sink& sink,
                       watched_script* script = nullptr);
