// A sweep's plan as the study engine reads it: every fault told in one line
// at the plan's line and column with its key, a plan that cannot be read,
// and the runs of a good plan in product order.
#include <gtest/gtest.h>

#include <string>

#include "file/sim_file.h"
#include "study/plan.h"
#include "study/toml_bounded.h"
#include "tests/test_files.h"

namespace {

TEST(StudyPlan, AFaultIsOneLineNamingTheLineTheColumnAndTheKey) {
    struct bad_case {
        const char* plan;
        const char* says;
    };
    const bad_case cases[] = {
        {"cycles = 10\ncolour = 3\n", "bad.toml:2:1: error: colour: unknown key"},
        {"cycles = \"ten\"\n", "bad.toml:1:10: error: cycles: a whole number is needed, not a "
                               "string"},
        {"cycles = 1.5\n", "bad.toml:1:10: error: cycles: a whole number is needed"},
        {"cycles = -1\n", "bad.toml:1:10: error: cycles: -1 is out of range"},
        {"cycles = 4294967296\n", "bad.toml:1:10: error: cycles: 4294967296 is out of range"},
        {"every = 5\n", "bad.toml:1:1: error: cycles: missing"},
        {"cycles = 10\nevery = 0\n", "bad.toml:2:9: error: every: 0 is out of range: 1 to"},
        {"cycles = 10\naxes = 3\n", "bad.toml:2:8: error: axes: a table of axes is needed"},
        {"cycles = 10\n[axes]\nseed = []\n", "bad.toml:3:8: error: axes.seed: the axis is empty"},
        {"cycles = 10\n[axes]\nscript = []\n",
         "bad.toml:3:10: error: axes.script: the axis is empty"},
        {"cycles = 10\n[axes]\nseed = 5\n", "bad.toml:3:8: error: axes.seed: a list of values"},
        {"cycles = 10\n[axes]\nseed = { from = 9, to = 5 }\n",
         "bad.toml:3:8: error: axes.seed: the axis is empty: from 9 is above to 5"},
        {"cycles = 10\n[axes]\nseed = { from = 9 }\n",
         "bad.toml:3:8: error: axes.seed: a range of seeds needs both from and to"},
        {"cycles = 10\n[axes]\nseed = { from = 1, to = 2, by = 1 }\n",
         "bad.toml:3:28: error: axes.seed.by: unknown key"},
        {"cycles = 10\n[axes]\nseed = { from = 0, to = 4294967295 }\n",
         "bad.toml:3:8: error: axes.seed: the range holds 4294967296 seeds"},
        {"cycles = 10\n[axes]\nseed = [1, true]\n",
         "bad.toml:3:12: error: axes.seed: a whole number is needed, not true or false"},
        {"cycles = 10\n[axes]\narena = [6291456, 5000000]\n",
         "bad.toml:3:19: error: axes.arena: 5000000 is not an arena size"},
        {"cycles = 10\n[axes]\nawake = [[1, 2]]\n",
         "bad.toml:3:10: error: axes.awake: a triple is a list of three whole numbers"},
        {"cycles = 10\n[axes]\nasleep = [[1, 2, 65536]]\n",
         "bad.toml:3:18: error: axes.asleep: 65536 is out of range: 0 to 65535"},
        {"cycles = 10\n[axes]\nscript = [\"\", \"missing.qs\"]\n",
         "bad.toml:3:15: error: axes.script: missing.qs: cannot open: No such file"},
        {"cycles = 10\n[axes]\nscript = [\"seek.qs\\u0000junk\"]\n",
         "bad.toml:3:11: error: axes.script: a script's name holds no control character: "
         "\"seek.qs\\u0000junk\" holds one"},
        {"cycles = 10\n[axes]\nscript = [\"\", \"two\\nlines.qs\"]\n",
         "bad.toml:3:15: error: axes.script: a script's name holds no control character"},
        {"cycles = 10\n[axes]\nscript = [3]\n",
         "bad.toml:3:11: error: axes.script: a script is named by a string"},
        {"cycles = 10\n[axes]\nspeed = [1]\n", "bad.toml:3:1: error: axes.speed: unknown axis"},
        {"cycles = 10\n[axes]\nseed = {from = 1, to = 600000}\narena = [6291456, 3538944]\n",
         "bad.toml:2:1: error: axes: the axes make more than 1000000 runs"},
        {"cycles = 10\n[axes\n", "bad.toml:2:6: error: "},
        // The TOML reader quotes the line end it met; the message stays one line.
        {"cycles = i\n", "bad.toml:1:11: error: Error while parsing floating-point: expected "
                         "'inf', saw 'i\\n'"},
        {"cycles = 10\ncycles = 11\n", "bad.toml:2:"},
        // A number past the reader's 64 bits is told with its key.
        {"cycles = 99999999999999999999\n", "bad.toml:1:30: error: cycles: Error while parsing "
                                            "decimal integer: '99999999999999999999' is not "
                                            "representable in 64 bits"},
        {"cycles = 1\n[axes]\nseed = [1, 99999999999999999999]\n",
         "bad.toml:3:32: error: axes.seed: Error while parsing decimal integer"},
        // What a sweep adds to the plan it keeps must still hold.
        {"cycles = 10\nruns = 2\n", "bad.toml:2:8: error: runs: the axes make 1 runs, not 2"},
        {"cycles = 10\n[script_sha256]\n\"x.qs\" = \"00\"\n",
         "bad.toml:3:1: error: script_sha256.x.qs: not a script of the plan's axis"},
        // So may a key: a quoted one may hold a line end.
        {"cycles = 10\n[ \"sweep\\nplan\" ]\n", "bad.toml:2:3: error: sweep\\nplan: unknown key"},
        // A character outside ASCII outside strings and comments, where TOML
        // never has one, is refused before the reader sees it. In comments
        // and strings it is read, where a multi-line string's line-ending
        // backslash trims up to it too (the reader's table of blanks outside
        // ASCII has a fault there that the sanitized builds are told of:
        // study/CMakeLists.txt).
        {"cycles = 10\naxes\xD2\x8Aseed = [0]\n",
         "bad.toml:2:5: error: a character outside ASCII, which TOML has only in strings and "
         "comments"},
        {"cycles = 10\n[axes]\nseed = [1,\xC3\xA9]\n",
         "bad.toml:3:11: error: a character outside ASCII, which TOML has only in strings"},
        {"cycles = 10 # \xC3\xA9\nx = \"\xC3\xA9\\n\"\ny = '''\xD1\x91'''\n",
         "bad.toml:2:1: error: x: unknown key"},
        {"cycles = 10\nx = \"\"\"a \\\n  \xE3\x81\x82"
         "b\"\"\"\n",
         "bad.toml:2:1: error: x: unknown key"},
    };
    test_scratch_folder scratch;
    const std::string path = scratch.at("bad.toml").string();
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.plan);
        test_write_file(path, c.plan);
        sweep_plan plan;
        std::string error;
        EXPECT_EQ(plan_read(path, plan, error), plan_outcome::faulty);
        // The path as the caller named it leads the line.
        ASSERT_EQ(error.rfind(scratch.path().string() + "/", 0), 0u) << error;
        error.erase(0, scratch.path().string().size() + 1);
        EXPECT_EQ(test_lines_of(error).size(), 1u) << error;
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    }
}

