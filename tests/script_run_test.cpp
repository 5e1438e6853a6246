// The script interpreter: statements, blocks, calls, expressions and the
// operators, every run-time message with the order of the error list, the
// statement budget and the pauses.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "tests/script_fixture.h"

namespace {

using script_run_test = script_world;
using lines = std::vector<std::string>;

// A worked example: a function, two ifs, a loop and the grass score, one
// statement a line.
const char worked_example[] = "function(turn_about){\n"
                              "facing=facing+32;\n"
                              "}\n"
                              "function(being){\n"
                              "tired=energy<hungry;\n"
                              "if(tired){\n"
                              "speed=0;\n"
                              "}\n"
                              "test_x=location_x;\n"
                              "test_y=location_y;\n"
                              "ahead=0;\n"
                              "while(ahead<3){\n"
                              "ahead=ahead+1;\n"
                              "}\n"
                              "biology_operator=biology_grass;\n"
                              "food=biology_output;\n"
                              "if(food<128){\n"
                              "run(turn_about);\n"
                              "}\n"
                              "}\n";

// Energy 1000 is below hungry, so tired becomes 1 and speed 0. The grass score 94 is under 128, so
// turn_about runs and facing goes from 10 to 10 + 32 = 42. Energy is only read and stays as it
// was.
TEST_F(script_run_test, worked_example_turns_a_tired_being_away_from_poor_grass) {
    first().energy = 1000;
    ASSERT_EQ(run(worked_example), 0);
    EXPECT_TRUE(error_texts().empty());
    EXPECT_EQ(var("tired"), 1);
    EXPECT_EQ(var("ahead"), 3);
    // Flat land at 140 by day: water 52 and total sun 136 average to 94.
    EXPECT_EQ(var("food"), 94);
    EXPECT_EQ(first().speed, 0);
    EXPECT_EQ(first().facing, 42);
    EXPECT_EQ(first().energy, 1000);
}

// Energy 3000 is not below hungry and 148 is not below 128, so neither if is entered and the being
// keeps the fixture's speed 5 and facing 10.
TEST_F(script_run_test, worked_example_leaves_a_fed_being_on_good_grass_alone) {
    std::memset(land_heights(world()), 0, map_cells); // grass scores 148 here
    ASSERT_EQ(run(worked_example), 0);
    EXPECT_EQ(var("tired"), 0);
    EXPECT_EQ(var("food"), 148);
    EXPECT_EQ(first().speed, 5);
    EXPECT_EQ(first().facing, 10);
    EXPECT_EQ(first().energy, 3000);
}

// Each case starts at speed 5. Doubling through two calls inside another gives 5 * 2 * 2 = 20. The
// loop on a sees 2, 1 and 0 after the subtraction, so the +10 applies once and gives 15.
TEST_F(script_run_test, blocks_calls_and_loops) {
    const struct {
        const char* text;
        int speed;
    } cases[] = {
        {"function(being){if(1){speed=speed+1;}}", 6},
        {"function(being){if(0){speed=speed+1;}}", 5},
        {"function(being){while(speed<30){speed=speed+1;}}", 30},
        // A loop whose condition is 0 at the start never runs; the skip
        // passes over any nesting.
        {"function(being){while(0){speed=9;if(1){while(1){speed=8;}}}speed=speed+1;}", 6},
        {"function(add){speed=speed+2;}function(being){run(add);run(add);speed=speed+1;}", 10},
        {"function(in){speed=speed*2;}function(out){run(in);run(in);}"
         "function(being){run(out);}",
         20},
        {"function(being){a=3;while(a){a=a-1;if(a==1){speed=speed+10;}}}", 15},
        // Statements after the body of `being` still run.
        {"function(being){}speed=3;", 3},
        // Blocks still open at the end of the code are no error.
        {"function(being){if(1){speed=2;", 2},
        {"function(being){while(1){speed=2;", 2},
        // Nothing of a run survives into the next: x is 0 at every start.
        {"function(being){speed=x;x=7;}", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        first().speed = 5;
        error_list_reset(test_world().errors);
        ASSERT_EQ(run(c.text), 0) << testing::PrintToString(error_texts());
        EXPECT_EQ(first().speed, c.speed);
        // A second run starts from the stored being and zeroed variables.
        if (std::string(c.text) == "function(being){speed=x;x=7;}") {
            // The first run already ended with x at 7; if that value survived, this run would
            // store speed 7 instead of 0.
            ASSERT_EQ(script_run_being(test_world(), *script_loaded(test_world()), 0), 0);
            EXPECT_EQ(first().speed, 0);
        }
    }
}

// A message is added where the run fails and again by callers that report the failure, so the
// cause comes first: reading test_z at test_x 16384 gives its own message, then the one for the
// first or second value.
TEST_F(script_run_test, every_run_message_innermost_first) {
    std::string sixteen_ifs;
    // These ifs stand before any function, so they fill all sixteen places of the brace stack
    // before being starts, and its body finds no room.
    for (int i = 0; i < 16; ++i) sixteen_ifs += "if(1){";
    const struct {
        std::string text;
        lines errors;
    } cases[] = {
        {"function(being){}}", {"Too many }"}},
        {"function(f){run(f);}function(being){run(f);}", {"Maximum braces reached"}},
        {" /* no statements */ ", {"Line start incorrect"}},
        {"function(being){5=3;}", {"Line start incorrect"}},
        {"function(being){random=1;}", {"Output set as input variable"}},
        {"function(being){biology_tree=1;}", {"Output set as input variable"}},
        {"function(being){biology_mouse=1;}", {"Output set as input variable"}},
        {"speed=1;function(being){}", {"Code outside function"}},
        {"weather=1;function(being){}", {"Code outside function"}},
        {"function(being){weather=1;}", {"Unknown syntax"}},
        {"function(being){biology_parrot=1;}", {"Unknown syntax"}},
        {"function(being){biology_eagle=1;}", {"Unknown syntax"}},
        {"function(being){speed=1(;}", {"Unknown syntax"}},
        {"function(being){speed=1=2;}", {"Unknown syntax"}},
        {"function(being){speed+1;}", {"Input variable without equals"}},
        {"function(being){speed;}", {"Input variable without equals"}},
        {"function(being){brain_value=256;}", {"Brain value out of range", "Assign value failed"}},
        {"function(being){brain_z=32;brain_value=255;}",
         {"Brain location(s) out of range", "Assign value failed"}},
        {"function(being){if{}}", {"if/while not followed by ("}},
        {"while;", {"if/while not followed by ("}},
        {"function(5){}", {"Function isn't variable"}},
        {"function(being){run(7);}", {"Function isn't variable"}},
        {"function(a+b){}", {"Non-function applied"}},
        {"function(being){run(a+b);}", {"Non-function applied"}},
        {"function(a){}function(a){}function(being){}", {"Function defined prior"}},
        {"function(being){function(being){}}", {"Function defined prior"}},
        {"function(being){run(f);}function(f){}", {"Function out of range"}},
        {"function(being){f=65535*2;run(f);}", {"Function out of range"}},
        {"function(being){f=0-1;run(f);}", {"Function out of range"}},
        {"function(f){}function(being){run(f)}", {"Without ;"}},
        {"function(being){if(1)speed=1;}", {"Without {"}},
        {"function(f);function(being){}", {"Without {"}},
        {"function(weather){}function(being){}", {"Function setting failed"}},
        {sixteen_ifs + "function(being){}", {"Maximum braces reached", "Error starting being"}},
        {"function(being){}function(f){}", {"Code after being"}},
        {"function(being){function(f){}}", {"Code after being"}},
        {"function(being){if(0){", {"No } to end of file"}},
        {"function(being){speed=if;}", {"First value failed"}},
        {"function(being){test_x=16384;speed=test_z;}",
         {"Test value(s) out of range", "First value failed"}},
        {"function(being){speed=1+while;}", {"Second value failed"}},
        {"function(being){test_x=16384;speed=1+test_z;}",
         {"Test value(s) out of range", "Second value failed"}},
        // A loop condition tested again at its closing brace.
        {"function(being){while(test_z){test_x=16384;}}",
         {"Test value(s) out of range", "First value failed"}},
        {"function(being){speed=0-7/2;}", {"Wrong end"}},
        {"function(being){if(a+b+c){}}", {"Wrong end"}},
        {"function(f){}", {"No being code"}},
        {"function(being){while(1){}}", {script_budget_message}},
    };
    // Several cases turn on the order of the code: being runs as soon as it is reached, so a
    // function defined after it is still unknown to run(f), and a definition met after that start
    // is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        error_list_reset(test_world().errors);
        // run gives -2 when no script is loaded, so -1 shows that the text compiled and failed
        // only while running.
        EXPECT_EQ(run(c.text), -1);
        EXPECT_EQ(error_texts(), c.errors);
    }
}

TEST_F(script_run_test, messages_fit_the_error_list) {
    EXPECT_LE(std::string(script_budget_message).size(), 30u);
}

TEST_F(script_run_test, failed_run_stores_nothing_back) {
    // The three assignments succeed before run(f) fails on the undefined f. Values go back to the
    // being only after a run that ends without error, so all three are dropped, which the cycle
    // needs in order to hand an untouched being to native behaviour.
    EXPECT_EQ(run("function(being){speed=20;facing=5;energy=3;run(f);}"), -1);
    EXPECT_EQ(first().speed, 5);
    EXPECT_EQ(first().facing, 10);
    EXPECT_EQ(first().energy, 3000);
}

// The expected comparisons are those of testing the sign of a - b for less and of b - a for
// greater. hi - (-1) and -1 - hi both wrap to lo, which is negative, so hi is at once less and
// greater than -1. For 1 and lo, 1 - lo wraps to a negative number but lo - 1 wraps to hi, so only
// less holds.
TEST_F(script_run_test, operators_wrap_and_compare_by_the_wrapped_difference) {
    const std::int32_t lo = INT_MIN;
    const std::int32_t hi = INT_MAX;
    const struct {
        int op;
        std::int32_t a, b, value;
    } cases[] = {
        {script_op_minus, 5, 7, -2},
        {script_op_minus, lo, 1, hi},
        {script_op_plus, hi, 1, lo},
        {script_op_times, 65536, 65536, 0},
        {script_op_times, 65535, 65535, -131071},
        {script_op_and, 12, 10, 8},
        {script_op_xor, 12, 10, 6},
        {script_op_or, 12, 10, 14},
        {script_op_greater, 3, 2, 1},
        {script_op_greater, 2, 3, 0},
        {script_op_greater, 2, 2, 0},
        {script_op_less, 2, 3, 1},
        {script_op_less, 3, 2, 0},
        {script_op_less, 2, 2, 0},
        // Only the wrapped difference counts: the largest value is "smaller"
        // than -1, and 1 than the most negative value.
        {script_op_less, hi, -1, 1},
        {script_op_less, 1, lo, 1},
        {script_op_greater, 1, lo, 0},
        {script_op_greater, hi, -1, 1},
        {script_op_equal, lo, lo, 1},
        {script_op_equal, 1, 2, 0},
        {script_op_not_equal, 1, 2, 1},
        {script_op_not_equal, lo, lo, 0},
        {script_op_logical_and, 3, 5, 1},
        {script_op_logical_and, 0, 5, 0},
        {script_op_logical_or, 0, 5, 1},
        {script_op_logical_or, 0, 0, 0},
        {script_op_divide, 7, 2, 3},
        {script_op_divide, -7, 2, -3},
        {script_op_divide, 7, -2, -3},
        {script_op_divide, 5, 0, 0},
        {script_op_divide, 6, -1, -6},
        {script_op_divide, lo, 1, lo},
        // The one quotient that does not fit wraps to itself.
        {script_op_divide, lo, -1, lo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " on " << c.a << ", " << c.b);
        // 12345 is no case's result, so an operator that reports success without writing its value
        // is caught.
        std::int32_t value = 12345;
        ASSERT_TRUE(script_apply(c.op, c.a, c.b, value));
        EXPECT_EQ(value, c.value);
    }
    std::int32_t value = 0;
    // An assignment is not computed here, and 14 and 255 stand for no operator; the refusal is
    // told by the return value, so a caller has to test it before using value.
    EXPECT_FALSE(script_apply(script_op_assign, 1, 2, value));
    EXPECT_FALSE(script_apply(14, 1, 2, value));
    EXPECT_FALSE(script_apply(255, 1, 2, value));
}

TEST_F(script_run_test, division_edge_cases_in_a_script) {
    // 32768 * 32768 is 2^30, and doubling it wraps to INT_MIN. An expression takes a single
    // operator, so -7 / 2 has to be built in two statements; 0-7/2 would fail with Wrong end.
    ASSERT_EQ(run("function(being){lo=32768*32768;lo=lo+lo;m=0-1;q=lo/m;z=7/0;h=7/2;n=0-7;n=n/2;}"),
              0);
    EXPECT_EQ(var("lo"), INT_MIN);
    EXPECT_EQ(var("q"), INT_MIN);
    EXPECT_EQ(var("z"), 0);
    EXPECT_EQ(var("h"), 3);
    EXPECT_EQ(var("n"), -3);
}

// function(being) and the loop statement, 8190 passes of two statements, the
// closing brace of `being`: 16383 statements, then `extra`.
std::string counted_run(int passes, const std::string& extra) {
    // The count is 2 * passes + 3 plus the statements in extra, as each pass costs the assignment
    // and the closing brace that tests the condition again. i needs no start value because
    // variables begin at 0.
    return "function(being){while(i<" + std::to_string(passes) + "){i=i+1;}" + extra + "}";
}

TEST_F(script_run_test, statement_budget_ends_a_run_that_never_ends) {
    // 2 * 8190 + 3 + 1 = 16384 uses the budget up exactly and still succeeds.
    ASSERT_EQ(run(counted_run(8190, "x=1;")), 0); // 16384 statements
    EXPECT_EQ(var("i"), 8190);
    // 16384 / 1024 = 16, so the last statement of the budget pauses too.
    EXPECT_EQ(script_pauses, 16);

    EXPECT_EQ(run(counted_run(8190, "x=1;y=1;")), -1); // one more
    EXPECT_EQ(error_texts(), lines{script_budget_message});

    // A run that never ends fails after the budget, pausing on the way.
    error_list_reset(test_world().errors);
    script_pauses = 0;
    // Statements in called functions count toward the same budget. The run also ends with the
    // budget message and not Maximum braces reached, which shows that each return from a call
    // frees its place on the brace stack.
    EXPECT_EQ(run("function(f){run(g);}function(g){}function(being){while(1){run(f);}}"), -1);
    EXPECT_EQ(error_texts(), lines{script_budget_message});
    EXPECT_EQ(script_pauses, 16);
}

TEST_F(script_run_test, a_run_pauses_every_1024_statements) {
    ASSERT_EQ(run(counted_run(510, "")), 0); // 1023 statements
    // Two runs of 1023 statements make 2046 in all, so a count carried over would have paused at
    // the 1024th.
    ASSERT_EQ(script_run_being(test_world(), *script_loaded(test_world()), 0), 0);
    EXPECT_EQ(script_pauses, 0); // the count starts again with each run
    ASSERT_EQ(run(counted_run(510, "x=1;")), 0);
    EXPECT_EQ(script_pauses, 1);
    // Adds two pauses, at 1024 and 2048, to the one from the run before, because script_pauses
    // runs on across the test.
    ASSERT_EQ(run(counted_run(1022, "x=1;")), 0); // 2048
    EXPECT_EQ(script_pauses, 3);
}

TEST_F(script_run_test, brace_stack_holds_sixteen_blocks) {
    std::string fifteen;
    for (int i = 0; i < 15; ++i) fifteen += "if(1){";
    // The body of `being` and fifteen blocks inside it are sixteen.
    ASSERT_EQ(run("function(being){" + fifteen + "speed=7;"), 0);
    EXPECT_EQ(first().speed, 7);
    EXPECT_EQ(run("function(being){" + fifteen + "if(1){speed=7;}"), -1);
    EXPECT_EQ(error_texts(), lines{"Maximum braces reached"});
}

TEST_F(script_run_test, skip_past_the_code_reads_zeros_up_to_the_limit) {
    // The skipped block's closing brace is missing; the scan crosses the
    // numbers table (which holds a '}' byte, 125) and the zeros after it.
    ASSERT_EQ(script_load_text("function(being){a=125;if(0){"), 0);
    EXPECT_EQ(script_run_being(test_world(), *script_loaded(test_world()), 0), 0);
    // Without the 125 nothing after the code looks like a brace, so the scan runs to the limit and
    // the run fails.
    ASSERT_EQ(script_load_text("function(being){if(0){"), 0);
    EXPECT_EQ(script_run_being(test_world(), *script_loaded(test_world()), 0), -1);
    EXPECT_EQ(error_texts(), lines{"No } to end of file"});

    // A block whose code reaches the limit finds no brace beyond it.
    error_list_reset(test_world().errors);
    std::string filler;
    // The filler holds no brace and is never executed, since if(0) skips it; with the 22
    // characters before it the text ends 8 short of the limit.
    for (int i = 0; i < script_code_limit - 30; ++i) filler += i % 2 == 0 ? ';' : ')';
    ASSERT_EQ(script_load_text("function(being){if(0){" + filler), 0);
    EXPECT_EQ(script_run_being(test_world(), *script_loaded(test_world()), 0), -1);
    EXPECT_EQ(error_texts(), lines{"No } to end of file"});
}

} // namespace
