// Merging a sweep's tables, each row led by its run's parameters.
#include "study/merge.h"

#include <sys/stat.h>

#include <toml++/toml.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "app/pedigree.h"
#include "app/run_evolution.h"
#include "app/run_stats.h"
#include "file/file_read.h"
#include "file/sim_file.h"
#include "study/digest.h"
#include "study/plan.h"
#include "study/sweep_record.h"

namespace {

// A run's table is held whole while it is merged.
constexpr std::size_t table_most = std::size_t{1} << 32;

// The file each run keeps the table in, and the header of a merge that
// finds no run to merge.
const char* table_file(merge_table table) {
    switch (table) {
    case merge_table::stats:
        break;
    case merge_table::pedigree:
        return "pedigree.csv";
    case merge_table::events:
        return "events.csv";
    case merge_table::genes:
        return "genes.csv";
    }
    return "stats.csv";
}

const char* table_header(merge_table table) {
    switch (table) {
    case merge_table::stats:
        break;
    case merge_table::pedigree:
        return pedigree_header;
    case merge_table::events:
        return run_events_header;
    case merge_table::genes:
        return run_genes_header;
    }
    return run_stats_header;
}

// Whether the run wrote the table: every run has its stats, the others only
// when the plan asks for them.
bool names_table(const sweep_record& record, merge_table table) {
    for (const sweep_output& o : record.outputs) {
        if (o.name == table_file(table)) return true;
    }
    return false;
}

study_refusal refused(int status, const std::string& what, const std::string& reason) {
    return {status, what + ": " + reason};
}

} // namespace

const char* merge_table_name(merge_table table) {
    switch (table) {
    case merge_table::stats:
        break;
    case merge_table::pedigree:
        return "pedigree";
    case merge_table::events:
        return "events";
    case merge_table::genes:
        return "genes";
    }
    return "stats";
}

bool merge_table_named(const std::string& name, merge_table& table) {
    for (const merge_table t :
         {merge_table::stats, merge_table::pedigree, merge_table::events, merge_table::genes}) {
        if (name != merge_table_name(t)) continue;
        table = t;
        return true;
    }
    return false;
}

