// A sweep's plan: a TOML text naming how long each run lasts, how often it
// writes its tables, and axes of parameters whose every combination is one
// run. Runs are numbered from 0 in product order, the first axis varying
// slowest. A new axis is one more plan_axis, read, written and numbered
// with the others.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/run_expr.h"
#include "app/run_params.h"
#include "file/file_read.h"

using plan_triple = std::array<std::uint16_t, 3>;

// A behaviour script of the plan: the path as the plan writes it (empty for
// native behaviour) and the bytes read from the file it names.
struct plan_script {
    std::string path;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::string sha256; // empty for native behaviour
};

enum class plan_axis { seed, arena, awake, asleep, script, random, breeding, set };

// An axis of a script's parameter, under [set]: the values its variable
// starts at.
struct plan_set_axis {
    std::string name;
    std::vector<std::int32_t> values;
};

struct sweep_plan {
    std::uint32_t cycles = 0;
    std::uint32_t every = 60;
    std::uint32_t beings_every = 0; // 0: no being table
    // The tables of evolution each run writes besides its stats: the
    // pedigree, the events and the gene table.
    bool pedigree = false;
    bool events = false;
    bool genes = false;
    std::vector<std::uint32_t> seed{0};
    std::vector<std::size_t> arena{6291456};
    std::vector<plan_triple> awake{plan_triple{171, 0, 146}};
    std::vector<plan_triple> asleep{plan_triple{86, 501, 73}};
    std::vector<plan_script> script{plan_script{}};
    // The generator of each run's world before its founders are placed (new
    // --random) or, with `start`, before it runs (run --random); -1: as the
    // seed or the world leaves it.
    std::vector<std::int64_t> random{-1};
    std::vector<bool> breeding{false};
    // The [set] axes, in their order; each is one plan_axis::set of
    // `order`, in the same order.
    std::vector<plan_set_axis> set;
    // The world every run starts from in place of a new one (`start`): its
    // path as the plan names it, empty for none.
    plan_script start;
    // The plan names breeding, as a key or an axis: the tables show it.
    bool breeding_named = false;
    bool breeding_top = false; // as the key `breeding`, one value for every run
    // With `start`, the triples are set on its beings only for the axes the
    // plan gives; otherwise the world keeps its own.
    bool awake_given = false;
    bool asleep_given = false;
    std::vector<run_measure> measures;
    run_condition stop; // empty: none
    // Every axis, slowest first: those of [axes] in the plan's order, then
    // those of [set], then the ones it left out, each with its one default
    // value.
    std::vector<plan_axis> order;
    std::uint64_t runs = 1;
    // The plan as read, in one fixed form: the same runs of the same scripts
    // give the same text, whatever the comments, spacing or spelling of the
    // plan. Its digest is the plan's identity.
    std::string normalised;
    std::string sha256;
};

// The most runs a plan may make.
inline constexpr std::uint64_t plan_runs_most = 1000000;
// The largest whole number most keys take: a 32-bit count.
inline constexpr std::uint64_t plan_uint32_most = 4294967295u;

// An axis of the plan: its name ("seed", "set.threshold"), its key as the
// normalised plan writes it, and its values, as written there and as they
// tell runs apart (a script's with its digest).
struct plan_axis_values {
    std::string name;
    std::string key;
    std::vector<std::string> items;
    std::vector<std::string> identities;
    bool written = true; // the normalised plan lists it
};

// The identity of the triples of a start world's beings, which a plan that
// gives none leaves as they are.
inline constexpr char plan_own_triples[] = "own";

// Every axis of the plan, slowest first, the ones it left out with their
// one value.
std::vector<plan_axis_values> plan_axes(const sweep_plan& plan);

// What the plan says besides its axes and the number of its runs, a line
// each as the normalised plan writes it: what must not change for the runs
// in a folder to be runs of the plan.
std::vector<std::string> plan_settings(const sweep_plan& plan);

// The parameters of one run, and which of the optional ones its plan has,
// which say its columns.
struct plan_run {
    std::uint64_t index = 0;
    std::uint32_t seed = 0;
    std::size_t arena = 0;
    plan_triple awake{};
    plan_triple asleep{};
    const plan_script* script = nullptr;
    // Empty: a world of `seed`. Else the world the run starts from, named
    // as the plan names it, in place of the seed's column.
    std::string start;
    // Whether the triples are set on the beings (always without `start`).
    bool awake_set = true;
    bool asleep_set = true;
    std::int64_t random = -1; // -1: none
    bool with_random = false; // the plan has a random axis
    bool breeding = false;
    bool with_breeding = false; // the plan names breeding
    std::vector<run_param> params;
};

// Reads a script the plan names, at `file` (the plan's folder and the path
// the plan gives), as file_read does.
using plan_script_reader = file_read_result (*)(const std::string& file,
                                                std::vector<std::uint8_t>& bytes);
// Scripts from the disk, at most as large as a script file may be.
file_read_result plan_script_read(const std::string& file, std::vector<std::uint8_t>& bytes);

enum class plan_outcome : std::uint8_t {
    read,
    unreadable, // `error` is "PLAN: REASON", which the tool prints after its name
    faulty,     // `error` is "PLAN:LINE:COLUMN: error: KEY: WHAT"
};

// Reads the plan at `path`, and the scripts it names (relative to its
// folder). On failure `error` holds one line that says why.
plan_outcome plan_read(const std::string& path, sweep_plan& plan, std::string& error);

// The plan in `text`, as if read from `path`, its scripts read by `read`.
// With `read` nullptr, `text` is the plan.toml a sweep kept: its scripts are
// not read (they need not be there) but known by the digests it holds, so
// the plan has every run's parameters and its identity, and no script's
// bytes.
bool plan_parse(std::string_view text, const std::string& path, plan_script_reader read,
                sweep_plan& plan, std::string& error);

// Run `index` (below plan.runs) of the plan.
plan_run plan_run_at(const sweep_plan& plan, std::uint64_t index);

// A triple as the tables write it: "171 0 146".
std::string plan_triple_text(const plan_triple& t);

// A triple as TOML writes it: [171, 0, 146].
std::string plan_triple_toml(const plan_triple& t);

// A key (or a value) as a message shows it: a long one cut after some sixty
// characters, between two characters of UTF-8 rather than inside one.
std::string plan_key_shown(const std::string& key);

// A field of a CSV table: as it is, or quoted when it holds a comma, a quote
// or a line end.
std::string plan_csv_field(const std::string& text);

// The parameters of a run as the first columns of the sweep's tables:
// run,seed,arena,awake,asleep,script, without a line end, then those of the
// optional parameters its plan has: random, breeding and a column for each
// [set] axis; with `start`, the start world stands in the seed's column.
std::string plan_run_fields(const plan_run& run);
inline constexpr char plan_run_header[] = "run,seed,arena,awake,asleep,script";
// The header of those columns for the runs of `run`'s plan.
std::string plan_run_header_of(const plan_run& run);

// A TOML basic string holding `text`.
std::string plan_toml_string(const std::string& text);
