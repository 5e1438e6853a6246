// A study's plan as the tool sweeps it: a start world, replicates, a
// script's parameter, breeding, measures and a stop condition, each run the
// same bytes as the steps by hand, its tables with a column for each, and
// a plan's mistakes told at their line and column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/cli_runner.h"

#ifdef QV_CLI_PATH

namespace {

// Drives the built tool to compare a sweep with single runs given the same settings, then merges
// the sweep's folder. A second test feeds it faulty plans and expects a refusal before any folder
// appears. Both tests use the world, script and plan that the fixture writes, so the names in the
// plans must match the files and script variables used here. In the script below, the larger gap
// to being 0 picks facing and half of it gives speed: dx=-10, dy=4 gives facing 32, speed 5. The
// script reads threshold but never assigns it, so the plan or --set supplies it.
constexpr char gather[] = "function(being){select_being=0;dx=location_x;dy=location_y;"
                          "select_being=current_being;dx=dx-location_x;dy=dy-location_y;"
                          "ax=dx;if(dx<0){ax=0-dx;}ay=dy;if(dy<0){ay=0-dy;}"
                          "bigx=ax>ay;bigy=bigx==0;"
                          "if(bigx){facing=0;if(dx<0){facing=32;}speed=ax/2;}"
                          "if(bigy){facing=16;if(dy<0){facing=48;}speed=ay/2;}"
                          "if(energy<threshold){speed=0;energy=energy+20;}}";

// Makes 8 runs: two random values, two breeding values, one script and two thresholds, since from
// 1000 to 2000 in steps of 1000 gives 1000 and 2000. The hand-made runs below repeat these cycles,
// intervals, measures and stop condition as options, so a change here has to be made there as
// well.
constexpr char study[] = "cycles = 1500\n"
                         "every = 100\n"
                         "beings_every = 500\n"
                         "start = \"island.qvs\"\n"
                         "stop = \"number_beings >= 60 or number_beings == 0\"\n"
                         "[axes]\n"
                         "random = [1, 2]\n"
                         "breeding = [false, true]\n"
                         "script = [\"gather.qs\"]\n"
                         "[set]\n"
                         "threshold = { from = 1000, to = 2000, step = 1000 }\n"
                         "[measures]\n"
                         "she = \"count(where female == 1)\"\n"
                         "young = \"count(where age < 1440)\"\n";

// SetUp runs before each test in that test's own scratch folder, so the files one test makes or
// removes are never seen by the other. The world comes first because study.toml names it as its
// start, and several faulty plans name it or gather.qs too.
class SweepExperiment : public cli_folder_test {
  protected:
    void SetUp() override {
        run_ok({"new", "--seed", "11", "-o", "island.qvs"});
        test_write_file(at("gather.qs"), gather);
        test_write_file(at("study.toml"), study);
    }
};

TEST_F(SweepExperiment, EachRunIsTheSameStepsByHandAndTheTablesSayItsParameters) {
    // run_ok also requires an empty standard error, so the sweep has to stay quiet about runs that
    // its stop condition ends early, although a single run announces this.
    run_ok({"sweep", "study.toml", "-o", "out"});
    std::string table =
        "run,start,arena,awake,asleep,script,random,breeding,threshold,status,exit,stopped\n";
    // The run number follows the plan's product order, the first axis slowest and threshold
    // fastest, so the nesting of these loops must match it. Random 2, breeding false and threshold
    // 2000 make run 4 + 0 + 1 = 5.
    int index = 0;
    bool any_stopped = false;
    for (const char* random : {"1", "2"}) {
        for (const bool breeding : {false, true}) {
            for (const char* threshold : {"1000", "2000"}) {
                SCOPED_TRACE(index);
                // The hand-made outputs keep the same names in every pass, so they must be
                // compared before the next pass writes them again.
                std::vector<std::string> args{"run",
                                              "island.qvs",
                                              "--random",
                                              random,
                                              "--script",
                                              "gather.qs",
                                              "--set",
                                              std::string("threshold=") + threshold,
                                              "--cycles",
                                              "1500",
                                              "--stats",
                                              "hs.csv",
                                              "--every",
                                              "100",
                                              "--beings",
                                              "hb.csv",
                                              "--beings-every",
                                              "500",
                                              "--measure",
                                              "she=count(where female == 1)",
                                              "--measure",
                                              "young=count(where age < 1440)",
                                              "--stop-when",
                                              "number_beings >= 60 or number_beings == 0",
                                              "-o",
                                              "he.qvs"};
                // Breeding is a bare flag here, so the plan's false is matched by leaving it out.
                if (breeding) args.push_back("--breeding");
                // Plain run rather than run_ok, because a run that meets the stop condition exits
                // with 0 but still writes a notice to standard error.
                const cli_result r = run(args);
                ASSERT_EQ(r.status, 0) << r.err;
                const std::string prefix = "quenvale-cli: stopped at cycle ";
                std::string stopped;
                if (r.err.rfind(prefix, 0) == 0) {
                    // Takes the word after the prefix, up to the next space: "stopped at cycle 700
                    // ..." would give "700". Without the notice the string stays empty, which
                    // below means a run that went its full length.
                    stopped =
                        r.err.substr(prefix.size(), r.err.find(' ', prefix.size()) - prefix.size());
                    any_stopped = true;
                }
                char name[32];
                std::snprintf(name, sizeof name, "out/run-%04d", index);
                const std::string folder = name;
                EXPECT_EQ(read(folder + "/stats.csv"), read("hs.csv"));
                EXPECT_EQ(read(folder + "/beings.csv"), read("hb.csv"));
                EXPECT_EQ(read(folder + "/end.qvs"), read("he.qvs"));
                const std::string record = read(folder + "/run.toml");
                // The record has this key only when the run stopped early. The line break in the
                // search below keeps a cycle of 70 from matching 700.
                EXPECT_EQ(record.find("stopped = ") != std::string::npos, !stopped.empty());
                if (!stopped.empty()) {
                    EXPECT_NE(record.find("stopped = " + stopped + "\n"), std::string::npos);
                }
                // A run stopped early still counts as done with exit 0; only the last cell tells
                // it apart. Run 5 without a stop gives
                // "5,island.qvs,6291456,,,gather.qs,2,false,2000,done,0,".
                table += std::to_string(index) + ",island.qvs,6291456,,,gather.qs," + random +
                         (breeding ? ",true," : ",false,") + threshold + ",done,0," + stopped +
                         "\n";
                ++index;
            }
        }
    }
    // Without at least one early stop, every comparison of the stopped cell would be between empty
    // strings and prove nothing.
    EXPECT_TRUE(any_stopped) << "the breeding runs fill the island and stop";
    std::string runs;
    for (const std::string& line : test_lines_of(read("out/runs.csv"))) {
        // Cuts the last column, the seconds each run took, which no expected table could predict.
        runs += line.substr(0, line.rfind(',')) + "\n";
    }
    EXPECT_EQ(runs, table);

    run_ok({"merge", "out", "-o", "all.csv"});
    const std::vector<std::string> merged = test_lines_of(read("all.csv"));
    // The merged header keeps the parameters but drops status, exit and stopped; the stats columns
    // follow, then the measures in the plan's order.
    EXPECT_EQ(merged[0], "run,start,arena,awake,asleep,script,random,breeding,threshold,cycle,"
                         "time,date,weather,number_beings,females,births,deaths,mean_energy,"
                         "minute,she,young");
    // A prefix test: the first data row belongs to run 0 at cycle 0, so the start state is
    // reported before any cycle has run.
    EXPECT_EQ(merged[1].rfind("0,island.qvs,6291456,,,gather.qs,1,false,1000,0,", 0), 0u)
        << merged[1];
    // With no run to merge, the table still has the plan's columns.
    for (int i = 0; i < index; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "out/run-%04d/run.toml", i);
        // Removing the record alone is enough to make a run count as not done, though its tables
        // stay in place.
        std::filesystem::remove(at(name));
    }
    // Left-out runs make merge exit with 1, yet it still writes the table, here just the header.
    EXPECT_EQ(run({"merge", "out", "-o", "none.csv"}).status, 1);
    EXPECT_EQ(read("none.csv"), merged[0] + "\n");
}

