// What a sweep keeps in its folder: the plan it ran, and in each run's
// folder the run's files and the record of how the run was made and went,
// written last, so that a folder with a whole record holds a run that ended.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "study/plan.h"

// What DIR holds besides the runs' folders.
inline constexpr char sweep_plan_name[] = "plan.toml";
inline constexpr char sweep_runs_name[] = "runs.csv";
inline constexpr char sweep_record_name[] = "run.toml";

// The folder of run `index` under `dir`: run-0000, run-0001, ...
std::string sweep_run_folder(const std::string& dir, std::uint64_t index);

// Run numbers for a message: "3, 7, 12", the first few of a long list and
// how many more.
std::string sweep_run_list(const std::vector<std::uint64_t>& runs);

// DIR as the user named it, without the slashes that may end it.
std::string sweep_dir(const std::string& dir);

// A file a run wrote, as its record names it.
struct sweep_output {
    std::string name;
    std::uint64_t bytes = 0;
    std::string sha256;
};

// How a run went, kept in its folder.
struct sweep_record {
    std::uint64_t run = 0;
    std::string plan_sha256;
    std::uint32_t seed = 0;
    std::uint64_t arena = 0;
    plan_triple awake{};
    plan_triple asleep{};
    std::string script;        // as the plan names it; empty for native behaviour
    std::string script_sha256; // empty for native behaviour
    // The world the run started from, as the plan names it; empty: a world
    // of `seed`, whose founders carry the triples. A start world's beings
    // carry them only when the plan gives them.
    std::string start;
    std::string start_sha256;
    bool awake_set = true;
    bool asleep_set = true;
    std::int64_t random = -1; // -1: none
    bool with_random = false;
    bool breeding = false;
    bool with_breeding = false;
    std::vector<run_param> params; // the script's parameters, as [set] gave them
    std::uint32_t cycles = 0;
    std::uint32_t every = 0;
    std::uint32_t beings_every = 0;
    bool done = false; // false: it failed
    int exit = 0;      // the exit status run would have given
    std::string error; // what run would have printed on standard error
    double seconds = 0;
    std::string version;
    // The cycle at whose stats row the plan's stop condition held and the
    // run ended; -1 when it did not.
    std::int64_t stopped = -1;
    std::vector<sweep_output> outputs;
    // Not kept in the record: what stood in the run's place and was
    // removed before it was made, one "PATH: WHAT" line each.
    std::vector<std::string> cleared;
};

std::string sweep_record_text(const sweep_record& record);

// The record run `index` of `plan` is made with: the parameters the plan
// gives it, and the version making it.
sweep_record sweep_record_planned(const sweep_plan& plan, std::uint64_t index);

// The parameters of a record as its text gives them: every line from `run`
// to the last parameter. Two records of one run of one plan have the same.
std::string sweep_record_parameters(const sweep_record& record);

// The outputs a run of `plan` writes, in the order it writes them.
std::vector<std::string> sweep_outputs_asked(const sweep_plan& plan);

// The run's parameters as the first columns of the sweep's tables, as
// plan_run_fields gives them.
std::string sweep_record_fields(const sweep_record& record);

// The record's parameters made those of `run`, a run of its plan whose start
// world has the digest `start_sha256`; how the run went stays.
void sweep_record_set_parameters(sweep_record& record, const plan_run& run,
                                 const std::string& start_sha256);

// Reads the record at `path` whatever run of whatever plan it is: true when
// it is whole; else false, with `why` saying what is wrong with it, or ""
// when there is none.
bool sweep_record_parse(const std::string& path, sweep_record& record, std::string* why = nullptr);

// Reads the record of run `index` of `plan` in `dir`: true when it is whole,
// of that plan, with the parameters the plan gives the run and the outputs
// it asks for (all of them when the run is done, no others when it failed).
// Otherwise false, with `why` saying what is wrong with the record, or ""
// when there is none.
bool sweep_record_read(const std::string& dir, const sweep_plan& plan, std::uint64_t index,
                       sweep_record& record, std::string* why = nullptr);

// Whether every output the record names is in the run's folder, a regular
// file of its own with its size and digest: the run need not be made again.
// Otherwise `why` names the first that is not.
bool sweep_outputs_whole(const std::string& dir, const sweep_record& record,
                         std::string* why = nullptr);
// Whether every output the record names is there, a regular file with its
// size: the lighter look that a table of many runs takes of the runs
// another sweep made.
bool sweep_outputs_there(const std::string& dir, const sweep_record& record);

// The version of the tool that makes runs: a run made by another is made
// again, as the same steps need not give the same bytes.
const char* sweep_version();

// Run `index` of the plan is done and complete: its folder is its own, its
// record says done, by this version, and every output it names is there,
// whole. Otherwise `why` says how the run is damaged, or "" when it is only
// not made, not ended or failed.
bool sweep_run_done(const std::string& dir, const sweep_plan& plan, std::uint64_t index,
                    sweep_record& record, std::string* why = nullptr);
