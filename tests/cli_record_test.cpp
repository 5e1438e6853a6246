// The record command of the command-line tool: GIFs read back with giflib's
// reader, the number and size of their pictures, --scale and --delay, bad
// input, a being that dies, standard output, an interrupt and a script that
// fails.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli_runner.h"
#include "tests/gif_decode.h"
#include "tests/test_script.h"
#include "tests/test_world.h"

#ifdef QV_CLI_PATH

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class CliRecord : public testing::Test {
  protected:
    test_scratch_folder scratch;
    cli_result last;

    void SetUp() override { ASSERT_EQ(run("new --seed 12345 -o world.qvs"), 0) << last.err; }

    fs::path at(const std::string& name) const { return scratch.at(name); }
    std::string read(const std::string& name) const { return test_read_file(at(name)); }

    // The tool's exit status, run in the scratch folder.
    int run(const std::string& args) {
        last = cli_run(scratch.path(), cli_words(args));
        return last.status;
    }

    gif_movie movie(const std::string& name) const { return gif_decode(read(name)); }
};

TEST_F(CliRecord, EveryViewHasItsPicturesAtItsSize) {
    struct view_case {
        const char* view;
        int width, rows;
    };
    const view_case cases[] = {{"meters", 256, 50},
                               {"brain", 256, 256},
                               {"terrain", 256, 256},
                               {"map", 256, 256},
                               {"all", 532, 643}};
    for (const view_case& c : cases) {
        SCOPED_TRACE(c.view);
        ASSERT_EQ(run(std::string("record world.qvs --view ") + c.view +
                      " --cycles 10 --every 5 -o out.gif"),
                  0)
            << last.err;
        EXPECT_EQ(last.err, "");
        const gif_movie m = movie("out.gif");
        ASSERT_TRUE(m.valid()) << m.error;
        EXPECT_EQ(m.width, c.width);
        EXPECT_EQ(m.rows, c.rows);
        EXPECT_TRUE(m.repeats_for_ever);
        ASSERT_EQ(m.pictures.size(), 3u); // cycles 0, 5 and 10
        for (const gif_picture& p : m.pictures) {
            EXPECT_EQ(p.delay, 10);
            EXPECT_EQ(std::count(p.pixels.begin(), p.pixels.end(), gif_decode_unset), 0);
        }
    }
    struct count_case {
        const char* cycles;
        const char* every;
        std::size_t pictures;
    };
    const count_case counts[] = {{"0", "1", 1}, {"9", "3", 4}, {"10", "3", 4}, {"4", "100", 1}};
    for (const count_case& c : counts) {
        SCOPED_TRACE(std::string(c.cycles) + " every " + c.every);
        ASSERT_EQ(run(std::string("record world.qvs --view meters --cycles ") + c.cycles +
                      " --every " + c.every + " -o out.gif"),
                  0)
            << last.err;
        EXPECT_EQ(movie("out.gif").pictures.size(), c.pictures);
    }
}

TEST_F(CliRecord, ScaleEnlargesEveryPixelAndDelayIsKept) {
    ASSERT_EQ(run("record world.qvs --view all --cycles 6 --every 3 -o one.gif"), 0) << last.err;
    ASSERT_EQ(run("record world.qvs --view all --cycles 6 --every 3 --scale 3 --delay 250 -o "
                  "three.gif"),
              0)
        << last.err;
    const gif_movie one = movie("one.gif"), three = movie("three.gif");
    ASSERT_TRUE(one.valid()) << one.error;
    ASSERT_TRUE(three.valid()) << three.error;
    EXPECT_EQ(three.width, 3 * 532);
    EXPECT_EQ(three.rows, 3 * 643);
    ASSERT_EQ(one.pictures.size(), 3u);
    ASSERT_EQ(three.pictures.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(three.pictures[k].delay, 25);
        const std::vector<std::uint32_t>& big = three.pictures[k].pixels;
        const std::vector<std::uint32_t>& small = one.pictures[k].pixels;
        bool same = true;
        for (int y = 0; y < three.rows && same; ++y) {
            for (int x = 0; x < three.width && same; ++x) {
                same = big[static_cast<std::size_t>(y * three.width + x)] ==
                       small[static_cast<std::size_t>(y / 3 * one.width + x / 3)];
            }
        }
        EXPECT_TRUE(same);
    }
    // The same run gives the same bytes.
    ASSERT_EQ(run("record world.qvs --view all --cycles 6 --every 3 -o again.gif"), 0);
    EXPECT_EQ(read("one.gif"), read("again.gif"));
}

