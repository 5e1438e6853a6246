// The text stripper, the table-driven readers and the text writers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/error_list.h"
#include "file/text.h"
#include "tests/test_world.h"

namespace {

// A text that owns its bytes.
struct owned_text {
    // The text buffer points into this vector, so the vector must not grow once the constructor is
    // done, and a copy of an owned_text would still point at the bytes of the original.
    std::vector<std::uint8_t> bytes;
    text_buffer text;

    // Without a capacity the buffer is as long as the string, which suits reading. With one, the
    // buffer's size is the room for writing: ("", 4) gives four zero bytes, size 4 and position 0.
    explicit owned_text(const std::string& s, std::uint32_t capacity = 0)
        : bytes(s.begin(), s.end()) {
        // Growing may move the bytes, so it has to come before their address is taken.
        if (capacity > bytes.size()) bytes.resize(capacity);
        text = {capacity != 0 ? capacity : static_cast<std::uint32_t>(s.size()), 0, bytes.data()};
    }
    // Goes by size, which stripping shortens; written() goes by position, which each write moves
    // on. Using the wrong one would show leftover bytes or cut the text.
    std::string held() const {
        return std::string(reinterpret_cast<const char*>(bytes.data()), text.size);
    }
    std::string written() const {
        return std::string(reinterpret_cast<const char*>(bytes.data()), text.position);
    }
};

std::string stripped(const std::string& s) {
    owned_text t(s);
    text_strip(t.text);
    return t.held();
}

// Two kinds of block: "one" with a two-byte pair and a byte, "two" with one
// two-byte value.
const file_field test_table[] = {
    {{'o', 'n', 'e', '{'}, 1, file_type_block, 0, 0},
    {{'p', 'a', 'r', '='}, 1, file_type_two, 2, 0},
    {{'b', 'y', 't', '='}, 1, file_type_byte, 1, 4},
    {{'t', 'w', 'o', '{'}, 2, file_type_block, 0, 0},
    {{'v', 'a', 'l', '='}, 2, file_type_two, 1, 6},
    {{'b', 'a', 'd', '='}, 2, 5, 1, 8},
    {{0, 0, 0, 0}, 0, 0, 0, 0},
};

// Copies the two bytes out rather than casting the pointer, so the record needs no particular
// alignment.
std::uint16_t word_at(const std::uint8_t* record, int offset) {
    std::uint16_t w;
    std::memcpy(&w, record + offset, 2);
    return w;
}

class TextTest : public ::testing::Test {
  protected:
    // The error list belongs to the world all tests of the process share, so messages left by an
    // earlier test would be counted here.
    void SetUp() override { error_list_reset(test_world().errors); }
};

TEST_F(TextTest, StripRemovesWhiteSpaceAndComments) {
    struct strip_case {
        const char* name;
        std::string in;
        std::string out;
    };
    const strip_case cases[] = {
        {"only blanks and comments", " \t\r\n\v\f/* note */  /**/\r\n", ""},
        {"white space inside numbers", "ab c\td\n1 2;", "abcd12;"},
        {"comment between keys", "sim{/*x*/sig=1;", "sim{sig=1;"},
        {"unclosed comment", "keep/* all of this is gone", "keep"},
        {"unclosed comment as the last two bytes", "keep/*", "keep"},
        {"slash star slash opens and does not close", "a/*/b", "a"},
        {"slash star star slash is a whole comment", "a/**/b", "ab"},
        {"stars inside a comment", "a/* ** * */b", "ab"},
        {"a slash as the last byte stays", "a/", "a/"},
        {"a slash before white space keeps the slash", "a/ b", "a/b"},
        {"two slashes and a star open nothing", "//*x", "//*x"},
        {"a slash pair is not looked at again", "//**/", "//**/"},
        {"empty text", "", ""},
    };
    for (const strip_case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(stripped(c.in), c.out);
    }
}

TEST_F(TextTest, ReadByteGivesZeroAtTheEndWithoutAdvancing) {
    owned_text t("ab");
    EXPECT_EQ(text_read_byte(t.text), 'a');
    EXPECT_EQ(text_read_byte(t.text), 'b');
    EXPECT_EQ(text_read_byte(t.text), 0);
    EXPECT_EQ(text_read_byte(t.text), 0);
    EXPECT_EQ(t.text.position, 2u);
}

TEST_F(TextTest, FindKeyGivesTheIndexTheEndTheCloseOrMinusOne) {
    struct key_case {
        std::string text;
        int result;
    };
    // Results from 0 up are positions in test_table. A zero byte counts as the end just as running
    // out of bytes does, and its case gives the length 5 because a plain literal would stop at
    // that zero. The end is reported only before a key's first byte: "on" is cut inside a key and
    // gives -1.
    const key_case cases[] = {
        {"one{", 0},    {"bad=", 5},
        {"val=", 4},    {"};", text_block_close},
        {"", text_end}, {std::string("\0one{", 5), text_end},
        {"xyz=", -1},   {"on", -1},
        {"}x", -1},     {"}", -1},
    };
    for (const key_case& c : cases) {
        SCOPED_TRACE("text \"" + c.text + "\"");
        owned_text t(c.text);
        EXPECT_EQ(text_find_key(t.text, test_table), c.result);
    }
    // Nothing resets the list inside the loop, so this covers all the cases at once.
    EXPECT_EQ(error_lines(test_world().errors), 0) << "an unknown key has no message";
}

TEST_F(TextTest, ReadValueChecksDigitsRangeAndSeparator) {
    struct value_case {
        const char* text;
        std::uint8_t type;
        int result;
        std::uint32_t value; // when the result is 0
        const char* message; // when it is -1
    };
    // Added to a type, this flag makes a comma the required separator instead of a semicolon, as
    // between the two elements of a pair.
    const std::uint8_t more = text_more_elements;
    // The two six-digit numbers fail differently because five digits are taken and the range is
    // judged before the separator. 99999 is already too big, while 65535 fits and leaves a 0 where
    // the semicolon should be.
    const value_case cases[] = {
        {"65535;", file_type_two, 0, 65535, nullptr},
        {"0;", file_type_two, 0, 0, nullptr},
        {"007;", file_type_two, 0, 7, nullptr},
        {"12,", static_cast<std::uint8_t>(file_type_two | more), 0, 12, nullptr},
        {"255;", file_type_byte, 0, 255, nullptr},
        {"65536;", file_type_two, -1, 0, "Expected two byte too big"},
        {"999999;", file_type_two, -1, 0, "Expected two byte too big"},
        {"655350;", file_type_two, -1, 0, "Number ends incorrectly"},
        {"256;", file_type_byte, -1, 0, "Expected byte too big"},
        {"12;", static_cast<std::uint8_t>(file_type_two | more), -1, 0, "Number ends incorrectly"},
        {"12,", file_type_two, -1, 0, "Number ends incorrectly"},
        {"12", file_type_two, -1, 0, "Number ends incorrectly"},
        {"-1;", file_type_two, -1, 0, "Expected number not found"},
        {";", file_type_byte, -1, 0, "Expected number not found"},
        {"", file_type_two, -1, 0, "Expected number not found"},
        {"1;", 3, -1, 0, "Type not found"},
        {"1;", 0, -1, 0, "Type not found"},
    };
    for (const value_case& c : cases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\" type " + std::to_string(c.type));
        // A failing case must leave exactly one message, so those of the case before have to go
        // first.
        error_list_reset(test_world().errors);
        owned_text t(c.text);
        // The filler shows which bytes were written: after a one-byte read the second must still
        // be 0xAA.
        std::uint8_t out[2] = {0xAA, 0xAA};
        EXPECT_EQ(text_read_value(t.text, c.type, out, test_world().errors), c.result);
        if (c.result == 0) {
            // The mask compares only the low three bits of the type, so that a flag above them
            // does not change the width checked.
            const std::uint32_t got = (c.type & 7) == file_type_byte ? out[0] : word_at(out, 0);
            EXPECT_EQ(got, c.value);
            if ((c.type & 7) == file_type_byte) {
                EXPECT_EQ(out[1], 0xAA) << "one byte only";
            }
            EXPECT_EQ(error_lines(test_world().errors), 0);
        } else {
            ASSERT_EQ(test_error_texts(test_world().errors), std::vector<std::string>{c.message});
        }
    }
}

