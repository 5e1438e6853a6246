// The script checker: every message of the compile and of a run placed at
// its line and column in the text as written, the summary of clean runs,
// and checks that change nothing of what the script does.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/script_check.h"
#include "file/text.h"
#include "sim/brain.h"
#include "sim/land.h"
#include "sim/world.h"
#include "tests/script_fixture.h"

namespace {

using lines = std::vector<std::string>;

// A comment and blank lines come first, so that every place is found back
// through the stripped text.
const std::string opening = "/* the fault is below */\n\n";

// A script with one "`" where every message must point, which is taken out
// before the check.
struct marked_text {
    std::string text;
    std::uint32_t line = 1;
    std::uint32_t column = 1;
};

marked_text unmark(const std::string& with_mark) {
    marked_text m;
    const std::size_t at = with_mark.find('`');
    EXPECT_NE(at, std::string::npos) << with_mark;
    for (std::size_t i = 0; i < at && at != std::string::npos; ++i) {
        if (with_mark[i] == '\n') {
            ++m.line;
            m.column = 1;
        } else {
            ++m.column;
        }
    }
    m.text = with_mark;
    // Once the mark is gone, the character after it stands in its place, so the counted line and
    // column belong to that character, or to the end of the text.
    if (at != std::string::npos) m.text.erase(at, 1);
    return m;
}

// The data pointer of a std::string is not null even when the string is empty, so an empty text
// arrives as a file of size zero. The null case has to call script_check itself.
script_check_report check(const std::string& text, std::uint64_t cycles = 1) {
    return script_check(test_world(), reinterpret_cast<const std::uint8_t*>(text.data()),
                        static_cast<std::uint32_t>(text.size()), cycles);
}

std::string repeated(const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
}

// A name of letters only, different for every i (digits would end it).
std::string letters_name(int i) {
    std::string name = "v";
    // Writes i in base 26 with the lowest digit first: 0 gives "vaaa", 26 gives "vaba" and 27
    // gives "vbba". Three digits keep the names distinct for i below 17576, far more than the name
    // table needs.
    for (int k = 0; k < 3; ++k, i /= 26) name += static_cast<char>('a' + i % 26);
    return name;
}

struct fault_case {
    std::string text; // with the mark
    // In the order of the report. A run can list a cause and then the step that failed because of
    // it, and both are expected at the one mark.
    lines messages;
};

class script_check_test : public script_world {
  protected:
    // The fixture's world again, and the built-in names alone.
    void fresh() {
        script_release(test_world());
        // Names stay in the world's table from one load to the next. The case that fills the table
        // needs all the slots beyond the built-in names, so names of earlier cases must be gone.
        script_names_reset(test_world());
        group& g = test_world_flat(140);
        // With this one being, a script that fails in its first run fails for being 0 in cycle 1,
        // which expect_placed relies on.
        test_add_being(g, 1000, 2000, 10, 5, 3000, 0x1234);
        error_list_reset(test_world().errors);
    }

