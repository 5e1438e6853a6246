// Sweeps and their merged table, driven as a user drives them: every run the
// same bytes as the steps by hand, resuming without redoing work, refusing a
// bad plan or another plan's folder, and one table whatever the order the
// runs were made in.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "study/digest.h"
#include "tests/cli_runner.h"

#ifdef QV_CLI_PATH

namespace {

// runs.csv without its last column, the seconds each run took, which differ
// from one sweep to the next.
std::string without_seconds(const std::string& table) {
    std::string kept;
    for (const std::string& line : test_lines_of(table)) {
        kept += line.substr(0, line.rfind(',')) + "\n";
    }
    return kept;
}

namespace fs = std::filesystem;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Every file under a folder with its bytes, and its inode, to tell a file
// left alone from one written again.
using file_seen = test_file_seen;
constexpr auto files_under = test_files_under;

constexpr char seek[] = "function(being){test_x=location_x+64;test_y=location_y;"
                        "biology_operator=6;if(biology_output<128){facing=facing+5;}"
                        "speed=9;}";
// Compiles, then fails in its first run (the beings wake at minute 384):
// time is read-only.
constexpr char failing[] = "function(being){time=3;}";
constexpr char broken[] = "function(being){speed=70000;}";

class Sweep : public cli_folder_test {
  protected:
    void plan(const std::string& name, const std::string& text) const {
        test_write_file(at(name), text);
    }

