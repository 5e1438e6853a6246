// The evolution tables of run: the same on one thread and eight, taken up
// again from a run's end or a killed run's checkpoint to the whole run's
// pedigree, written whole when a signal stops the run, and the pedigrees
// run refuses to go on from.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli_runner.h"

#ifdef QV_CLI_PATH

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Seed 42: births from cycle 3603 on, and a burst from 7599 that fills the
// island.
class CliEvolution : public cli_folder_test {
  protected:
    void SetUp() override { run_ok({"new", "--seed", "42", "-o", "start.qvs"}); }

    // A table without its first column (the cycle, which a run taken up
    // again counts from 0), its rows from minute `after` on.
    std::vector<std::string> rows_after(const std::string& name, long after) const {
        std::vector<std::string> rows;
        const std::vector<std::string> lines = test_lines_of(read(name));
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string rest = lines[i].substr(lines[i].find(',') + 1);
            if (std::stol(rest) > after) rows.push_back(rest);
        }
        return rows;
    }
};

// The tables come from the cycle, which the brains never steer: sweeping
// the brains on eight threads changes none of them.
TEST_F(CliEvolution, TheTablesAreTheSameOnOneThreadAndEight) {
    run_ok({"run", "start.qvs", "--cycles", "7590", "-o", "before.qvs"});
    for (const char* threads : {"1", "8"}) {
        const std::string t = threads;
        run_ok({"run", "before.qvs", "--cycles", "150", "--threads", threads, "--brains-out",
                "brains" + t + ".bin", "--pedigree", "pedigree" + t + ".csv", "--events",
                "events" + t + ".csv", "--genes", "genes" + t + ".csv", "--every", "10", "-o",
                "end" + t + ".qvs"});
    }
    for (const char* name : {"brains", "pedigree", "events", "genes", "end"}) {
        const std::string ending = std::string(name) == "end"      ? ".qvs"
                                   : std::string(name) == "brains" ? ".bin"
                                                                   : ".csv";
        EXPECT_EQ(read(name + std::string("1") + ending), read(name + std::string("8") + ending))
            << name;
    }
    EXPECT_GT(test_lines_of(read("pedigree1.csv")).size(), 60u) << "the burst is in the run";
}

// A run taken up again from where another ended, with its pedigree, makes
// the pedigree of the whole run, and the rest of its events; from the
// checkpoint of a run killed part-way, the same.
TEST_F(CliEvolution, ARunTakenUpAgainMakesTheWholeRunsPedigree) {
    constexpr int total = 12000;
    run_ok({"run", "start.qvs", "--cycles", std::to_string(total), "--pedigree", "whole.csv",
            "--events", "whole-events.csv", "-o", "whole.qvs"});
    for (const int first : {3000, 7600, 9000}) {
        SCOPED_TRACE("taken up at cycle " + std::to_string(first));
        run_ok({"run", "start.qvs", "--cycles", std::to_string(first), "--pedigree", "first.csv",
                "-o", "first.qvs"});
        run_ok({"run", "first.qvs", "--cycles", std::to_string(total - first), "--pedigree-from",
                "first.csv", "--pedigree", "rest.csv", "--events", "rest-events.csv", "-o",
                "rest.qvs"});
        EXPECT_EQ(read("rest.csv"), read("whole.csv"));
        EXPECT_EQ(read("rest.qvs"), read("whole.qvs"));
        // A first start stands at minute 1.
        EXPECT_EQ(rows_after("rest-events.csv", 0), rows_after("whole-events.csv", 1 + first));
    }

    // Killed once a checkpoint past the burst is whole (the gene table is
    // its last file), the run leaves a world and a pedigree to go on from.
    const pid_t pid = cli_spawn(dir, {"run", "start.qvs", "--cycles", "4000000", "--checkpoint",
                                      "500", "--pedigree", "ck.csv", "--genes", "ck-genes.csv",
                                      "--every", "500", "-o", "ck.qvs"});
    long reached = 0;
    for (int tries = 0; tries < 60000 && reached < 8100; ++tries) {
        std::this_thread::sleep_for(1ms);
        if (!fs::exists(at("ck-genes.csv"))) continue;
        const std::vector<std::string> rows = rows_after("ck-genes.csv", 0);
        if (!rows.empty()) reached = std::stol(rows.back());
    }
    kill(pid, SIGKILL);
    cli_wait(dir, pid);
    ASSERT_GE(reached, 8100);
    const std::string world = read("ck.qvs");
    const long minute = std::stol(world.substr(world.find("tim=") + 4));
    const long day = std::stol(world.substr(world.find("dat=") + 4));
    const long done = 1440 * day + minute - 1;
    ASSERT_LT(done, total) << "killed within the whole run's cycles";
    run_ok({"run", "ck.qvs", "--cycles", std::to_string(total - done), "--pedigree-from", "ck.csv",
            "--pedigree", "resumed.csv", "-o", "resumed.qvs"});
    EXPECT_EQ(read("resumed.csv"), read("whole.csv"));
    EXPECT_EQ(read("resumed.qvs"), read("whole.qvs"));
}