TEST_F(TextTest, ReadValueStopsRightAfterTheBadByte) {
    // The reader takes '1', '2' and then 'x', which is neither digit nor separator; "3;" is left
    // unread.
    owned_text t("12x3;");
    std::uint8_t out[2];
    EXPECT_EQ(text_read_value(t.text, file_type_two, out, test_world().errors), -1);
    EXPECT_EQ(t.text.position, 3u) << "the reader never skips ahead";
}

TEST_F(TextTest, ReadBlockReadsFieldsInAnyOrderLastValueWinning) {
    // The second "one{" opens no inner block: naming the block's own kind again is accepted, and
    // the single "};" after it closes the whole block. The start of another kind there is an
    // error, as ReadBlockFailures checks.
    owned_text t("one{byt=9;par=1,2;par=3,4;one{};two{val=77;};");
    // Both blocks are read into the same bytes, at the offsets of the table: the pair at 0 and 2,
    // byt at 4, val at 6.
    std::uint8_t staging[16] = {};
    // The result is the kind number from the table, not the position of the entry: "two{" is entry
    // 3 but gives 2.
    EXPECT_EQ(text_read_block(t.text, staging, test_table, test_world().errors), 1);
    EXPECT_EQ(word_at(staging, 0), 3);
    EXPECT_EQ(word_at(staging, 2), 4);
    EXPECT_EQ(staging[4], 9);
    EXPECT_EQ(text_read_block(t.text, staging, test_table, test_world().errors), 2);
    EXPECT_EQ(word_at(staging, 6), 77);
    EXPECT_EQ(word_at(staging, 0), 3) << "fields a block does not name keep their bytes";
    EXPECT_EQ(text_read_block(t.text, staging, test_table, test_world().errors), text_end);
    EXPECT_EQ(error_lines(test_world().errors), 0);
}