TEST_F(CliRecord, BadInputIsOneLineAndLeavesTheOldFile) {
    test_write_file(at("out.gif"), "an older picture");
    test_write_file(at("bad.qs"), "function(being){speed=5#;}");
    fs::create_directory(at("folder"));
    const std::string record = "record world.qvs --view map --cycles 4 ";
    struct refusal_case {
        std::string args;
        int status;
        std::string says; // the whole line, or a part of it
    };
    const refusal_case cases[] = {
        {record + "--every 0 -o out.gif", 2,
         "quenvale-cli: --every: '0' is smaller than 1 (see 'quenvale-cli record --help')\n"},
        {record + "--every -2 -o out.gif", 2,
         "--every: '-2' is not a whole number of decimal digits"},
        {record + "--every 1x -o out.gif", 2,
         "--every: '1x' is not a whole number of decimal digits"},
        {record + "--every 4294967296 -o out.gif", 2,
         "--every: '4294967296' is larger than 4294967295"},
        {record + "--every 1 --scale 0 -o out.gif", 2, "--scale: '0' is smaller than 1"},
        {record + "--every 1 --scale 17 -o out.gif", 2, "--scale: '17' is larger than 16"},
        {record + "--every 1 --delay 25 -o out.gif", 2,
         "quenvale-cli: --delay: '25' is not a multiple of 10: a GIF counts its delays in "
         "hundredths of a second (see 'quenvale-cli record --help')\n"},
        {record + "--every 1 --delay 0 -o out.gif", 2, "--delay: '0' is smaller than 10"},
        {"record world.qvs --view sideways --cycles 4 --every 1 -o out.gif", 2,
         "--view: 'sideways' is not a view: it is meters, brain, terrain, map or all"},
        {record + "-o out.gif", 2, "--every is required"},
        {record + "--every 1", 2, "-o"},
        {record + "--every 1 --selected 23 -o out.gif", 2,
         "quenvale-cli: --selected: there is no being 23 among the 23 at cycle 0, numbered from "
         "0; no GIF is written\n"},
        {record + "--every 1 -o world.qvs", 2, "-o world.qvs is the file IN reads"},
        {"record missing.qvs --view map --cycles 4 --every 1 -o out.gif", 1,
         "quenvale-cli: missing.qvs: cannot open: No such file or directory\n"},
        {record + "--every 1 -o no/such/folder.gif", 1, "no/such/folder.gif: cannot write"},
        {record + "--every 1 -o folder", 1, "folder: cannot write"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.args);
        EXPECT_EQ(run(c.args), c.status);
        EXPECT_EQ(std::count(last.err.begin(), last.err.end(), '\n'), 1) << last.err;
        EXPECT_NE(last.err.find(c.says), std::string::npos) << last.err;
        EXPECT_EQ(last.err.find("CLI"), std::string::npos) << last.err;
        EXPECT_EQ(last.err.find("gif_lib"), std::string::npos) << last.err;
        EXPECT_TRUE(read("out.gif") == "an older picture");
    }
    // A script that does not compile is refused like a file, with its
    // error list first, each message where it arose.
    EXPECT_EQ(run(record + "--every 1 --script bad.qs -o out.gif"), 1);
    EXPECT_EQ(last.err,
              "bad.qs:1:24: error: Unknown syntax\nquenvale-cli: bad.qs: File processing failed\n");
    EXPECT_TRUE(read("out.gif") == "an older picture");
    EXPECT_EQ(cli_names(scratch.path()),
              (std::vector<std::string>{"bad.qs", "folder", "out.gif", "world.qvs"}));
}

// The being asked for dies in the run: exit 2, and the old GIF stays.
TEST_F(CliRecord, ABeingThatDiesStopsItAndTheOldFileStays) {
    test_write_file(at("dying.qvs"), test_dying_world_text());
    test_write_file(at("old.gif"), "an older picture");
    EXPECT_EQ(run("record dying.qvs --view terrain --selected 1 --cycles 50 --every 1 -o old.gif"),
              2);
    EXPECT_EQ(last.err, "quenvale-cli: --selected: there is no being 1 among the 0 at cycle 1, "
                        "numbered from 0; no GIF is written\n");
    EXPECT_TRUE(read("old.gif") == "an older picture");
    EXPECT_EQ(cli_names(scratch.path()),
              (std::vector<std::string>{"dying.qvs", "old.gif", "world.qvs"}));
    // With no being chosen the world's own selection goes with the run.
    EXPECT_EQ(run("record dying.qvs --view terrain --cycles 50 --every 10 -o old.gif"), 0)
        << last.err;
    EXPECT_EQ(movie("old.gif").pictures.size(), 6u);
}

// A file-size limit stands for a full disk: the GIF stops at the first
// picture that does not fit and the old file stays whole.
TEST_F(CliRecord, AFullDiskLeavesTheOldFileWhole) {
    test_write_file(at("old.gif"), "an older picture");
    for (const char* view : {"map", "all"}) {
        SCOPED_TRACE(view);
        const cli_result r = cli_run(scratch.path(),
                                     cli_words(std::string("record world.qvs --view ") + view +
                                               " --cycles 20 --every 1 -o old.gif"),
                                     [] {
                                         const rlimit small{30000, 30000};
                                         setrlimit(RLIMIT_FSIZE, &small);
                                     });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "quenvale-cli: old.gif: cannot write: File too large\n");
        EXPECT_TRUE(read("old.gif") == "an older picture");
        EXPECT_EQ(cli_names(scratch.path()), (std::vector<std::string>{"old.gif", "world.qvs"}));
    }
}

