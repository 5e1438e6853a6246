// What the command-line tool does to the files a user had: killed at any
// moment, interrupted, on a full disk, given clashing or unwritable paths,
// every old file stays whole or gives way to a whole new one.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli_runner.h"
#include "tests/test_privilege.h"
#include "tests/test_world.h"

#ifdef QV_CLI_PATH

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string small_arena = "3538944";

std::size_t lines_in(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The minute and day a simulation file's clock reads.
std::pair<long, long> clock_of(const std::string& text) {
    const auto field = [&text](const char* key) {
        const std::size_t at = text.find(key);
        return at == std::string::npos ? -1L : std::stol(text.substr(at + 4));
    };
    return {field("tim="), field("dat=")};
}

class CliOutput : public cli_folder_test {
  protected:
    void make_world(const std::string& name, const std::string& seed) const {
        const cli_result r = run({"new", "--seed", seed, "--arena", small_arena, "-o", name});
        ASSERT_EQ(r.status, 0) << r.err;
    }

    // True when the file loads as a simulation file.
    bool loads(const std::string& name) const {
        return run({"run", name, "--cycles", "0", "--arena", small_arena, "-o", ".loaded.qvs"})
                       .status == 0 &&
               fs::remove(at(".loaded.qvs"));
    }

    // A number of cycles, a multiple of `step` within [least, most], that a
    // run of in.qvs takes about `wanted` for on this machine and build (a
    // sanitizer build is many times slower), so that timed kills stay short.
    std::uint32_t cycles_lasting(std::chrono::milliseconds wanted, std::uint32_t step,
                                 std::uint32_t least, std::uint32_t most) const {
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(
            run({"run", "in.qvs", "--cycles", "100", "--arena", small_arena, "-o", ".timed.qvs"})
                .status,
            0);
        fs::remove(at(".timed.qvs"));
        const auto per_hundred = std::chrono::steady_clock::now() - started;
        const auto cycles = static_cast<std::uint32_t>(100 * wanted / per_hundred) / step * step;
        return std::clamp(cycles, least, most);
    }

    // Waits for a spawned run, killing it if it has not ended in time.
    cli_result finish(pid_t pid, std::chrono::milliseconds most = 20000ms) const {
        const auto until = std::chrono::steady_clock::now() + most;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill(pid, SIGKILL);
                ADD_FAILURE() << "the run did not end in time";
                break;
            }
            std::this_thread::sleep_for(2ms);
        }
        // Reaped already: collect what it printed the same way.
        cli_result r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = test_read_file(dir / ".stdout");
        r.err = test_read_file(dir / ".stderr");
        return r;
    }
};