    // Checks one case from a fresh world. `compiles` tells the two kinds of failure apart: both
    // set `failed`, but a script that fails in a run has `compiled` set as well.
    void expect_placed(const fault_case& c, bool compiles) {
        fresh();
        const marked_text m = unmark(c.text);
        const script_check_report r = check(m.text);
        EXPECT_TRUE(r.failed);
        EXPECT_EQ(r.compiled, compiles);
        lines texts;
        for (const script_check_message& message : r.messages) {
            texts.push_back(message.text);
            EXPECT_EQ(message.line, m.line) << message.text;
            EXPECT_EQ(message.column, m.column) << message.text;
        }
        // Comparing the whole list also catches a missing or extra message, which the loop over
        // the reported ones would let through.
        EXPECT_EQ(texts, c.messages);
        // A compile fault has no run to name, so being and cycle are compared for run faults
        // alone. Beings count from 0 and cycles from 1.
        if (compiles) {
            EXPECT_EQ(r.being, 0u);
            EXPECT_EQ(r.cycle, 1u);
        }
        // The check must leave no script in the world, whether the compile or a run failed.
        EXPECT_EQ(script_loaded(test_world()), nullptr);
    }
};

TEST_F(script_check_test, every_compile_message_points_where_the_compile_stopped) {
    std::string numbers;
    // The number 0 always holds index 0, so 1 to 255 fill the other entries of the 256, and 256 is
    // the first number refused.
    for (int n = 1; n <= 255; ++n) numbers += "  x = " + std::to_string(n) + ";\n";
    std::string names;
    // One new name for each slot the built-in names leave free, so the table is exactly full when
    // the marked name comes.
    for (int i = 0; i < script_names_max - script_builtin_count; ++i) {
        names += "  " + letters_name(i) + " = 0;\n";
    }
    // The code is 9 bytes long after the opening of `being`, and each "x=1;"
    // adds 7: it reaches its limit at the "=" of the 2925th, or at the third
    // of four ")" after the 2924th, each of which takes one byte.
    const std::string long_code =
        opening + "function(being){\n" + repeated("x=1;\n", 2924) + "x`=1;\n" + "}\n";
    // A message points at the first character of the token that could not be taken: for "<=" that
    // is the "<", and for a token of 31 characters, one over the longest, its first letter. A run
    // of brackets is the exception, as its characters take their bytes one by one, so the mark can
    // stand inside it. In the size cases 9 + 2924 * 7 is 20477 bytes; the name x or two brackets
    // bring that to 20479, and the next item no longer fits.
    const fault_case cases[] = {
        {opening + "function(being){\n  speed = 5 `# 2;\n}\n", {"Unknown syntax"}},
        {opening + "function(being){\n  x = 3 `<= 4;\n}\n", {"Unknown syntax"}},
        {opening + "function(being){\n  x = 3 `=- 4;\n}\n", {"Unknown syntax"}},
        {opening + "function(being){\n  `abcdefghijabcdefghijabcdefghijk = 1;\n}\n",
         {"Maximum script size reached"}},
        // White space inside a token: the token starts at its first letter.
        {opening + "function(being){\n  `abcdefghij abcdefghij\n abcdefghijk = 1;\n}\n",
         {"Maximum script size reached"}},
        {long_code, {"Maximum script size reached"}},
        {opening + "function(being){\n  x = `65536;\n}\n", {"Number out of range"}},
        {opening + "function(being){\n" + numbers + "  x = `256;\n}\n",
         {"Maximum numbers reached"}},
        {opening + "function(being){\n" + names + "  `one_too_many = 0;\n}\n",
         {"Maximum variables reached"}},
        {opening + "function(being){\n" + repeated("x=1;\n", 2924) + "))`))\n}\n",
         {"Maximum script size reached"}},
    };
    for (const fault_case& c : cases) {
        // The texts at the size limit are over 14000 characters long, so the trace shows just
        // their start.
        SCOPED_TRACE(c.text.substr(0, 120));
        expect_placed(c, false);
    }
}

TEST_F(script_check_test, files_with_no_text_point_at_the_start) {
    // A null pointer and an empty text are refused with different messages, and as neither has a
    // character to point at, both are placed at 1, 1.
    script_check_report r = script_check(test_world(), nullptr, 0, 1);
    // Stops the test here if the list is empty, since the next lines index its first message.
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].text, "No file allocated *");
    EXPECT_EQ(r.messages[0].line, 1u);
    EXPECT_EQ(r.messages[0].column, 1u);
    r = check("");
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].text, "No file presented");
    EXPECT_EQ(r.messages[0].line, 1u);
    EXPECT_EQ(r.messages[0].column, 1u);
    EXPECT_FALSE(r.compiled);
}