// A key may be as long as the plan; the message names its start and stays
// short, cut between two characters.
TEST(StudyPlan, ALongKeyIsNamedByItsStart) {
    test_scratch_folder scratch;
    const std::string path = scratch.at("bad.toml").string();
    for (const std::string& part : {std::string("k"), std::string("\xC3\xA9")}) {
        std::string key;
        while (key.size() < 100000) key += part;
        SCOPED_TRACE(part);
        test_write_file(path, "cycles = 10\n\"" + key + "\" = 1\n");
        sweep_plan plan;
        std::string error;
        ASSERT_EQ(plan_read(path, plan, error), plan_outcome::faulty);
        EXPECT_LT(error.size(), path.size() + 300) << error.substr(0, 300);
        const std::size_t at = error.find(": error: ");
        ASSERT_NE(at, std::string::npos) << error.substr(0, 300);
        const std::string shown = error.substr(at + 9, error.find("...") - at - 9);
        EXPECT_EQ(shown, key.substr(0, shown.size()));
        EXPECT_EQ(shown.size() % part.size(), 0u) << "cut inside a character";
        EXPECT_NE(error.find("...: unknown key"), std::string::npos) << error.substr(0, 300);
    }
}

// The TOML reader recurses for every part of a dotted key and every level
// of nesting, so a plan beyond a few dozen of either is refused before it is
// parsed, at the place where it goes too far, rather than overflowing the stack.
TEST(StudyPlan, DeepKeysAndNestingAreRefusedBeforeTheyAreParsed) {
    const auto dotted = [](std::size_t parts, const char* part) {
        std::string key = part;
        for (std::size_t i = 1; i < parts; ++i) key += std::string(" . ") + part;
        return key;
    };
    struct deep_case {
        std::string plan;
        std::string says;
    };
    const std::string brackets(20000, '[');
    const deep_case cases[] = {
        {"cycles = 10\n" + dotted(50000, "a") + " = 1\n",
         "deep.toml:2:1: error: a key of more than 32 dotted parts"},
        {"cycles = 10\n[" + dotted(50000, "a") + "]\n",
         "deep.toml:2:2: error: a key of more than 32 dotted parts"},
        {"cycles = 10\n[[" + dotted(33, "\"q\"") + "]]\n",
         "deep.toml:2:3: error: a key of more than 32 dotted parts"},
        {"cycles = 10\nx = { " + dotted(40, "'b'") + " = 2 }\n",
         "deep.toml:2:7: error: a key of more than 32 dotted parts"},
        {"cycles = 10\n[axes]\nseed = " + brackets + "\n",
         "deep.toml:3:40: error: brackets or braces nested more than 32 deep"},
        {"cycles = 10\nx = " + std::string(33, '{'),
         "deep.toml:2:37: error: brackets or braces nested more than 32 deep"},
        // Within the bounds the plan is read as usual.
        {"cycles = 10\n" + dotted(32, "a") + " = 1\n", "deep.toml:2:1: error: a: unknown key"},
        {"cycles = 10\n[axes]\nseed = " + std::string(31, '[') + std::string(31, ']') + "\n",
         "deep.toml:3:9: error: axes.seed: a whole number is needed, not a list"},
    };
    test_scratch_folder scratch;
    const std::string path = scratch.at("deep.toml").string();
    for (const deep_case& c : cases) {
        SCOPED_TRACE(c.plan.substr(0, 60));
        test_write_file(path, c.plan);
        sweep_plan plan;
        std::string error;
        EXPECT_EQ(plan_read(path, plan, error), plan_outcome::faulty);
        error.erase(0, scratch.path().string().size() + 1);
        EXPECT_EQ(test_lines_of(error).size(), 1u);
        EXPECT_EQ(error.rfind(c.says, 0), 0u) << error.substr(0, 200);
    }
    // Dots, brackets and braces in strings and comments are no keys and no
    // nesting.
    const std::string quiet = "cycles = 10 # " + dotted(100, "a") + brackets + "\n\"" +
                              dotted(100, "b") + "\" = '" + brackets + "'\n" + "c = \"\"\"\n" +
                              dotted(100, "x") + "\\\"\"\"\"\n";
    toml_bounds_fault fault;
    EXPECT_TRUE(toml_within_bounds(quiet, fault)) << fault.line << ":" << fault.column;
}

