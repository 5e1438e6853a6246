// Sweeps that grow: a plan whose axes gained values, swept into the folder of
// the plan it extends, keeps every run it had, renumbered, makes only the
// new ones and merges to the table of a sweep made afresh; any other change
// is refused with the difference named, and a renumbering cut short is
// finished by the next sweep of its plan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "study/merge.h"
#include "study/plan.h"
#include "study/sweep.h"
#include "study/sweep_grow.h"
#include "tests/study_fixture.h"
#include "tests/test_files.h"

namespace {

namespace fs = std::filesystem;

// The walk of the other test files: an ape follows ape 0, and rests below
// its threshold.
constexpr char follow[] = "function(being){select_being=0;dx=location_x;"
                          "select_being=current_being;dx=dx-location_x;facing=0;"
                          "if(dx<0){facing=32;}speed=dx/64;"
                          "if(energy<threshold){speed=0;}}";

constexpr char small_plan[] = "cycles = 300\nevery = 100\n[axes]\nseed = [1, 2]\n"
                              "script = [\"\", \"follow.qs\"]\n[set]\nthreshold = [1000]\n";
// Seed 3 between the others, a threshold more: every run of the small plan
// gets another number.
constexpr char grown_plan[] = "cycles = 300\nevery = 100\n[axes]\nseed = [1, 3, 2]\n"
                              "script = [\"\", \"follow.qs\"]\n[set]\nthreshold = [500, 1000]\n";

struct ended_runs {
    std::vector<std::uint64_t> runs;
};

void ended(void* context, const sweep_record& record) {
    static_cast<ended_runs*>(context)->runs.push_back(record.run);
}

class SweepGrow : public study_folder_test {
  protected:
    void SetUp() override { test_write_file(scratch.at("follow.qs"), follow); }

    std::string merged(const std::string& name) const {
        std::string text;
        const merge_outcome o = merge_of(dir(name), text);
        EXPECT_EQ(o.end, merge_end::merged);
        EXPECT_TRUE(o.left.empty());
        return text;
    }

    // A sweep of `text` into "out" is refused as one of another plan than
    // the folder's, for the difference `named`, and touches nothing there.
    void expect_another_plan(const std::string& text, const std::string& named) {
        const std::map<std::string, test_file_seen> before = test_files_under(scratch.at("out"));
        const sweep_outcome r = sweep_make(plan_of(text), dir("out"), {}, {});
        EXPECT_TRUE(r.refused);
        EXPECT_EQ(r.status, study_exit_usage);
        ASSERT_EQ(r.notes.size(), 1u);
        EXPECT_EQ(r.notes[0], dir("out") +
                                  ": holds the runs of another plan (its plan.toml "
                                  "differs from this one: " +
                                  named + "): sweep into another folder");
        EXPECT_EQ(test_files_under(scratch.at("out")), before);
    }