// Births that scripted females give under --breeding are told as native
// ones are: every child of the stats is a row, its mother a female and its
// father a male, both living when it was born.
TEST_F(CliEvolution, BirthsUnderAScriptThatBreedsAreInThePedigree) {
    // Every ape walks to the first one, and stops to eat when hungry.
    test_write_file(at("gather.qs"), "function(being){select_being=0;dx=location_x;dy=location_y;"
                                     "select_being=current_being;dx=dx-location_x;dy=dy-location_y;"
                                     "ax=dx;if(dx<0){ax=0-dx;}ay=dy;if(dy<0){ay=0-dy;}"
                                     "bigx=ax>ay;bigy=bigx==0;"
                                     "if(bigx){facing=0;if(dx<0){facing=32;}speed=ax/2;}"
                                     "if(bigy){facing=16;if(dy<0){facing=48;}speed=ay/2;}"
                                     "if(energy<threshold){speed=0;energy=energy+20;}}");
    run_ok({"run", "start.qvs", "--cycles", "1500", "--script", "gather.qs", "--set",
            "threshold=1000", "--breeding", "--stats", "s.csv", "--every", "100", "--pedigree",
            "p.csv", "--events", "e.csv", "-o", "end.qvs"});
    long births = 0;
    const std::vector<std::string> stats = test_lines_of(read("s.csv"));
    for (std::size_t i = 1; i < stats.size(); ++i)
        births += std::stol(test_split(stats[i], ',')[6]);
    EXPECT_GT(births, 10);
    // Each row without its ancestor_list: id, origin_time, destruction_time,
    // mother, father, generation, genes, female.
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> lines = test_lines_of(read("p.csv"));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string line = lines[i];
        line.erase(std::remove(line.begin(), line.end(), '"'), line.end());
        std::vector<std::string> f = test_split(line, ',');
        // Split at every comma, "[M,F]" is two fields.
        f.erase(f.begin() + 1, f.begin() + (f.size() == 10 ? 3 : 2));
        rows.push_back(f);
    }
    long children = 0;
    for (const std::vector<std::string>& r : rows) {
        ASSERT_EQ(r.size(), 8u);
        if (r[3].empty()) continue;
        ++children;
        const long born = std::stol(r[1]);
        for (const auto& [parent, female] : {std::pair{r[3], "1"}, {r[4], "0"}}) {
            const std::vector<std::string>& p = rows.at(std::stoul(parent));
            EXPECT_EQ(p[7], female) << r[0];
            EXPECT_LE(std::stol(p[1]), born) << r[0];
            EXPECT_TRUE(p[2].empty() || std::stol(p[2]) > born) << r[0];
        }
    }
    EXPECT_EQ(children, births);
    EXPECT_EQ(static_cast<long>(test_lines_of(read("e.csv")).size()) - 1,
              births + static_cast<long>(std::count_if(
                           rows.begin(), rows.end(), [](const auto& r) { return !r[2].empty(); })));
}