TEST_F(script_check_test, every_run_message_points_where_it_arose) {
    const std::string being = opening + "function(being){\n";
    // These scripts compile, and their faults show when a run reaches them. Sixteen levels of
    // braces are allowed: the body of `being` and 15 ifs fill them, so the next `if` fails, and a
    // function that runs itself ends at the same limit. Setting test_x, brain_z, select_being or
    // biology_operator out of range is accepted; the failure, and so the mark, comes at the later
    // name that uses the setting. An expression takes one operator, so in 0 - 7 / 2 the mark is at
    // the second.
    const fault_case cases[] = {
        {being + "}\n`}\n", {"Too many }"}},
        {opening + "function(f){\n  `run(f);\n}\nfunction(being){\n  run(f);\n}\n",
         {"Maximum braces reached"}},
        {being + repeated("if (1) {\n", 15) + "`if (1) {\n" + repeated("}\n", 17),
         {"Maximum braces reached"}},
        {being + "  `5 = x;\n}\n", {"Line start incorrect"}},
        {opening + "`", {"Line start incorrect"}},
        {being + "  `random = 5;\n}\n", {"Output set as input variable"}},
        {opening + "`x = 5;\nfunction(being){\n}\n", {"Code outside function"}},
        {being + "  `weather = 1;\n}\n", {"Unknown syntax"}},
        {being + "  x = a`(;\n}\n", {"Unknown syntax"}},
        {being + "  if (a `= b) {\n  }\n}\n", {"Unknown syntax"}},
        {being + "  speed `+ 5;\n}\n", {"Input variable without equals"}},
        {being + "  `brain_value = 256;\n}\n", {"Brain value out of range", "Assign value failed"}},
        {being + "  brain_z = 32;\n  `brain_value = 255;\n}\n",
         {"Brain location(s) out of range", "Assign value failed"}},
        {being + "  brain_x = 32;\n  x = `brain_value;\n}\n",
         {"Brain location(s) out of range", "First value failed"}},
        {being + "  if `{\n  }\n}\n", {"if/while not followed by ("}},
        {being + "  run(`5);\n}\n", {"Function isn't variable"}},
        {being + "  run(`a + b);\n}\n", {"Non-function applied"}},
        {opening + "function(f){\n}\nfunction(`f){\n}\nfunction(being){\n}\n",
         {"Function defined prior"}},
        {being + "  run(`nowhere);\n}\n", {"Function out of range"}},
        {opening + "function(f){\n}\nfunction(being){\n  run(f)\n`}\n", {"Without ;"}},
        {being + "  if (1) `x = 1;\n}\n", {"Without {"}},
        {opening + "function(`biology_area){\n}\nfunction(being){\n}\n",
         {"Function setting failed"}},
        {opening + repeated("if (1) {\n", 16) + "`function(being){\n}\n",
         {"Maximum braces reached", "Error starting being"}},
        {being + "}\n`function(f){\n}\n", {"Code after being"}},
        {opening + "function(f)`{\n  speed = 1;\nfunction(being){\n}\n", {"No } to end of file"}},
        {being + "  x = `if;\n}\n", {"First value failed"}},
        {being + "  x = 1 + `while;\n}\n", {"Second value failed"}},
        // The statement ends with the code: the operand due after "=".
        {being + "  x =`\n", {"First value failed"}},
        {being + "  x = 0 - 7 `/ 2;\n}\n", {"Wrong end"}},
        {opening + "function(f){\n}`\n/* nothing more */\n", {"No being code"}},
        {being + "  test_x = 16384;\n  x = `test_z;\n}\n",
         {"Test value(s) out of range", "First value failed"}},
        {being + "  test_y = 0 - 1;\n  x = 1 + `is_visible;\n}\n",
         {"Test value(s) out of range", "Second value failed"}},
        {being + "  biology_operator = 13;\n  x = `biology_output;\n}\n",
         {"Operator out of range", "First value failed"}},
        {being + "  select_being = 999;\n  x = `location_x;\n}\n",
         {"Selected being out of range", "First value failed"}},
        // A loop's condition fails when tested again at the closing brace.
        {being + "  while (`test_z) {\n    test_x = 20000;\n  }\n}\n",
         {"Test value(s) out of range", "First value failed"}},
        {being + "  while (0 < `test_z) {\n    test_x = 20000;\n  }\n}\n",
         {"Test value(s) out of range", "Second value failed"}},
        {being + "  while (n `= 0) {\n  }\n}\n", {"Unknown syntax"}},
        // Statement 16385, the first over the budget, is the assignment.
        {being + "  while (1) {\n    `x = x + 1;\n  }\n}\n", {script_budget_message}},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh world for each case also puts back the settings and names that the script before
        // it may have changed.
        expect_placed(c, true);
    }
}