    // runs.csv without the seconds each run took.
    std::string runs_table(const std::string& name) const {
        std::string kept;
        for (const std::string& line :
             test_lines_of(test_read_file(scratch.at(name + "/runs.csv")))) {
            kept += line.substr(0, line.rfind(',')) + "\n";
        }
        return kept;
    }
};

TEST_F(SweepGrow, AGrownPlanKeepsEveryRunItHadAndMakesOnlyTheNew) {
    const sweep_plan small = plan_of(small_plan);
    ASSERT_EQ(sweep_make(small, dir("out"), {}, {}).status, study_exit_ok);
    const std::map<std::string, test_file_seen> before = test_files_under(scratch.at("out"));

    const sweep_plan grown = plan_of(grown_plan);
    ASSERT_EQ(grown.runs, 12u);
    ended_runs made;
    const sweep_outcome r = sweep_make(grown, dir("out"), {}, sweep_watch{&made, ended, nullptr});
    ASSERT_EQ(r.status, study_exit_ok) << (r.notes.empty() ? "" : r.notes.front());
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(r.tally.done, 12u);
    // Small run (seed, script) became grown run 4 × seed + 2 × script + 1.
    const std::map<std::uint64_t, std::uint64_t> moved = {{0, 1}, {1, 3}, {2, 9}, {3, 11}};
    std::vector<std::uint64_t> fresh;
    for (std::uint64_t i = 0; i < 12; ++i) {
        bool kept = false;
        for (const auto& [from, to] : moved) kept = kept || to == i;
        if (!kept) fresh.push_back(i);
    }
    std::sort(made.runs.begin(), made.runs.end());
    EXPECT_EQ(made.runs, fresh) << "only the new runs are made";

    const std::map<std::string, test_file_seen> after = test_files_under(scratch.at("out"));
    for (const auto& [from, to] : moved) {
        for (const char* name : {"start.qvs", "stats.csv", "end.qvs"}) {
            char was[32], now[32];
            std::snprintf(was, sizeof was, "run-%04llu/%s", static_cast<unsigned long long>(from),
                          name);
            std::snprintf(now, sizeof now, "run-%04llu/%s", static_cast<unsigned long long>(to),
                          name);
            SCOPED_TRACE(std::string(was) + " -> " + now);
            EXPECT_EQ(after.at(now), before.at(was)) << "the same file, moved";
        }
    }
    EXPECT_FALSE(fs::exists(scratch.at(std::string("out/") + sweep_grow_folder)));

    // The grown folder is what a sweep of the grown plan makes afresh.
    ASSERT_EQ(sweep_make(grown, dir("afresh"), {}, {}).status, study_exit_ok);
    EXPECT_EQ(merged("out"), merged("afresh"));
    EXPECT_EQ(runs_table("out"), runs_table("afresh"));
    EXPECT_EQ(test_read_file(scratch.at("out/plan.toml")), grown.normalised);
    // And sweeping it again makes nothing.
    ended_runs again;
    sweep_make(grown, dir("out"), {}, sweep_watch{&again, ended, nullptr});
    EXPECT_TRUE(again.runs.empty());
}

TEST_F(SweepGrow, AnyOtherChangeIsRefusedNamedWithNothingTouched) {
    ASSERT_EQ(sweep_make(plan_of(small_plan), dir("out"), {}, {}).status, study_exit_ok);
    const std::map<std::string, test_file_seen> made = test_files_under(scratch.at("out"));
    struct changed_case {
        std::string plan;
        const char* named;
    };
    const std::string small = small_plan;
    const auto with = [&small](const std::string& from, const std::string& to) {
        std::string text = small;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const changed_case cases[] = {
        {with("cycles = 300", "cycles = 301"),
         "cycles: it is 300 in the folder's plan and 301 in this one"},
        {with("seed = [1, 2]", "seed = [1, 3]"),
         "axes.seed: 2 is in the folder's plan and not in this one: a plan may add values to "
         "its axes, not take them away"},
        {with("[1000]", "[2000]"),
         "set.threshold: 1000 is in the folder's plan and not in this one: a plan may add values "
         "to its axes, not take them away"},
        {small + "[measures]\nold = \"max(age)\"\n",
         "measures.old: this plan has it and the folder's has not"},
        {with("[axes]\n", "stop = \"date >= 1\"\n[axes]\n"),
         "stop: this plan has it and the folder's has not"},
        {with("seed = [1, 2]\n", "seed = [1, 2]\nrandom = [4, 5]\n"),
         "axes.random: the folder's runs were made with no random value, which this axis does "
         "not hold"},
        {with("seed = [1, 2]\n", "seed = [1, 2]\nbreeding = [true]\n"),
         "axes.breeding: the folder's runs were made with false, which this axis does not hold"},
        {with("seed = [1, 2]", "seed = [1, 2, 1]"),
         "axes.seed: this plan names 1 twice, and a run is known by its values"},
    };
    for (const changed_case& c : cases) {
        SCOPED_TRACE(c.plan);
        expect_another_plan(c.plan, c.named);
    }
    // A script changed since its runs were made is named too.
    test_write_file(scratch.at("follow.qs"), std::string(follow) + " ");
    const sweep_outcome r = sweep_make(plan_of(grown_plan), dir("out"), {}, {});
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find("axes.script: follow.qs has changed since the folder's runs were "
                              "made with it"),
              std::string::npos)
        << r.notes[0];
    EXPECT_EQ(test_files_under(scratch.at("out")), made);
}

// The folder's plan.toml may be anything: one beyond what the TOML reader is
// given (a key of 50 000 parts, a character outside ASCII where TOML has
// none) is no plan a sweep wrote, and what a long one holds is named by its
// start.
TEST_F(SweepGrow, AFoldersPlanThatIsNoPlanIsRefusedBriefly) {
    ASSERT_EQ(sweep_make(plan_of(small_plan), dir("out"), {}, {}).status, study_exit_ok);
    std::string dotted = "a";
    for (int i = 1; i < 50000; ++i) dotted += ".a";
    struct stored_case {
        std::string stored;
        std::string named;
    };
    const stored_case cases[] = {
        {"cycles = 300\n" + dotted + " = 1\n", "plan.toml: it is not a plan a sweep wrote"},
        {"cycles = 300\n\xC3\xA9 = 1\n", "plan.toml: it is not a plan a sweep wrote"},
        {std::string(small_plan) + std::string(100000, 'k') + " = 1\n",
         std::string(61, 'k') + "...: the folder's plan has it and this one has not"},
    };
    for (const stored_case& c : cases) {
        SCOPED_TRACE(c.stored.substr(0, 40));
        test_write_file(scratch.at("out/plan.toml"), c.stored);
        expect_another_plan(small_plan, c.named);
    }
}

// A renumbering is cut short once one folder has gone aside (the journal in
// the folder says so): a sweep of another plan is refused, and the next
// sweep of the grown plan finishes it, to the folder of an unbroken one.
TEST_F(SweepGrow, ARenumberingCutShortIsFinishedByTheSameSweep) {
    const sweep_plan small = plan_of(small_plan);
    ASSERT_EQ(sweep_make(small, dir("out"), {}, {}).status, study_exit_ok);
    const sweep_plan grown = plan_of(grown_plan);
    sweep_growth growth;
    ASSERT_EQ(sweep_grow_plan(test_read_file(scratch.at("out/plan.toml")), grown, growth), "");
    EXPECT_EQ(growth.moved_to, (std::vector<std::uint64_t>{1, 3, 9, 11}));

    // What sweep_grow had done when it was stopped: the journal written, run
    // 3 moved aside.
    const fs::path aside = scratch.at(std::string("out/") + sweep_grow_folder);
    fs::create_directory(aside);
    test_write_file(aside / "plan.toml", grown.normalised);
    test_write_file(aside / "journal.toml", "phase = \"A\"\nold_plan_sha256 = \"" + small.sha256 +
                                                "\"\nmoved_to = [1, 3, 9, 11]\n");
    fs::rename(scratch.at("out/run-0003"), aside / "run-0003");

    const sweep_outcome other = sweep_make(small, dir("out"), {}, {});
    EXPECT_TRUE(other.refused);
    ASSERT_EQ(other.notes.size(), 1u);
    EXPECT_NE(other.notes[0].find("a renumbering of its runs for another plan was cut short"),
              std::string::npos)
        << other.notes[0];

    ended_runs made;
    const sweep_outcome r = sweep_make(grown, dir("out"), {}, sweep_watch{&made, ended, nullptr});
    ASSERT_EQ(r.status, study_exit_ok) << (r.notes.empty() ? "" : r.notes.front());
    EXPECT_EQ(made.runs.size(), 8u) << "the four runs of the small plan are kept";
    EXPECT_FALSE(fs::exists(aside));
    ASSERT_EQ(sweep_make(grown, dir("afresh"), {}, {}).status, study_exit_ok);
    EXPECT_EQ(merged("out"), merged("afresh"));
}

} // namespace
