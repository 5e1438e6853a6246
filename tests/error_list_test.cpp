// The error list: truncation, the overflow slot and the reset.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/error_list.h"
#include "tests/test_world.h"

namespace {

// Checks a bounded error list by reporting numbered messages and reading them back. The tests
// share one list, test_world().errors, which the fixture empties before and after each of them, so
// no test inherits another's lines. Eighteen messages are kept; the nineteenth report puts the
// notice in an extra slot, and later ones change nothing. Once eighteen are kept, the extra slot
// counts as a shown line, whether or not it holds the notice.
constexpr const char notice[] = " ** Maximum errors reached **";

std::string message(int i) {
    return "error " + std::to_string(i);
}

class ErrorList : public testing::Test {
  protected:
    void SetUp() override { error_list_reset(test_world().errors); }
    void TearDown() override { error_list_reset(test_world().errors); }

    // Numbers its messages from 0 on every call. A failed assertion here returns from this helper
    // only, and the calling test goes on.
    void fill(int count) {
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(report_error(test_world().errors, message(i).c_str()), -1);
    }
};

} // namespace

TEST_F(ErrorList, StartsEmptyAndKeepsAtMostThirtyCharacters) {
    EXPECT_EQ(error_lines(test_world().errors), 0);
    const std::string thirty = "Brain location(s) out of range";
    ASSERT_EQ(thirty.size(), 30u);
    struct text_case {
        std::string text, kept;
    };
    const text_case cases[] = {
        {"", ""},
        {"x", "x"},
        {thirty, thirty},
        {thirty + "!", thirty},
        {std::string(200, 'q'), std::string(30, 'q')},
    };
    int slot = 0;
    for (const text_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "message of " << c.text.size() << " characters");
        EXPECT_EQ(report_error(test_world().errors, c.text.c_str()), -1);
        ASSERT_EQ(error_lines(test_world().errors), slot + 1);
        EXPECT_EQ(std::string(error_line(test_world().errors, slot)), c.kept);
        // The terminator sits right after the kept text: 200 characters are cut to 30, so index 30
        // of that slot must be zero.
        EXPECT_EQ(test_world().errors.slots[slot][c.kept.size()], '\0');
        ++slot;
    }
}

TEST_F(ErrorList, EighteenthFillsTheListNineteenthWritesTheNotice) {
    fill(17);
    EXPECT_EQ(test_world().errors.count, 17);
    EXPECT_EQ(error_lines(test_world().errors), 17);

    EXPECT_EQ(report_error(test_world().errors, message(17).c_str()), -1);
    EXPECT_EQ(test_world().errors.count, 18);
    EXPECT_STREQ(error_line(test_world().errors, 17), message(17).c_str());

    EXPECT_EQ(report_error(test_world().errors, "lost message"), -1);
    EXPECT_EQ(test_world().errors.count, 18);
    const std::vector<std::string> lines = test_error_texts(test_world().errors);
    ASSERT_EQ(lines.size(), 19u);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(i)], message(i));
    EXPECT_EQ(lines[18], notice);
    // At 29 characters the notice fits within the limit of 30, so it is stored uncut.
    EXPECT_EQ(std::strlen(notice), 29u);

    // Further reports are lost and change nothing that is shown.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(report_error(test_world().errors, "also lost, and far too long to fit"), -1);
    EXPECT_EQ(test_error_texts(test_world().errors), lines);
    EXPECT_EQ(test_world().errors.count, 18);
}

TEST_F(ErrorList, ResetStartsAFreshListWithNoEarlierLine) {
    // 25 reports pass the eighteen kept, so the overflow slot holds the notice when the reset
    // comes.
    fill(25);
    error_list_reset(test_world().errors);
    EXPECT_EQ(error_lines(test_world().errors), 0);
    EXPECT_EQ(report_error(test_world().errors, "fresh"), -1);
    EXPECT_EQ(test_error_texts(test_world().errors), std::vector<std::string>{"fresh"});

    // A new list of exactly eighteen shows its overflow slot, which must not
    // hold the notice of the list before the reset.
    fill(17);
    const std::vector<std::string> lines = test_error_texts(test_world().errors);
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_EQ(lines[0], "fresh");
    // "fresh" took slot 0, so messages 0 to 16 land in slots 1 to 17.
    EXPECT_EQ(lines[17], message(16));
    EXPECT_EQ(lines[18], "");
}

TEST_F(ErrorList, EveryWorldStartEmptiesTheList) {
    test_world_flat();
    for (int kind : {sim_kind_rebuild, sim_kind_new, sim_kind_first}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        // Twenty reports leave the notice written too, so each kind of start meets a full list.
        fill(20);
        ASSERT_NE(sim_init(test_world(), kind, 0x00050006u), nullptr);
        EXPECT_EQ(error_lines(test_world().errors), 0);
    }
    sim_close(test_world());
}
