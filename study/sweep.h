// A sweep: every run of a plan not yet done, as many at a time as there are
// cores, each a world of its own on a thread of its own in a folder of its
// own under DIR, then the table of every run, runs.csv. A sweep of the same
// plan into the same folder makes only what is not done and whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "study/plan.h"
#include "study/study_exit.h"
#include "study/sweep_record.h"

struct sweep_settings {
    unsigned jobs = 0;      // 0: one for every core the process may use
    std::int64_t only = -1; // -1: every run
};

// Why `only` names no run of the plan ("N: the plan has runs 0 to M"), or
// "" when it names one or is -1. Each front end says it with its own name
// of the option.
std::string sweep_only_refusal(const sweep_plan& plan, std::int64_t only);

// How a sweep stands.
struct sweep_tally {
    std::uint64_t done = 0; // those done before the sweep among them
    std::uint64_t failed = 0;
    std::uint64_t runs = 0; // the runs asked for
    std::uint64_t cycles_made = 0;
    std::uint64_t cycles_left = 0;
};

// What the sweep tells its caller as it goes, always on the calling thread.
struct sweep_watch {
    void* context = nullptr;
    // A run ended, done or failed, in the order the runs end.
    void (*ended)(void* context, const sweep_record& record) = nullptr;
    // A few times a second while runs go on (about ten, and between runs
    // when the runs go on on the calling thread), then once with `last` when
    // every run has ended: false stops the sweep where every run that ended
    // stays whole and the runs under way are left unmade.
    bool (*tick)(void* context, const sweep_tally& tally, bool last) = nullptr;
};

struct sweep_outcome {
    // As the tool exits: refused when a run failed (unless the sweep was
    // stopped) or the table could not be written.
    int status = study_exit_ok;
    // What to say, each "WHAT: REASON": why the sweep was refused, or why
    // the table could not be written.
    std::vector<std::string> notes;
    bool refused = false; // before anything was touched: no run was made
    bool stopped = false; // `tick` stopped it
    sweep_tally tally;
    std::vector<std::uint64_t> failures; // the runs that failed, by number
    // Runs found damaged and made again, and what stood in a run's place and
    // was removed: "WHAT: WHY" lines, for the caller to warn of.
    std::vector<std::string> damaged;
    std::string table; // runs.csv as written, when it was
};

// Makes the runs of `plan` that `settings` asks for and are not done into
// `dir` (as the user named it), then writes runs.csv there. A folder that
// holds another plan's runs, or runs and no plan, is refused before anything
// is touched.
sweep_outcome sweep_make(const sweep_plan& plan, const std::string& dir,
                         const sweep_settings& settings, const sweep_watch& watch);
