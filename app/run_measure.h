// What measures come to over a world's beings at a stats row, the cells they
// add to it, and whether a stop condition holds there.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/run_expr.h"
#include "app/run_stats.h"

struct world;

// The value of each measure over the beings of `w` as they stand: none
// (not `known`) when it aggregates no being, save a count, which is then 0.
// A mean is rounded down, as mean_energy is.
std::vector<run_value> run_measures_take(const world& w, const std::vector<run_measure>& measures);

// The stats table's header line with a column for each measure after its
// own, ending in a line feed.
std::string run_stats_header_of(const std::vector<run_measure>& measures);
// The row of `sample` with the measures' `values` after its own cells, empty
// where a value is not known; ending in a line feed.
std::string run_stats_row_of(const run_stats_sample& sample, const std::vector<run_value>& values);

// Whether `stop` (read against run_stop_names of the measures) holds at the
// row of `sample` and `values`.
bool run_stop_holds(const run_condition& stop, const run_stats_sample& sample,
                    const std::vector<run_value>& values);
