// The record command: one pass over a run, its pictures as an animated GIF.
#pragma once

#include <cstdint>
#include <string>

namespace CLI {
class App;
}

struct cli_record_options {
    std::string in;
    std::string view;
    std::uint32_t cycles = 0;
    std::uint32_t every = 0;
    std::int64_t selected = -1; // -1 keeps the selection the run has
    std::uint32_t scale = 1;
    std::uint32_t delay = 100; // milliseconds, a multiple of 10
    std::string script;
    std::string out;
};

// Adds the command and its options to the tool; the parsed values go to
// `options`.
CLI::App* cli_record_add(CLI::App& app, cli_record_options& options);

int cli_record(const cli_record_options& options);
