// The study engine's sweep and merge, called as a front end calls them: a
// sweep stopped between its runs, and merges of folders that were damaged,
// left unfinished or forged after the sweep, or that cannot be merged.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "study/digest.h"
#include "study/merge.h"
#include "study/plan.h"
#include "study/sweep.h"
#include "tests/study_fixture.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

class StudySweep : public study_folder_test {};

// Stops the sweep once `runs` runs have ended.
struct stopping {
    std::size_t runs;
    std::vector<std::uint64_t> ended;
};

void run_ended(void* context, const sweep_record& record) {
    static_cast<stopping*>(context)->ended.push_back(record.run);
}

bool stop_after(void* context, const sweep_tally&, bool) {
    const stopping& s = *static_cast<stopping*>(context);
    return s.ended.size() < s.runs;
}

// Stopped after its first run, a sweep leaves every run that ended whole and
// no run half made; the same sweep makes the rest, to the table and the
// merge of a sweep never stopped.
TEST_F(StudySweep, AStoppedSweepResumesToTheSameTables) {
    const sweep_plan plan =
        plan_of("cycles = 3000\nevery = 1000\n[axes]\nseed = [1, 2, 3, 4]\narena = [3538944]\n");
    stopping first{1, {}};
    sweep_settings one_job;
    one_job.jobs = 1;
    const sweep_outcome stopped =
        sweep_make(plan, dir("out"), one_job, sweep_watch{&first, run_ended, stop_after});
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.refused);
    EXPECT_EQ(stopped.status, study_exit_ok);
    ASSERT_GE(stopped.tally.done, 1u);
    EXPECT_LT(stopped.tally.done, 4u);
    EXPECT_EQ(stopped.tally.done, first.ended.size());
    for (std::uint64_t i = 0; i < 4; ++i) {
        const fs::path folder = sweep_run_folder(dir("out"), i);
        const bool ended =
            std::find(first.ended.begin(), first.ended.end(), i) != first.ended.end();
        EXPECT_EQ(fs::exists(folder / "run.toml"), ended) << folder;
        if (!ended && fs::exists(folder)) {
            EXPECT_TRUE(fs::is_empty(folder)) << folder << " holds no half-made run";
        }
    }
    EXPECT_EQ(test_read_file(dir("out") + "/runs.csv"), stopped.table);
    EXPECT_NE(stopped.table.find(",pending,,\n"), std::string::npos) << stopped.table;

    stopping never{5, {}};
    const sweep_outcome rest =
        sweep_make(plan, dir("out"), {}, sweep_watch{&never, run_ended, stop_after});
    EXPECT_FALSE(rest.stopped);
    EXPECT_EQ(rest.tally.done, 4u);
    EXPECT_EQ(never.ended.size(), 4 - first.ended.size()) << "only the runs not made";
    const sweep_outcome whole = sweep_make(plan, dir("whole"), {}, sweep_watch{});
    EXPECT_EQ(whole.status, study_exit_ok);
    std::string resumed, unbroken;
    EXPECT_TRUE(merge_of(dir("out"), resumed).left.empty());
    EXPECT_TRUE(merge_of(dir("whole"), unbroken).left.empty());
    EXPECT_EQ(resumed, unbroken);
    EXPECT_EQ(test_lines_of(resumed).size(), 1u + 4u * 4u);
}

