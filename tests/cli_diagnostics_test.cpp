// What the command-line tool says when something is wrong: every message
// about a file at its line and column as PATH:LINE:COLUMN: error: MESSAGE,
// alike in every command; usage errors in its own words, listing what an
// option accepts; and the progress bar's time still to go.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tests/cli_runner.h"

#ifdef QV_CLI_PATH

namespace {

namespace fs = std::filesystem;
using lines = std::vector<std::string>;

// late.qs: looks far away once the clock has passed minute 500, which fails
// the run with a chain of two messages on line 6.
constexpr char late_script[] =
    "/* look far away, late */\n\nfunction(being){\n"
    "  if (time > 500) {\n    test_x = 20000;\n    h = test_z;\n  }\n}\n";

std::string with_lf(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

std::string with_crlf(const std::string& text) {
    std::string crlf;
    for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
}

class CliDiagnostics : public cli_folder_test {
  protected:
    void make_world(const std::string& name) const {
        const cli_result r = run({"new", "--seed", "7", "-o", name});
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

TEST_F(CliDiagnostics, AScriptThatDoesNotCompileIsPlacedAlikeByCompileRunAndCheck) {
    make_world("in.qvs");
    const std::string script = "/* steer */\n\nfunction(being){\n\tspeed = 3 <= 4;\n}\n";
    for (const std::string& text : {script, with_crlf(script)}) {
        SCOPED_TRACE(text.find('\r') != std::string::npos ? "CR LF" : "LF");
        test_write_file(at("bad.qs"), text);
        const std::string fault = "bad.qs:4:12: error: Unknown syntax";
        const lines refused{fault, "quenvale-cli: bad.qs: File processing failed"};

        cli_result r = run({"compile", "bad.qs"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(test_lines_of(r.err), refused);
        r = run({"run", "in.qvs", "--cycles", "5", "--script", "bad.qs", "-o", "out.qvs"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(test_lines_of(r.err), refused);
        EXPECT_FALSE(fs::exists(at("out.qvs")));
        r = run({"check", "bad.qs"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(test_lines_of(r.out), lines{fault});
    }
}

TEST_F(CliDiagnostics, ARunThatFailsMidwayIsPlacedAsCheckPlacesIt) {
    make_world("in.qvs");
    // The founders wake at minute 385; the script fails once the clock has
    // passed minute 500, with a chain of two messages.
    const lines expected{
        "late.qs:6:9: error: Test value(s) out of range",
        "late.qs:6:9: error: First value failed",
        "late.qs: note: in the run for being 0 in cycle 500 (day 0, minute 501)",
    };
    for (const std::string& text : {std::string(late_script), with_crlf(late_script)}) {
        SCOPED_TRACE(text.find('\r') != std::string::npos ? "CR LF" : "LF");
        test_write_file(at("late.qs"), text);
        const cli_result ran =
            run({"run", "in.qvs", "--cycles", "600", "--script", "late.qs", "-o", "out.qvs"});
        EXPECT_EQ(ran.status, 3);
        EXPECT_EQ(test_lines_of(ran.err), expected);
        EXPECT_TRUE(fs::exists(at("out.qvs"))) << "the run went on natively and was written";
        const cli_result checked =
            run({"check", "late.qs", "--world", "in.qvs", "--cycles", "600"});
        EXPECT_EQ(checked.status, 1);
        EXPECT_EQ(test_lines_of(checked.out), expected) << "run and check say the same";
    }
    // A run whose script never fails says nothing.
    test_write_file(at("fine.qs"), "function(being){\n  speed = 0;\n}\n");
    const cli_result r =
        run({"run", "in.qvs", "--cycles", "600", "--script", "fine.qs", "-o", "out.qvs"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// Runs of a script are watched so that a failed one can tell where it
// failed; the worlds below were written by the tool before it watched them,
// and a watched run must give them byte for byte. To renew them after an
// intended change of behaviour (late.qs is the script written here):
//   quenvale-cli new --seed 7 -o w.qvs
//   quenvale-cli run w.qvs --cycles 1440 --script examples/seek_grassland.qs
//       -o tests/golden_script_seek.qvs
//   quenvale-cli run w.qvs --cycles 1440 --script late.qs -o tests/golden_script_late.qvs
TEST_F(CliDiagnostics, WatchingTheRunsOfAScriptChangesNothingTheyDo) {
    const fs::path source = fs::path(__FILE__).parent_path();
    make_world("w.qvs");
    cli_result r =
        run({"run", "w.qvs", "--cycles", "1440", "--script",
             (source.parent_path() / "examples" / "seek_grassland.qs").string(), "-o", "seek.qvs"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test_read_file(at("seek.qvs")), test_read_file(source / "golden_script_seek.qvs"));
    test_write_file(at("late.qs"), late_script);
    r = run({"run", "w.qvs", "--cycles", "1440", "--script", "late.qs", "-o", "late.qvs"});
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(test_read_file(at("late.qvs")), test_read_file(source / "golden_script_late.qvs"));
}

// A saved world made faulty as a user's editor might leave it: a note and
// blank lines before the third being, whose energy has a letter in it.
struct faulty_world {
    std::string text;
    std::size_t fault; // the offset the message must point at
};

faulty_world bad_number(const std::string& saved) {
    std::size_t third = 0;
    for (int i = 0; i < 3; ++i) third = saved.find("bng{", third + 1);
    std::string text =
        saved.substr(0, third) + "/* this one is odd */\r\n\r\n\r\n" + saved.substr(third);
    const std::size_t energy = text.find("nrg=", third) + 4;
    text[energy + 2] = 'x';
    return {text, energy + 2};
}

TEST_F(CliDiagnostics, ARefusedWorldIsPlacedWhereReadingStoppedByEveryCommand) {
    make_world("good.qvs");
    const std::string saved = test_read_file(at("good.qvs"));
    ASSERT_NE(saved.find("\r\n"), std::string::npos) << "a saved world has CR LF line ends";
    const faulty_world crlf = bad_number(saved);
    const faulty_world lf = bad_number(with_lf(saved));
    const std::size_t second = saved.find("bng{", saved.find("bng{") + 1);
    const std::size_t key = saved.find("nrg=", second) + 2;
    const std::size_t sim = saved.find("sim{");
    std::string unsigned_world = saved;
    unsigned_world.replace(saved.find("20822"), 5, "20821");

    struct refused_case {
        const char* name;
        std::string text;
        std::string says; // after "in.qvs:LINE:COLUMN: error: "
        std::size_t at;
    };
    const refused_case cases[] = {
        {"a bad number deep in a being, CR LF", crlf.text, "Number ends incorrectly", crlf.fault},
        {"a bad number deep in a being, LF", lf.text, "Number ends incorrectly", lf.fault},
        {"a truncated key", saved.substr(0, key), "the text ends inside a key ('nr')", key - 2},
        {"a wrong signature", unsigned_world,
         "the signature is 20821, not 20822: this is not a simulation file", sim},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.name);
        test_write_file(at("in.qvs"), c.text);
        test_write_file(at("fine.qs"), "function(being){}");
        const lines expected{"in.qvs:" + test_line_column(c.text, c.at) + ": error: " + c.says,
                             "quenvale-cli: in.qvs: File processing failed"};
        // Every command that reads a world reads it alike.
        const std::vector<std::vector<std::string>> commands{
            {"run", "in.qvs", "--cycles", "1", "-o", "out.qvs"},
            {"render", "in.qvs", "--view", "map", "-o", "out.png"},
            {"check", "fine.qs", "--world", "in.qvs"},
        };
        for (const auto& args : commands) {
            SCOPED_TRACE(args[0]);
            const cli_result r = run(args);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(test_lines_of(r.err), expected);
            EXPECT_EQ(r.out, "");
        }
        EXPECT_FALSE(fs::exists(at("out.qvs")));
        EXPECT_FALSE(fs::exists(at("out.png")));
    }
    // Standard input is named as it was given.
    test_write_file(at("in.qvs"), crlf.text);
    const fs::path in = at("in.qvs");
    const cli_result r = run({"run", "-", "--cycles", "1", "-o", "out.qvs"}, [&in] {
        const int fd = open(in.c_str(), O_RDONLY);
        dup2(fd, STDIN_FILENO);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(test_lines_of(r.err).at(0),
              "-:" + test_line_column(crlf.text, crlf.fault) + ": error: Number ends incorrectly");
}

// The commands, as the tool's help lists them.
std::vector<std::string> commands_in_help(const std::string& help) {
    std::vector<std::string> names;
    bool listed = false;
    for (const std::string& line : test_lines_of(help)) {
        if (line == "Subcommands:") {
            listed = true;
        } else if (listed && line.rfind("  ", 0) == 0) {
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        } else if (listed) {
            break;
        }
    }
    return names;
}

TEST_F(CliDiagnostics, UsageErrorsSayWhatIsAcceptedInTheToolsOwnWords) {
    make_world("in.qvs");
    struct usage_case {
        std::vector<std::string> args;
        std::string says;
    };
    const usage_case cases[] = {
        {{"new", "--arena", "5000000", "-o", "x.qvs"},
         "--arena: '5000000' is not an arena size: it is 6291456, 4718592 or 3538944"},
        {{"new", "--arena", "6291456k", "-o", "x.qvs"},
         "--arena: '6291456k' is not a whole number of decimal digits"},
        {{"render", "in.qvs", "--view", "mapp", "-o", "x.png"},
         "--view: 'mapp' is not a view: it is meters, brain, terrain, map or all"},
        {{"render", "in.qvs", "--view", "1", "-o", "x.png"},
         "--view: '1' is not a view: it is meters, brain, terrain, map or all"},
        {{"render", "in.qvs", "--view", "Map", "-o", "x.png"},
         "--view: 'Map' is not a view: it is meters, brain, terrain, map or all"},
        {{"render", "in.qvs", "-o", "x.png", "--view"},
         "--view needs a value, meters|brain|terrain|map|all"},
        {{"run", "in.qvs", "--cycles", "5", "--stats", "s.csv", "--every", "0", "-o", "x.qvs"},
         "--every: '0' is smaller than 1"},
        {{"run", "in.qvs", "--cycles", "5", "--checkpoint", "00", "-o", "x.qvs"},
         "--checkpoint: '00' is smaller than 1"},
        {{"new", "-o", "x.qvs", "-o", "y.qvs"}, "-o,--output is given more than once"},
        {{"run", "in.qvs", "--cycles=5", "--cycles", "6", "-o", "x.qvs"},
         "--cycles is given more than once"},
        {{"check", "a.qs", "--world"}, "--world needs a value, IN.qvs"},
        {{"new", "--seed"}, "--seed needs a value, N"},
        {{"check", "a.qs", "b.qs"}, "unexpected argument 'b.qs'"},
        {{"new", "--colour", "-o", "x.qvs"}, "unknown option '--colour'"},
        {{"render", "in.qvs", "--view", "map", "--about=maybe", "-o", "x.png"},
         "--about takes no value"},
    };
    for (const usage_case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const cli_result r = run(c.args);
        EXPECT_EQ(r.status, 2);
        const std::string command = c.args[0];
        EXPECT_EQ(r.err,
                  "quenvale-cli: " + c.says + " (see 'quenvale-cli " + command + " --help')\n");
        EXPECT_FALSE(fs::exists(at("x.qvs")));
        EXPECT_FALSE(fs::exists(at("x.png")));
    }

    // A missing or unknown command is told with every command the tool has.
    const std::vector<std::string> commands = commands_in_help(run({"--help"}).out);
    ASSERT_GE(commands.size(), 5u);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"old"}, {"-x"}, {"--seed", "3"}}) {
        const cli_result r = run(args);
        SCOPED_TRACE(r.err);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(test_lines_of(r.err).size(), 1u);
        for (const std::string& name : commands) {
            EXPECT_NE(r.err.find("'" + name + "'"), std::string::npos) << name;
        }
        if (!args.empty()) {
            EXPECT_NE(r.err.find("'" + args[0] + "'"), std::string::npos);
        }
    }
}

TEST_F(CliDiagnostics, NumbersAreDecimalEvenWithLeadingZeros) {
    // Leading zeros do not make a number octal: 010 is ten.
    ASSERT_EQ(run({"new", "--seed", "010", "-o", "a.qvs"}).status, 0);
    ASSERT_EQ(run({"new", "--seed", "10", "-o", "b.qvs"}).status, 0);
    ASSERT_EQ(run({"new", "--seed", "8", "-o", "c.qvs"}).status, 0);
    EXPECT_EQ(test_read_file(at("a.qvs")), test_read_file(at("b.qvs")));
    EXPECT_NE(test_read_file(at("a.qvs")), test_read_file(at("c.qvs")));
    // Digits an octal number cannot have are no trouble either.
    cli_result r = run({"run", "a.qvs", "--cycles", "09", "--arena", "06291456", "-o", "d.qvs"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = run({"run", "a.qvs", "--cycles", "9", "-o", "e.qvs"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(test_read_file(at("d.qvs")), test_read_file(at("e.qvs")));
}

// Everything a run drew on a terminal, each redraw of the bar a piece.
std::vector<std::string> progress_on_a_terminal(const fs::path& folder,
                                                const std::vector<std::string>& args, int& status) {
    const cli_result r = cli_run_on_terminal(folder, args);
    status = r.status;
    std::vector<std::string> pieces;
    for (const std::string& piece : test_split(r.err, '\r')) {
        if (!piece.empty() && piece != "\n") pieces.push_back(piece);
    }
    return pieces;
}

// Reads a progress line piece by piece; once a piece does not fit, every
// later step fails too and ends_in_spaces says so.
struct line_reader {
    std::string_view rest;
    bool fits = true;

    void literal(std::string_view text) {
        fits = fits && rest.substr(0, text.size()) == text;
        if (fits) rest.remove_prefix(text.size());
    }
    // Between `least` and `most` characters, each one of `allowed`.
    void run_of(std::string_view allowed, std::size_t least, std::size_t most) {
        std::size_t n = 0;
        while (n < rest.size() && n < most && allowed.find(rest[n]) != std::string_view::npos) {
            ++n;
        }
        fits = fits && n >= least;
        if (fits) rest.remove_prefix(n);
    }
    void spaces(std::size_t least) { run_of(" ", least, rest.size()); }
    // A decimal number of `least` to `most` digits.
    double number(std::size_t least = 1, std::size_t most = 20) {
        const std::string_view before = rest;
        run_of("0123456789", least, most);
        return fits ? std::stod(std::string(before.substr(0, before.size() - rest.size()))) : -1;
    }
    bool ends_in_spaces() {
        spaces(0);
        return fits && rest.empty();
    }
};

TEST_F(CliDiagnostics, TheProgressBarTellsTheTimeStillToGo) {
    ASSERT_EQ(run({"new", "--seed", "3", "--arena", "3538944", "-o", "a.qvs"}).status, 0);
    using namespace std::chrono_literals;
    int status = -1;
    std::vector<std::string> args{"run",        "a.qvs",     "--arena", "3538944", "--brains-out",
                                  "brains.bin", "--threads", "1",       "-o",      "b.qvs"};
    std::uint32_t total = cli_cycles_lasting(scratch.path(), args, 1200ms, 2000);
    std::vector<std::string> pieces;
    cli_retry_longer(total, [&](std::uint32_t n) {
        std::vector<std::string> timed = args;
        timed.insert(timed.end(), {"--cycles", std::to_string(n)});
        pieces = progress_on_a_terminal(scratch.path(), timed, status);
        return status != 0 || pieces.size() >= 2;
    });
    const std::string cycles = std::to_string(total);
    EXPECT_EQ(status, 0);
    ASSERT_GE(pieces.size(), 2u) << "a run of over a second redraws its bar";

    std::size_t last = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::string piece = pieces[i];
        if (piece.back() == '\n') piece.pop_back();
        SCOPED_TRACE(piece);
        // A line is padded to cover all of a longer one drawn before it.
        EXPECT_GE(piece.size(), last);
        last = piece.size();
        line_reader line{piece};
        line.literal("[");
        if (i + 1 == pieces.size()) {
            line.run_of("#", 30, 30);
            line.literal("] 100% " + cycles + "/" + cycles + " cycles, ");
            line.number();
            line.literal(" cycles/s, took ");
            line.number();
            line.literal(":");
            line.number(2, 2);
            EXPECT_TRUE(line.ends_in_spaces());
            continue;
        }
        line.run_of("#.", 30, 30);
        line.literal("]");
        line.spaces(1);
        line.number();
        line.literal("% ");
        const double done = line.number();
        line.literal("/" + cycles + " cycles, ");
        const double rate = line.number();
        line.literal(" cycles/s, ETA ");
        const double minutes = line.number();
        line.literal(":");
        const double seconds = line.number(2, 2);
        ASSERT_TRUE(line.ends_in_spaces());
        const double eta = minutes * 60 + seconds;
        ASSERT_GT(rate, 0);
        // The cycles left at the rate so far, to the nearest second (the rate
        // is shown rounded).
        const double left = (total - done) / rate;
        EXPECT_LE(std::abs(eta - left), 0.5 + left / rate + 0.01) << "left " << left;
    }
}

} // namespace

#endif