study_refusal merge_open(const std::string& named, merge_source& source) {
    source = merge_source{};
    const std::string dir = sweep_dir(named);
    source.dir = dir;
    struct stat status {};
    if (stat(dir.c_str(), &status) != 0) {
        return refused(study_exit_refused, dir,
                       std::string("cannot open: ") + std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        return refused(study_exit_usage, dir,
                       "is a file, not a folder: DIR is the folder a sweep wrote");
    }
    const std::string path = dir + "/" + sweep_plan_name;
    std::vector<std::uint8_t> bytes;
    const file_read_result read = file_read(path, file_text_limit, bytes);
    if (read.outcome != file_read_done) {
        return refused(study_exit_refused, dir,
                       std::string("holds no readable ") + sweep_plan_name +
                           ": it is not the folder of a sweep (" +
                           (read.error != 0 ? std::strerror(read.error) : "failed") + ")");
    }
    source.plan_sha256 = digest_sha256_hex(bytes.data(), bytes.size());
    try {
        const toml::table t = toml::parse(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path);
        const std::optional<std::int64_t> n = t["runs"].value<std::int64_t>();
        if (!n || *n < 1 || static_cast<std::uint64_t>(*n) > plan_runs_most) {
            throw toml::parse_error("no number of runs", t.source());
        }
        source.runs = static_cast<std::uint64_t>(*n);
    } catch (const toml::parse_error&) {
        return refused(study_exit_refused, path, "is not the plan a sweep writes");
    }
    return {};
}

merge_outcome merge_write(const merge_source& source, merge_table table, const merge_sink& sink) {
    merge_outcome outcome;
    const auto refuse = [&outcome](const study_refusal& why) {
        outcome.end = merge_end::refused;
        outcome.refusal = why;
        return outcome;
    };
    const auto unwritten = [&outcome] {
        outcome.end = merge_end::not_written;
        return outcome;
    };
    std::string header; // the header of the first run merged
    for (std::uint64_t i = 0; i < source.runs; ++i) {
        if (sink.next != nullptr && !sink.next(sink.context, i)) {
            outcome.end = merge_end::stopped;
            return outcome;
        }
        sweep_record record;
        if (!sweep_record_read(source.dir, i, source.plan_sha256, record)) {
            outcome.left.push_back({i, merge_left_why::unfinished, 0});
            continue;
        }
        if (!record.done) {
            outcome.left.push_back({i, merge_left_why::failed, record.exit});
            continue;
        }
        if (!sweep_outputs_whole(source.dir, record)) {
            outcome.left.push_back({i, merge_left_why::damaged, record.exit});
            continue;
        }
        const std::string path = sweep_run_folder(source.dir, i) + "/" + table_file(table);
        if (!names_table(record, table)) {
            return refuse(refused(study_exit_usage, path,
                                  std::string("is not there: the plan of the sweep does not ask "
                                              "for it (") +
                                      merge_table_name(table) + " = true)"));
        }
        if (sink.reading != nullptr && !sink.reading(sink.context, path)) {
            outcome.end = merge_end::not_read;
            return outcome;
        }
        std::vector<std::uint8_t> bytes;
        if (const file_read_result read = file_read(path, table_most, bytes);
            read.outcome != file_read_done) {
            return refuse(
                refused(study_exit_refused, path,
                        read.outcome == file_read_too_large
                            ? "is too large: a table is merged whole, at most " +
                                  std::to_string(table_most) + " bytes"
                            : "cannot read: " + std::generic_category().message(read.error)));
        }
        const std::string rows_in(bytes.begin(), bytes.end());
        const std::size_t line_end = rows_in.find('\n');
        if (line_end == std::string::npos || rows_in.back() != '\n') {
            return refuse(refused(study_exit_refused, path,
                                  std::string("is not a ") + merge_table_name(table) + " table"));
        }
        const std::string this_header = rows_in.substr(0, line_end + 1);
        if (header.empty()) {
            header = this_header;
            if (!sink.write(sink.context, std::string(plan_run_header) + "," + header)) {
                return unwritten();
            }
        } else if (this_header != header) {
            return refuse(
                refused(study_exit_refused, path, "has other columns than the runs before it"));
        }
        const std::string lead = sweep_record_fields(record) + ",";
        std::string rows;
        for (std::size_t at = line_end + 1; at < rows_in.size();) {
            const std::size_t end = rows_in.find('\n', at);
            rows += lead;
            rows.append(rows_in, at, end + 1 - at);
            at = end + 1;
        }
        if (!sink.write(sink.context, rows)) return unwritten();
    }
    // No run is merged: the table has its columns and no row.
    if (header.empty() &&
        !sink.write(sink.context, std::string(plan_run_header) + "," + table_header(table))) {
        return unwritten();
    }
    return outcome;
}

std::string merge_left_note(const merge_source& source, const merge_outcome& outcome) {
    if (outcome.left.empty()) return "";
    std::vector<std::uint64_t> runs;
    for (const merge_left& l : outcome.left) runs.push_back(l.run);
    return source.dir + ": " + std::to_string(runs.size()) + " of " + std::to_string(source.runs) +
           " runs are not done and are left out: " + sweep_run_list(runs);
}

std::string merge_left_text(const merge_source& source, const merge_left& left) {
    const std::string folder = sweep_run_folder(source.dir, left.run);
    switch (left.why) {
    case merge_left_why::unfinished:
        return folder + ": left out: it has no whole record of a run of this plan (not made, or "
                        "not ended)";
    case merge_left_why::failed:
        return folder + ": left out: it failed with exit status " + std::to_string(left.exit);
    case merge_left_why::damaged:
        break;
    }
    return folder + ": left out: its files are not the ones its record names (one is missing, "
                    "cut short or changed since the run)";
}