// A folder is looked at before anything is touched; a refusal says why in
// the tool's words, and whether the caller asked wrong or the folder holds
// what cannot be swept into.
TEST_F(StudySweep, AFolderThatCannotBeSweptIntoIsRefusedUntouched) {
    const sweep_plan plan = plan_of("cycles = 5\n[axes]\nseed = [1, 2]\n");
    ASSERT_EQ(sweep_make(plan, dir("out"), {}, {}).status, study_exit_ok);
    const sweep_plan other = plan_of("cycles = 6\n[axes]\nseed = [1, 2]\n");
    test_write_file(scratch.at("file"), "mine");
    fs::create_directory(scratch.at("orphans"));
    fs::create_directory(scratch.at("orphans/run-0000"));
    struct refused_case {
        std::string dir;
        std::int64_t only;
        int status;
        std::string note;
    };
    const refused_case cases[] = {
        {dir("out") + "/", -1, study_exit_usage,
         dir("out") + ": holds the runs of another plan (its plan.toml differs from this one: "
                      "cycles: it is 5 in the folder's plan and 6 in this one): sweep into "
                      "another folder"},
        {dir("file"), -1, study_exit_usage,
         dir("file") + ": is a file, not a folder: -o names the folder the runs go to"},
        {dir("orphans"), -1, study_exit_usage,
         dir("orphans") + ": holds runs but no plan.toml to say of which plan: sweep into "
                          "another folder"},
        {dir("new"), 2, study_exit_usage, "only 2: the plan has runs 0 to 1"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.note);
        sweep_settings settings;
        settings.only = c.only;
        const sweep_outcome r = sweep_make(other, c.dir, settings, {});
        EXPECT_TRUE(r.refused);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.notes, std::vector<std::string>{c.note});
        EXPECT_TRUE(r.table.empty());
    }
    EXPECT_FALSE(fs::exists(scratch.at("new")));
    EXPECT_EQ(test_names_in(scratch.at("orphans")), std::vector<std::string>{"run-0000"});
    EXPECT_EQ(test_read_file(scratch.at("file")), "mine");
}

// What is done to a finished sweep, and which of its runs merge then leaves
// out, and why.
TEST_F(StudySweep, MergeLeavesOutEveryRunThatIsNotWholeAndSaysWhy) {
    test_write_file(scratch.at("fails.qs"), "function(being){time=3;}");
    // Six runs of 400 cycles, the last two of a script whose first run fails.
    const sweep_plan plan = plan_of("cycles = 400\nevery = 100\n[axes]\n"
                                    "script = [\"\", \"fails.qs\"]\nseed = [1, 2, 3]\n");
    const sweep_outcome made = sweep_make(plan, dir("out"), {}, {});
    EXPECT_EQ(made.failures, (std::vector<std::uint64_t>{3, 4, 5}));
    std::string untouched;
    const merge_outcome first = merge_of(dir("out"), untouched);
    ASSERT_EQ(first.left.size(), 3u);
    for (const merge_left& l : first.left) {
        EXPECT_EQ(l.why, merge_left_why::failed) << l.run;
        EXPECT_EQ(l.exit, study_exit_script_dropped);
    }

    const fs::path out = scratch.at("out");
    struct damage {
        const char* name;
        std::string file; // under the run's folder
        std::string (*change)(const std::string& text);
        merge_left_why why;
    };
    const damage cases[] = {
        {"a row appended by hand", "stats.csv",
         [](const std::string& t) { return t + "500,0,0,0,0,0,0,0,0,0\n"; },
         merge_left_why::damaged},
        {"the table cut to 3 lines", "stats.csv",
         [](const std::string& t) {
             const std::vector<std::string> lines = test_lines_of(t);
             return lines[0] + "\n" + lines[1] + "\n" + lines[2] + "\n";
         },
         merge_left_why::damaged},
        {"the end's world changed", "end.qvs",
         [](const std::string& t) { return t.substr(0, t.size() - 2) + " }"; },
         merge_left_why::damaged},
        {"the record gone", "run.toml", nullptr, merge_left_why::unfinished},
        {"the record of another plan", "run.toml",
         [](const std::string& t) {
             std::string forged = t;
             const std::size_t at = forged.find("plan_sha256 = \"") + 15;
             forged.replace(at, 64, std::string(64, '0'));
             return forged;
         },
         merge_left_why::damaged},
        // A record the TOML reader could not take on its stack.
        {"a key of 50000 parts in the record", "run.toml",
         [](const std::string& t) {
             std::string key = "a";
             for (int i = 1; i < 50000; ++i) key += ".a";
             return t + key + " = 1\n";
         },
         merge_left_why::damaged},
    };
    for (const damage& d : cases) {
        SCOPED_TRACE(d.name);
        fs::remove_all(scratch.at("copy"));
        fs::copy(out, scratch.at("copy"), fs::copy_options::recursive);
        const fs::path file = scratch.at("copy/run-0001") / d.file;
        if (d.change == nullptr) {
            fs::remove(file);
        } else {
            test_write_file(file, d.change(test_read_file(file)));
        }
        std::string text;
        const merge_outcome o = merge_of(dir("copy"), text);
        EXPECT_EQ(o.end, merge_end::merged);
        ASSERT_EQ(o.left.size(), 4u);
        EXPECT_EQ(o.left[0].run, 1u);
        EXPECT_EQ(o.left[0].why, d.why);
        // The others' rows are merged as before; run 1's are gone.
        std::string without_run_1;
        for (const std::string& line : test_lines_of(untouched)) {
            if (line.rfind("1,", 0) != 0) without_run_1 += line + "\n";
        }
        EXPECT_EQ(text, without_run_1);
        merge_source source;
        ASSERT_TRUE(merge_open(dir("copy"), source).ok());
        EXPECT_EQ(merge_left_note(source, o),
                  dir("copy") + ": 4 of 6 runs are not done and are left out: 1, 3, 4, 5");
    }
}