// Stopped by a signal, the run writes the pedigree it reached, whole, as a
// run of that many cycles does, and says so.
TEST_F(CliEvolution, AStoppedRunWritesThePedigreeItReached) {
    const pid_t pid = cli_spawn(dir, {"run", "start.qvs", "--cycles", "100000000", "--pedigree",
                                      "p.csv", "--events", "e.csv", "-o", "out.qvs"});
    // The events' header reaches their temporary file before the first batch.
    for (int tries = 0; tries < 5000 && cli_temporaries_of(dir, "e.csv").empty(); ++tries) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(200ms);
    kill(pid, SIGINT);
    const cli_result r = cli_wait(dir, pid);
    EXPECT_EQ(r.status, 130);
    const std::string head = "quenvale-cli: SIGINT: stopped at cycle ";
    const std::string tail =
        " of 100000000; the world reached, the pedigree and the events so far are written\n";
    ASSERT_EQ(r.err.rfind(head, 0), 0u) << r.err;
    const std::size_t digits = r.err.find_first_not_of("0123456789", head.size());
    EXPECT_EQ(r.err.substr(digits), tail);
    const std::string cycles = r.err.substr(head.size(), digits - head.size());
    run_ok({"run", "start.qvs", "--cycles", cycles, "--pedigree", "ref.csv", "--events",
            "ref-e.csv", "-o", "ref.qvs"});
    EXPECT_EQ(read("p.csv"), read("ref.csv"));
    EXPECT_EQ(read("e.csv"), read("ref-e.csv"));
    EXPECT_EQ(read("out.qvs"), read("ref.qvs"));
}

// A pedigree that is not one, or not of the world given, is refused before
// anything is written; so is --pedigree-from with nothing to go on to.
TEST_F(CliEvolution, APedigreeOfAnotherWorldIsRefused) {
    run_ok({"run", "start.qvs", "--cycles", "8000", "--pedigree", "p.csv", "--stats", "s.csv", "-o",
            "later.qvs"});
    struct refusal_case {
        std::vector<std::string> args;
        int status;
        std::string error;
    };
    const refusal_case cases[] = {
        {{"run", "later.qvs", "--cycles", "5", "--pedigree-from", "p.csv", "-o", "x.qvs"},
         2,
         "quenvale-cli: --pedigree-from requires --pedigree or --events (see 'quenvale-cli run "
         "--help')\n"},
        {{"run", "start.qvs", "--cycles", "5", "--pedigree-from", "p.csv", "--pedigree", "x.csv",
          "-o", "x.qvs"},
         2,
         "quenvale-cli: p.csv: is not a pedigree of start.qvs as it stands: it has 91 living "
         "beings, the world 23\n"},
        {{"run", "later.qvs", "--cycles", "5", "--pedigree-from", "s.csv", "--events", "x.csv",
          "-o", "x.qvs"},
         1,
         "quenvale-cli: s.csv: not a pedigree the tool writes: line 1: the header is not "
         "id,ancestor_list,origin_time,destruction_time,mother,father,generation,genes,female\n"},
        {{"run", "later.qvs", "--cycles", "5", "--pedigree-from", "p.csv", "--pedigree", "p.csv",
          "-o", "x.qvs"},
         2,
         "quenvale-cli: --pedigree p.csv is the file --pedigree-from reads; only -o may name "
         "IN (see 'quenvale-cli run --help')\n"},
        {{"run", "later.qvs", "--cycles", "5", "--pedigree-from", "missing.csv", "--pedigree",
          "x.csv", "-o", "x.qvs"},
         1,
         "quenvale-cli: missing.csv: cannot open: No such file or directory\n"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.args[4]);
        const cli_result r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.error);
        EXPECT_FALSE(fs::exists(at("x.qvs")));
        EXPECT_FALSE(fs::exists(at("x.csv")));
    }
    // The gene table alone takes --every.
    run_ok(
        {"run", "start.qvs", "--cycles", "30", "--genes", "g.csv", "--every", "10", "-o", "g.qvs"});
    EXPECT_EQ(test_lines_of(read("g.csv")).size(), 1u + 4u * 32u);
}

} // namespace

#endif
