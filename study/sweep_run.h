// One run of a sweep, in its own folder: exactly what `new --seed S --arena
// A`, the triples set on every being, then `run --arena A --cycles C
// [--script F]` give by hand, with its record written last.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "study/plan.h"
#include "study/sweep_record.h"

// Counts that a running sweep shares with the thread that tells its
// progress.
struct sweep_progress {
    std::atomic<std::uint64_t> cycles{0};
};

// Makes run `index` of the plan in its folder under `dir`: the world of the
// run's seed and arena with the triples on every being, run for the plan's
// cycles with its script, then the record. Returns false, writing no record,
// when `stop` was set before the run ended.
bool sweep_run(const sweep_plan& plan, std::uint64_t index, const std::string& dir,
               const std::atomic<bool>& stop, sweep_progress& progress, sweep_record& record);