// A run whose record names its files rightly is merged, so a table that is
// not a stats table, or has other columns than the runs before it, refuses
// the whole merge; so does a folder that is not a sweep's. A caller may stop
// a merge between runs.
TEST_F(StudySweep, WhatCannotBeMergedRefusesTheMerge) {
    const sweep_plan plan = plan_of("cycles = 100\nevery = 50\n[axes]\nseed = [1, 2]\n");
    ASSERT_EQ(sweep_make(plan, dir("out"), {}, {}).status, study_exit_ok);
    // Rewrites run 1's stats.csv and its record to match it.
    const auto forge = [&](const std::string& stats) {
        fs::remove_all(scratch.at("forged"));
        fs::copy(scratch.at("out"), scratch.at("forged"), fs::copy_options::recursive);
        const fs::path run = scratch.at("forged/run-0001");
        const std::string old_stats = test_read_file(run / "stats.csv");
        std::string record = test_read_file(run / "run.toml");
        const std::string old_size = "bytes = " + std::to_string(old_stats.size()) + "\n";
        record.replace(record.find(digest_sha256_hex(old_stats)), 64, digest_sha256_hex(stats));
        record.replace(record.find(old_size), old_size.size(),
                       "bytes = " + std::to_string(stats.size()) + "\n");
        test_write_file(run / "stats.csv", stats);
        test_write_file(run / "run.toml", record);
    };
    struct refused_case {
        std::string stats;
        std::string says;
    };
    const refused_case cases[] = {
        {"cycle,time\n0,1", "is not a stats table"},
        {"", "is not a stats table"},
        {"cycle,minute\n0,1\n", "has other columns than the runs before it"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.says);
        forge(c.stats);
        std::string text;
        const merge_outcome o = merge_of(dir("forged"), text);
        EXPECT_EQ(o.end, merge_end::refused);
        EXPECT_EQ(o.refusal.status, study_exit_refused);
        EXPECT_EQ(o.refusal.note, dir("forged") + "/run-0001/stats.csv: " + c.says);
    }

    // A caller that stops the merge before run 1 keeps nothing of it.
    std::string kept;
    merge_source source;
    ASSERT_TRUE(merge_open(dir("out"), source).ok());
    const auto before_run_1 = [](void*, std::uint64_t run) { return run < 1; };
    const merge_outcome stopped = merge_write(
        source, merge_table::stats, merge_sink{&kept, study_keep_text, nullptr, before_run_1});
    EXPECT_EQ(stopped.end, merge_end::stopped);
    EXPECT_EQ(test_lines_of(kept).size(), 1u + 3u) << "the header and run 0's rows only";

    fs::create_directory(scratch.at("empty"));
    study_refusal r = merge_open(dir("empty"), source);
    EXPECT_EQ(r.status, study_exit_refused);
    EXPECT_EQ(r.note, dir("empty") + ": holds no readable plan.toml: it is not the folder of a "
                                     "sweep (No such file or directory)");
    r = merge_open(dir("plan.toml"), source);
    EXPECT_EQ(r.status, study_exit_usage);
    test_write_file(scratch.at("empty/plan.toml"), "runs = 0\n");
    r = merge_open(dir("empty"), source);
    EXPECT_EQ(r.note, dir("empty") + "/plan.toml: is not the plan a sweep writes");
}

} // namespace