TEST_F(TextTest, ReadBlockFailures) {
    struct block_case {
        const char* name;
        const char* text;
        int result;
        const char* message; // nullptr: none
    };
    // A text cut inside a key gives -1, but one cut between keys gives text_end, the same as an
    // empty text, so that result alone does not tell a caller that a block was left open. In
    // "par=1;2;" the first of two elements needs a comma after it.
    const block_case cases[] = {
        {"a field key first", "par=1,2;};", -1, "{ expected in the file"},
        {"a key of another kind", "one{val=1;};", -1, "Wrong start in file"},
        {"another block's start", "one{two{};", -1, "Wrong start in file"},
        {"an unknown key", "one{zzz=1;};", -1, nullptr},
        {"a cut key", "one{pa", -1, nullptr},
        {"a close brace without semicolon", "one{}x", -1, nullptr},
        {"a bad element", "one{par=1;2;};", -1, "Number ends incorrectly"},
        {"an unknown type", "two{bad=1;};", -1, "Type not found"},
        {"a close where a block begins", "};", text_no_start, nullptr},
        {"a block cut between keys", "one{par=1,2;", text_end, nullptr},
        {"an empty text", "", text_end, nullptr},
    };
    for (const block_case& c : cases) {
        SCOPED_TRACE(c.name);
        error_list_reset(test_world().errors);
        owned_text t(c.text);
        std::uint8_t staging[16] = {};
        EXPECT_EQ(text_read_block(t.text, staging, test_table, test_world().errors), c.result);
        if (c.message != nullptr) {
            EXPECT_EQ(test_error_texts(test_world().errors), std::vector<std::string>{c.message});
        } else {
            EXPECT_EQ(error_lines(test_world().errors), 0);
        }
    }
}

TEST_F(TextTest, WriteAppendsLineEndsAndTabs) {
    owned_text t("", 32);
    // The flags add their bytes in a fixed order, line end and then tab, so the tab indents the
    // next line.
    EXPECT_EQ(text_write(t.text, "ab", text_line_end | text_tab, test_world().errors), 0);
    EXPECT_EQ(text_write(t.text, "", text_line_end, test_world().errors), 0);
    EXPECT_EQ(text_write(t.text, "c", 0, test_world().errors), 0);
    EXPECT_EQ(t.written(), "ab\r\n\t\r\nc");
}

