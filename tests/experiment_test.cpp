// What a researcher asks of a run, driven as the tool is driven: a script's
// parameters, replicates on one island, measures, stop conditions and
// breeding under a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/sim_place.h"
#include "core/map.h"
#include "file/file_read.h"
#include "sim/land.h"
#include "sim/world.h"
#include "tests/cli_runner.h"
#include "tests/test_world.h"

#ifdef QV_CLI_PATH

namespace {

// A script whose threshold `t` and turn `u` a run may set: both are read
// before they are written, in a condition and in an expression.
constexpr char steer[] = "function(being){\n"
                         "  speed = 10;\n"
                         "  if (energy < t) { speed = 0; }\n"
                         "  facing = facing + u;\n"
                         "  x = 3;\n"
                         "}\n";

// Every ape walks towards where ape 0 stands, slowing as it nears it, so
// that apes meet; the threshold rests the tired ones.
constexpr char gather[] =
    "function(being){\n"
    "  select_being = 0;\n"
    "  dx = location_x; dy = location_y;\n"
    "  select_being = current_being;\n"
    "  dx = dx - location_x; dy = dy - location_y;\n"
    "  ax = dx; if (dx < 0) { ax = 0 - dx; }\n"
    "  ay = dy; if (dy < 0) { ay = 0 - dy; }\n"
    "  bigx = ax > ay; bigy = bigx == 0;\n"
    "  if (bigx) { facing = 0; if (dx < 0) { facing = 32; } speed = ax / 2; }\n"
    "  if (bigy) { facing = 16; if (dy < 0) { facing = 48; } speed = ay / 2; }\n"
    "  if (energy < threshold) { speed = 0; energy = energy + 20; }\n"
    "}\n";

// A run of in.qvs with `args` that is a usage error saying `says`.
struct refused_case {
    std::vector<std::string> args;
    const char* says;
};

class Experiment : public cli_folder_test {
  protected:
    // Each case exits 2 with one line that says what it should, and writes
    // nothing.
    void expect_refused(const std::vector<refused_case>& cases) const {
        for (const refused_case& c : cases) {
            std::vector<std::string> args{"run", "in.qvs", "--cycles", "5", "-o", "out.qvs"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            SCOPED_TRACE(c.args.back());
            const cli_result r = run(args);
            EXPECT_EQ(r.status, 2);
            EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
            EXPECT_EQ(test_lines_of(r.err).size(), 1u) << r.err;
            EXPECT_FALSE(std::filesystem::exists(at("out.qvs")));
        }
    }

    void SetUp() override {
        run_ok({"new", "--seed", "7", "-o", "in.qvs"});
        test_write_file(at("steer.qs"), steer);
        test_write_file(at("gather.qs"), gather);
    }

    // The outputs of a run of in.qvs, by name.
    std::map<std::string, std::string> ran(std::vector<std::string> extra,
                                           const std::string& cycles = "900") const {
        std::vector<std::string> args{"run",      "in.qvs", "--cycles", cycles,
                                      "--every",  "100",    "--stats",  "s.csv",
                                      "--beings", "b.csv",  "-o",       "out.qvs"};
        args.insert(args.end(), extra.begin(), extra.end());
        const cli_result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return {{"stats", read("s.csv")}, {"beings", read("b.csv")}, {"world", read("out.qvs")}};
    }
};

// Column `name` of a CSV table's rows.
std::vector<std::string> column(const std::string& table, const std::string& name) {
    const std::vector<std::string> lines = test_lines_of(table);
    const std::vector<std::string> header = test_split(lines.at(0), ',');
    std::size_t k = 0;
    while (k < header.size() && header[k] != name) ++k;
    std::vector<std::string> cells;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> row = test_split(lines[i], ',');
        cells.push_back(k < row.size() ? row[k] : ""); // a last cell may be empty
    }
    return cells;
}

TEST_F(Experiment, SetGivesTheBytesOfTheScriptThatAssignsItFirst) {
    std::string edited = steer;
    edited.replace(edited.find("  speed = 10;"), 0, "  t = 2000; u = 0 - 3;\n");
    test_write_file(at("edited.qs"), edited);
    const auto with_set = ran({"--script", "steer.qs", "--set", "t=2000", "--set", "u=-3"});
    const auto assigned = ran({"--script", "edited.qs"});
    EXPECT_EQ(with_set, assigned);
    // The values matter: at 0 the run goes elsewhere, and 0 is what a run
    // without --set starts them at.
    const auto unset = ran({"--script", "steer.qs"});
    EXPECT_NE(unset.at("world"), with_set.at("world"));
    EXPECT_EQ(ran({"--script", "steer.qs", "--set", "t=0", "--set", "u=0"}), unset);

    // check names the two parameters, and not x, which is written first.
    const cli_result checked = run({"check", "steer.qs", "--cycles", "1"});
    EXPECT_EQ(checked.status, 0) << checked.out;
    EXPECT_NE(checked.out.find("; parameters t, u\n"), std::string::npos) << checked.out;
}

TEST_F(Experiment, SetRefusesWhatIsNotAParameterOfTheScript) {
    expect_refused({
        {{"--script", "steer.qs", "--set", "speed=3"},
         "--set 'speed' is a built-in name: a parameter is one of the script's own variables"},
        {{"--script", "steer.qs", "--set", "v=3"},
         "--set 'v' is not a name of steer.qs: its variables are t, u and x"},
        {{"--script", "steer.qs", "--set", "t=2147483648"},
         "--set 't=2147483648': the value is not a whole number from -2147483648 to 2147483647"},
        {{"--script", "steer.qs", "--set", "t=1e3"}, "the value is not a whole number"},
        {{"--script", "steer.qs", "--set", "t"}, "--set 't' is not NAME=VALUE"},
        {{"--script", "steer.qs", "--set", "t=1", "--set", "t=2"}, "--set 't=2': t is set already"},
        {{"--set", "t=1"}, "--set requires --script"},
        {{"--breeding"}, "--breeding requires --script"},
    });
    test_write_file(at("call.qs"), "function(f){speed=1;}function(being){run(f);}");
    const cli_result r =
        run({"run", "in.qvs", "--cycles", "5", "--script", "call.qs", "--set", "f=1", "-o", "o"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("'f' is a function of call.qs, not a variable"), std::string::npos)
        << r.err;
}

// The seed grows the land, R places the founders: the files of one seed
// differ in the generator and the founders' places, facings and genes alone.
TEST_F(Experiment, ReplicatesOnOneIslandShareTheLandAndDifferInFounders) {
    run_ok({"new", "--seed", "7", "--random", "1", "-o", "r1.qvs"});
    run_ok({"new", "--seed", "7", "--random", "2", "-o", "r2.qvs"});
    const auto fields = [&](const std::string& name) {
        std::map<std::string, std::vector<std::string>> by_key;
        for (const std::string& line : test_lines_of(read(name))) {
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos) by_key[line.substr(0, equals)].push_back(line);
        }
        return by_key;
    };
    const auto one = fields("r1.qvs"), two = fields("r2.qvs"), seed = fields("in.qvs");
    for (const auto& [key, lines] : one) {
        SCOPED_TRACE(key);
        const bool drawn = key == "\trnd" || key == "\tloc" || key == "\tfac" || key == "\tidn";
        EXPECT_EQ(lines != two.at(key), drawn);
        if (!drawn) {
            EXPECT_EQ(lines, seed.at(key)) << "as the seed alone leaves it";
        }
    }

    // In the worlds themselves: every height alike, the founders apart.
    world a, b;
    ASSERT_NE(sim_init_replicate(a, sim_kind_first, 7, 1), nullptr);
    ASSERT_NE(sim_init_replicate(b, sim_kind_first, 7, 2), nullptr);
    EXPECT_EQ(std::memcmp(land_heights(a.g), land_heights(b.g), map_cells), 0);
    EXPECT_EQ(a.g.number_beings, b.g.number_beings);
    int apart = 0;
    for (std::uint32_t i = 0; i < a.g.number_beings; ++i) {
        apart += a.g.beings[i].location_x != b.g.beings[i].location_x ? 1 : 0;
    }
    EXPECT_GT(apart, 20);
    EXPECT_EQ(test_world_text(a), read("r1.qvs"));

    // run --random R sets a loaded world's generator before it runs.
    run_ok({"run", "in.qvs", "--cycles", "0", "--random", "65539", "-o", "set.qvs"});
    EXPECT_NE(read("set.qvs").find("\trnd=1,3;"), std::string::npos) << read("set.qvs");
}

// Each measure is computed here again from the being table of the same
// rows, and the land under the beings.
TEST_F(Experiment, AMeasureIsWhatTheBeingTableSays) {
    const auto out =
        ran({"--measure", "she=count(where female == 1)", "--measure",
             "male_energy=mean(energy where female == 0)", "--measure", "oldest=max(age)",
             "--measure", "genes=sum(gene_3 where awake >= 1 or speed > 20)", "--measure",
             "lowest=min(height where x < 8000 and (y < 8000))", "--measure",
             "none=mean(energy where energy > 60000)"});
    world w;
    ASSERT_TRUE(test_world_load(w, read("in.qvs")));
    const std::vector<std::string> header = test_split(test_lines_of(out.at("stats"))[0], ',');
    ASSERT_GE(header.size(), 6u);
    EXPECT_EQ(
        std::vector<std::string>(header.end() - 6, header.end()),
        (std::vector<std::string>{"she", "male_energy", "oldest", "genes", "lowest", "none"}));

    std::map<std::string, std::vector<std::int64_t>> beings; // by column
    const std::vector<std::string> lines = test_lines_of(out.at("beings"));
    const std::vector<std::string> names = test_split(lines[0], ',');
    std::map<std::string, std::vector<std::string>> want;
    const std::vector<std::string> cycles = column(out.at("stats"), "cycle");
    for (const std::string& cycle : cycles) {
        std::int64_t females = 0, male_energy = 0, males = 0, oldest = 0, genes = 0, counted = 0;
        std::int64_t lowest = 1000;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::vector<std::string> cells = test_split(lines[i], ',');
            std::map<std::string, std::int64_t> b;
            for (std::size_t k = 0; k < names.size(); ++k) b[names[k]] = std::stoll(cells[k]);
            if (cells[0] != cycle) continue;
            females += b["female"];
            if (b["female"] == 0) {
                male_energy += b["energy"];
                ++males;
            }
            oldest = std::max(oldest, b["minute"] - 1440 * b["date_of_birth"]);
            if (b["awake"] >= 1 || b["speed"] > 20) {
                genes += b["gene_3"];
                ++counted;
            }
            if (b["x"] < 8000 && b["y"] < 8000) {
                lowest = std::min<std::int64_t>(
                    lowest,
                    map_height(land_heights(w.g), location_cell(static_cast<std::int32_t>(b["x"])),
                               location_cell(static_cast<std::int32_t>(b["y"]))));
            }
        }
        want["she"].push_back(std::to_string(females));
        want["male_energy"].push_back(males == 0 ? "" : std::to_string(male_energy / males));
        want["oldest"].push_back(std::to_string(oldest));
        // A sum over no being is as empty as a mean over none; a count is 0.
        want["genes"].push_back(counted == 0 ? "" : std::to_string(genes));
        want["lowest"].push_back(lowest == 1000 ? "" : std::to_string(lowest));
        want["none"].push_back("");
    }
    for (const auto& [name, cells] : want) {
        SCOPED_TRACE(name);
        EXPECT_EQ(column(out.at("stats"), name), cells);
    }
    // Asked for nothing, the stats are as they always were.
    const std::string plain = ran({}).at("stats");
    EXPECT_EQ(test_lines_of(plain)[0], "cycle,time,date,weather,number_beings,females,births,"
                                       "deaths,mean_energy,minute");
    EXPECT_EQ(column(plain, "females"), column(out.at("stats"), "she"));
}

