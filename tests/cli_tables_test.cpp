// The tables run writes as it goes: the stats of a world run on after it was
// saved, and the being table against the world it describes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/cli_runner.h"

#ifdef QV_CLI_PATH

namespace {

namespace fs = std::filesystem;

// A row without its first column (the cycle, which a continued run counts
// from 0 again).
std::string after_cycle(const std::string& row) {
    return row.substr(row.find(','));
}

class CliTables : public cli_folder_test {};

// Run 150 cycles at once, or 100, saved, and 50 more: the minute column of
// the second part goes on from the first, and its rows are those of the
// whole run but for the cycle.
TEST_F(CliTables, AWorldRunOnJoinsUpByItsMinute) {
    run_ok({"new", "--seed", "11", "-o", "a.qvs"});
    run_ok({"run", "a.qvs", "--cycles", "150", "--stats", "whole.csv", "--every", "25", "-o",
            "whole.qvs"});
    run_ok({"run", "a.qvs", "--cycles", "100", "--stats", "first.csv", "--every", "25", "-o",
            "half.qvs"});
    run_ok({"run", "half.qvs", "--cycles", "50", "--stats", "second.csv", "--every", "25", "-o",
            "rest.qvs"});
    EXPECT_EQ(test_read_file(at("rest.qvs")), test_read_file(at("whole.qvs")));

    const std::vector<std::string> whole = test_lines_of(test_read_file(at("whole.csv")));
    const std::vector<std::string> first = test_lines_of(test_read_file(at("first.csv")));
    const std::vector<std::string> second = test_lines_of(test_read_file(at("second.csv")));
    ASSERT_EQ(whole.size(), 1u + 7u); // the header, cycles 0, 25, ... 150
    ASSERT_EQ(first.size(), 1u + 5u);
    ASSERT_EQ(second.size(), 1u + 3u);
    const std::size_t minute = test_split(whole[0], ',').size() - 1;
    ASSERT_EQ(test_split(whole[0], ',')[minute], "minute");
    // The first row of the second part is the world the first part ended in.
    EXPECT_EQ(test_split(second[1], ',')[minute], test_split(first.back(), ',')[minute]);
    EXPECT_EQ(second[1].rfind("0,", 0), 0u) << second[1];
    for (std::size_t i = 2; i < second.size(); ++i) {
        EXPECT_EQ(after_cycle(second[i]), after_cycle(whole[4 + i])) << second[i];
        EXPECT_EQ(std::stol(test_split(second[i], ',')[minute]) -
                      std::stol(test_split(first[1], ',')[minute]),
                  100 + 25 * static_cast<long>(i - 1));
    }
}

// The being table's last rows hold what the world written at the end holds,
// being by being; earlier rows come at cycle 0 and every K cycles.
TEST_F(CliTables, TheBeingTableDescribesTheWorldRowByRow) {
    run_ok({"new", "--seed", "4", "-o", "a.qvs"});
    run_ok({"run", "a.qvs", "--cycles", "250", "--stats", "s.csv", "--every", "50", "--beings",
            "b.csv", "--beings-every", "100", "-o", "b.qvs"});
    const std::vector<std::string> rows = test_lines_of(test_read_file(at("b.csv")));
    ASSERT_FALSE(rows.empty());
    const std::vector<std::string> names = test_split(rows[0], ',');
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < names.size(); ++i) column[names[i]] = i;
    for (const char* name :
         {"cycle", "minute", "being", "id", "x", "y", "facing", "speed", "energy", "female",
          "date_of_birth", "state", "awake", "gene_0", "gene_7", "awake_r1", "asleep_r3"}) {
        EXPECT_EQ(column.count(name), 1u) << name;
    }

