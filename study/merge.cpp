// Merging a sweep's tables, each row led by its run's parameters.
#include "study/merge.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <system_error>

#include "app/pedigree.h"
#include "app/run_evolution.h"
#include "app/run_stats.h"
#include "file/file_own.h"
#include "file/file_read.h"
#include "file/sim_file.h"
#include "study/digest.h"
#include "study/plan.h"
#include "study/sweep_record.h"
#include "study/toml.h"
#include "study/toml_bounded.h"

namespace {

// A run's table is read in pieces of this size, so that a merge holds no
// more than a piece and a line of it whatever its size.
constexpr std::size_t piece_size = std::size_t{1} << 16;

// The file each run keeps the table in, named for the table, and the header
// of a merge that finds no run to merge.
std::string table_file(merge_table table) {
    return std::string(merge_table_name(table)) + ".csv";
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

std::string not_a_table(merge_table table) {
    return std::string("is not a ") + merge_table_name(table) + " table";
}

// Whether the runs of the plan write the table: every run has its stats, the
// others only when the plan asks for them (and a record that does not name
// what its plan asks for is no run's).
bool plan_makes(const sweep_plan& plan, merge_table table) {
    switch (table) {
    case merge_table::stats:
        break;
    case merge_table::pedigree:
        return plan.pedigree;
    case merge_table::events:
        return plan.events;
    case merge_table::genes:
        return plan.genes;
    }
    return true;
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
        return study_refused(study_exit_refused, dir,
                             std::string("cannot open: ") + std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        return study_refused(study_exit_usage, dir,
                             "is a file, not a folder: DIR is the folder a sweep wrote");
    }
    const std::string path = dir + "/" + sweep_plan_name;
    std::vector<std::uint8_t> bytes;
    const file_read_result read = file_read_own(path, file_text_limit, bytes);
    if (read.outcome != file_read_done) {
        return study_refused(study_exit_refused, dir,
                             std::string("holds no readable ") + sweep_plan_name +
                                 ": it is not the folder of a sweep (" +
                                 (read.outcome == file_read_not_regular
                                      ? file_read_reason(read, "plan", file_text_limit)
                                  : read.error != 0 ? std::generic_category().message(read.error)
                                                    : "failed") +
                                 ")");
    }
    // The plan the sweep kept gives every run's parameters, which each
    // record must hold; its scripts need not be here.
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!plan_parse(text, path, nullptr, source.plan, error) || source.plan.normalised != text) {
        return study_refused(study_exit_refused, path, "is not the plan a sweep writes");
    }
    source.runs = source.plan.runs;
    source.plan_sha256 = source.plan.sha256;
    return {};
}

namespace {

// Reads a run's table in pieces and hands on its rows, each led by the
// run's columns; the header is checked against the first run's.
struct table_stream {
    const merge_sink& sink;
    std::uint64_t run;
    std::string lead;              // the run's columns and a comma
    std::string& header;           // the first run's, once one is merged
    const std::string& run_header; // the names of the run's columns
    std::string line;              // the part of a line not yet ended
    bool headed = false;
    std::string rows;

    enum class fault : std::uint8_t { none, not_written, other_columns, stopped };