TEST_F(Experiment, AMistakeInAnExpressionIsToldAtItsColumn) {
    expect_refused({
        {{"--measure", "m=mean(enrgy)"},
         "--measure 'm=mean(enrgy)': column 8: 'enrgy' is not a field of a being: it is being, "
         "id,"},
        {{"--measure", "m=avg(energy)"}, "column 3: expected count, sum, mean, min or max"},
        {{"--measure", "m=sum()"}, "column 7: sum needs a field, as sum(energy)"},
        {{"--measure", "m=count(where female = 1)"},
         "column 22: expected a comparison, ==, !=, <, <=, > or >=, after 'female', not '='"},
        {{"--measure", "m=count(where female == one)"},
         "column 25: expected a whole number to compare 'female' with, not 'one'"},
        {{"--measure", "m=max(age) + 1"}, "column 12: expected the end after ')', not '+'"},
        {{"--measure", "cycle=count()"}, "'cycle' is a column of the stats already"},
        {{"--measure", "m=count()", "--measure", "m=max(age)"}, "m is measured already"},
        {{"--stop-when", "number_beings < 10 or"}, "column 22: expected a name to compare"},
        {{"--stop-when", "(date >= 1"}, "column 11: expected ')' to close the '(', not the end"},
        {{"--stop-when", "energy == 0"},
         "column 1: 'energy' is not a stats column or measure: it is cycle, time,"},
    });
}