TEST_F(script_check_test, a_clean_script_tells_its_runs_statements_and_names) {
    // The two definitions, the first assignment, the loop's first test and
    // its 100 passes of 2, the assignment after it and the closing brace.
    const script_check_report r = check("function(f){ facing = facing + 1; }\n"
                                        "function(being){\n"
                                        "  n = 0;\n"
                                        "  while (n < 100) { n = n + 1; }\n"
                                        "  speed = energy < hungry;\n"
                                        "}\n",
                                        5);
    EXPECT_FALSE(r.failed);
    EXPECT_TRUE(r.compiled);
    EXPECT_TRUE(r.messages.empty());
    EXPECT_EQ(r.runs, 5u); // one awake being, five cycles
    // The largest count of a single run, not the sum of the five: 2 + 1 + 1 + 100 * 2 + 1 + 1.
    EXPECT_EQ(r.statements_most, 206);
    // Neither the entry function's name nor an uncalled function counts.
    EXPECT_EQ(r.read, (lines{"hungry", "energy"}));
    // The script's own variable `n` is both read and assigned, yet it is in neither list; the
    // lists here hold built-in names.
    EXPECT_EQ(r.written, (lines{"speed"}));
    EXPECT_EQ(script_loaded(test_world()), nullptr);
}

TEST_F(script_check_test, names_read_in_conditions_and_calls_of_functions) {
    const script_check_report r = check("function(turn){ facing = facing + 1; }\n"
                                        "function(being){\n"
                                        "  if (time > 2000) { speed = 1; }\n"
                                        "  if (weather == 9) { run(turn); }\n"
                                        "  while (0) { }\n"
                                        "  brain_value = random & 255;\n"
                                        "}\n");
    EXPECT_FALSE(r.failed);
    // Two definitions, two ifs, one while, the assignment and the closing brace make 7. A body
    // that is skipped adds nothing, not even its closing brace.
    EXPECT_EQ(r.statements_most, 7);
    // `speed` is written only in a body that never runs.
    EXPECT_EQ(r.read, (lines{"random", "time", "weather"}));
    // `facing` is missing because `turn` is never run: its call stands in a body whose condition
    // is false.
    EXPECT_EQ(r.written, (lines{"brain_value"}));
}

TEST_F(script_check_test, the_first_failing_run_names_its_being_and_cycle) {
    // Three beings; the script fails for the third once the clock passes
    // 602, which the cycle that begins at 602 does.
    test_add_being(world(), 3000, 3000);
    // Together with the fixture's own being this makes numbers 0, 1 and 2, so the script's test
    // for 2 picks the last one.
    test_add_being(world(), 5000, 5000);
    // The keyword as an operand compiles and fails only when that statement is executed, so beings
    // 0 and 1 and the earlier cycles pass it by.
    const script_check_report r =
        check("function(being){\n  if (current_being == 2) {\n    if (time > 602) {\n"
              "      x = 1 + if;\n    }\n  }\n}\n",
              10);
    ASSERT_TRUE(r.failed);
    EXPECT_EQ(r.being, 2u);
    // The cycles begin at 600, 601 and 602, and the third is the first in which the script sees a
    // time over 602.
    EXPECT_EQ(r.cycle, 3u);
    // Two full cycles of three beings and the third cycle up to its last being: 2 * 3 + 3. The
    // failing run is counted too.
    EXPECT_EQ(r.runs, 9u);
    ASSERT_EQ(r.messages.size(), 1u);
    EXPECT_EQ(r.messages[0].text, "Second value failed");
    EXPECT_EQ(r.messages[0].line, 4u);
}