TEST_F(TextTest, WriteStopsAtTheCapacityKeepingWhatFitted) {
    struct overflow_case {
        const char* text;
        int flags;
        std::string kept;
    };
    // With room for 4 bytes, "abc" and its line end need 5, so the carriage return stays without
    // its line feed. A failed write is not undone.
    const overflow_case cases[] = {
        {"abcdef", 0, "abcd"},
        {"abc", text_line_end, "abc\r"},
        {"ab", text_line_end | text_tab, "ab\r\n"},
    };
    for (const overflow_case& c : cases) {
        SCOPED_TRACE(c.text);
        error_list_reset(test_world().errors);
        owned_text t("", 4);
        EXPECT_EQ(text_write(t.text, c.text, c.flags, test_world().errors), -1);
        EXPECT_EQ(t.text.position, 4u);
        EXPECT_EQ(t.written(), c.kept);
        EXPECT_EQ(test_error_texts(test_world().errors),
                  std::vector<std::string>{"Attempted file overwrite"});
    }
}

TEST_F(TextTest, WriteNumberInDecimal) {
    struct number_case {
        std::int32_t value;
        char separator;
        int flags;
        std::string out;
    };
    // A separator of 0 writes none. The lowest value is spelled as a subtraction because
    // 2147483648 does not fit an int, and its digits cannot be had by negating it in 32 bits.
    const number_case cases[] = {
        {0, ';', 0, "0;"},
        {65535, ',', 0, "65535,"},
        {7, 0, 0, "7"},
        {-42, ';', text_line_end, "-42;\r\n"},
        {2147483647, 0, 0, "2147483647"},
        {-2147483647 - 1, ';', 0, "-2147483648;"},
    };
    for (const number_case& c : cases) {
        SCOPED_TRACE(c.out);
        owned_text t("", 32);
        EXPECT_EQ(text_write_number(t.text, c.value, c.separator, c.flags, test_world().errors), 0);
        EXPECT_EQ(t.written(), c.out);
    }
}

TEST_F(TextTest, WriteBlockWritesEveryFieldOfItsKindThenReadsBack) {
    std::uint8_t record[16] = {};
    // The pair takes both ends of the two-byte range. The 300 belongs to kind 2 and must not show
    // up when kind 1 is written.
    const std::uint16_t a = 65535, b = 0, v = 300;
    std::memcpy(record + 0, &a, 2);
    std::memcpy(record + 2, &b, 2);
    record[4] = 255;
    std::memcpy(record + 6, &v, 2);
    const char* const texts[5] = {"T", "V", "C", "A", "R"};
    owned_text t("", 256);
    EXPECT_EQ(text_write_block(t.text, record, test_table, texts, 1, test_world().errors), 0);
    EXPECT_EQ(t.written(), "one{\r\n\tpar=65535,0;\r\n\tbyt=255;\r\n};\r\n\r\n");

    // Reading needs a fresh buffer, since the position of the first is at its end and its size is
    // the full 256 bytes.
    owned_text back(t.written());
    text_strip(back.text);
    std::uint8_t staging[16] = {};
    EXPECT_EQ(text_read_block(back.text, staging, test_table, test_world().errors), 1);
    // Five bytes are all that kind 1 covers: four for the pair and one for byt. The value at 6 was
    // never written out, so comparing further would fail.
    EXPECT_EQ(std::memcmp(staging, record, 5), 0);
}

TEST_F(TextTest, WriteHeaderComment) {
    const char* const texts[5] = {"Title ", "1.0", "(c) ", "me. ", "Rights."};
    owned_text t("", 256);
    // Kind 0 writes the comment from the five texts alone, so the record may be null.
    EXPECT_EQ(text_write_block(t.text, nullptr, test_table, texts, 0, test_world().errors), 0);
    EXPECT_EQ(t.written(), "/*\r\n\tTitle 1.0\r\n\t(c) me. Rights.\r\n*/\r\n\r\n");
    EXPECT_EQ(stripped(t.written()), "");
}

TEST_F(TextTest, WriteBlockOfAnUnknownKind) {
    const char* const texts[5] = {"", "", "", "", ""};
    owned_text t("", 64);
    // No entry of the table has kind 9, so the write fails before adding a byte.
    std::uint8_t record[16] = {};
    EXPECT_EQ(text_write_block(t.text, record, test_table, texts, 9, test_world().errors), -1);
    EXPECT_EQ(test_error_texts(test_world().errors),
              std::vector<std::string>{"File command not found"});
    EXPECT_EQ(t.text.position, 0u);
}

} // namespace