TEST_F(CliRecord, StandardOutputTakesTheGif) {
    ASSERT_EQ(run("record world.qvs --view map --cycles 4 --every 2 -o out.gif"), 0);
    ASSERT_EQ(run("record world.qvs --view map --cycles 4 --every 2 -o -"), 0) << last.err;
    EXPECT_EQ(last.out, read("out.gif"));
    EXPECT_EQ(cli_names(scratch.path()), (std::vector<std::string>{"out.gif", "world.qvs"}));
}

// A script that fails: the beings go on natively, the Brain view shows the
// error list from then on, and the exit status says so.
TEST_F(CliRecord, AFailingScriptIsToldAfterTheRecording) {
    // Ten in the morning, so that the beings are awake and run it.
    std::string text = read("world.qvs");
    const std::size_t at_time = text.find("tim=1;");
    ASSERT_NE(at_time, std::string::npos);
    text.replace(at_time, 6, "tim=600;");
    test_write_file(at("world.qvs"), text);
    test_write_file(at("failing.qs"), test_failing_script);
    ASSERT_EQ(run("record world.qvs --view brain --cycles 4 --every 2 --script failing.qs -o "
                  "out.gif"),
              3);
    // Told as run tells it: the placed messages, then the being and cycle.
    const std::string told = last.err;
    EXPECT_NE(told.find("failing.qs:1:35: error: Unknown syntax"), std::string::npos) << told;
    ASSERT_EQ(run("run world.qvs --cycles 4 --script failing.qs -o end.qvs"), 3);
    EXPECT_EQ(told, last.err);
    // render draws its image all the same, and tells it alike.
    ASSERT_EQ(run("render world.qvs --view brain --cycles 4 --script failing.qs -o b.png"), 3);
    EXPECT_EQ(told, last.err);
    EXPECT_TRUE(fs::exists(at("b.png")));
    const gif_movie m = movie("out.gif");
    ASSERT_TRUE(m.valid()) << m.error;
    EXPECT_EQ(m.pictures.size(), 3u);
    EXPECT_NE(m.pictures[0].pixels, m.pictures[2].pixels);
}

// SIGINT and SIGTERM stop the run at the end of a cycle and write the
// pictures so far: the same file as a recording of that many cycles.
TEST_F(CliRecord, AnInterruptWritesThePicturesSoFar) {
    for (const cli_stop_signal& c : cli_stop_signals) {
        SCOPED_TRACE(c.name);
        const pid_t pid =
            cli_spawn(scratch.path(), cli_words("record world.qvs --view map --cycles "
                                                "100000000 --every 1 -o out.gif"));
        // The GIF grows in its temporary file, a picture at a time, while
        // the run goes.
        std::uintmax_t grown = 0;
        for (int tries = 0; tries < 20000 && grown < 1000; ++tries) {
            std::this_thread::sleep_for(1ms);
            for (const fs::path& temporary : cli_temporaries_of(scratch.path(), "out.gif")) {
                std::error_code ignored;
                grown = std::max(grown, fs::file_size(temporary, ignored));
            }
        }
        EXPECT_GE(grown, 1000u);
        EXPECT_FALSE(fs::exists(at("out.gif")));
        kill(pid, c.signal);
        const cli_result r = cli_wait(scratch.path(), pid);
        EXPECT_EQ(r.status, c.status);
        const std::string head = std::string("quenvale-cli: ") + c.name + ": stopped at cycle ";
        ASSERT_EQ(r.err.rfind(head, 0), 0u) << r.err;
        const std::size_t digits = r.err.find_first_not_of("0123456789", head.size());
        const std::string cycle = r.err.substr(head.size(), digits - head.size());
        ASSERT_FALSE(cycle.empty()) << r.err;
        const std::uint64_t pictures = std::stoull(cycle) + 1;
        EXPECT_EQ(r.err.substr(digits),
                  " of 100000000; the GIF of the " + std::to_string(pictures) +
                      (pictures == 1 ? " picture" : " pictures") + " so far is written\n");
        ASSERT_EQ(run("record world.qvs --view map --cycles " + cycle + " --every 1 -o ref.gif"),
                  0);
        EXPECT_EQ(read("out.gif"), read("ref.gif"));
        EXPECT_EQ(cli_names(scratch.path()),
                  (std::vector<std::string>{"out.gif", "ref.gif", "world.qvs"}));
        fs::remove(at("out.gif"));
        fs::remove(at("ref.gif"));
    }
}

} // namespace

#endif