// Two worlds from one start: one runs the script loaded as Open Script does,
// the other runs the check; the beings, the land and the messages agree.
class script_check_same_test : public script_check_test {
  protected:
    // Holds copies, not pointers, because start() sets up the same world again before the second
    // run and would overwrite what the first one left.
    struct outcome {
        std::vector<being> beings;
        land land_record;
        lines errors;
    };

    // Both runs must begin from identical state, so the kind, the seed and the clock are fixed
    // here. The names are reset too, or the second run would start with those the first one added.
    static void start() {
        sim_init(test_world(), sim_kind_first, 0x00C0FFEEu);
        test_world().g.land->time = 400;
        land_cycle(*test_world().g.land, 0);
        script_names_reset(test_world());
    }

    static outcome now() {
        const group& g = test_world().g;
        // The beings are copied up to number_beings, the part of the array in use.
        return {{g.beings, g.beings + g.number_beings}, *g.land, error_texts()};
    }

    static void expect_same(const outcome& a, const outcome& b) {
        // The sizes must agree before the memcmp, which takes its length from `a` and would read
        // past the end of a shorter `b`.
        ASSERT_EQ(a.beings.size(), b.beings.size());
        EXPECT_EQ(std::memcmp(a.beings.data(), b.beings.data(), a.beings.size() * sizeof(being)),
                  0);
        EXPECT_EQ(std::memcmp(&a.land_record, &b.land_record, sizeof(land)), 0);
        EXPECT_EQ(a.errors, b.errors);
    }

    script_check_report expect_runs_unchanged(const std::string& text, std::uint64_t cycles) {
        start();
        script_check_report r = check(text, cycles);
        const outcome checked = now();
        start();
        EXPECT_EQ(script_load_text(text), 0);
        const std::uint64_t ran = r.failed ? r.cycle : cycles;
        for (std::uint64_t i = 0; i < ran; ++i) sim_batch(test_world());
        EXPECT_EQ(script_loaded(test_world()) == nullptr, r.failed);
        expect_same(checked, now());
        script_release(test_world());
        return r;
    }
};

// Built from the path this source was compiled under, so the tests need the source tree in place
// when they run.
const std::filesystem::path examples_dir =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "examples";

std::vector<std::string> example_texts() {
    std::vector<std::string> texts;
    for (const auto& entry : std::filesystem::directory_iterator(examples_dir)) {
        if (entry.path().extension() != ".qs") continue;
        // Binary mode keeps carriage returns, so the checker gets the bytes as they are in the
        // file.
        std::ifstream in(entry.path(), std::ios::binary);
        texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Guards the loops over the examples, which would pass without testing anything if the folder
    // held no scripts.
    EXPECT_GE(texts.size(), 4u);
    return texts;
}

TEST_F(script_check_same_test, a_check_runs_the_script_as_the_simulation_does) {
    for (const std::string& text : example_texts()) {
        SCOPED_TRACE(text.substr(0, 60));
        EXPECT_FALSE(expect_runs_unchanged(text, 120).failed);
        // Zero cycles make the check a compile alone: it can succeed with no run at all.
        const script_check_report r = check(text, 0);
        EXPECT_FALSE(r.failed);
        EXPECT_EQ(r.runs, 0u);
    }
    // The third being fails in the fourth cycle; the check stops there.
    const script_check_report r =
        expect_runs_unchanged("function(being){ if (time > 403) { x = select_being - 2; "
                              "if (x == 0) { select_being = 999; x = id_number; } } }",
                              100);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.being, 2u);
    // The clock starts at 400, so the script sees 401 in the first cycle and 404, the first value
    // over 403, in the fourth. At the start of a run select_being is the number of the being
    // itself, which makes x zero for number 2.
    EXPECT_EQ(r.cycle, 4u);
}