// SIGKILL at moments spread over a whole run, load and final write included:
// each time the output is the old file or the complete new one, and loads.
TEST_F(CliOutput, AKillAtAnyMomentLeavesTheOldFileOrTheNewOneWhole) {
    make_world("in.qvs", "5");
    make_world("other.qvs", "6");
    const std::string in = read("in.qvs"), other = read("other.qvs");
    const std::string old_stats = "cycle,an older table\n1,2\n";
    const std::string cycles = std::to_string(cycles_lasting(250ms, 10, 50, 600));
    const std::vector<std::string> run_args{"--cycles", cycles,  "--arena", small_arena,
                                            "--stats",  "s.csv", "--every", "10"};
    std::vector<std::string> reference{"run", "in.qvs"};
    reference.insert(reference.end(), run_args.begin(), run_args.end());
    reference.insert(reference.end(), {"-o", "ref.qvs"});
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(run(reference).status, 0);
    const auto took = std::chrono::steady_clock::now() - started;
    const std::string new_world = read("ref.qvs"), new_stats = read("s.csv");

    struct kill_case {
        const char* name;
        std::string in, out, old_out;
    };
    const kill_case cases[] = {
        {"over another world", "in.qvs", "out.qvs", other},
        {"-o naming the input", "same.qvs", "same.qvs", in},
    };
    std::mt19937 random(11);
    constexpr int kills = 8;
    for (const kill_case& c : cases) {
        int old_kept = 0, new_put = 0;
        for (int k = 0; k < kills; ++k) {
            SCOPED_TRACE(std::string(c.name) + ", kill " + std::to_string(k));
            test_write_file(at("in.qvs"), in);
            test_write_file(at(c.out), c.old_out);
            test_write_file(at("s.csv"), old_stats);
            std::vector<std::string> args{"run", c.in};
            args.insert(args.end(), run_args.begin(), run_args.end());
            args.insert(args.end(), {"-o", c.out});
            // Spread over the run and a little past it, a little apart each time.
            const double share = (k + std::uniform_real_distribution<double>(0, 1)(random)) / kills;
            const auto moment =
                std::chrono::duration_cast<std::chrono::microseconds>(took * share * 1.15);
            const pid_t pid = cli_spawn(dir, args);
            std::this_thread::sleep_for(moment);
            kill(pid, SIGKILL);
            cli_wait(dir, pid);

            const std::string out = read(c.out), stats = read("s.csv");
            EXPECT_TRUE(out == c.old_out || out == new_world) << out.size() << " bytes";
            EXPECT_TRUE(stats == old_stats || stats == new_stats) << stats;
            EXPECT_TRUE(loads(c.out));
            old_kept += out == c.old_out;
            new_put += out == new_world;
            // A kill can leave a temporary file beside a target: for the
            // stats, whole rows of the new table so far, never half a row.
            for (const fs::path& left : cli_temporaries_of(dir, "s.csv")) {
                const std::string rows = test_read_file(left);
                EXPECT_EQ(new_stats.compare(0, rows.size(), rows), 0) << rows;
                EXPECT_TRUE(rows.empty() || rows.back() == '\n') << rows;
                fs::remove(left);
            }
            for (const fs::path& left : cli_temporaries_of(dir, c.out)) {
                const std::string part = test_read_file(left);
                EXPECT_EQ(new_world.compare(0, part.size(), part), 0);
                fs::remove(left);
            }
        }
        RecordProperty(std::string(c.name) + ": old kept, new put",
                       std::to_string(old_kept) + ", " + std::to_string(new_put));
    }
}

// SIGINT and SIGTERM stop the run at the end of a cycle and write what it
// had reached, exactly as a run of that many cycles would have.
TEST_F(CliOutput, AnInterruptWritesTheWorkSoFarAndNamesTheCycle) {
    make_world("in.qvs", "5");
    for (const cli_stop_signal& c : cli_stop_signals) {
        SCOPED_TRACE(c.name);
        const pid_t pid = cli_spawn(dir, {"run", "in.qvs", "--cycles", "100000000", "--arena",
                                          small_arena, "--stats", "s.csv", "--every", "1",
                                          "--brains-out", "b.bin", "-o", "out.qvs"});
        // The rows reach the temporary file as whole lines while the run
        // goes; the table itself appears only at the end.
        std::string rows;
        for (int tries = 0; tries < 5000 && lines_in(rows) < 50; ++tries) {
            std::this_thread::sleep_for(1ms);
            const std::vector<fs::path> temporaries = cli_temporaries_of(dir, "s.csv");
            if (temporaries.size() != 1) continue;
            rows = test_read_file(temporaries[0]);
            EXPECT_TRUE(rows.empty() || rows.back() == '\n') << rows;
            EXPECT_FALSE(fs::exists(at("s.csv")));
            EXPECT_FALSE(fs::exists(at("out.qvs")));
        }
        EXPECT_GE(lines_in(rows), 50u);
        kill(pid, c.signal);
        const cli_result r = finish(pid);
        EXPECT_EQ(r.status, c.status);
        // One line: "...: stopped at cycle C of 100000000; ..." with the
        // cycle C it stopped at.
        const std::string head = std::string("quenvale-cli: ") + c.name + ": stopped at cycle ";
        const std::string tail =
            " of 100000000; the world reached and the stats so far are written\n";
        ASSERT_EQ(r.err.rfind(head, 0), 0u) << r.err;
        const std::size_t digits = r.err.find_first_not_of("0123456789", head.size());
        ASSERT_NE(digits, head.size()) << r.err;
        EXPECT_EQ(r.err.substr(digits), tail);
        const std::string cycle = r.err.substr(head.size(), digits - head.size());
        ASSERT_EQ(run({"run", "in.qvs", "--cycles", cycle, "--arena", small_arena, "--stats",
                       "ref.csv", "--every", "1", "--brains-out", "ref.bin", "-o", "ref.qvs"})
                      .status,
                  0);
        EXPECT_EQ(read("out.qvs"), read("ref.qvs"));
        EXPECT_EQ(read("s.csv"), read("ref.csv"));
        EXPECT_EQ(read("b.bin"), read("ref.bin"));
        EXPECT_EQ(cli_names(dir), (std::vector<std::string>{"b.bin", "in.qvs", "out.qvs", "ref.bin",
                                                            "ref.csv", "ref.qvs", "s.csv"}));
        for (const char* name : {"b.bin", "out.qvs", "ref.bin", "ref.csv", "ref.qvs", "s.csv"}) {
            fs::remove(at(name));
        }
    }
}

