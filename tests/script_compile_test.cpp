// The script compiler: classes, tokens, the byte-code image, the numbers and
// names tables, every compile message, and the loader.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory.h"
#include "tests/script_fixture.h"

namespace {

using script_compile_test = script_world;

std::vector<int> image_of(const script_program& s) {
    return std::vector<int>(s.image, s.image + s.length);
}

std::vector<int> parse_bytes(const std::string& text) {
    std::vector<int> bytes;
    std::istringstream in(text);
    int b = 0;
    while (in >> b) bytes.push_back(b);
    return bytes;
}

TEST_F(script_compile_test, worked_example_gives_the_exact_image) {
    ASSERT_EQ(script_load_text("function(being){speed=5;}"), 0);
    const script_program& s = *script_loaded(test_world());
    EXPECT_EQ(s.length, 21);
    EXPECT_EQ(image_of(s),
              parse_bytes("17 0 116 0 40 116 47 41 123 116 38 61 13 110 1 59 125 2 0 5 0"));
    EXPECT_EQ(script_code_length(s), 17);
    // The rest of the image is zero: skips past the end read zeros.
    for (int i = s.length; i < script_image_size; ++i) ASSERT_EQ(s.image[i], 0) << i;
    EXPECT_TRUE(error_texts().empty());
}

TEST_F(script_compile_test, images_of_small_texts) {
    const struct {
        const char* text;
        const char* image;
    } cases[] = {
        // Blanks, line ends and comments go before compiling.
        {"  /* nothing */ \r\n\t", "2 0 1 0"},
        {"a>b", "8 0 116 48 61 6 116 49 1 0"},
        // Digits end a name: brain_x1 is brain_x, then the number 1.
        {"brain_x1", "6 0 116 40 110 1 2 0 1 0"},
        // White space separates nothing.
        {"spe ed", "4 0 116 38 1 0"},
        // A run of punctuation is one token of one byte per character.
        {"))((;;{}", "10 0 41 41 40 40 59 59 123 125 1 0"},
        // The same number twice has one index; 0 is always index 0.
        {"7;0;7;007;65535", "16 0 110 1 59 110 0 59 110 1 59 110 1 59 110 2 3 0 7 0 255 255"},
        // Operator characters in a row are one token: "==" is one operator.
        {"a==b", "8 0 116 48 61 8 116 49 1 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        script_names_reset(test_world());
        ASSERT_EQ(script_load_text(c.text), 0) << testing::PrintToString(error_texts());
        EXPECT_EQ(image_of(*script_loaded(test_world())), parse_bytes(c.image));
    }
}

TEST_F(script_compile_test, every_operator_text_and_character_class) {
    for (int op = 0; op < script_operator_count; ++op) {
        SCOPED_TRACE(script_operators[op]);
        const std::string text = std::string("a") + script_operators[op] + "b";
        ASSERT_EQ(script_load_text(text), 0);
        EXPECT_EQ(script_loaded(test_world())->image[4], script_kind_operator);
        EXPECT_EQ(script_loaded(test_world())->image[5], op);
    }
    const std::string operator_chars = "!&*+-/<=>^|";
    for (int c = 0; c < 256; ++c) {
        char expected = 'F';
        if (operator_chars.find(static_cast<char>(c)) != std::string::npos && c != 0)
            expected = '=';
        if (c == '(' || c == ')' || c == '{' || c == '}') expected = static_cast<char>(c);
        if (c == ';') expected = ';';
        if (c >= '0' && c <= '9') expected = 'n';
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') expected = 't';
        EXPECT_EQ(script_char_class(static_cast<std::uint8_t>(c)), expected) << c;
    }
}

TEST_F(script_compile_test, every_compile_message) {
    const std::string name30(30, 'q');
    const struct {
        std::string text;
        const char* message;
    } cases[] = {
        {"speed=5#;", "Unknown syntax"},
        {"a<=b", "Unknown syntax"}, // "<=" is no operator
        {"a=-1", "Unknown syntax"}, // no unary minus after an operator
        {"a!b", "Unknown syntax"},
        {"x" + name30, "Maximum script size reached"},
        {std::string(31, '7'), "Maximum script size reached"},
        {"65536", "Number out of range"},
        {"4294967296", "Number out of range"},
        {"000000000000000000000000065536", "Number out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        error_list_reset(test_world().errors);
        EXPECT_EQ(script_load_text(c.text), -1);
        EXPECT_EQ(script_loaded(test_world()), nullptr);
        EXPECT_EQ(error_texts(), std::vector<std::string>{c.message});
    }
    // The longest name and the largest number compile.
    EXPECT_EQ(script_load_text(name30 + "=65535;"), 0);
}

// `n` one-byte items; a run of one class is one token, so alternate two.
std::string punctuation(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += i % 2 == 0 ? ';' : ')';
    return text;
}

TEST_F(script_compile_test, code_fills_up_to_one_byte_below_the_limit) {
    ASSERT_EQ(script_load_text(punctuation(script_code_limit - 3)), 0);
    EXPECT_EQ(script_code_length(*script_loaded(test_world())), script_code_limit - 1);
    EXPECT_EQ(script_load_text(punctuation(script_code_limit - 2)), -1);
    EXPECT_EQ(error_texts(), std::vector<std::string>{"Maximum script size reached"});
    // A two-byte item whose index byte would reach the limit fails too.
    error_list_reset(test_world().errors);
    EXPECT_EQ(script_load_text(punctuation(script_code_limit - 4) + "a"), -1);
    EXPECT_EQ(error_texts(), std::vector<std::string>{"Maximum script size reached"});
    // A token of 30 characters of one class is the longest.
    EXPECT_EQ(script_load_text(std::string(30, ';')), 0);
}

TEST_F(script_compile_test, numbers_table_holds_256_entries) {
    std::string text;
    for (int n = 1; n <= 255; ++n) text += std::to_string(n) + ";";
    ASSERT_EQ(script_load_text(text), 0);
    const script_program& s = *script_loaded(test_world());
    const std::int32_t table = script_code_length(s);
    EXPECT_EQ(s.image[table] | (s.image[table + 1] << 8), 256);
    EXPECT_EQ(s.length, table + 512);
    EXPECT_EQ(s.image[table + 2 * 255], 255);
    // Old numbers are found again; one more new number is refused.
    EXPECT_EQ(script_load_text(text + "0;255;1"), 0);
    EXPECT_EQ(script_load_text(text + "256"), -1);
    EXPECT_EQ(error_texts(), std::vector<std::string>{"Maximum numbers reached"});
}

TEST_F(script_compile_test, names_keep_their_index_across_loads_until_the_table_is_full) {
    ASSERT_EQ(script_load_text("alpha;beta"), 0);
    EXPECT_EQ(script_loaded(test_world())->image[3], 48);
    EXPECT_EQ(script_loaded(test_world())->image[6], 49);
    ASSERT_EQ(script_load_text("gamma;beta;speed"), 0);
    EXPECT_EQ(script_loaded(test_world())->image[3], 50);
    EXPECT_EQ(script_loaded(test_world())->image[6], 49);
    EXPECT_EQ(script_loaded(test_world())->image[9], 38);
    EXPECT_EQ(script_names(test_world()).count, 51u);

    // 205 more names fill the table; a later load of other names fails.
    std::string text;
    for (int i = 0; i < 205; ++i) {
        const char name[5] = {'n', static_cast<char>('a' + i / 26), static_cast<char>('a' + i % 26),
                              ';', 0};
        text += name;
    }
    ASSERT_EQ(script_load_text(text), 0);
    EXPECT_EQ(script_names(test_world()).count, 256u);
    EXPECT_EQ(script_load_text("alpha;gamma;being"), 0); // names in use are found
    EXPECT_EQ(script_load_text("delta"), -1);
    EXPECT_EQ(error_texts(), std::vector<std::string>{"Maximum variables reached"});
    EXPECT_EQ(script_names(test_world()).count, 256u);
    EXPECT_STREQ(script_names(test_world()).names[255], "nhw");
}

TEST_F(script_compile_test, builtin_names_and_their_indexes) {
    const script_name_table& t = script_names(test_world());
    EXPECT_EQ(t.count, 48u);
    EXPECT_STREQ(t.names[0], "function");
    EXPECT_STREQ(t.names[12], "biology_total_sun");
    EXPECT_STREQ(t.names[21], "biology_output");
    EXPECT_STREQ(t.names[35], "brain_value");
    EXPECT_STREQ(t.names[43], "select_being");
    EXPECT_STREQ(t.names[46], "biology_operator");
    EXPECT_STREQ(t.names[47], "being");
    // Zero-filled to 32 bytes, as names are compared whole.
    for (int i = 0; i < 48; ++i) {
        const std::size_t n = std::strlen(t.names[i]);
        for (std::size_t k = n; k < 32; ++k) ASSERT_EQ(t.names[i][k], 0) << t.names[i];
    }
}

TEST_F(script_compile_test, loader_keeps_or_drops_the_script_in_place) {
    ASSERT_EQ(script_load_text("function(being){speed=5;}"), 0);
    script_program* before = script_loaded(test_world());
    ASSERT_NE(before, nullptr);

    std::uint8_t byte = 'a';
    EXPECT_EQ(file_load_script(test_world(), nullptr, 10), -1);
    EXPECT_EQ(file_load_script(test_world(), &byte, 0), -1);
    EXPECT_EQ(error_texts(),
              (std::vector<std::string>{"No file allocated *", "No file presented"}));
    EXPECT_EQ(script_loaded(test_world()), before);

    // A load that reaches the compile replaces the script, even when it fails.
    EXPECT_EQ(script_load_text("speed=5$"), -1);
    EXPECT_EQ(script_loaded(test_world()), nullptr);
    EXPECT_EQ(script_load_text("function(being){}"), 0);
    EXPECT_NE(script_loaded(test_world()), nullptr);
}

TEST_F(script_compile_test, loader_strips_the_buffer_in_place) {
    std::string text = "function ( being ) /* entry */ {\r\n\tspeed = 5 ;\r\n}\r\n";
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    ASSERT_EQ(
        file_load_script(test_world(), bytes.data(), static_cast<std::uint32_t>(bytes.size())), 0);
    EXPECT_EQ(image_of(*script_loaded(test_world())),
              parse_bytes("17 0 116 0 40 116 47 41 123 116 38 61 13 110 1 59 125 2 0 5 0"));
    const std::string stripped(bytes.begin(), bytes.begin() + 25);
    EXPECT_EQ(stripped, "function(being){speed=5;}");
}

// A script that names brain_value in any way reads or writes brain cells,
// so its world must sweep its brains; the test reads the image item by item,
// so an index byte that happens to equal a kind byte or brain_value's index
// does not count.
TEST_F(script_compile_test, a_script_touches_brains_when_it_names_brain_value_anywhere) {
    // Numbers 1..117 take indexes 1..117: one is 35, brain_value's index, and
    // one is 116, the byte of a name item.
    std::string many_numbers = "function(being){";
    for (int n = 1; n <= 117; ++n) many_numbers += "x=" + std::to_string(n) + ";";
    many_numbers += "brain_x=brain_y;}";
    const struct {
        std::string text;
        bool touches;
    } cases[] = {
        {"function(being){speed=5;}", false},
        {"function(being){brain_x=1;brain_y=2;brain_z=3;}", false},
        {"function(being){food=brain_value;}", true},
        {"function(being){brain_value=7;}", true},
        {"function(being){if(brain_value>3){speed=1;}}", true},
        {"function(brain_value){speed=1;}function(being){speed=2;}", true},
        {"function(being){run(brain_value);}", true},
        {many_numbers, false},
        {many_numbers + "function(x){brain_value=1;}", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 70));
        ASSERT_EQ(script_load_text(c.text), 0) << testing::PrintToString(error_texts());
        EXPECT_EQ(script_names_name(*script_loaded(test_world()), script_brain_value), c.touches);
        EXPECT_EQ(test_world().behaviour.touches_brains, c.touches);
    }
    script_release(test_world());
    EXPECT_FALSE(test_world().behaviour.touches_brains);
}

TEST_F(script_compile_test, compile_without_memory_fails_silently) {
    memory_set_limit(1024);
    const std::uint8_t text[] = "being";
    script_compiler compiler{script_names(test_world()), test_world().errors};
    EXPECT_EQ(script_compile(compiler, text, 5), nullptr);
    memory_set_limit(0);
    EXPECT_TRUE(error_texts().empty());
}

} // namespace