// The run ends at the first stats row where the condition holds, with the
// files of a run of that many cycles.
TEST_F(Experiment, AStopConditionEndsTheRunAtTheFirstRowWhereItHolds) {
    const auto whole = ran({"--measure", "young=count(where age < 1440)"}, "8000");
    const std::vector<std::string> births = column(whole.at("stats"), "births");
    const std::vector<std::string> cycles = column(whole.at("stats"), "cycle");
    std::size_t first = 0;
    while (first < births.size() && births[first] == "0") ++first;
    ASSERT_LT(first, births.size()) << "no birth in the whole run to stop at";

    std::vector<std::string> args{"run",         "in.qvs",
                                  "--cycles",    "8000",
                                  "--every",     "100",
                                  "--stats",     "s.csv",
                                  "--beings",    "b.csv",
                                  "--measure",   "young=count(where age < 1440)",
                                  "--stop-when", "births > 0 and young >= 1",
                                  "-o",          "out.qvs"};
    const cli_result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "quenvale-cli: stopped at cycle " + cycles[first] +
                         " of 8000, where births > 0 and young >= 1 holds\n");
    const std::string stopped_stats = read("s.csv"), stopped_beings = read("b.csv");
    const std::string stopped_world = read("out.qvs");
    const auto shorter = ran({"--measure", "young=count(where age < 1440)"}, cycles[first]);
    EXPECT_EQ(stopped_stats, shorter.at("stats"));
    EXPECT_EQ(stopped_beings, shorter.at("beings"));
    EXPECT_EQ(stopped_world, shorter.at("world"));
    EXPECT_EQ(test_lines_of(stopped_stats).size(), first + 2);

    // A condition that holds at the start ends the run there.
    const cli_result at_once = run(
        {"run", "in.qvs", "--cycles", "100", "--stop-when", "number_beings > 0", "-o", "zero.qvs"});
    EXPECT_EQ(at_once.status, 0);
    EXPECT_EQ(at_once.err, "quenvale-cli: stopped at cycle 0 of 100, where number_beings > 0 "
                           "holds\n");
    run_ok({"run", "in.qvs", "--cycles", "0", "-o", "none.qvs"});
    EXPECT_EQ(read("zero.qvs"), read("none.qvs"));
}

