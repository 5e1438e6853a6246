// The sweep and merge commands: their options, and how they print what the
// study engine (study/) makes.
#pragma once

#include <cstdint>
#include <string>

struct cli_sweep_options {
    std::string plan;
    std::string dir;
    unsigned jobs = 0; // 0: one for every core the process may use
    bool list = false;
    std::int64_t only = -1; // -1: every run
};

struct cli_merge_options {
    std::string dir;
    std::string out;
    std::string table = "stats"; // a merge_table_name
};

int cli_sweep(const cli_sweep_options& options);
int cli_merge(const cli_merge_options& options);