TEST_F(SweepExperiment, APlansMistakesAreToldAtTheirLineAndColumn) {
    struct bad_case {
        std::string plan;
        const char* says;
    };
    // Lines and columns count from 1. A bad value is told where it stands, a bad key at the key,
    // and a fault in an expression inside its string: in stop = "number_beings = 0" the quote is
    // column 8, the name fills 9 to 21, and the lone = is column 23.
    const bad_case cases[] = {
        {"cycles = 5\n[axes]\nrandom = [-1]\n",
         "plan.toml:3:11: error: axes.random: -1 is out of range: 0 to 4294967295"},
        {"cycles = 5\n[axes]\nbreeding = [1]\n",
         "plan.toml:3:13: error: axes.breeding: true or false is needed, not a whole number"},
        {"cycles = 5\nbreeding = true\n[axes]\nbreeding = [false, true]\n",
         "plan.toml:2:12: error: breeding: the plan has an axis of breeding already"},
        {"cycles = 5\nstart = \"island.qvs\"\n[axes]\nseed = [1]\n",
         "plan.toml:4:1: error: axes.seed: a plan that starts every run from a world (start) has "
         "no seed"},
        {"cycles = 5\nstart = \"gather.qs\"\n",
         "plan.toml:2:9: error: start: gather.qs: it is not a simulation file a run can start "
         "from"},
        {"cycles = 5\nstart = \"missing.qvs\"\n",
         "plan.toml:2:9: error: start: missing.qvs: cannot open"},
        {"cycles = 5\n[axes]\nscript = [\"gather.qs\"]\n[set]\nthreshold = [\"high\"]\n",
         "plan.toml:5:14: error: set.threshold: a whole number is needed, not a string"},
        {"cycles = 5\n[axes]\nscript = [\"gather.qs\"]\n[set]\nlimit = [1]\n",
         "plan.toml:5:1: error: set.limit: 'limit' is not a name of gather.qs: its variables are "
         "dx, dy, ax, ay, bigx, bigy and threshold"},
        {"cycles = 5\n[axes]\nscript = [\"gather.qs\"]\n[set]\nspeed = [1]\n",
         "plan.toml:5:1: error: set.speed: 'speed' is a built-in name"},
        {"cycles = 5\n[set]\nthreshold = [1]\n",
         "plan.toml:3:1: error: set.threshold: the plan's runs have no script to set it in"},
        {"cycles = 5\n[axes]\nscript = [\"gather.qs\"]\n[set]\nthreshold = { from = 1, to = 9, "
         "step = 0 }\n",
         "plan.toml:5:40: error: set.threshold.step: 0 is out of range"},
        {"cycles = 5\n[measures]\nm = \"mean(enrgy)\"\n",
         "plan.toml:3:11: error: measures.m: 'enrgy' is not a field of a being"},
        {"cycles = 5\n[measures]\nseed = \"count()\"\n",
         "plan.toml:3:1: error: measures.seed: a measure may not share its name with a column"},
        {"cycles = 5\n[measures]\nm = 3\n",
         "plan.toml:3:5: error: measures.m: a string is needed, as \"mean(energy)\", not a whole "
         "number"},
        {"cycles = 5\nstop = \"number_beings = 0\"\n",
         "plan.toml:2:23: error: stop: expected a comparison"},
        {"cycles = 5\nstop = \"young > 3\"\n",
         "plan.toml:2:9: error: stop: 'young' is not a stats column or measure"},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.plan);
        test_write_file(at("plan.toml"), c.plan);
        const cli_result r = run({"sweep", "plan.toml", "-o", "out"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
        // The message must be the whole of standard error, so one mistake may not set off further
        // complaints.
        EXPECT_EQ(test_lines_of(r.err).size(), 1u) << r.err;
        // All cases share this folder name, so one made by an early case would fail the later ones
        // too; the traced plan of the first failure is the one to look at.
        EXPECT_FALSE(std::filesystem::exists(at("out")));
    }
}

} // namespace

#endif