TEST_F(Experiment, BreedingGivesScriptedFemalesTheNativeBirths) {
    const auto births = [&](const std::vector<std::string>& extra) {
        const auto out = ran(extra, "3000");
        std::int64_t total = 0;
        for (const std::string& cell : column(out.at("stats"), "births")) total += std::stoll(cell);
        return total;
    };
    const std::vector<std::string> gathering{"--script", "gather.qs", "--set", "threshold=1000"};
    EXPECT_EQ(births(gathering), 0) << "a script replaces native behaviour, births included";
    std::vector<std::string> breeding = gathering;
    breeding.push_back("--breeding");
    EXPECT_GT(births(breeding), 0);
}

} // namespace

#endif

namespace {

// Breeding applies exactly native behaviour's birth rule: for a female among
// others on the island, being_breed makes the birth being_behave makes, with
// the same draws, and leaves her as she was.
TEST(Breeding, MakesTheBirthAndTheDrawsOfNativeBehaviour) {
    std::mt19937 pick(23);
    int births = 0;
    for (int trial = 0; trial < 400; ++trial) {
        SCOPED_TRACE(trial);
        group& g = test_world_flat(140);
        // Water on one side, so that some females stand in it or face it.
        for (int x = 100; x < 104; ++x) {
            for (int y = 90; y < 110; ++y) test_set_height(g, x, y, 100);
        }
        const auto offset = [&](int spread) {
            return static_cast<int>(pick() % static_cast<unsigned>(2 * spread + 1)) - spread;
        };
        const auto at = [](int v) { return static_cast<std::uint16_t>(v); };
        const int x = 6400 + offset(200), y = 6400 + offset(200);
        const std::uint32_t mother = test_add_being(
            g, at(x), at(y), static_cast<std::uint8_t>(pick() % 64), 5, 3000,
            static_cast<std::uint16_t>((pick() & 0xFFFE) | (pick() % 4 != 0 ? 1 : 0)));
        // Two within a step of her, two further off.
        for (int k = 0; k < 4; ++k) {
            const int spread = k < 2 ? 1 : 300;
            test_add_being(g, at(x + offset(spread)), at(y + offset(spread)),
                           static_cast<std::uint8_t>(pick() % 64), 0, 3000,
                           static_cast<std::uint16_t>(pick() & 0xFFFF));
        }
        const std::uint32_t population = g.number_beings;
        std::vector<being> before(g.beings, g.beings + population);
        const land start = *g.land;

        g.current = mother;
        being_behave(g);
        const std::uint32_t native_population = g.number_beings;
        const being native_child = g.beings[population];
        land native_after = *g.land;

        std::copy(before.begin(), before.end(), g.beings);
        g.number_beings = population;
        *g.land = start;
        g.current = mother;
        being_breed(g);
        ASSERT_EQ(g.number_beings, native_population);
        // Native behaviour draws once more, for its random turn.
        land bred = *g.land;
        math_random(bred);
        EXPECT_EQ(bred.random_state[0], native_after.random_state[0]);
        EXPECT_EQ(bred.random_state[1], native_after.random_state[1]);
        const being& m = g.beings[mother];
        EXPECT_EQ(std::memcmp(&m, &before[mother], being_saved_size), 0) << "she is as she was";
        if (g.number_beings > population) {
            ++births;
            EXPECT_EQ(std::memcmp(&g.beings[population], &native_child, being_saved_size), 0);
        }
    }
    EXPECT_GT(births, 20);
    EXPECT_LT(births, 380);
}

} // namespace
