// The study engine in the Python binding: sweeps and merges as the tool
// makes them.
#pragma once

#include <pybind11/pybind11.h>

// Adds sweep and merge to the module.
void quenvale_study_bind(pybind11::module_& m);