// A FIFO with no writer blocks the command that opens it, as a pipe does;
// a signal then stops it as it stops a run, with nothing written.
TEST_F(CliOutput, ASignalWhileWaitingForAFifoStopsTheCommand) {
    make_world("in.qvs", "5");
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    const std::vector<std::vector<std::string>> commands{
        {"run", "pipe", "--cycles", "5", "-o", "out.qvs"},
        {"run", "in.qvs", "--script", "pipe", "--cycles", "5", "-o", "out.qvs"},
        {"sweep", "pipe", "--list"},
        {"render", "pipe", "--view", "map", "-o", "out.png"},
        {"check", "pipe"},
        {"compile", "pipe"},
    };
    for (const cli_stop_signal& c : cli_stop_signals) {
        for (const std::vector<std::string>& command : commands) {
            SCOPED_TRACE(std::string(c.name) + " " + command[0] + " " + command[1]);
            const pid_t pid = cli_spawn(dir, command);
            // Signalled once it waits in the open, its handlers in place.
            const fs::path wchan = "/proc/" + std::to_string(pid) + "/wchan";
            for (int tries = 0; tries < 10000 && test_read_file(wchan) != "wait_for_partner";
                 ++tries) {
                std::this_thread::sleep_for(1ms);
            }
            kill(pid, c.signal);
            const cli_result r = finish(pid);
            EXPECT_EQ(r.status, c.status);
            EXPECT_EQ(r.err, std::string("quenvale-cli: ") + c.name +
                                 ": stopped while waiting to read pipe; nothing is written\n");
            EXPECT_EQ(cli_names(dir), (std::vector<std::string>{"in.qvs", "pipe"}));
        }
    }
}

// Scripts whose runs depend on what a world file leaves out: the weather as
// the run left it (and the land's light under it), and brain cells.
const char* const weather_script =
    "function(being){ test_x = location_x; test_y = location_y; biology_operator = 3;"
    " light = biology_output; lit = light & 7; speed = weather * 2; speed = speed + lit;"
    " facing = facing + weather; }";
const char* const brain_script =
    "function(being){ brain_x = 3; brain_y = 5; brain_z = 7; turn = brain_value & 3;"
    " facing = facing + turn; speed = brain_value & 7; }";