TEST(StudyPlan, APlanThatCannotBeReadSaysWhy) {
    test_scratch_folder scratch;
    sweep_plan plan;
    std::string error;
    EXPECT_EQ(plan_read(scratch.at("none.toml").string(), plan, error), plan_outcome::unreadable);
    EXPECT_EQ(error, scratch.at("none.toml").string() + ": cannot open: No such file or directory");
    test_write_file(scratch.at("large.toml"), std::string(file_text_limit + 1, '#'));
    EXPECT_EQ(plan_read(scratch.at("large.toml").string(), plan, error), plan_outcome::unreadable);
    EXPECT_EQ(error, scratch.at("large.toml").string() + ": file is too large: a plan is at most " +
                         std::to_string(file_text_limit) + " bytes");
}

// Its scripts are found beside the plan, and named in the normalised text by
// their digest, so that a script changed makes another plan.
TEST(StudyPlan, ScriptsAreReadBesideThePlanAndNamedByTheirContent) {
    test_scratch_folder scratch;
    std::filesystem::create_directory(scratch.at("plans"));
    test_write_file(scratch.at("plans/a.qs"), "function(being){speed=1;}");
    test_write_file(scratch.at("plans/plan.toml"),
                    "cycles = 5\n[axes]\nscript = [\"\", \"a.qs\"]\nseed = [2, 3]\n");
    sweep_plan plan;
    std::string error;
    ASSERT_EQ(plan_read(scratch.at("plans/plan.toml").string(), plan, error), plan_outcome::read)
        << error;
    ASSERT_EQ(plan.runs, 4u);
    EXPECT_EQ(plan_run_fields(plan_run_at(plan, 1)), "1,3,6291456,171 0 146,86 501 73,");
    EXPECT_EQ(plan_run_fields(plan_run_at(plan, 2)), "2,2,6291456,171 0 146,86 501 73,a.qs");
    const std::string before = plan.sha256;
    EXPECT_NE(plan.normalised.find("\"a.qs\" = \""), std::string::npos) << plan.normalised;
    test_write_file(scratch.at("plans/a.qs"), "function(being){speed=2;}");
    ASSERT_EQ(plan_read(scratch.at("plans/plan.toml").string(), plan, error), plan_outcome::read);
    EXPECT_NE(plan.sha256, before);
}

} // namespace
