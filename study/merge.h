// Merging a sweep: a table of every run of a sweep in one long table, each
// row led by its run's parameters. What it makes depends on the runs'
// outputs alone, never on when or where they were made; a run that is not
// done, or whose files are not those its record names, is left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "study/plan.h"
#include "study/study_exit.h"

// The folder of a sweep, as merge reads it: the plan it holds says how many
// runs there are and whose they are.
struct merge_source {
    std::string dir; // without the slashes that may end it
    std::uint64_t runs = 0;
    std::string plan_sha256;
    sweep_plan plan; // as the folder keeps it: every run's parameters, no script's bytes
};

// Looks at the sweep in `dir` (as the user named it) before anything else is
// done; a refusal when it is not the folder of a sweep.
study_refusal merge_open(const std::string& dir, merge_source& source);

// The table of each run that is merged.
enum class merge_table : std::uint8_t {
    stats,    // stats.csv
    pedigree, // pedigree.csv, of a plan with pedigree = true
    events,   // events.csv, of a plan with events = true
    genes,    // genes.csv, of a plan with genes = true
};

// The table's name as merge --table takes it ("stats", "pedigree", ...).
const char* merge_table_name(merge_table table);
// The table of a name; false for a name that is none.
bool merge_table_named(const std::string& name, merge_table& table);
// The names, as a refusal of another lists them: "stats, pedigree, events or genes".
inline constexpr char merge_table_names[] = "stats, pedigree, events or genes";

// Where the merged table goes.
struct merge_sink {
    void* context = nullptr;
    // The table's text, a run's rows at a time, its header first. False when
    // it could not be kept: the merge ends there and the sink says why.
    bool (*write)(void* context, const std::string& text) = nullptr;
    // Before the table of a run that is merged is read from `path`, when not
    // nullptr: false refuses to read it (the sink keeps why), and the merge
    // ends as a usage fault.
    bool (*reading)(void* context, const std::string& path) = nullptr;
    // Before each run is looked at, and after each piece of a run's table,
    // when not nullptr: false stops the merge.
    bool (*next)(void* context, std::uint64_t run) = nullptr;
};

// Why a run was left out.
enum class merge_left_why : std::uint8_t {
    unfinished, // no whole record of a run of this plan
    failed,     // its record says it failed
    damaged,    // its record or a file it names is not what the run left
};

struct merge_left {
    std::uint64_t run = 0;
    merge_left_why why = merge_left_why::unfinished;
    int exit = 0;     // the failed run's exit status
    std::string what; // how a damaged run is damaged
};

enum class merge_end : std::uint8_t {
    merged,
    refused,     // a run's table could not be merged; `refusal` says why
    not_written, // the sink could not keep the text
    not_read,    // the sink refused to read a run's table
    stopped,     // `next` asked to stop
};

struct merge_outcome {
    merge_end end = merge_end::merged;
    study_refusal refusal;        // when refused
    std::vector<merge_left> left; // the runs left out, by number
};

// Writes the merged `table` of the sweep to the sink. Every row the sink
// took stands only when the merge `end`s merged.
merge_outcome merge_write(const merge_source& source, merge_table table, const merge_sink& sink);

// "DIR: N of M runs are not done and are left out: LIST", or "" when none
// was.
std::string merge_left_note(const merge_source& source, const merge_outcome& outcome);
// "DIR/run-NNNN: WHY" for one run left out.
std::string merge_left_text(const merge_source& source, const merge_left& left);