    fault lines(const char* data, std::size_t size) {
        rows.clear();
        for (std::size_t at = 0; at < size;) {
            const char* end = static_cast<const char*>(std::memchr(data + at, '\n', size - at));
            const std::size_t stop =
                end == nullptr ? size : static_cast<std::size_t>(end - data) + 1;
            line.append(data + at, stop - at);
            at = stop;
            if (line.back() != '\n') break;
            if (!headed) {
                headed = true;
                if (header.empty()) {
                    header = line;
                    rows += run_header + "," + header;
                } else if (line != header) {
                    return fault::other_columns;
                }
            } else {
                rows += lead;
                rows += line;
            }
            line.clear();
        }
        if (!rows.empty() && !sink.write(sink.context, rows)) return fault::not_written;
        if (sink.next != nullptr && !sink.next(sink.context, run)) return fault::stopped;
        return fault::none;
    }
};

} // namespace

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
    if (!plan_makes(source.plan, table)) {
        const std::string name = merge_table_name(table);
        return refuse(study_refused(study_exit_usage, source.dir,
                                    "its runs have no " + name +
                                        " table: the plan does not ask for it (" + name +
                                        " = true)"));
    }
    std::string header; // the header of the first run merged
    // Every record holds the parameters its plan gives the run, so the runs
    // share the columns of the plan's.
    const std::string run_header = plan_run_header_of(plan_run_at(source.plan, 0));
    for (std::uint64_t i = 0; i < source.runs; ++i) {
        if (sink.next != nullptr && !sink.next(sink.context, i)) {
            outcome.end = merge_end::stopped;
            return outcome;
        }
        sweep_record record;
        std::string why;
        if (!sweep_record_read(source.dir, source.plan, i, record, &why)) {
            outcome.left.push_back(
                {i, why.empty() ? merge_left_why::unfinished : merge_left_why::damaged, 0, why});
            continue;
        }
        if (!record.done) {
            outcome.left.push_back({i, merge_left_why::failed, record.exit, {}});
            continue;
        }
        const std::string folder = sweep_run_folder(source.dir, i);
        if (const std::string stray = file_own_stray(folder, true); !stray.empty()) {
            outcome.left.push_back({i, merge_left_why::damaged, record.exit,
                                    "it is " + stray + ", not the run's own folder"});
            continue;
        }
        if (!sweep_outputs_whole(source.dir, record, &why)) {
            outcome.left.push_back({i, merge_left_why::damaged, record.exit, why});
            continue;
        }
        const std::string path = folder + "/" + table_file(table);
        if (sink.reading != nullptr && !sink.reading(sink.context, path)) {
            outcome.end = merge_end::not_read;
            return outcome;
        }
        // Its digest was checked; it is read again as it is handed on, and
        // must still be the file its record names when it ends.
        const int fd = file_open_own(path);
        if (fd < 0) {
            return refuse(study_refused(study_exit_refused, path,
                                        "cannot read: " + std::generic_category().message(errno)));
        }
        // A table whose last line is not ended was not written by a run.
        struct stat table_status {};
        char last = 0;
        if (fstat(fd, &table_status) != 0 || table_status.st_size == 0 ||
            pread(fd, &last, 1, table_status.st_size - 1) != 1 || last != '\n') {
            close(fd);
            return refuse(study_refused(study_exit_refused, path, not_a_table(table)));
        }
        table_stream stream{sink,  i, sweep_record_fields(record) + ",", header, run_header, {},
                            false, {}};
        digest_sha256 digest;
        std::vector<char> piece(piece_size);
        table_stream::fault fault = table_stream::fault::none;
        int error = 0;
        for (;;) {
            const ssize_t got = ::read(fd, piece.data(), piece.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) error = errno;
            if (got <= 0) break;
            digest.add(piece.data(), static_cast<std::size_t>(got));
            fault = stream.lines(piece.data(), static_cast<std::size_t>(got));
            if (fault != table_stream::fault::none) break;
        }
        close(fd);
        switch (fault) {
        case table_stream::fault::none:
            break;
        case table_stream::fault::not_written:
            return unwritten();
        case table_stream::fault::stopped:
            outcome.end = merge_end::stopped;
            return outcome;
        case table_stream::fault::other_columns:
            return refuse(study_refused(study_exit_refused, path,
                                        "has other columns than the runs before it"));
        }
        if (error != 0) {
            return refuse(study_refused(study_exit_refused, path,
                                        "cannot read: " + std::generic_category().message(error)));
        }
        if (!stream.line.empty() || !stream.headed) {
            return refuse(study_refused(study_exit_refused, path, not_a_table(table)));
        }
        const auto named =
            std::find_if(record.outputs.begin(), record.outputs.end(),
                         [&](const sweep_output& o) { return o.name == table_file(table); });
        if (named == record.outputs.end() || digest.hex() != named->sha256) {
            return refuse(study_refused(study_exit_refused, path, "changed while it was merged"));
        }
    }
    // No run is merged: the table has its columns, the measures' too, and
    // no row.
    if (header.empty()) {
        std::string columns = run_header + "," + table_header(table);
        if (table == merge_table::stats && !source.plan.measures.empty()) {
            columns.pop_back();
            for (const run_measure& m : source.plan.measures) columns += "," + m.name;
            columns += "\n";
        }
        if (!sink.write(sink.context, columns)) return unwritten();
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
    return folder + ": left out: damaged: " + left.what;
}
