// Behaviour scripts in the command-line tool: `compile` and `run --script`,
// their output and their exit statuses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef QV_CLI_PATH

namespace {

namespace fs = std::filesystem;

// The status stays -1 unless the tool ended by exiting, so a tool killed by a signal matches none
// of the expected statuses.
struct tool_result {
    int status = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened reads as empty text. Binary mode lets saved worlds be compared byte
// for byte.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const fs::path& path, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tool starts.
    std::ofstream(path, std::ios::binary) << text;
}

class script_cli_test : public ::testing::Test {
  protected:
    fs::path dir;

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Named after the test, so that tests running side by side do not share files.
        dir = fs::temp_directory_path() / ("quenvale_script_cli_" + std::string(info->name()));
        // Clears what an interrupted earlier run may have left, such as an output file that a test
        // expects not to exist.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path at(const std::string& name) const { return dir / name; }

    tool_result tool(const std::string& arguments) const {
        // Runs inside the test's folder, so arguments can use bare file names. The quotes keep
        // paths with blanks whole.
        const std::string command = "cd '" + dir.string() + "' && '" + QV_CLI_PATH + "' " +
                                    arguments + " > stdout.txt 2> stderr.txt";
        const int raw = std::system(command.c_str());
        tool_result r;
        // std::system returns a wait status, from which the exit status has to be taken.
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.out = read_text(at("stdout.txt"));
        r.err = read_text(at("stderr.txt"));
        return r;
    }

    void make_world() const { ASSERT_EQ(tool("new --seed 7 -o in.qvs").status, 0); }
};

TEST_F(script_cli_test, compile_prints_the_image_on_one_line) {
    write_text(at("speed.qs"), "function ( being ) {\r\n\tspeed = 5; /* walk */\r\n}\r\n");
    const tool_result r = tool("compile speed.qs");
    EXPECT_EQ(r.status, 0) << r.err;
    // The code length is 17, low byte first and counting its own two bytes. After the code comes
    // the table of numbers: its first slot holds the count, 2 for the numbers 0 and 5, and index 1
    // holds the 5.
    EXPECT_EQ(r.out, "17 0 116 0 40 116 47 41 123 116 38 61 13 110 1 59 125 2 0 5 0\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(script_cli_test, compile_refusals_print_the_error_list) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"a<=b", "Unknown syntax"},
        {"x=65536;", "Number out of range"},
        {"", "No file presented"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write_text(at("bad.qs"), c.text);
        const tool_result r = tool("compile bad.qs");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // rfind with position 0 matches only at the very start, so the compile message must come
        // before the line that names the file.
        EXPECT_EQ(r.err.rfind(std::string(c.message) + "\n", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("bad.qs: File processing failed"), std::string::npos) << r.err;
    }
    const tool_result missing = tool("compile nothing_here.qs");
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("nothing_here.qs"), std::string::npos) << missing.err;
    // A missing argument is a usage error with status 2, unlike a file that is refused, which
    // gives 1.
    EXPECT_EQ(tool("compile").status, 2);
}

TEST_F(script_cli_test, run_with_a_script_that_does_not_compile_is_refused) {
    make_world();
    write_text(at("bad.qs"), "function(being){speed=5$}");
    const tool_result r = tool("run in.qvs --cycles 10 --script bad.qs -o out.qvs");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Unknown syntax\n", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(at("out.qvs")));
}

TEST_F(script_cli_test, run_with_a_script_drives_the_beings) {
    make_world();
    write_text(at("rest.qs"), "function(being){speed=0;energy=3840;}");
    const tool_result scripted = tool("run in.qvs --cycles 600 --script rest.qs -o scripted.qvs");
    EXPECT_EQ(scripted.status, 0) << scripted.err;
    EXPECT_EQ(scripted.err, "");
    const tool_result native = tool("run in.qvs --cycles 600 -o native.qvs");
    ASSERT_EQ(native.status, 0) << native.err;
    // By day every awake being rests at full energy under the script.
    const std::string text = read_text(at("scripted.qvs"));
    EXPECT_NE(text.find("nrg=3840;"), std::string::npos);
    // Shows that the script changed the outcome, as both runs start from the same saved world.
    EXPECT_NE(text, read_text(at("native.qvs")));
}

TEST_F(script_cli_test, a_run_whose_script_fails_goes_on_natively_and_exits_3) {
    make_world();
    // The first run fails before the script has done anything, so the whole
    // run is the native one.
    write_text(at("fails.qs"), "function(being){run(nowhere);}");
    // `nowhere` is a valid name, so the script compiles and the failure comes in its first run.
    const tool_result r = tool("run in.qvs --cycles 600 --script fails.qs -o scripted.qvs");
    EXPECT_EQ(r.status, 3);
    // The whole error output is one line although 600 cycles were asked for: the script is not
    // tried again after it fails.
    EXPECT_EQ(r.err, "Function out of range\n");
    ASSERT_EQ(tool("run in.qvs --cycles 600 -o native.qvs").status, 0);
    EXPECT_EQ(read_text(at("scripted.qvs")), read_text(at("native.qvs")));
}

} // namespace

#endif
