// quenvale-cli merge DIR [--table T] -o ALL.csv: the rows of one table (the
// stats unless another is named) of every run of a sweep in one long table,
// made by the study engine into the output the tool opens and puts in place.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_sweep.h"
#include "file/file_replace.h"
#include "study/merge.h"

namespace {

// Walks the plan's runs in index order and writes each row of a run's stats table behind the
// fields of that run's record. plan_of supplies the number of runs and the digest of the plan
// file, which sweep_record_read takes when it looks up a run. Runs that are not done or not whole
// are gathered and named at the end, while a table that cannot be read or has other columns stops
// the merge. The output is committed only after the last write has succeeded; a failure before
// that abandons it.
const char usage[] = "quenvale-cli merge";

// The merged table's output, which merge must never read.
struct merge_output {
    file_output out;
    file_identity identity;
    std::string clash; // the run's table that -o names
};

bool merged_text(void* context, const std::string& text) {
    file_output& out = static_cast<merge_output*>(context)->out;
    return file_output_write(out, text.data(), text.size()).ok();
}

// A signal stops the merge between two pieces of a table.
bool going(void*, std::uint64_t) {
    return cli_interrupted() == 0;
}

// Whether `path`, a file to be written, lies in the folder `dir` or below
// it, its links followed as far as they are there.
bool inside(const std::string& path, const std::string& dir) {
    std::error_code failed;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(dir, failed);
    if (failed) return false;
    const std::filesystem::path file = std::filesystem::weakly_canonical(path, failed);
    if (failed) return false;
    const auto [d, f] = std::mismatch(folder.begin(), folder.end(), file.begin(), file.end());
    return d == folder.end();
}

bool reading(void* context, const std::string& path) {
    merge_output& o = *static_cast<merge_output*>(context);
    if (!file_identity_same(file_input_identity(path), o.identity)) return true;
    o.clash = path;
    return false;
}

} // namespace

int cli_merge(const cli_merge_options& options) {
    cli_interrupt_catch();
    merge_source source;
    if (const study_refusal opened = merge_open(options.dir, source); !opened.ok()) {
        cli_complain_line(opened.note);
        return opened.status;
    }
    std::vector<file_target> targets;
    if (const int checked = cli_paths_check("merge", {}, {{"-o", options.out}}, targets);
        checked != cli_exit_ok) {
        return checked;
    }
    // Every file in DIR is the sweep's, which merge reads: the table never
    // takes the place of one.
    if (!targets[0].stream && inside(targets[0].replaced, source.dir)) {
        cli_usage_error(usage, "-o " + options.out + " is in " + source.dir +
                                   ", the sweep's folder, which merge reads: write the table "
                                   "elsewhere");
        return cli_exit_usage;
    }

    merge_output o;
    o.identity = targets[0].identity;
    if (!file_output_open(o.out, options.out).ok()) {
        cli_write_failed(options.out, o.out.result);
        file_output_abandon(o.out);
        return cli_exit_refused;
    }
    // The option's check took only a table's name.
    merge_table table = merge_table::stats;
    merge_table_named(options.table, table);
    const merge_outcome merged =
        merge_write(source, table, merge_sink{&o, merged_text, reading, going});
    switch (merged.end) {
    case merge_end::merged:
        break;
    case merge_end::refused:
        cli_complain_line(merged.refusal.note);
        file_output_abandon(o.out);
        return merged.refusal.status;
    case merge_end::not_read:
        cli_usage_error(usage, "-o " + options.out + " is " + o.clash + ", which merge reads");
        file_output_abandon(o.out);
        return cli_exit_usage;
    case merge_end::stopped:
        file_output_abandon(o.out);
        std::fprintf(stderr, "%s: %s: stopped; -o %s is left as it was\n", cli_name,
                     cli_signal_name(cli_interrupted()), options.out.c_str());
        return 128 + cli_interrupted();
    case merge_end::not_written:
        cli_write_failed(options.out, o.out.result);
        file_output_abandon(o.out);
        return cli_exit_refused;
    }
    if (!cli_outputs_commit({&o.out})) return cli_exit_refused;
    if (const std::string note = merge_left_note(source, merged); !note.empty()) {
        cli_complain_line(note);
        return cli_exit_refused;
    }
    return cli_exit_ok;
}