// A run resumed with --resume from a checkpoint ends in the bytes of the
// whole run, whatever its script reads; resumed as a plain saved world, it
// may not, which is what the file beside the checkpoint is for.
TEST_F(CliOutput, AResumedRunGoesOnAsTheWholeRunWhateverItsScriptReads) {
    make_world("in.qvs", "3");
    const std::uint32_t total = 1500;
    for (const char* script : {weather_script, brain_script}) {
        SCOPED_TRACE(script);
        test_write_file(at("s.qs"), script);
        const std::vector<std::string> common{"--arena", small_arena, "--script",
                                              "s.qs",    "--threads", "2"};
        const auto run_of = [&](std::vector<std::string> args) {
            args.insert(args.end(), common.begin(), common.end());
            const cli_result r = run(args);
            EXPECT_EQ(r.status, 0) << r.err;
        };
        run_of({"run", "in.qvs", "--cycles", std::to_string(total), "--brains-out", "whole.bin",
                "-o", "whole.qvs"});
        int plain_differs = 0;
        for (const std::uint32_t at_cycle : {500u, 1111u, 1400u}) {
            SCOPED_TRACE(at_cycle);
            const std::string rest = std::to_string(total - at_cycle);
            run_of({"run", "in.qvs", "--cycles", std::to_string(at_cycle), "--brains-out", "b.bin",
                    "--checkpoint", "100000", "-o", "cp.qvs"});
            ASSERT_TRUE(fs::exists(at("cp.qvs.resume")));
            run_of({"run", "cp.qvs", "--resume", "--cycles", rest, "--brains-out", "b.bin", "-o",
                    "res.qvs"});
            EXPECT_EQ(read("res.qvs"), read("whole.qvs"));
            EXPECT_EQ(read("b.bin"), read("whole.bin"));
            run_of({"run", "cp.qvs", "--cycles", rest, "--brains-out", "b.bin", "-o", "plain.qvs"});
            if (read("plain.qvs") != read("whole.qvs")) ++plain_differs;
        }
        EXPECT_GT(plain_differs, 0) << "the script does not depend on what a resume restores";
    }

    // The file beside the world must be there and be its own.
    const cli_result missing =
        run({"run", "whole.qvs", "--resume", "--cycles", "5", "-o", "x.qvs"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("whole.qvs.resume is missing"), std::string::npos) << missing.err;
    fs::copy_file(at("cp.qvs.resume"), at("whole.qvs.resume"));
    const cli_result other = run({"run", "whole.qvs", "--resume", "--cycles", "5", "-o", "x.qvs"});
    EXPECT_EQ(other.status, 2);
    EXPECT_NE(other.err.find("belongs to another world"), std::string::npos) << other.err;
    test_write_file(at("whole.qvs.resume"), read("cp.qvs.resume").substr(0, 40));
    EXPECT_EQ(run({"run", "whole.qvs", "--resume", "--cycles", "5", "-o", "x.qvs"}).status, 2);
    EXPECT_FALSE(fs::exists(at("x.qvs")));
}

// Killed at any checkpoint of a run whose script reads brains, the world and
// the file beside it resume to the whole run's bytes, even when the kill
// fell between the two.
TEST_F(CliOutput, AKilledRunResumesExactlyFromItsCheckpoint) {
    make_world("in.qvs", "5");
    test_write_file(at("s.qs"), brain_script);
    const std::uint32_t total = cycles_lasting(600ms, 200, 400, 3000), every = total / 20;
    const std::vector<std::string> common{"--arena", small_arena,    "--script",
                                          "s.qs",    "--brains-out", "b.bin"};
    std::vector<std::string> whole{"run", "in.qvs",   "--cycles", std::to_string(total),
                                   "-o",  "whole.qvs"};
    whole.insert(whole.end(), common.begin(), common.end());
    ASSERT_EQ(run(whole).status, 0);
    const std::string whole_brains = read("b.bin");
    std::vector<std::string> killed{
        "run", "in.qvs", "--cycles", std::to_string(total), "--checkpoint", std::to_string(every),
        "-o",  "out.qvs"};
    killed.insert(killed.end(), common.begin(), common.end());
    const pid_t pid = cli_spawn(dir, killed);
    for (int tries = 0; tries < 20000 && !fs::exists(at("out.qvs")); ++tries) {
        std::this_thread::sleep_for(1ms);
    }
    std::this_thread::sleep_for(5ms);
    kill(pid, SIGKILL);
    cli_wait(dir, pid);
    const std::string checkpoint = read("out.qvs");
    ASSERT_NE(checkpoint, read("whole.qvs")) << "killed before the end";
    const auto [minute, day] = clock_of(checkpoint);
    const long done = 1440 * day + minute - 1;
    std::vector<std::string> resumed{
        "run", "out.qvs", "--resume", "--cycles", std::to_string(total - done), "-o", "out.qvs"};
    resumed.insert(resumed.end(), common.begin(), common.end());
    const cli_result r = run(resumed);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read("out.qvs"), read("whole.qvs"));
    EXPECT_EQ(read("b.bin"), whole_brains);
}