    // The bng blocks of the world written at the end, in order.
    std::vector<std::map<std::string, std::vector<long>>> blocks;
    for (std::string line : test_lines_of(test_read_file(at("b.qvs")))) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "bng{") blocks.emplace_back();
        const std::size_t eq = line.find('=');
        if (blocks.empty() || eq == std::string::npos || line[0] != '\t') continue;
        std::vector<long> values;
        for (const std::string& v : test_split(line.substr(eq + 1, line.size() - eq - 2), ',')) {
            values.push_back(std::stol(v));
        }
        blocks.back()[line.substr(1, eq - 1)] = values;
    }
    ASSERT_FALSE(blocks.empty());

    std::map<long, std::size_t> rows_at;
    std::vector<std::vector<long>> last;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::vector<long> v;
        for (const std::string& f : test_split(rows[r], ',')) v.push_back(std::stol(f));
        ASSERT_EQ(v.size(), names.size()) << rows[r];
        ++rows_at[v[column["cycle"]]];
        if (v[column["cycle"]] == 250) last.push_back(v);
    }
    EXPECT_EQ(rows_at.size(), 4u) << "cycles 0, 100, 200 and 250";
    for (const long cycle : {0L, 100L, 200L, 250L}) EXPECT_EQ(rows_at.count(cycle), 1u) << cycle;
    ASSERT_EQ(last.size(), blocks.size());
    for (std::size_t i = 0; i < last.size(); ++i) {
        SCOPED_TRACE("being " + std::to_string(i));
        const std::vector<long>& v = last[i];
        auto& b = blocks[i];
        EXPECT_EQ(v[column["being"]], static_cast<long>(i));
        EXPECT_EQ(v[column["x"]], b["loc"][0]);
        EXPECT_EQ(v[column["y"]], b["loc"][1]);
        EXPECT_EQ(v[column["facing"]], b["fac"][0]);
        EXPECT_EQ(v[column["speed"]], b["spd"][0]);
        EXPECT_EQ(v[column["energy"]], b["nrg"][0]);
        EXPECT_EQ(v[column["id"]], b["idn"][0]);
        EXPECT_EQ(v[column["female"]], b["idn"][0] & 1);
        EXPECT_EQ(v[column["gene_7"]], (b["idn"][0] >> 14) & 3);
        EXPECT_EQ(v[column["date_of_birth"]], b["dob"][0]);
        EXPECT_EQ(v[column["state"]], b["sta"][0]);
        for (std::size_t k = 0; k < 6; ++k) {
            EXPECT_EQ(v[column["awake_r1"] + k], b["brn"][k]);
        }
        EXPECT_LE(v[column["awake"]], 2);
    }
    // Its minutes are those of the stats rows at the same cycles.
    const std::vector<std::string> stats = test_lines_of(test_read_file(at("s.csv")));
    EXPECT_EQ(test_split(stats.back(), ',').back(), std::to_string(last[0][column["minute"]]));
}

TEST_F(CliTables, TheBeingTableTakesItsOwnPathAndCadence) {
    run_ok({"new", "-o", "a.qvs"});
    struct usage_case {
        std::vector<std::string> args;
        const char* says;
    };
    const usage_case cases[] = {
        {{"--beings-every", "5"}, "--beings"},
        {{"--beings", "b.csv", "--beings-every", "0"}, "--beings-every"},
        {{"--beings", "b.csv", "--stats", "b.csv"}, "name one file"},
        {{"--beings", "a.qvs"}, "reads"},
    };
    for (const usage_case& c : cases) {
        std::vector<std::string> args{"run", "a.qvs", "--cycles", "5", "-o", "x.qvs"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const cli_result r = cli_run(dir, args);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(at("x.qvs")));
        EXPECT_FALSE(fs::exists(at("b.csv")));
    }
    // --every alone sets both tables' cadence; the being table has none
    // without --beings, and the stats none without --stats.
    run_ok({"run", "a.qvs", "--cycles", "10", "--every", "5", "--beings", "b.csv", "-o", "x.qvs"});
    const std::vector<std::string> rows = test_lines_of(test_read_file(at("b.csv")));
    EXPECT_EQ(rows.size(), 1u + 3u * 23u); // cycles 0, 5 and 10, 23 beings each
}

} // namespace

#endif
