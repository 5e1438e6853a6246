// quenvale-cli merge DIR -o ALL.csv: the stats rows of every run of a sweep
// in one long table, each row led by its run's parameters. What it writes
// depends on the runs' outputs alone, never on when or where they were made.
#include <sys/stat.h>

#include <toml++/toml.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "app/run_stats.h"
#include "cli/cli.h"
#include "cli/cli_digest.h"
#include "cli/cli_sweep.h"
#include "file/file_read.h"
#include "file/file_replace.h"
#include "file/sim_file.h"

namespace {

// Walks the plan's runs in index order and writes each row of a run's stats table behind the
// fields of that run's record. plan_of supplies the number of runs and the digest of the plan
// file, which sweep_record_read takes when it looks up a run. Runs that are not done or not whole
// are gathered and named at the end, while a table that cannot be read or has other columns stops
// the merge. The output is committed only after the last write has succeeded; a failure before
// that abandons it.
const char usage[] = "quenvale-cli merge";

// A run's stats table is held whole while it is merged.
constexpr std::size_t stats_most = std::size_t{1} << 32;

// The number of runs of the plan kept in DIR, and its identity; 0 having said
// why it cannot be had.
int plan_of(const std::string& dir, std::uint64_t& runs, std::string& sha256) {
    struct stat status {};
    if (stat(dir.c_str(), &status) != 0) {
        cli_complain(dir, std::string("cannot open: ") + std::strerror(errno));
        return cli_exit_refused;
    }
    // A path of the wrong kind is a usage error; one that cannot be opened is a refusal.
    if (!S_ISDIR(status.st_mode)) {
        cli_complain(dir, "is a file, not a folder: DIR is the folder a sweep wrote");
        return cli_exit_usage;
    }
    const std::string path = dir + "/" + sweep_plan_name;
    std::vector<std::uint8_t> bytes;
    const file_read_result read = file_read(path, file_text_limit, bytes);
    if (read.outcome != file_read_done) {
        cli_complain(dir, std::string("holds no readable ") + sweep_plan_name +
                              ": it is not the folder of a sweep (" +
                              (read.error != 0 ? std::strerror(read.error) : "failed") + ")");
        return cli_exit_refused;
    }
    // Taken over the raw bytes, so even an edit to a comment or a space in the plan gives another
    // identity.
    sha256 = cli_sha256(bytes.data(), bytes.size());
    try {
        const toml::table t = toml::parse(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
        const std::optional<std::int64_t> n = t["runs"].value<std::int64_t>();
        // A missing or out-of-range count is thrown as a parse error to share the one refusal
        // below. The test against 1 comes before the cast, which would turn a negative count into
        // a huge one.
        if (!n || *n < 1 || static_cast<std::uint64_t>(*n) > plan_runs_most) {
            throw toml::parse_error("no number of runs", t.source());
        }
        runs = static_cast<std::uint64_t>(*n);
    } catch (const toml::parse_error&) {
        cli_complain(path, "is not the plan a sweep writes");
        return cli_exit_refused;
    }
    return cli_exit_ok;
}

} // namespace

int cli_merge(const cli_merge_options& options) {
    cli_interrupt_catch();
    const std::string dir = sweep_dir(options.dir);
    std::uint64_t runs = 0;
    std::string sha256;
    if (const int found = plan_of(dir, runs, sha256); found != cli_exit_ok) return found;
    std::vector<file_target> targets;
    // No inputs are listed, since the tables to read become known run by run. The loop compares
    // each of them with targets[0] instead, before reading it.
    if (const int checked = cli_paths_check("merge", {}, {{"-o", options.out}}, targets);
        checked != cli_exit_ok) {
        return checked;
    }

    file_output out;
    if (!file_output_open(out, options.out).ok()) {
        cli_write_failed(options.out, out.result);
        return cli_exit_refused;
    }
    std::string header; // the stats header of the first run merged
    std::vector<std::uint64_t> missing;
    for (std::uint64_t i = 0; i < runs; ++i) {
        sweep_record record;
        // The order matters: the first call fills the record that the other two tests look at.
        if (!sweep_record_read(dir, i, sha256, record) || !record.done ||
            !sweep_outputs_whole(dir, record)) {
            missing.push_back(i);
            continue;
        }
        const std::string path = sweep_run_folder(dir, i) + "/stats.csv";
        if (file_identity_same(file_input_identity(path), targets[0].identity)) {
            cli_usage_error(usage, "-o " + options.out + " is " + path + ", which merge reads");
            file_output_abandon(out);
            return cli_exit_usage;
        }
        std::vector<std::uint8_t> bytes;
        if (const file_read_result read = file_read(path, stats_most, bytes);
            read.outcome != file_read_done) {
            cli_complain(path, read.outcome == file_read_too_large
                                   ? "is too large: a stats table is merged whole, at most " +
                                         std::to_string(stats_most) + " bytes"
                                   : "cannot read: " + std::generic_category().message(read.error));
            file_output_abandon(out);
            return cli_exit_refused;
        }
        const std::string stats(bytes.begin(), bytes.end());
        const std::size_t line_end = stats.find('\n');
        // The row loop relies on the final newline: it searches for one from the start of each row
        // and takes it as found. An empty file fails the first test, so back() is never called on
        // an empty string.
        if (line_end == std::string::npos || stats.back() != '\n') {
            cli_complain(path, "is not a stats table");
            file_output_abandon(out);
            return cli_exit_refused;
        }
        const std::string this_header = stats.substr(0, line_end + 1);
        // A header holds at least its newline, so an empty one means that no run has been merged
        // yet. The first merged run sets the columns, and later ones must match them byte for
        // byte.
        if (header.empty()) {
            header = this_header;
            const std::string line = std::string(plan_run_header) + "," + header;
            file_output_write(out, line.data(), line.size());
        } else if (this_header != header) {
            cli_complain(path, "has other columns than the runs before it");
            file_output_abandon(out);
            return cli_exit_refused;
        }
        const std::string lead = sweep_record_fields(record) + ",";
        std::string rows;
        // With the header "a,b\n", line_end is 3 and the first row starts at 4. A row "1,2\n"
        // there has its newline at 7, so 7 + 1 - 4 = 4 bytes are copied, newline included. A table
        // of only a header adds nothing.
        for (std::size_t at = line_end + 1; at < stats.size();) {
            const std::size_t end = stats.find('\n', at);
            rows += lead;
            rows.append(stats, at, end + 1 - at);
            at = end + 1;
        }
        file_output_write(out, rows.data(), rows.size());
        // A failed write is reported once, after the loop, where the output is also abandoned.
        if (!out.result.ok()) break;
    }
    if (header.empty()) {
        // No run is done: the table has its columns and no row.
        const std::string line = std::string(plan_run_header) + "," + run_stats_header;
        file_output_write(out, line.data(), line.size());
    }
    if (!out.result.ok()) {
        cli_write_failed(options.out, out.result);
        file_output_abandon(out);
        return cli_exit_refused;
    }
    if (!cli_outputs_commit({&out})) return cli_exit_refused;
    // The table is already in place here: missing runs do not hold it back, but the exit code and
    // the list tell that it is partial.
    if (!missing.empty()) {
        std::fprintf(stderr, "%s: %s: %zu of %llu runs are not done and are left out: %s\n",
                     cli_name, dir.c_str(), missing.size(), static_cast<unsigned long long>(runs),
                     sweep_run_list(missing).c_str());
        return cli_exit_refused;
    }
    return cli_exit_ok;
}