// A run killed after its checkpoints leaves a world to resume from, and the
// resumed run ends where the whole run would have, byte for byte.
TEST_F(CliOutput, ACheckpointIsAWorldToResumeFrom) {
    make_world("in.qvs", "5");
    const std::uint32_t total = cycles_lasting(600ms, 200, 400, 3000), every = total / 20;
    ASSERT_EQ(run({"run", "in.qvs", "--cycles", std::to_string(total), "--arena", small_arena, "-o",
                   "whole.qvs"})
                  .status,
              0);
    const pid_t pid =
        cli_spawn(dir, {"run", "in.qvs", "--cycles", std::to_string(total), "--arena", small_arena,
                        "--checkpoint", std::to_string(every), "--stats", "s.csv", "--every",
                        std::to_string(every), "--beings", "b.csv", "-o", "out.qvs"});
    // Killed as soon as the first checkpoint is there, the being table its
    // last file, with nineteen twentieths of the run still to go. (A wait
    // timed by the whole run would count the program's start, which a
    // sanitizer build makes long, and could outlast the rest of the run.)
    for (int tries = 0; tries < 20000 && !fs::exists(at("b.csv")); ++tries) {
        std::this_thread::sleep_for(1ms);
    }
    kill(pid, SIGKILL);
    cli_wait(dir, pid);
    ASSERT_TRUE(fs::exists(at("out.qvs")));
    const std::string checkpoint = read("out.qvs");
    ASSERT_NE(checkpoint, read("whole.qvs")) << "killed before the end";
    // A first start stands at minute 1 of day 0.
    const auto [minute, day] = clock_of(checkpoint);
    const long done = 1440 * day + minute - 1;
    EXPECT_GT(done, 0);
    EXPECT_EQ(done % every, 0);
    // The stats checkpoint ends with the row of that cycle or the one before.
    const std::string stats = read("s.csv");
    const std::string last = stats.substr(stats.rfind('\n', stats.size() - 2) + 1);
    const long row = std::stol(last);
    EXPECT_TRUE(row == done || row == done - every) << last;
    // So does the being table's.
    const std::string beings = read("b.csv");
    const std::string last_being = beings.substr(beings.rfind('\n', beings.size() - 2) + 1);
    const long being_row = std::stol(last_being);
    EXPECT_TRUE(being_row == done || being_row == done - every) << last_being;

    const cli_result resumed = run({"run", "out.qvs", "--cycles", std::to_string(total - done),
                                    "--arena", small_arena, "-o", "out.qvs"});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(read("out.qvs"), read("whole.qvs"));

    // A checkpoint needs a file it can replace.
    const cli_result r = run({"run", "in.qvs", "--cycles", "10", "--arena", small_arena,
                              "--checkpoint", "5", "-o", "-"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--checkpoint: -o must name a file that can be replaced, not standard "
                         "output"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty());
}

// A file-size limit in the tool's process stands for a full disk: a write
// that fails part-way leaves every old file whole and nothing beside them.
TEST_F(CliOutput, AFullDiskLeavesEveryOldFileWhole) {
    make_world("in.qvs", "5");
    make_world("out.qvs", "6");
    test_write_file(at("s.csv"), "an older table\n");
    test_write_file(at("old.png"), "an older image");
    const std::vector<std::string> before = cli_names(dir);
    const std::string in = read("in.qvs"), out = read("out.qvs");
    struct full_case {
        std::vector<std::string> args;
        const char* says;
    };
    const full_case cases[] = {
        {{"run", "in.qvs", "--cycles", "50", "--arena", small_arena, "-o", "in.qvs"},
         "quenvale-cli: in.qvs: cannot write: File too large"},
        // The rows outgrow the limit part-way: the run ends there.
        {{"run", "in.qvs", "--cycles", "300", "--arena", small_arena, "--stats", "s.csv", "--every",
          "1", "-o", "out.qvs"},
         "quenvale-cli: s.csv: cannot write: File too large"},
        // The rows fit and the world does not: neither is put in place.
        {{"run", "in.qvs", "--cycles", "50", "--arena", small_arena, "--stats", "s.csv", "-o",
          "out.qvs"},
         "quenvale-cli: out.qvs: cannot write: File too large"},
        {{"render", "in.qvs", "--view", "map", "-o", "old.png"},
         "quenvale-cli: old.png: cannot write: File too large"},
    };
    for (const full_case& c : cases) {
        SCOPED_TRACE(c.says);
        const cli_result r = run(c.args, [] {
            const rlimit small{1200, 1200};
            setrlimit(RLIMIT_FSIZE, &small);
        });
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(read("in.qvs"), in);
        EXPECT_EQ(read("out.qvs"), out);
        EXPECT_EQ(read("s.csv"), "an older table\n");
        EXPECT_EQ(read("old.png"), "an older image");
        EXPECT_EQ(cli_names(dir), before);
    }
}

// Two outputs naming one file, or an output other than -o naming an input,
// are told apart by the file, not the text, and refused before anything is
// written.
TEST_F(CliOutput, ClashingPathsAreRefusedBeforeAnythingIsWritten) {
    make_world("in.qvs", "5");
    make_world("out.qvs", "6");
    test_write_file(at("rest.qs"), "function(being){speed=0;}");
    test_write_file(at("s.csv"), "an older table\n");
    fs::create_directory(at("sub"));
    fs::create_symlink("out.qvs", at("link.qvs"));
    fs::create_hard_link(at("in.qvs"), at("hard.qvs"));
    const std::vector<std::string> before = cli_names(dir);
    const std::string in = read("in.qvs"), out = read("out.qvs");
    struct clash_case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<std::string> run_in{"run", "in.qvs", "--cycles", "5", "--arena", small_arena};
    const auto with = [&run_in](std::vector<std::string> more) {
        std::vector<std::string> args = run_in;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const clash_case cases[] = {
        {with({"--stats", "x.csv", "-o", "x.csv"}), "--stats and -o name one file, x.csv"},
        {with({"--stats", "sub/../x.csv", "-o", "x.csv"}), "--stats and -o name one file"},
        {with({"--stats", "link.qvs", "-o", "out.qvs"}), "--stats and -o name one file"},
        {with({"--stats", "s.csv", "--brains-out", "./s.csv", "-o", "out.qvs"}),
         "--stats and --brains-out name one file"},
        {with({"--stats", "in.qvs", "-o", "out.qvs"}),
         "--stats in.qvs is the file IN reads; only -o may name IN"},
        {with({"--brains-out", "hard.qvs", "-o", "out.qvs"}),
         "--brains-out hard.qvs is the file IN"},
        {with({"--script", "rest.qs", "-o", "rest.qs"}), "-o rest.qs is the file --script reads"},
        {with({"--script", "rest.qs", "--stats", "rest.qs", "-o", "out.qvs"}),
         "--stats rest.qs is the file --script reads"},
        {with({"--stats", "-", "-o", "-"}), "--stats and -o name one file, standard output"},
        {{"run", "-", "--cycles", "5", "--script", "-", "-o", "out.qvs"},
         "IN and --script cannot both read standard input"},
    };
    for (const clash_case& c : cases) {
        SCOPED_TRACE(c.says);
        const cli_result r = run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("(see 'quenvale-cli run --help')"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(read("in.qvs"), in);
        EXPECT_EQ(read("out.qvs"), out);
        EXPECT_EQ(read("s.csv"), "an older table\n");
        EXPECT_EQ(cli_names(dir), before);
    }
    // -o naming the input is what resuming a world is: allowed, and safe.
    const cli_result r = run(with({"-o", "hard.qvs"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(read("hard.qvs"), in);
    EXPECT_EQ(read("in.qvs"), in) << "the other name keeps the old file";
}

// An output that may not be written is refused with its reason before any
// other is touched.
TEST_F(CliOutput, UnwritableTargetsAreRefusedAndTheOthersKept) {
    make_world("in.qvs", "5");
    chmod(dir.c_str(), 0755);
    test_give_away(dir);
    test_write_file(at("s.csv"), "an older table\n");
    test_write_file(at("b.bin"), "older brains");
    test_write_file(at("read-only.qvs"), "read only");
    test_write_file(at("fixed.qvs"), "fixed");
    fs::create_directory(at("folder.qvs"));
    for (const char* name : {"in.qvs", "s.csv", "b.bin", "read-only.qvs", "fixed.qvs"}) {
        test_give_away(at(name));
    }
    chmod(at("read-only.qvs").c_str(), 0444);
    const test_immutable fixed(at("fixed.qvs"));
    const std::vector<std::string> before = cli_names(dir);

    struct unwritable_case {
        const char* out;
        const char* says;
        bool unprivileged;
    };
    std::vector<unwritable_case> cases = {
        {"read-only.qvs", "read-only.qvs: cannot write: Permission denied", true},
        {"no/such/x.qvs", "no/such/x.qvs: cannot write: No such file or directory", false},
        {"folder.qvs", "folder.qvs: cannot write: Is a directory", false},
    };
    if (fixed.set) {
        cases.push_back({"fixed.qvs", "fixed.qvs: cannot write: Operation not permitted", false});
    }
    for (const unwritable_case& c : cases) {
        SCOPED_TRACE(c.out);
        const cli_result r = run({"run", "in.qvs", "--cycles", "5", "--arena", small_arena,
                                  "--stats", "s.csv", "--brains-out", "b.bin", "-o", c.out},
                                 c.unprivileged ? test_drop_privileges : cli_child_setup{});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("quenvale-cli: ") + c.says + "\n");
        EXPECT_EQ(read("s.csv"), "an older table\n");
        EXPECT_EQ(read("b.bin"), "older brains");
        EXPECT_EQ(read("read-only.qvs"), "read only");
        EXPECT_EQ(read("fixed.qvs"), "fixed");
        EXPECT_EQ(cli_names(dir), before);
    }
    if (!fixed.set) GTEST_SKIP() << "the immutable flag cannot be set here: " << fixed.why;
}

// Standard input and output by "-", a FIFO and a device at the end of a
// symbolic link: written through, never replaced by a file.
TEST_F(CliOutput, StreamsAndDevicesAreWrittenThrough) {
    make_world("in.qvs", "5");
    ASSERT_EQ(run({"run", "in.qvs", "--cycles", "20", "--arena", small_arena, "--stats", "ref.csv",
                   "--every", "5", "-o", "ref.qvs"})
                  .status,
              0);
    const cli_result piped =
        run({"run", "-", "--cycles", "20", "--arena", small_arena, "-o", "-"}, [] {
            const int fd = open("in.qvs", O_RDONLY);
            dup2(fd, STDIN_FILENO);
        });
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, read("ref.qvs"));

    ASSERT_EQ(mkfifo(at("rows").c_str(), 0600), 0);
    fs::create_symlink("rows", at("rows.csv"));
    std::string rows;
    std::thread reader([&rows, this] { rows = read("rows"); }); // until the tool closes it
    const pid_t pid = cli_spawn(dir, {"run", "in.qvs", "--cycles", "20", "--arena", small_arena,
                                      "--stats", "rows.csv", "--every", "5", "-o", "fifo.qvs"});
    EXPECT_EQ(finish(pid).status, 0);
    // Should the tool never have opened it, the reader is let go.
    close(open(at("rows").c_str(), O_WRONLY | O_NONBLOCK));
    reader.join();
    EXPECT_EQ(rows, read("ref.csv"));
    EXPECT_TRUE(fs::is_fifo(at("rows")));
    EXPECT_TRUE(fs::is_symlink(at("rows.csv")));

    std::string why;
    if (!test_null_device(at("null"), why)) GTEST_SKIP() << "mknod is not permitted here: " << why;
    fs::create_symlink("null", at("discard.qvs"));
    const cli_result r = run({"new", "-o", "discard.qvs"});
    if (r.err.find("Permission denied") != std::string::npos) {
        GTEST_SKIP() << "the scratch folder's file system does not open devices (nodev)";
    }
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(at("discard.qvs")));
    EXPECT_TRUE(fs::is_character_file(at("null")));
}

// Runs writing one file at the same time each put a whole file in its
// place: the last one to finish wins, and nothing is mixed.
TEST_F(CliOutput, ConcurrentRunsToOneFileLeaveOneWholeFile) {
    std::vector<std::string> worlds;
    for (int seed = 0; seed < 16; ++seed) {
        make_world("w.qvs", std::to_string(seed));
        worlds.push_back(read("w.qvs"));
    }
    fs::remove(at("w.qvs"));
    for (int round = 0; round < 3; ++round) {
        std::vector<pid_t> runs;
        runs.reserve(16);
        for (int seed = 0; seed < 16; ++seed) {
            runs.push_back(cli_spawn(dir, {"new", "--seed", std::to_string(seed), "--arena",
                                           small_arena, "-o", "one.qvs"}));
        }
        for (const pid_t pid : runs) {
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        EXPECT_NE(std::find(worlds.begin(), worlds.end(), read("one.qvs")), worlds.end());
        EXPECT_EQ(cli_names(dir), std::vector<std::string>{"one.qvs"});
    }
}

// A being chosen with --selected that dies in the run is refused, and the
// file named by -o stays; -o naming the world itself is refused before the
// run, so a picture never takes the world's place.
TEST_F(CliOutput, RenderNeverDeletesItsOutput) {
    const std::string text = test_dying_world_text();
    test_write_file(at("victim.qvs"), text);
    test_write_file(at("picture.png"), "an earlier picture");
    const cli_result r = run({"render", "victim.qvs", "--view", "map", "--selected", "1",
                              "--cycles", "50", "-o", "picture.png"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("there is no being 1 among the 0"), std::string::npos) << r.err;
    EXPECT_EQ(read("picture.png"), "an earlier picture");

    const cli_result over = run({"render", "victim.qvs", "--view", "map", "-o", "victim.qvs"});
    EXPECT_EQ(over.status, 2);
    EXPECT_NE(over.err.find("-o victim.qvs is the file IN reads; what render makes is written "
                            "beside it, never over it"),
              std::string::npos)
        << over.err;
    EXPECT_EQ(read("victim.qvs"), text);
    EXPECT_EQ(cli_names(dir), (std::vector<std::string>{"picture.png", "victim.qvs"}));
}

} // namespace

#endif
