// The command-line tool, driven as a user's script drives it: the built
// binary, its exit status, its output files and what it prints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/version.h"
#include "tests/cli_runner.h"

#ifdef QV_CLI_PATH

namespace {

namespace fs = std::filesystem;

// Drives the built command-line binary as a separate process and judges it by exit status, printed
// text and the files it leaves behind. The tests share a fixture whose folder holds the inputs and
// outputs, so a typical test makes a world, runs a command on it and compares the bytes or lines
// that result. Across the tests status 0 stands for success, 1 for a file or script that was
// refused, 2 for a usage error and 3 for a run that went on after its script failed. Order matters
// within a test, since later commands read files that earlier ones wrote. The golden tests at the
// end compare whole runs with files kept beside the sources.
std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

class CliTest : public cli_folder_test {
  protected:
    // A world of the first start for `seed`, written as `name`.
    void make_world(const std::string& name, const std::string& seed = "7",
                    const std::vector<std::string>& extra = {}) const {
        // The extra arguments go after the fixed ones, so a caller can add any option of the new
        // command, such as an arena size, without repeating the seed and the output name.
        std::vector<std::string> args{"new", "--seed", seed, "-o", name};
        args.insert(args.end(), extra.begin(), extra.end());
        run_ok(args);
    }
};

TEST_F(CliTest, HelpAndVersion) {
    cli_result r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("new"), std::string::npos);
    EXPECT_NE(r.out.find("run"), std::string::npos);
    r = run({"run", "--help"});
    EXPECT_EQ(r.status, 0);
    // The options are looked for as plain substrings of the help text, so its layout and wording
    // can change freely while dropping one of these names fails the test.
    for (const char* option : {"--cycles", "--arena", "--script", "--stats", "--every",
                               "--brains-out", "--checkpoint", "-o"}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    // The whole output is compared, so an extra line or a missing final newline fails as surely as
    // a wrong version.
    EXPECT_EQ(r.out, std::string("quenvale-cli ") + release_version + "\n");
}

TEST_F(CliTest, UsageErrorsExitTwoWithAOneLineHint) {
    // With in.qvs present, the cases that name it can fail on their usage alone. The other inputs
    // named, such as a.qs, do not exist: status 2 instead of 1 shows that arguments are judged
    // before any file is opened.
    make_world("in.qvs");
    struct usage_case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each case pairs the arguments with a piece of text the hint must contain, usually the option
    // or operand at fault. The numeric limits are tried one step outside the range: 4294967296 is
    // 2 to the 32nd, one more than the largest 32-bit value 4294967295.
    const usage_case cases[] = {
        {{}, "a command is required"},
        {{"old", "-o", "x.qvs"}, "old"},
        {{"new"}, "-o"},
        {{"new", "--seed", "-1", "-o", "x.qvs"}, "--seed"},
        {{"new", "--seed", "4294967296", "-o", "x.qvs"}, "larger than 4294967295"},
        {{"new", "--seed", "0x10", "-o", "x.qvs"}, "decimal"},
        {{"new", "--arena", "5000000", "-o", "x.qvs"}, "--arena"},
        {{"new", "--colour", "-o", "x.qvs"}, "--colour"},
        {{"run", "in.qvs", "-o", "x.qvs"}, "--cycles"},
        {{"run", "--cycles", "5", "-o", "x.qvs"}, "IN"},
        {{"run", "in.qvs", "--cycles", "ten", "-o", "x.qvs"}, "--cycles"},
        {{"run", "in.qvs", "--cycles", "5", "--stats", "s.csv", "--every", "0", "-o", "x.qvs"},
         "--every"},
        {{"run", "in.qvs", "--cycles", "5", "--every", "5", "-o", "x.qvs"}, "--stats"},
        {{"check"}, "SCRIPT"},
        {{"check", "a.qs", "--cycles", "-1"}, "--cycles"},
        {{"check", "a.qs", "--cycles", "4294967296"}, "larger than 4294967295"},
        {{"check", "a.qs", "--world"}, "--world"},
        {{"check", "a.qs", "b.qs"}, "b.qs"},
        // An empty value is no option left out.
        {{"new", "-o", ""}, "--output is empty"},
        {{"run", "a.qvs", "--cycles", "1", "--stats", "", "-o", "b.qvs"}, "--stats is empty"},
        {{"render", "", "--view", "map", "-o", "x.png"}, "IN is empty"},
    };
    for (const usage_case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const cli_result r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(test_lines_of(r.err).size(), 1u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
        // The folder is kept from case to case, so x.qvs written by one case would also fail those
        // that follow; the first failing trace is the one to look at.
        EXPECT_FALSE(fs::exists(at("x.qvs")));
    }
}

TEST_F(CliTest, NewWritesTheFirstStartOfItsSeed) {
    make_world("a.qvs", "7");
    make_world("b.qvs", "7");
    make_world("c.qvs", "8");
    // The founders follow the arena: 23 in the default one of 92 slots and 12 in this one of 50
    // slots, in both a quarter of the slots rounded down.
    make_world("small.qvs", "7", {"--arena", "3538944"});
    const std::string a = test_read_file(at("a.qvs"));
    // Searching backwards from position 0 can match only at the very start, so this is a test of
    // the file's prefix, not a search through the whole text.
    EXPECT_EQ(a.rfind(std::string("/*\r\n\tthe Quenvale Simulation ") + release_version + ", ", 0),
              0u);
    EXPECT_EQ(count_of(a, "bng{"), 23u);
    EXPECT_NE(a.find("\ttim=1;\r\n"), std::string::npos) << "a first start is at minute 1";
    EXPECT_EQ(test_read_file(at("b.qvs")), a);
    EXPECT_NE(test_read_file(at("c.qvs")), a);
    EXPECT_EQ(count_of(test_read_file(at("small.qvs")), "bng{"), 12u);
}

TEST_F(CliTest, ReadingAndWritingChangesNothingButTheWeather) {
    make_world("a.qvs");
    // The first read recomputes the weather of the first start; after that a
    // run of no cycles gives back the same bytes.
    ASSERT_EQ(run({"run", "a.qvs", "--cycles", "0", "-o", "b.qvs"}).status, 0);
    // The second pass starts from b.qvs, not a.qvs, because the weather has already been
    // recomputed there; b and c must then agree in full.
    ASSERT_EQ(run({"run", "b.qvs", "--cycles", "0", "-o", "c.qvs"}).status, 0);
    const std::string a = test_read_file(at("a.qvs")), b = test_read_file(at("b.qvs"));
    EXPECT_EQ(test_read_file(at("c.qvs")), b);
    const std::size_t wea = a.find("wea=");
    ASSERT_NE(wea, std::string::npos);
    // Everything before the weather field must match to the byte, so the same offset is valid in
    // both files.
    EXPECT_EQ(a.substr(0, wea), b.substr(0, wea));
    // The weather values may differ in length between the files, so the end of the block is
    // searched for separately in each, and the comparison resumes from there to the end of the
    // text.
    EXPECT_EQ(a.substr(a.find("};", wea)), b.substr(b.find("};", wea)));
}

TEST_F(CliTest, SameInputSameCyclesSameBytes) {
    make_world("a.qvs", "12345");
    // The list ends with --stats on purpose: the first argument added in the loop below becomes
    // its value. Anything appended in between would be taken as the name of the stats file.
    const std::vector<std::string> common{"run",     "a.qvs", "--cycles", "120",
                                          "--every", "7",     "--stats"};
    for (const char* tag : {"1", "2"}) {
        std::vector<std::string> args = common;
        args.insert(args.end(),
                    {std::string("s") + tag + ".csv", "--brains-out",
                     std::string("b") + tag + ".bin", "-o", std::string("o") + tag + ".qvs"});
        const cli_result r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << "no progress bar when standard error is a file: " << r.err;
    }
    for (const char* name : {"s", "b", "o"}) {
        // The extension is chosen from the first letter, matching the names built above: s gives
        // s1.csv and s2.csv, b gives the .bin files and o the .qvs files.
        const char* ext = name[0] == 's' ? ".csv" : name[0] == 'b' ? ".bin" : ".qvs";
        SCOPED_TRACE(name);
        const std::string first = test_read_file(at(std::string(name) + "1" + ext));
        // Two empty files would compare equal, so the first is checked for content before the
        // comparison can mean anything.
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(test_read_file(at(std::string(name) + "2" + ext)), first);
    }
    // Guards against a run that repeats perfectly because it does nothing: after 120 cycles the
    // world must differ from its input.
    EXPECT_NE(test_read_file(at("o1.qvs")), test_read_file(at("a.qvs")));
}

TEST_F(CliTest, StatsRowsAndBrains) {
    make_world("a.qvs");
    const cli_result r = run({"run", "a.qvs", "--cycles", "25", "--stats", "s.csv", "--every", "10",
                              "--brains-out", "brains.bin", "-o", "b.qvs"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = test_lines_of(test_read_file(at("s.csv")));
    // A header and four rows: 25 cycles with a row every 10 give rows at 0, 10 and 20, and the
    // last cycle gets its own row although 25 is no multiple of 10.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0],
              "cycle,time,date,weather,number_beings,females,births,deaths,mean_energy,minute");
    // The comma belongs to each prefix, so that a row for cycle 200 could not pass as the one for
    // cycle 20.
    const char* const cycles[] = {"0,", "10,", "20,", "25,"};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(rows[i + 1].rfind(cycles[i], 0), 0u) << rows[i + 1];
    // The first row is the loaded world: minute 1 of day 0, 23 beings, no
    // births or deaths yet.
    EXPECT_EQ(rows[1].rfind("0,1,0,", 0), 0u) << rows[1];
    EXPECT_NE(rows[1].find(",23,"), std::string::npos) << rows[1];
    // One cycle is one minute: a start at minute 1 plus 25 cycles gives minute 26, still on day 0.
    EXPECT_EQ(rows[4].rfind("25,26,0,", 0), 0u) << rows[4];

    const std::size_t beings = count_of(test_read_file(at("b.qvs")), "bng{");
    EXPECT_GT(beings, 0u);
    // The brain file is the brains and nothing else, 65536 bytes for each being in the saved
    // world, so its size is tied to the count of beings at the end of the run and not at its
    // start.
    EXPECT_EQ(fs::file_size(at("brains.bin")), beings * 65536);
    const std::string brains = test_read_file(at("brains.bin"));
    // The size alone would also fit a file of zeros; one byte that is not zero shows that the
    // brains hold something.
    EXPECT_NE(brains.find_first_not_of('\0'), std::string::npos) << "brains were stepped";
}

// A run sweeps the brains only when --brains-out writes them (or a script
// names brain_value); every other file comes out the same either way, and
// the brains come out the same on any number of threads.
TEST_F(CliTest, RunSweepsTheBrainsOnlyForBrainsOutOnAnyNumberOfThreads) {
    // The world is read from the source folder the test was compiled from, so that folder must
    // still be there at run time. It is the saved end of the 10000-cycle golden run, and renewing
    // that file changes the input here too.
    const fs::path golden = fs::path(__FILE__).parent_path() / "golden_seed1.qvs";
    const std::vector<std::string> common{"run", golden.string(), "--cycles", "200", "--every",
                                          "20",  "--stats"};
    // The reference run leaves out --brains-out; its world and stats are what the runs that write
    // brains must reproduce.
    std::vector<std::string> unseen = common;
    unseen.insert(unseen.end(), {"unseen.csv", "-o", "unseen.qvs"});
    cli_result r = run(unseen);
    ASSERT_EQ(r.status, 0) << r.err;
    // The count of 1 has to come first, because the b1.bin it writes is what the later counts are
    // compared with.
    for (const char* threads : {"1", "2", "3", "8"}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        std::vector<std::string> args = common;
        const std::string tag = threads;
        args.insert(args.end(), {"s" + tag + ".csv", "--brains-out", "b" + tag + ".bin",
                                 "--threads", threads, "-o", "o" + tag + ".qvs"});
        r = run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(test_read_file(at("o" + tag + ".qvs")), test_read_file(at("unseen.qvs")));
        EXPECT_EQ(test_read_file(at("s" + tag + ".csv")), test_read_file(at("unseen.csv")));
        // The brains of one thread are what every other count must give.
        if (tag != "1") {
            EXPECT_EQ(test_read_file(at("b" + tag + ".bin")), test_read_file(at("b1.bin")));
        }
    }
    // Equal files prove little if all are zeros, so the brains that served as the reference are
    // also checked for content.
    const std::string brains = test_read_file(at("b1.bin"));
    EXPECT_NE(brains.find_first_not_of('\0'), std::string::npos) << "brains were stepped";
    // Zero threads is a usage error, not a request for a default: status 2, the option named, and
    // no output file.
    r = run({"run", "unseen.qvs", "--cycles", "1", "--threads", "0", "-o", "b.qvs"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--threads"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(at("b.qvs")));
}

TEST_F(CliTest, TheArenaSizeBoundsTheBeingsAFileMayHold) {
    // 60 beings fit the default arena's 92 slots, not the smallest arena's 50.
    std::string text = "sim{sig=20822;ver=675;};lnd{rnd=1,2;tim=600;dat=0;gen=3,4;wea=0;};";
    // The beings stand 100 apart along one line, at 0, 100 and so on up to 5900, so no two share a
    // place.
    for (int i = 0; i < 60; ++i) {
        text += "bng{loc=" + std::to_string(100 * i) +
                ",500;fac=1;spd=0;nrg=3855;idn=2;dob=0;sta=0;brn=171,0,146,86,501,73;};";
    }
    test_write_file(at("many.qvs"), text);
    cli_result r = run({"run", "many.qvs", "--cycles", "1", "-o", "a.qvs"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count_of(test_read_file(at("a.qvs")), "bng{"), 60u);
    r = run({"run", "many.qvs", "--cycles", "1", "--arena", "3538944", "-o", "b.qvs"});
    EXPECT_EQ(r.status, 1);
    // The 50th being is the first that does not fit; the text is one line.
    std::size_t fiftieth = 0;
    // Each search starts one past the last hit. Starting at 1 skips nothing, as the text opens
    // with the sim block, and after 50 rounds the offset is that of the 50th being.
    for (int i = 0; i < 50; ++i) fiftieth = text.find("bng{", fiftieth + 1);
    // Offsets count from 0 and columns from 1, hence the added one. An arena holds one being fewer
    // than it has slots, 49 of 50 here, and the hint names a size that would do: 67 is enough for
    // the 60 beings of this file.
    EXPECT_EQ(test_lines_of(r.err),
              (std::vector<std::string>{"many.qvs:1:" + std::to_string(fiftieth + 1) +
                                            ": error: Too many apes for memory",
                                        "quenvale-cli: many.qvs: the file has 60 beings; an arena "
                                        "of 3538944 bytes (50 slots) holds at most 49; "
                                        "--arena 4718592 holds 67",
                                        "quenvale-cli: many.qvs: File processing failed"}));
    EXPECT_FALSE(fs::exists(at("b.qvs")));
    // 92 beings fit no arena at all.
    for (int i = 60; i < 92; ++i) {
        text += "bng{loc=" + std::to_string(100 * i) +
                ",500;fac=1;spd=0;nrg=3855;idn=2;dob=0;sta=0;brn=171,0,146,86,501,73;};";
    }
    test_write_file(at("more.qvs"), text);
    r = run({"run", "more.qvs", "--cycles", "1", "-o", "b.qvs"});
    EXPECT_EQ(r.status, 1);
    // The second line is the one with the explanation. The checked access throws if fewer lines
    // were printed, which fails the test instead of reading past the end.
    EXPECT_EQ(test_lines_of(r.err).at(1),
              "quenvale-cli: more.qvs: the file has 92 beings; an arena of "
              "6291456 bytes (92 slots) holds at most 91; no arena holds "
              "more than 91");
}

TEST_F(CliTest, RefusedFilesExitOneWithTheirMessages) {
    make_world("good.qvs");
    const std::string good = test_read_file(at("good.qvs"));
    // Six characters on from the key's start is past the four of the key and two digits, so the
    // number breaks off without its closing semicolon. The last case below adds three more, which
    // for a four-digit number lands just after that semicolon, between two fields.
    const std::size_t cut = good.find("nrg=", good.find("bng{")) + 6;
    std::string binary;
    // A fixed byte pattern that is the same on each run. The multiplier is odd, so all 256 byte
    // values occur. It starts 13, 180, 91, 2, 169: a carriage return, then the four bytes quoted
    // in the expected message as \xb4, [, \x02 and \xa9.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 167 + 13) & 255);
    const std::size_t energy = good.find("nrg=") + 4;
    // A 9 put before the digits makes a four-digit energy a five-digit one, as 3840 becomes 93840,
    // beyond the 65535 that two bytes can hold.
    const std::string too_big = good.substr(0, energy) + "9" + good.substr(energy);
    const std::size_t facing = good.find("fac=");
    // The replaced key is one the format knows from the land block, so the refusal is about a
    // field in the wrong place and not about an unknown key.
    const std::string wrong_kind = good.substr(0, facing) + "tim=" + good.substr(facing + 4);

    struct refused_case {
        const char* name;
        std::string text;
        std::vector<std::string> messages; // before the final line
    };
    // An unknown key is quoted as its first four bytes, which is why the text beginning with hello
    // is reported as 'hell'.
    const refused_case cases[] = {
        {"empty", "", {"in.qvs:1:1: error: No file presented"}},
        // The text ends right after the number's digits.
        {"truncated inside a number",
         good.substr(0, cut),
         {"in.qvs:" + test_line_column(good, cut) + ": error: Number ends incorrectly"}},
        // The first byte is a CR; the rest is shown escaped, never raw.
        {"binary",
         binary,
         {"in.qvs:1:2: error: '\\xb4[\\x02\\xa9' is not a key of a simulation file"}},
        {"a number too big",
         too_big,
         {"in.qvs:" + test_line_column(too_big, energy) + ": error: Expected two byte too big"}},
        {"a field of the wrong kind",
         wrong_kind,
         {"in.qvs:" + test_line_column(wrong_kind, facing) + ": error: Wrong start in file"}},
        {"not a simulation",
         "hello, world\n",
         {"in.qvs:1:1: error: 'hell' is not a key of a simulation file"}},
        // Torn between two fields of a being: told at the end of the text.
        {"cut inside a block",
         good.substr(0, cut + 3) + "\r\n",
         {"in.qvs:" + test_line_column(good, cut + 3) +
          ": error: the text ends inside a block, before its \"};\": it was cut short"}},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        test_write_file(at("in.qvs"), c.text);
        // A stats file is asked for as well, so that its absence afterwards shows the input was
        // judged before any output was begun.
        const cli_result r =
            run({"run", "in.qvs", "--cycles", "1", "--stats", "s.csv", "-o", "x.qvs"});
        EXPECT_EQ(r.status, 1);
        std::vector<std::string> expected = c.messages;
        expected.push_back("quenvale-cli: in.qvs: File processing failed");
        EXPECT_EQ(test_lines_of(r.err), expected);
        EXPECT_FALSE(fs::exists(at("x.qvs"))) << "nothing is written for a refused file";
        EXPECT_FALSE(fs::exists(at("s.csv")));
    }
}

TEST_F(CliTest, PathsThatCannotBeReadOrWrittenAreNamed) {
    make_world("good.qvs");
    // A file past the size limit is refused before it is held whole.
    {
        // The inner block closes the stream, and so completes the file, before the first command
        // reads it.
        std::ofstream huge(at("huge.qvs"), std::ios::binary);
        // Seeking to 16777216 and writing one byte there makes a file of 16777217 bytes, exactly
        // one over the limit, without building its content in memory.
        huge.seekp(16 * 1024 * 1024);
        huge << ' ';
    }
    // A directory exists but can serve neither as an input nor as an output file, which gives a
    // failure other than a missing path on both sides.
    fs::create_directory(at("folder"));
    struct path_case {
        std::vector<std::string> args;
        std::string says;
    };
    const path_case cases[] = {
        {{"run", "missing.qvs", "--cycles", "1", "-o", "x.qvs"},
         "missing.qvs: cannot open: No such file or directory"},
        {{"run", "folder", "--cycles", "1", "-o", "x.qvs"}, "folder: cannot read"},
        {{"run", "huge.qvs", "--cycles", "1", "-o", "x.qvs"},
         "huge.qvs: file is too large: a simulation file is at most 16777216 bytes"},
        {{"run", "good.qvs", "--cycles", "1", "--script", "huge.qvs", "-o", "x.qvs"},
         "huge.qvs: file is too large: a script file is at most 16777216 bytes"},
        {{"check", "huge.qvs"}, "huge.qvs: file is too large: a script file is at most"},
        {{"run", "good.qvs", "--cycles", "1", "-o", "no/such/x.qvs"},
         "no/such/x.qvs: cannot write: No such file or directory"},
        {{"run", "good.qvs", "--cycles", "1", "--stats", "no/s.csv", "-o", "x.qvs"},
         "no/s.csv: cannot write"},
        {{"run", "good.qvs", "--cycles", "1", "--brains-out", "folder", "-o", "x.qvs"},
         "folder: cannot write"},
        {{"new", "-o", "folder"}, "folder: cannot write"},
    };
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.says);
        const cli_result r = run(c.args);
        EXPECT_EQ(r.status, 1);
        // The expected text is looked for inside the output, so a case can stop at "cannot read"
        // or "cannot write" and leave out the reason that follows.
        EXPECT_NE(r.err.find("quenvale-cli: " + c.says), std::string::npos) << r.err;
        // This also covers the cases where x.qvs itself was a good path and the stats or brains
        // path was not: one bad output keeps the world from being written.
        EXPECT_FALSE(fs::exists(at("x.qvs")));
    }
}

// On a terminal a long run draws a progress bar with its rate. The run is
// long enough (over a second here) to pass the bar's first delay even on a
// much faster machine.
TEST_F(CliTest, CompilePrintsTheImageOnOneLine) {
    test_write_file(at("speed.qs"), "function ( being ) {\r\n\tspeed = 5; /* walk */\r\n}\r\n");
    const cli_result r = run({"compile", "speed.qs"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The image goes to standard output as decimal numbers with single spaces and one newline. The
    // full comparison pins each of them, so a change in what the compiler emits shows here.
    EXPECT_EQ(r.out, "17 0 116 0 40 116 47 41 123 116 38 61 13 110 1 59 125 2 0 5 0\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, CompileRefusalsPrintTheErrorList) {
    // Columns point at the start of the offending token: the < of a<=b is character 2, and 65536,
    // one above the 16-bit maximum, starts at character 3. An empty file is reported at 1:1.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"a<=b", "bad.qs:1:2: error: Unknown syntax"},
        {"x=65536;", "bad.qs:1:3: error: Number out of range"},
        {"", "bad.qs:1:1: error: No file presented"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        test_write_file(at("bad.qs"), c.text);
        const cli_result r = run({"compile", "bad.qs"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(
            test_lines_of(r.err),
            (std::vector<std::string>{c.message, "quenvale-cli: bad.qs: File processing failed"}));
    }
    const cli_result missing = run({"compile", "nothing_here.qs"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nothing_here.qs"), std::string::npos) << missing.err;
    // Leaving out the script's name is a usage error with status 2, while a name that cannot be
    // opened, as just above, gives 1.
    EXPECT_EQ(run({"compile"}).status, 2);
}

TEST_F(CliTest, RunWithAScriptThatDoesNotCompileIsRefused) {
    make_world("in.qvs");
    // The $ is the 24th character, after 16 for the function's head and brace and 7 for the
    // assignment, which is the column expected below.
    test_write_file(at("bad.qs"), "function(being){speed=5$}");
    const cli_result r =
        run({"run", "in.qvs", "--cycles", "10", "--script", "bad.qs", "-o", "out.qvs"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test_lines_of(r.err),
              (std::vector<std::string>{"bad.qs:1:24: error: Unknown syntax",
                                        "quenvale-cli: bad.qs: File processing failed"}));
    EXPECT_FALSE(fs::exists(at("out.qvs")));
}

TEST_F(CliTest, RunWithAScriptDrivesTheBeings) {
    make_world("in.qvs");
    test_write_file(at("rest.qs"), "function(being){speed=0;energy=3840;}");
    // The run must be long enough for the beings to wake: founders of a first start are first
    // awake in cycle 384, so a run shorter than that would never call the script.
    const cli_result scripted =
        run({"run", "in.qvs", "--cycles", "600", "--script", "rest.qs", "-o", "scripted.qvs"});
    EXPECT_EQ(scripted.status, 0) << scripted.err;
    EXPECT_EQ(scripted.err, "");
    ASSERT_EQ(run({"run", "in.qvs", "--cycles", "600", "-o", "native.qvs"}).status, 0);
    // By day every awake being rests at full energy under the script.
    const std::string text = test_read_file(at("scripted.qvs"));
    EXPECT_NE(text.find("nrg=3840;"), std::string::npos);
    // The energy alone could also turn up in a native run; differing from one of the same length
    // shows that the script had an effect.
    EXPECT_NE(text, test_read_file(at("native.qvs")));
}

TEST_F(CliTest, ARunWhoseScriptFailsGoesOnNativelyAndExitsThree) {
    make_world("in.qvs");
    // The first run fails before the script has done anything, so the whole
    // run is the native one.
    test_write_file(at("fails.qs"), "function(being){run(nowhere);}");
    const cli_result r =
        run({"run", "in.qvs", "--cycles", "600", "--script", "fails.qs", "-o", "scripted.qvs"});
    // Status 3 is separate from 1 because the output is still written: the comparison below needs
    // scripted.qvs to exist.
    EXPECT_EQ(r.status, 3);
    // A first start begins at minute 1; its founders are first awake in
    // cycle 384, at minute 385.
    EXPECT_EQ(test_lines_of(r.err),
              (std::vector<std::string>{
                  "fails.qs:1:21: error: Function out of range",
                  "fails.qs: note: in the run for being 0 in cycle 384 (day 0, minute 385)"}));
    ASSERT_EQ(run({"run", "in.qvs", "--cycles", "600", "-o", "native.qvs"}).status, 0);
    EXPECT_EQ(test_read_file(at("scripted.qvs")), test_read_file(at("native.qvs")));
}

TEST_F(CliTest, CheckPointsAtTheLineAndColumnOfEachMessage) {
    // The < is at 4:12: the comment and the blank line count as lines, and the tab as a single
    // column.
    test_write_file(at("syntax.qs"), "/* walk */\n\nfunction(being){\n\tspeed = 3 <= 4;\n}\n");
    cli_result r = run({"check", "syntax.qs"});
    EXPECT_EQ(r.status, 1);
    // What check finds in a script goes to standard output, and standard error stays empty; files
    // that cannot be read are reported the other way round.
    EXPECT_EQ(r.out, "syntax.qs:4:12: error: Unknown syntax\n");
    EXPECT_EQ(r.err, "");

    // The assignment of 20000 passes, and the fault is reported where test_z is read, at 5:7. The
    // line ends are CR LF pairs here and each still counts as one line.
    test_write_file(at("height.qs"),
                    "/* look far away */\r\n\r\nfunction(being){\r\n  test_x = 20000;\r\n"
                    "  h = test_z;\r\n}\r\n");
    r = run({"check", "height.qs"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test_lines_of(r.out),
              (std::vector<std::string>{
                  "height.qs:5:7: error: Test value(s) out of range",
                  "height.qs:5:7: error: First value failed",
                  "height.qs: note: in the run for being 0 in cycle 1 (day 0, minute 385)",
              }))
        << r.out;
    EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, CheckOfACleanScriptPrintsOneSummaryLine) {
    test_write_file(at("rest.qs"), "function(being){speed=0;energy=3840;}");
    // In the morning every one of the 23 founders is awake.
    cli_result r = run({"check", "rest.qs", "--cycles", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The whole line is compared, including the singular "1 cycle". The 23 runs are one for each
    // founder, which holds because all are awake in that first cycle.
    EXPECT_EQ(r.out, "rest.qs: clean for 1 cycle: 23 runs, at most 4 statements in a run; "
                     "read nothing; wrote speed, energy\n");
    EXPECT_EQ(r.err, "");

    make_world("small.qvs", "7", {"--arena", "3538944"});
    test_write_file(at("grass.qs"), "function(being){ biology_operator = biology_grass;\n"
                                    "test_x = location_x; test_y = location_y;\n"
                                    "if (biology_output < 100) { speed = 10; } }\n");
    r = run({"check", "grass.qs", "--world", "small.qvs"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> out = test_lines_of(r.out);
    ASSERT_EQ(out.size(), 1u) << r.out;
    // Without --cycles a check lasts 1440 cycles, one full day. The number of runs and statements
    // that follows is left open, and the names read and written are checked next.
    EXPECT_EQ(out[0].rfind("grass.qs: clean for 1440 cycles: ", 0), 0u) << out[0];
    EXPECT_NE(out[0].find("; read biology_grass, biology_output, location_x, location_y; "
                          "wrote speed, test_x, test_y, biology_operator"),
              std::string::npos)
        << out[0];
}

TEST_F(CliTest, CheckRunsInTheMorningOrInTheWorldGiven) {
    make_world("in.qvs");
    ASSERT_EQ(run({"run", "in.qvs", "--cycles", "600", "-o", "ten.qvs"}).status, 0);
    // The faulty assignment compiles and fails only when reached, so the time test decides in
    // which cycle, if at all, the fault appears.
    test_write_file(at("late.qs"), "function(being){\n  if (time > 500) {\n    x = if;\n  }\n}\n");
    const std::string fault = "late.qs:3:9: error: First value failed\n";

    // The new world starts at minute 384, so minute 501 comes in cycle 117;
    // the saved one, a first start (minute 1) run for 600 cycles, at 601.
    cli_result r = run({"check", "late.qs", "--cycles", "100"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    r = run({"check", "late.qs"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              fault + "late.qs: note: in the run for being 0 in cycle 117 (day 0, minute 501)\n");
    // The saved world stands at minute 601, already past 500, so the same hundred cycles that
    // passed in the new world now fail in the first one.
    r = run({"check", "late.qs", "--world", "ten.qvs", "--cycles", "100"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              fault + "late.qs: note: in the run for being 0 in cycle 1 (day 0, minute 602)\n");
}

TEST_F(CliTest, CheckStopsAnEndlessScriptAtTheBudget) {
    // The loop's condition never becomes false, so only the statement limit can end the run. It is
    // reported at 3:5, the assignment inside the loop, like any other failure of the script.
    test_write_file(at("endless.qs"), "function(being){\n  while (1) {\n    x = x + 1;\n  }\n}\n");
    const cli_result r = run({"check", "endless.qs"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test_lines_of(r.out),
              (std::vector<std::string>{
                  "endless.qs:3:5: error: Run exceeded 16384 statements",
                  "endless.qs: note: in the run for being 0 in cycle 1 (day 0, minute 385)"}));
}

TEST_F(CliTest, CheckOfFilesThatCannotBeReadExitsOne) {
    // An empty function is a valid script, so the failures below that use it come from the world
    // file.
    test_write_file(at("fine.qs"), "function(being){}");
    test_write_file(at("bad.qvs"), "sim{");
    cli_result r = run({"check", "missing.qs"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("missing.qs"), std::string::npos) << r.err;
    r = run({"check", "fine.qs", "--world", "bad.qvs"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("bad.qvs: File processing failed"), std::string::npos) << r.err;
    r = run({"check", "fine.qs", "--world", "missing.qvs"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing.qvs"), std::string::npos) << r.err;
}

TEST_F(CliTest, ProgressBarOnlyOnATerminal) {
    // Long enough to draw the bar: the brains are swept, for --brains-out,
    // on one thread.
    using namespace std::chrono_literals;
    make_world("a.qvs", "3", {"--arena", "3538944"});
    std::vector<std::string> args{"run",        "a.qvs",     "--arena", "3538944", "--brains-out",
                                  "brains.bin", "--threads", "1",       "-o",      "b.qvs"};
    // The number of cycles cannot be fixed, because the bar appears only in a run that lasts long
    // enough and speed differs between machines; the count is therefore fitted to this one.
    std::uint32_t total = cli_cycles_lasting(dir, args, 1000ms, 2000);
    cli_result r;
    cli_retry_longer(total, [&](std::uint32_t n) {
        std::vector<std::string> timed = args;
        timed.insert(timed.end(), {"--cycles", std::to_string(n)});
        r = cli_run_on_terminal(dir, timed);
        // A run that failed ends the retries too, since more cycles would not mend it; the status
        // check below then reports it with its output.
        return r.status != 0 || r.err.find("cycles/s") != std::string::npos;
    });
    // The count is read after the retries, so that the expected text matches the last run made and
    // not the first estimate.
    const std::string cycles = std::to_string(total);
    const std::string& shown = r.err;
    EXPECT_EQ(r.status, 0) << shown;
    EXPECT_NE(shown.find(cycles + "/" + cycles + " cycles"), std::string::npos) << shown;
    EXPECT_NE(shown.find("cycles/s"), std::string::npos) << shown;
    EXPECT_NE(shown.find("100%"), std::string::npos) << shown;
}

// Whole runs pinned byte for byte, so that any drift in the simulation shows
// at once. Between them births, deaths, every period of the day and every
// weather occur. To renew them after an intended change of behaviour:
//   quenvale-cli new --seed S -o w.qvs
//   quenvale-cli run w.qvs --cycles N --stats tests/golden_seedS.csv -o tests/golden_seedS.qvs
class GoldenSlow : public CliTest {
  protected:
    // Makes the world anew from its seed, runs it and compares the saved world and stats with the
    // stored pair. It then checks that the run is varied enough to be worth pinning. The
    // assertions that stop early return from this function only, which is why it has no result.
    void check(const char* seed, const char* cycles, bool with_deaths) {
        const fs::path source = fs::path(__FILE__).parent_path();
        const std::string name = std::string("golden_seed") + seed;
        make_world("w.qvs", seed);
        const cli_result r =
            run({"run", "w.qvs", "--cycles", cycles, "--stats", "s.csv", "-o", "o.qvs"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << "a long run draws no bar into a file: " << r.err;
        EXPECT_EQ(test_read_file(at("o.qvs")), test_read_file(source / (name + ".qvs")));
        const std::string stats = test_read_file(at("s.csv"));
        EXPECT_EQ(stats, test_read_file(source / (name + ".csv")));

        long births = 0, deaths = 0;
        bool weather_seen[7] = {};
        const std::vector<std::string> rows = test_lines_of(stats);
        // Starts at 1 to pass over the header, whose names are not numbers and would make the
        // conversion throw.
        for (std::size_t i = 1; i < rows.size(); ++i) {
            std::vector<long> v;
            for (const std::string& f : test_split(rows[i], ',')) v.push_back(std::stol(f));
            // The row must have its ten cells before the fixed indexes below are used; they follow
            // the header's order: 1 time, 2 date, 3 weather, 6 births, 7 deaths and 9 minute.
            ASSERT_EQ(v.size(), 10u) << rows[i];
            // The minute column counts from the start of day 0: day 2 at time 5 is 2 * 1440 + 5 =
            // 2885.
            EXPECT_EQ(v[9], v[2] * 1440 + v[1]) << "minute of " << rows[i];
            // The range is tested first because the value is used as an index into an array of
            // seven.
            if (v[3] >= 0 && v[3] < 7) weather_seen[v[3]] = true;
            births += v[6];
            deaths += v[7];
        }
        EXPECT_GT(births, 0);
        // Passing false leaves deaths unchecked; it does not demand that there be none.
        if (with_deaths) {
            EXPECT_GT(deaths, 0);
        }
        for (int w = 0; w < 7; ++w) EXPECT_TRUE(weather_seen[w]) << "weather " << w;
    }
};

TEST_F(GoldenSlow, Seed1) {
    check("1", "10000", true);
}

// This world loses no being in its first two weeks.
TEST_F(GoldenSlow, Seed12345) {
    // From minute 1, 8000 cycles end at minute 8001, in the sixth day and so well within those two
    // weeks, which is why no deaths are asked for.
    check("12345", "8000", false);
}

} // namespace

#endif