TEST_F(script_check_same_test, the_image_is_the_same_with_the_trace) {
    std::vector<std::string> texts = example_texts();
    texts.push_back("function(being){speed=5;}");
    texts.push_back("");
    texts.push_back("{{((;;))}}x=1;y=2;x=1;z=65535;");
    auto trace = std::make_unique<script_compile_trace>();
    for (std::string text : texts) {
        SCOPED_TRACE(text.substr(0, 60));
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        // The extra byte gives the empty text a buffer with a valid address. It is not part of the
        // size passed on.
        bytes.push_back(0);
        text_buffer stripped{static_cast<std::uint32_t>(text.size()), 0, bytes.data()};
        text_strip(stripped);
        // Both compiles share one name table. The first adds the new names and the second finds
        // them under the same indexes, without which the images would differ.
        script_compiler compiler{script_names(test_world()), test_world().errors};
        script_program* plain = script_compile(compiler, bytes.data(), stripped.size);
        script_program* traced =
            script_compile_traced(compiler, bytes.data(), stripped.size, *trace);
        ASSERT_NE(plain, nullptr);
        ASSERT_NE(traced, nullptr);
        // Programs are zeroed when made, so their padding compares too.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        EXPECT_EQ(std::memcmp(plain, traced, sizeof(script_program)), 0);
        // Every code byte came from a character of the stripped text.
        for (std::int32_t at = 2; at < script_code_length(*traced); ++at) {
            // The code starts with its own length in two bytes, which come from no character, so
            // the loop begins at 2.
            EXPECT_LT(trace->code_at[at], stripped.size) << at;
        }
        script_program_free(plain);
        script_program_free(traced);
    }
}

TEST_F(script_check_test, the_stripper_tells_where_every_byte_it_keeps_came_from) {
    const std::string text = "a /* b */c\t/d/ *e*/\r\n/";
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // 999 lies outside the text, so an entry the stripper failed to write cannot pass for a real
    // position.
    std::vector<std::uint32_t> origin(bytes.size(), 999);
    text_buffer t{static_cast<std::uint32_t>(bytes.size()), 0, bytes.data()};
    text_strip_traced(t, origin.data());
    // The "/" and "*" around the blank do not open a comment, although they end up side by side
    // once the blank is gone: comments are found in the text as written. Positions 2 to 8, the
    // real comment, leave nothing behind.
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + t.size), "ac/d/*e*//");
    const std::vector<std::uint32_t> expected{0, 9, 11, 12, 13, 15, 16, 17, 18, 21};
    EXPECT_EQ(std::vector<std::uint32_t>(origin.begin(), origin.begin() + t.size), expected);
    for (std::uint32_t k = 0; k < t.size; ++k) EXPECT_EQ(text[origin[k]], bytes[k]) << k;
}

} // namespace

namespace {

// The check the tool's check command makes, in its own morning world: the
// report is the plain check's, and the brains are swept only for a script
// that reads them.
TEST(script_check_closing_test, the_brains_are_swept_only_for_a_script_that_reads_them) {
    const struct {
        std::string text;
        bool swept;
    } cases[] = {
        {"function(being){ speed = 3; }", false},
        {"function(being){ x = brain_value; }", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<std::uint8_t> bytes(c.text.begin(), c.text.end());
        world plain;
        ASSERT_TRUE(script_check_morning(plain));
        const script_check_report want =
            script_check(plain, bytes.data(), static_cast<std::uint32_t>(bytes.size()), 30);
        const land plain_after = *plain.g.land;

        world w;
        ASSERT_TRUE(script_check_morning(w));
        land after{};
        const script_check_report got = script_check_closing(w, bytes, 30, after);
        EXPECT_FALSE(got.failed);
        EXPECT_EQ(got.runs, want.runs);
        EXPECT_GT(got.runs, 0u);
        EXPECT_EQ(got.read, want.read);
        EXPECT_EQ(got.written, want.written);
        EXPECT_EQ(std::memcmp(&after, &plain_after, sizeof(land)), 0);
        EXPECT_EQ(brain_readable(w), c.swept);
        EXPECT_EQ(w.g.arena, nullptr) << "the check's world is closed";
    }
}

} // namespace
