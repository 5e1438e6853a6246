// The toml++ implementation, compiled once here for every user of the study
// engine; everywhere else its header only declares it (TOML_HEADER_ONLY=0).
#define TOML_IMPLEMENTATION
#include "study/toml.h"