    // The tool's run, ended by force (and failed) if it has not ended in
    // `most`: a command that waited on a FIFO would hang the test.
    cli_result run_within(const std::vector<std::string>& args,
                          std::chrono::seconds most = std::chrono::seconds(60)) const {
        const pid_t pid = cli_spawn(dir, args);
        const auto until = std::chrono::steady_clock::now() + most;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill(pid, SIGKILL);
                ADD_FAILURE() << args[0] << " did not end in time";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        cli_result r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = test_read_file(dir / ".stdout");
        r.err = test_read_file(dir / ".stderr");
        fs::remove(dir / ".stdout");
        fs::remove(dir / ".stderr");
        return r;
    }
};

// Two of each axis: 16 runs. Each is made again by hand, with new, the
// triples written into the file, and run; the four files are the same bytes.
TEST_F(Sweep, EachRunIsTheSameStepsByHand) {
    test_write_file(at("seek.qs"), seek);
    plan("plan.toml", "cycles = 420\n"
                      "every = 140\n"
                      "beings_every = 200\n"
                      "[axes]\n"
                      "seed = [5, 6]\n"
                      "arena = [6291456, 3538944]\n"
                      "awake = [[171, 0, 146], [300, 0, 100]]\n"
                      "asleep = [[86, 501, 73]]\n"
                      "script = [\"\", \"seek.qs\"]\n");
    run_ok({"sweep", "plan.toml", "-o", "out", "--jobs", "5"});

    const std::string seeds[] = {"5", "6"}, arenas[] = {"6291456", "3538944"};
    const std::string awakes[] = {"171,0,146", "300,0,100"}, scripts[] = {"", "seek.qs"};
    std::string table = "run,seed,arena,awake,asleep,script,status,exit\n";
    int index = 0;
    for (const std::string& seed : seeds) {
        for (const std::string& arena : arenas) {
            for (const std::string& awake : awakes) {
                for (const std::string& script : scripts) {
                    SCOPED_TRACE("run " + std::to_string(index));
                    run_ok({"new", "--seed", seed, "--arena", arena, "-o", "h.qvs"});
                    test_write_file(at("h.qvs"), replaced(test_read_file(at("h.qvs")),
                                                          "brn=171,0,146,86,501,73;",
                                                          "brn=" + awake + ",86,501,73;"));
                    std::vector<std::string> args{
                        "run",      "h.qvs",   "--arena",        arena,     "--cycles",
                        "420",      "--stats", "hs.csv",         "--every", "140",
                        "--beings", "hb.csv",  "--beings-every", "200",     "-o",
                        "he.qvs"};
                    if (!script.empty()) args.insert(args.end(), {"--script", script});
                    run_ok(args);
                    char name[16];
                    std::snprintf(name, sizeof name, "run-%04d", index);
                    const fs::path folder = at("out") / name;
                    EXPECT_EQ(test_read_file(folder / "start.qvs"), test_read_file(at("h.qvs")));
                    EXPECT_EQ(test_read_file(folder / "end.qvs"), test_read_file(at("he.qvs")));
                    EXPECT_EQ(test_read_file(folder / "stats.csv"), test_read_file(at("hs.csv")));
                    EXPECT_EQ(test_read_file(folder / "beings.csv"), test_read_file(at("hb.csv")));
                    table += std::to_string(index) + "," + seed + "," + arena + "," +
                             replaced(awake, ",", " ") + ",86 501 73," + script + ",done,0\n";
                    ++index;
                }
            }
        }
    }
    EXPECT_EQ(without_seconds(test_read_file(at("out/runs.csv"))), table);
    // The last column is the seconds each run took, as its record says.
    const std::string runs = test_read_file(at("out/runs.csv"));
    EXPECT_EQ(runs.substr(0, runs.find('\n')),
              "run,seed,arena,awake,asleep,script,status,exit,seconds");
    const std::string first_row = runs.substr(
        runs.find('\n') + 1, runs.find('\n', runs.find('\n') + 1) - runs.find('\n') - 1);
    const double seconds = std::stod(first_row.substr(first_row.rfind(',') + 1));
    EXPECT_GT(seconds, 0.0);
    EXPECT_NE(test_read_file(at("out/run-0000/run.toml"))
                  .find("seconds = " + first_row.substr(first_row.rfind(',') + 1)),
              std::string::npos);
    // The seek script really steered the beings once they woke: its runs end
    // elsewhere.
    EXPECT_NE(test_read_file(at("out/run-0000/end.qvs")),
              test_read_file(at("out/run-0001/end.qvs")));
}

// --list prints the runs in product order, the first axis slowest, and
// nothing else; it writes nothing.
TEST_F(Sweep, ListPrintsOneLinePerRunAndNothingElse) {
    test_write_file(at("a b,c.qs"), seek);
    plan("plan.toml", "cycles = 10\n[axes]\n"
                      "script = [\"\", \"a b,c.qs\"]\n"
                      "seed = { from = 8, to = 10 }\n"
                      "asleep = [[1, 2, 3]]\n");
    const cli_result r = run({"sweep", "plan.toml", "--list"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    EXPECT_EQ(r.out, "0,8,6291456,171 0 146,1 2 3,\n"
                     "1,9,6291456,171 0 146,1 2 3,\n"
                     "2,10,6291456,171 0 146,1 2 3,\n"
                     "3,8,6291456,171 0 146,1 2 3,\"a b,c.qs\"\n"
                     "4,9,6291456,171 0 146,1 2 3,\"a b,c.qs\"\n"
                     "5,10,6291456,171 0 146,1 2 3,\"a b,c.qs\"\n");
    const std::vector<std::string> before{"a b,c.qs", "plan.toml"};
    EXPECT_EQ(test_names_in(dir), before);
}

// A plan that cannot be swept is told in the one line the plan reader makes
// of it (its every fault is told in tests/study_plan_test.cpp); the exit
// status is 2 and nothing is written.
TEST_F(Sweep, BadPlansNameTheLineAndTheKeyAndWriteNothing) {
    struct bad_case {
        const char* plan;
        const char* says;
    };
    const bad_case cases[] = {
        {"cycles = 10\ncolour = 3\n", "bad.toml:2:1: error: colour: unknown key"},
        {"cycles = 10\n[axes]\nscript = [\"\", \"missing.qs\"]\n",
         "bad.toml:3:15: error: axes.script: missing.qs: cannot open: No such file"},
        {"cycles = 10\n[axes\n", "bad.toml:2:6: error: "},
    };
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.plan);
        plan("bad.toml", c.plan);
        const cli_result r = run({"sweep", "bad.toml", "-o", "out"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(test_lines_of(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind(c.says, 0), 0u) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_FALSE(fs::exists(at("out")));
    }

    // A folder given as a file, a plan that is not there.
    plan("good.toml", "cycles = 10\n");
    test_write_file(at("file"), "mine");
    cli_result r = run({"sweep", "good.toml", "-o", "file"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quenvale-cli: file: is a file, not a folder: -o names the folder the runs "
                     "go to\n");
    EXPECT_EQ(test_read_file(at("file")), "mine");
    r = run({"sweep", "good.toml", "-o", "file/runs"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(test_lines_of(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find("file/runs: a file stands where a folder"), std::string::npos) << r.err;
    EXPECT_EQ(test_read_file(at("file")), "mine");
    r = run({"sweep", "none.toml", "-o", "out"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quenvale-cli: none.toml: cannot open: No such file or directory\n");
    r = run({"sweep", "good.toml", "-o", "out", "--only", "1"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--only 1: the plan has runs 0 to 0"), std::string::npos) << r.err;
    r = run({"sweep", "good.toml"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("-o DIR"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("out")));
    r = run({"sweep", "good.toml", "-o", "-"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("-o -: a sweep writes a folder of runs, not standard output"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(at("-")));
}

// A second sweep of the plan into its folder makes only what is not done and
// whole: a run without its record, and one whose table was cut short. The
// rest are left as they were, file for file.
TEST_F(Sweep, ResumesWithoutRedoingWork) {
    plan("plan.toml", "cycles = 90\nevery = 30\n[axes]\nseed = [1, 2, 3, 4]\n");
    run_ok({"sweep", "plan.toml", "-o", "out"});
    const std::map<std::string, file_seen> first = files_under(at("out"));
    ASSERT_EQ(first.size(), 2u + 4u * 4u); // plan and runs.csv; four files a run

    // The record goes out of the folder but is kept, so that its inode
    // cannot come back as the new record's and hide that it was made again.
    fs::rename(at("out/run-0002/run.toml"), at("gone.toml"));
    // A run another version of the tool made is made again.
    const std::string record = test_read_file(at("out/run-0003/run.toml"));
    const std::size_t version = record.find("\nversion = \"");
    ASSERT_NE(version, std::string::npos) << record;
    test_write_file(at("out/run-0003/run.toml"), record.substr(0, version) + "\nversion = \"0.1" +
                                                     record.substr(record.find('"', version + 12)));
    const std::string stats = test_read_file(at("out/run-0001/stats.csv"));
    test_write_file(at("out/run-0001/stats.csv"), stats.substr(0, stats.size() - 5));
    const cli_result r = run({"sweep", "plan.toml", "-o", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::map<std::string, file_seen> second = files_under(at("out"));
    ASSERT_EQ(second.size(), first.size());
    for (const auto& [name, seen] : first) {
        SCOPED_TRACE(name);
        const file_seen& now = second.at(name);
        const bool redone = name.rfind("run-0001/", 0) == 0 || name.rfind("run-0002/", 0) == 0 ||
                            name.rfind("run-0003/", 0) == 0;
        if (name == "runs.csv") {
            // The redone runs took their own time.
            EXPECT_EQ(without_seconds(now.bytes), without_seconds(seen.bytes));
        } else if (redone) {
            EXPECT_NE(now.inode, seen.inode) << "made again";
            // The same run gives the same files; only its record's time differs.
            if (name.find("run.toml") == std::string::npos) {
                EXPECT_EQ(now.bytes, seen.bytes);
            }
        } else {
            EXPECT_EQ(now, seen) << "left alone";
        }
    }
    // Nothing left to make: nothing is written but the table of runs.
    const cli_result again = run({"sweep", "plan.toml", "-o", "out"});
    ASSERT_EQ(again.status, 0) << again.err;
    std::map<std::string, file_seen> third = files_under(at("out"));
    third.erase("runs.csv");
    std::map<std::string, file_seen> before = second;
    before.erase("runs.csv");
    EXPECT_EQ(third, before);
    // The plan the folder keeps is a plan of its own: given back, it is the
    // same sweep, done.
    run_ok({"sweep", "out/plan.toml", "-o", "out"});
    std::map<std::string, file_seen> fourth = files_under(at("out"));
    fourth.erase("runs.csv");
    EXPECT_EQ(fourth, before);
    EXPECT_EQ(run({"sweep", "out/plan.toml", "--list"}).out,
              run({"sweep", "plan.toml", "--list"}).out);
}

// A folder that holds another plan's runs is refused before anything is
// touched: a plan with other cycles, the same plan with its script changed,
// and a folder of runs whose plan is gone.
TEST_F(Sweep, AnotherPlansFolderIsRefusedWithNothingTouched) {
    test_write_file(at("seek.qs"), seek);
    plan("plan.toml", "cycles = 20\n[axes]\nscript = [\"seek.qs\"]\n");
    run_ok({"sweep", "plan.toml", "-o", "out"});

    // Comments, spacing and the axes' defaults spelt out make the same plan,
    // whose runs are done.
    plan("same.toml", "# the same\ncycles=20\nevery = 60\n[axes]\nscript=['seek.qs']\n"
                      "seed = [0]\n");
    run_ok({"sweep", "same.toml", "-o", "out"});
    const std::map<std::string, file_seen> made = files_under(at("out"));

    plan("other.toml", "cycles = 21\n[axes]\nscript = [\"seek.qs\"]\n");
    cli_result r = run({"sweep", "other.toml", "-o", "out"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "quenvale-cli: out: holds the runs of another plan (its plan.toml differs "
                     "from this one: cycles: it is 20 in the folder's plan and 21 in this one): "
                     "sweep into another folder\n");
    test_write_file(at("seek.qs"), std::string(seek) + " ");
    r = run({"sweep", "plan.toml", "-o", "out"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("another plan"), std::string::npos) << r.err;
    EXPECT_EQ(files_under(at("out")), made);

    fs::rename(at("out/plan.toml"), at("elsewhere.toml"));
    r = run({"sweep", "plan.toml", "-o", "out"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("holds runs but no plan.toml"), std::string::npos) << r.err;
}

// A script that does not compile and one whose run fails are recorded with
// what run says of them and the exit status it gives; the sweep goes on,
// exits 1 and names them. A second sweep tries them again.
TEST_F(Sweep, FailedRunsAreRecordedAndTheSweepGoesOn) {
    test_write_file(at("broken.qs"), broken);
    test_write_file(at("failing.qs"), failing);
    plan("plan.toml", "cycles = 400\n[axes]\nscript = [\"broken.qs\", \"\", \"failing.qs\"]\n");
    const cli_result r = run({"sweep", "plan.toml", "-o", "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("out/run-0000: failed with exit status 1"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("out/run-0002: failed with exit status 3"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("quenvale-cli: out: 2 of 3 runs failed: 0, 2\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(without_seconds(test_read_file(at("out/runs.csv"))),
              "run,seed,arena,awake,asleep,script,status,exit\n"
              "0,0,6291456,171 0 146,86 501 73,broken.qs,"
              "failed,1\n"
              "1,0,6291456,171 0 146,86 501 73,,done,0\n"
              "2,0,6291456,171 0 146,86 501 73,failing.qs,"
              "failed,3\n");

    // What run prints for the same steps is what the records keep.
    run_ok({"new", "-o", "h.qvs"});
    const cli_result refused =
        run({"run", "h.qvs", "--cycles", "400", "--script", "broken.qs", "-o", "x.qvs"});
    EXPECT_EQ(refused.status, 1);
    const cli_result dropped = run({"run", "h.qvs", "--cycles", "400", "--stats", "s.csv",
                                    "--script", "failing.qs", "-o", "x.qvs"});
    EXPECT_EQ(dropped.status, 3);
    const auto error_of = [&](const char* folder) {
        for (const std::string& line : test_lines_of(test_read_file(at(folder) / "run.toml"))) {
            if (line.rfind("error = ", 0) == 0) return line.substr(8);
        }
        return std::string("none");
    };
    const auto toml_text = [](const std::string& text) {
        std::string quoted = "\"";
        quoted += replaced(text, "\n", "\\n");
        return quoted + "\"";
    };
    EXPECT_EQ(error_of("out/run-0000"), toml_text(refused.err));
    EXPECT_EQ(error_of("out/run-0002"), toml_text(dropped.err));
    EXPECT_EQ(error_of("out/run-0001"), "\"\"");
    // A refused script leaves the world of new; a dropped one the whole run.
    EXPECT_TRUE(fs::exists(at("out/run-0000/start.qvs")));
    EXPECT_FALSE(fs::exists(at("out/run-0000/end.qvs")));
    EXPECT_EQ(test_read_file(at("out/run-0002/end.qvs")), test_read_file(at("x.qvs")));
    EXPECT_EQ(test_read_file(at("out/run-0002/stats.csv")), test_read_file(at("s.csv")));

    const file_seen done_before = files_under(at("out"))["run-0001/run.toml"];
    const cli_result again = run({"sweep", "plan.toml", "-o", "out"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("2 of 3 runs failed: 0, 2"), std::string::npos) << again.err;
    EXPECT_EQ(files_under(at("out"))["run-0001/run.toml"], done_before);
}

// --only makes one run, as a task of a job array does; the table of runs
// says which are still to make.
TEST_F(Sweep, OnlyMakesTheOneRun) {
    plan("plan.toml", "cycles = 20\n[axes]\nseed = [1, 2, 3]\n");
    run_ok({"sweep", "plan.toml", "-o", "out", "--only", "1"});
    EXPECT_TRUE(fs::exists(at("out/run-0001/run.toml")));
    EXPECT_FALSE(fs::exists(at("out/run-0000")));
    EXPECT_FALSE(fs::exists(at("out/run-0002")));
    EXPECT_EQ(without_seconds(test_read_file(at("out/runs.csv"))),
              "run,seed,arena,awake,asleep,script,status,exit\n"
              "0,1,6291456,171 0 146,86 501 73,,pending,\n"
              "1,2,6291456,171 0 146,86 501 73,,done,0\n"
              "2,3,6291456,171 0 146,86 501 73,,pending,\n");
    const cli_result r = run({"merge", "out", "-o", "all.csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quenvale-cli: out: 2 of 3 runs are not done and are left out: 0, 2\n");
    const std::vector<std::string> rows = test_lines_of(test_read_file(at("all.csv")));
    ASSERT_EQ(rows.size(), 3u); // the header, cycles 0 and 20 of run 1
    EXPECT_EQ(rows[1].rfind("1,2,6291456,171 0 146,86 501 73,,0,", 0), 0u) << rows[1];
}

// The merged table is the runs' stats rows, each led by its run's
// parameters; it is the same bytes for sweeps made on one job or many, and
// reaches standard output as well as a file.
TEST_F(Sweep, MergeIsAPureFunctionOfTheRuns) {
    plan("plan.toml", "cycles = 100\nevery = 50\n[axes]\nseed = [3, 4]\n"
                      "awake = [[171, 0, 146], [9, 9, 9]]\n");
    run_ok({"sweep", "plan.toml", "-o", "one", "--jobs", "1"});
    run_ok({"sweep", "plan.toml", "-o", "many", "--jobs", "4"});
    run_ok({"merge", "one", "-o", "one.csv"});
    const cli_result r = run({"merge", "many", "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string merged = test_read_file(at("one.csv"));
    EXPECT_EQ(r.out, merged);

    std::string expected;
    for (int run_index = 0; run_index < 4; ++run_index) {
        const std::string lead = std::to_string(run_index) + "," + (run_index < 2 ? "3" : "4") +
                                 ",6291456," + (run_index % 2 == 0 ? "171 0 146" : "9 9 9") +
                                 ",86 501 73,,";
        const std::vector<std::string> stats = test_lines_of(
            test_read_file(at("one/run-000" + std::to_string(run_index) + "/stats.csv")));
        if (run_index == 0) expected = "run,seed,arena,awake,asleep,script," + stats[0] + "\n";
        ASSERT_EQ(stats.size(), 4u);
        for (std::size_t i = 1; i < stats.size(); ++i) expected += lead + stats[i] + "\n";
    }
    EXPECT_EQ(merged, expected);

    // Not the folder of a sweep; and merge writes nothing over what it reads.
    fs::create_directory(at("empty"));
    const cli_result none = run({"merge", "empty", "-o", "x.csv"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("holds no readable plan.toml"), std::string::npos) << none.err;
    const cli_result clash = run({"merge", "one", "-o", "one/run-0002/stats.csv"});
    EXPECT_EQ(clash.status, 2);
    EXPECT_NE(clash.err.find("which merge reads"), std::string::npos) << clash.err;
    EXPECT_FALSE(fs::exists(at("x.csv")));
}

// SIGINT stops a sweep where every run ended is whole and no run is half
// made; the same sweep then makes the rest, and the table is the one an
// unbroken sweep gives.
TEST_F(Sweep, AnInterruptedSweepResumesToTheSameTable) {
    plan("plan.toml", "cycles = 1500\nevery = 500\n[axes]\nseed = [1, 2, 3, 4, 5, 6]\n"
                      "arena = [3538944]\n");
    const pid_t pid = cli_spawn(dir, {"sweep", "plan.toml", "-o", "out", "--jobs", "1"});
    using namespace std::chrono_literals;
    const auto limit = std::chrono::steady_clock::now() + 60s;
    while (!fs::exists(at("out/run-0000/run.toml")) && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(5ms);
    }
    kill(pid, SIGINT);
    const cli_result stopped = cli_wait(dir, pid);
    if (stopped.status == 0) GTEST_SKIP() << "the sweep ended before the signal came";
    EXPECT_EQ(stopped.status, 130) << stopped.err;
    EXPECT_NE(stopped.err.find("SIGINT: stopped;"), std::string::npos) << stopped.err;
    std::size_t ended = 0;
    for (int i = 0; i < 6; ++i) {
        const fs::path folder = at("out/run-000" + std::to_string(i));
        if (fs::exists(folder / "run.toml")) {
            ++ended;
            EXPECT_TRUE(fs::exists(folder / "end.qvs"));
        } else if (fs::exists(folder)) {
            EXPECT_TRUE(fs::is_empty(folder)) << folder << " holds no half-made run";
        }
    }
    EXPECT_GE(ended, 1u);
    EXPECT_LT(ended, 6u);
    EXPECT_NE(test_read_file(at("out/runs.csv")).find(",pending,"), std::string::npos);

    run_ok({"sweep", "plan.toml", "-o", "out"});
    run_ok({"sweep", "plan.toml", "-o", "whole"});
    run_ok({"merge", "out", "-o", "out.csv"});
    run_ok({"merge", "whole", "-o", "whole.csv"});
    EXPECT_EQ(test_read_file(at("out.csv")), test_read_file(at("whole.csv")));
    EXPECT_EQ(without_seconds(test_read_file(at("out/runs.csv"))),
              without_seconds(test_read_file(at("whole/runs.csv"))));
}

// A sweep writes only its own folder: a link planted in place of a run's
// table or of a run's folder, and a FIFO in place of a table, are named,
// removed and replaced by the run's own files, never written through or
// waited on, and what the link pointed to is untouched. The temporary files
// of killed runs go too.
TEST_F(Sweep, WhatIsNotARunsOwnIsNamedAndReplacedNeverWrittenThrough) {
    plan("plan.toml", "cycles = 40\nevery = 20\n[axes]\nseed = [1, 2, 3]\n");
    run_ok({"sweep", "plan.toml", "-o", "out"});
    run_ok({"merge", "out", "-o", "whole.csv"});
    const std::string whole_runs = without_seconds(test_read_file(at("out/runs.csv")));

    test_write_file(at("outside.csv"), "mine\n");
    fs::remove(at("out/run-0001/run.toml"));
    fs::remove(at("out/run-0001/stats.csv"));
    fs::create_symlink(at("outside.csv"), at("out/run-0001/stats.csv"));
    fs::rename(at("out/run-0002"), at("elsewhere"));
    fs::create_directory_symlink(at("elsewhere"), at("out/run-0002"));
    const std::map<std::string, file_seen> elsewhere = files_under(at("elsewhere"));
    fs::remove(at("out/run-0000/stats.csv"));
    ASSERT_EQ(mkfifo(at("out/run-0000/stats.csv").c_str(), 0600), 0);
    test_write_file(at("out/run-0001/.end.qvs.a1B2c3"), "a killed run's");
    test_write_file(at("out/.runs.csv.Z9y8X7"), "a killed task's");

    // merge neither waits on the FIFO nor reads through the links.
    const cli_result merged = run_within({"merge", "out", "-o", "some.csv"});
    EXPECT_EQ(merged.status, 1);
    EXPECT_EQ(merged.err,
              "quenvale-cli: out: 3 of 3 runs are not done and are left out: 0, 1, 2\n");

    const cli_result r = run_within({"sweep", "plan.toml", "-o", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "quenvale-cli: out/run-0000: damaged: stats.csv is a FIFO, not the run's own "
                     "file; it is made again\n"
                     "quenvale-cli: out/run-0002: damaged: it is a symbolic link, not the run's "
                     "own folder; it is made again\n"
                     "quenvale-cli: out/run-0000/stats.csv: was a FIFO, not the run's own, and is "
                     "removed\n"
                     "quenvale-cli: out/run-0001/stats.csv: was a symbolic link, not the run's "
                     "own, and is removed (what it pointed to is untouched)\n"
                     "quenvale-cli: out/run-0002: was a symbolic link, not the run's own, and is "
                     "removed (what it pointed to is untouched)\n");
    EXPECT_EQ(test_read_file(at("outside.csv")), "mine\n");
    EXPECT_EQ(files_under(at("elsewhere")), elsewhere);
    for (const char* own : {"out/run-0000/stats.csv", "out/run-0001/stats.csv", "out/run-0002"}) {
        const fs::file_status status = fs::symlink_status(at(own));
        EXPECT_TRUE(fs::is_regular_file(status) || fs::is_directory(status)) << own;
    }
    EXPECT_FALSE(fs::exists(at("out/run-0001/.end.qvs.a1B2c3")));
    EXPECT_FALSE(fs::exists(at("out/.runs.csv.Z9y8X7")));
    EXPECT_EQ(without_seconds(test_read_file(at("out/runs.csv"))), whole_runs);
    run_ok({"merge", "out", "-o", "again.csv"});
    EXPECT_EQ(test_read_file(at("again.csv")), test_read_file(at("whole.csv")));
}

// A record is checked against the plan in the folder: one whose parameters
// were edited, one cut before its outputs, and a failed run marked done are
// left out by merge and made again by a resume, each named; runs.csv tells
// the run that has just been made, not an older record.
TEST_F(Sweep, AnEditedRecordIsDamagedAndRunsCsvTellsTheRunJustMade) {
    plan("plan.toml", "cycles = 40\nevery = 20\n[axes]\nseed = [1, 2, 3, 4]\n");
    run_ok({"sweep", "plan.toml", "-o", "out"});
    run_ok({"merge", "out", "-o", "whole.csv"});
    const auto edit = [&](const std::string& run, const std::string& from, const std::string& to) {
        const fs::path record = at("out/" + run + "/run.toml");
        const std::string text = test_read_file(record);
        ASSERT_NE(text.find(from), std::string::npos) << text;
        test_write_file(record, replaced(text, from, to));
    };
    edit("run-0000", "seed = 1\n", "seed = 999\n");
    edit("run-0001", "script = \"\"\n", "script = \"seek.qs\"\n");
    const std::string record = test_read_file(at("out/run-0002/run.toml"));
    test_write_file(at("out/run-0002/run.toml"), record.substr(0, record.find("[[output]]")));
    edit("run-0003", "exit = 0\n", "exit = 1\n");
    const cli_result merged = run({"merge", "out", "-o", "some.csv"});
    EXPECT_EQ(merged.status, 1);
    EXPECT_NE(merged.err.find("4 of 4 runs are not done"), std::string::npos) << merged.err;

    const cli_result r = run({"sweep", "plan.toml", "-o", "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "quenvale-cli: out/run-0000: damaged: its record's parameters are not the "
                     "ones the plan gives the run; it is made again\n"
                     "quenvale-cli: out/run-0001: damaged: its record's parameters are not the "
                     "ones the plan gives the run; it is made again\n"
                     "quenvale-cli: out/run-0002: damaged: its record does not name the outputs "
                     "the plan asks of the run; it is made again\n"
                     "quenvale-cli: out/run-0003: damaged: its record's status and exit status "
                     "disagree; it is made again\n");
    run_ok({"merge", "out", "-o", "again.csv"});
    EXPECT_EQ(test_read_file(at("again.csv")), test_read_file(at("whole.csv")));

    // A folder of files where run 1's table goes cannot be cleared: the run
    // fails now, and runs.csv says so with its own exit status, though its
    // old record says done.
    fs::remove(at("out/run-0001/stats.csv"));
    fs::create_directories(at("out/run-0001/stats.csv/kept"));
    const cli_result failed = run({"sweep", "plan.toml", "-o", "out"});
    EXPECT_EQ(failed.status, 1);
    const std::vector<std::string> rows = test_lines_of(test_read_file(at("out/runs.csv")));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2].rfind("1,2,6291456,171 0 146,86 501 73,,failed,1,", 0), 0u) << rows[2];
    EXPECT_NE(failed.err.find("out/run-0001/stats.csv: is a folder, not the run's own"),
              std::string::npos)
        << failed.err;
}

// Two sweeps of different plans into one folder at once: one makes its runs,
// the other is refused with nothing of it in the folder; two tasks of the
// same plan work there together, as a job array's do.
TEST_F(Sweep, TwoPlansAtOnceLeaveOneSweepsFolder) {
    plan("a.toml", "cycles = 300\n[axes]\nseed = [1, 2, 3, 4, 5, 6]\narena = [3538944]\n");
    plan("b.toml", "cycles = 301\n[axes]\nseed = [1, 2, 3]\narena = [3538944]\n");
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        const std::string out = std::string("out").append(std::to_string(attempt));
        const pid_t a = cli_spawn(dir, {"sweep", "a.toml", "-o", out, "--jobs", "2"});
        const fs::path b_dir = dir / std::string("b").append(std::to_string(attempt));
        fs::create_directory(b_dir);
        const pid_t b = cli_spawn(
            b_dir, {"sweep", at("b.toml").string(), "-o", at(out).string(), "--jobs", "2"});
        const cli_result ra = cli_wait(dir, a), rb = cli_wait(b_dir, b);
        ASSERT_EQ((ra.status == 0) + (rb.status == 0), 1) << ra.err << rb.err;
        const cli_result& lost = ra.status == 0 ? rb : ra;
        EXPECT_EQ(lost.status, 2);
        EXPECT_NE(lost.err.find("another plan"), std::string::npos) << lost.err;
        const std::size_t runs = ra.status == 0 ? 6 : 3;
        EXPECT_EQ(test_lines_of(test_read_file(at(out + "/runs.csv"))).size(), runs + 1);
        EXPECT_NE(test_read_file(at(out + "/plan.toml"))
                      .find(ra.status == 0 ? "cycles = 300\n" : "cycles = 301\n"),
                  std::string::npos);
        std::size_t folders = 0;
        for (const auto& entry : fs::directory_iterator(at(out))) {
            folders += entry.path().filename().string().rfind("run-", 0) == 0;
        }
        EXPECT_EQ(folders, runs);
    }
    // One plan's tasks at once.
    const pid_t one = cli_spawn(dir, {"sweep", "a.toml", "-o", "tasks", "--only", "0"});
    const fs::path other = dir / "other";
    fs::create_directory(other);
    const pid_t two = cli_spawn(
        other, {"sweep", at("a.toml").string(), "-o", at("tasks").string(), "--only", "1"});
    EXPECT_EQ(cli_wait(dir, one).status, 0);
    EXPECT_EQ(cli_wait(other, two).status, 0);
    const std::string table = test_read_file(at("tasks/runs.csv"));
    EXPECT_NE(table.find("\n0,1,3538944,171 0 146,86 501 73,,done,0,"), std::string::npos) << table;
    EXPECT_NE(table.find("\n1,2,3538944,171 0 146,86 501 73,,done,0,"), std::string::npos) << table;
}

// merge writes nothing over a file of the sweep's folder, and a signal
// stops it with -o as it was.
TEST_F(Sweep, MergeKeepsOutOfItsFolderAndStopsOnASignal) {
    plan("plan.toml", "cycles = 40\nevery = 20\n[axes]\nseed = [1, 2]\n");
    run_ok({"sweep", "plan.toml", "-o", "out"});
    const std::map<std::string, file_seen> before = files_under(at("out"));
    for (const char* inside : {"out/plan.toml", "out/run-0000/run.toml", "out/run-0001/end.qvs",
                               "out/new.csv", "out/run-0000/../runs.csv"}) {
        SCOPED_TRACE(inside);
        const cli_result r = run({"merge", "out", "-o", inside});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("the sweep's folder, which merge reads"), std::string::npos) << r.err;
    }
    EXPECT_EQ(files_under(at("out")), before);

    // A run's table of many rows, its record made to match, so that the
    // merge takes a while.
    const fs::path stats = at("out/run-0001/stats.csv");
    std::string table = test_read_file(stats);
    const std::string row = table.substr(table.find('\n') + 1);
    while (table.size() < (std::size_t{64} << 20)) table += row;
    const std::string record = test_read_file(at("out/run-0001/run.toml"));
    const std::string old_table = test_read_file(stats);
    std::string forged = replaced(record, digest_sha256_hex(old_table), digest_sha256_hex(table));
    forged = replaced(forged, "bytes = " + std::to_string(old_table.size()) + "\n",
                      "bytes = " + std::to_string(table.size()) + "\n");
    test_write_file(stats, table);
    test_write_file(at("out/run-0001/run.toml"), forged);
    test_write_file(at("all.csv"), "an older table\n");
    for (const cli_stop_signal& c : {cli_stop_signals[0], cli_stop_signals[1]}) {
        SCOPED_TRACE(c.name);
        const pid_t pid = cli_spawn(dir, {"merge", "out", "-o", "all.csv"});
        for (int tries = 0; tries < 20000 && cli_temporaries_of(dir, "all.csv").empty(); ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        kill(pid, c.signal);
        const cli_result r = cli_wait(dir, pid);
        if (r.status == 0) GTEST_SKIP() << "the merge ended before the signal came";
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, std::string("quenvale-cli: ") + c.name +
                             ": stopped; -o all.csv is left as it was\n");
        EXPECT_EQ(test_read_file(at("all.csv")), "an older table\n");
        EXPECT_TRUE(cli_temporaries_of(dir, "all.csv").empty());
    }
}

TEST_F(Sweep, TheProgressBarIsDrawnOnATerminalOnly) {
    // Long enough to draw the bar: a script that draws into the brains has
    // them swept.
    test_write_file(at("hunger.qs"), test_read_file(fs::path(__FILE__).parent_path().parent_path() /
                                                    "examples/brain_hunger.qs"));
    using namespace std::chrono_literals;
    ASSERT_EQ(cli_run(dir, {"new", "--seed", "1", "--arena", "3538944", "-o", "w.qvs"}).status, 0);
    const std::uint32_t cycles = cli_cycles_lasting(
        dir, {"run", "w.qvs", "--arena", "3538944", "--script", "hunger.qs", "-o", "x.qvs"}, 500ms,
        2000);
    plan("plan.toml", "cycles = " + std::to_string(cycles) +
                          "\n[axes]\nseed = [1, 2, 3]\narena = [3538944]\n"
                          "script = [\"hunger.qs\"]\n");
    const cli_result r =
        cli_run_on_terminal(dir, {"sweep", "plan.toml", "-o", "out", "--jobs", "1"});
    const std::string& shown = r.err;
    EXPECT_EQ(r.status, 0) << shown;
    EXPECT_NE(shown.find("3/3 runs done, 0 failed"), std::string::npos) << shown;
    EXPECT_NE(shown.find("ETA "), std::string::npos) << shown;
}

} // namespace

// The runs of a sweep are worlds on threads of one process: on one job or on
// many they make the same bytes (run under ThreadSanitizer by make
// test-threads, where a race would be told on standard error).
TEST(WorldThreads, ASweepOnManyJobsMakesWhatOneJobMakes) {
    test_scratch_folder scratch;
    test_write_file(scratch.at("seek.qs"), seek);
    test_write_file(scratch.at("plan.toml"), "cycles = 40\nbeings_every = 20\n[axes]\n"
                                             "seed = [1, 2, 3]\nscript = [\"\", \"seek.qs\"]\n");
    for (const char* jobs : {"1", "6"}) {
        const cli_result r = cli_run(scratch.path(), {"sweep", "plan.toml", "-o",
                                                      std::string("out") + jobs, "--jobs", jobs});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
    }
    std::map<std::string, file_seen> one = files_under(scratch.at("out1"));
    std::map<std::string, file_seen> six = files_under(scratch.at("out6"));
    ASSERT_EQ(one.size(), six.size());
    for (auto& [name, seen] : one) {
        if (name.find("run.toml") != std::string::npos) continue; // their times differ
        if (name == "runs.csv") {
            EXPECT_EQ(without_seconds(seen.bytes), without_seconds(six[name].bytes));
            continue;
        }
        EXPECT_EQ(seen.bytes, six[name].bytes) << name;
    }
}

#endif
