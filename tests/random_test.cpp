// The shared generator: its sequences, its one reseeding and its state words.
#include <gtest/gtest.h>

#include <cstdint>

#include "sim/land.h"

namespace {

land land_with_state(std::uint16_t s0, std::uint16_t s1) {
    land l{};
    l.random_state[0] = s0;
    l.random_state[1] = s1;
    return l;
}

} // namespace

TEST(Random, AllZeroStateIsReplacedByTheFixedPair) {
    land l = land_with_state(0, 0);
    const std::uint16_t expected[] = {19883, 1874, 61871, 61958, 23289, 9210};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(math_random(l), expected[i]) << "draw " << i;
        if (i == 0) {
            EXPECT_EQ(l.random_state[0], 19883);
            EXPECT_EQ(l.random_state[1], 1874);
        }
    }
}

TEST(Random, SingleZeroWordIsUsedUnchanged) {
    land l = land_with_state(0, 1234);
    EXPECT_EQ(math_random(l), 1234);
    EXPECT_EQ(math_random(l), 1234);
    EXPECT_EQ(l.random_state[0], 1234);
    EXPECT_EQ(l.random_state[1], 1723);

    // Second word zero: the draw returns it, 0, rather than reseeding.
    l = land_with_state(1234, 0);
    EXPECT_EQ(math_random(l), 0);
    EXPECT_EQ(l.random_state[0], 0);
    EXPECT_EQ(l.random_state[1], 617);
}

TEST(Random, StepTable) {
    // One step from (s0, s1): s0 takes s1, s1 takes s1 ^ (s0 >> 1), with the
    // feedback constant mixed in only when s0 is odd.
    struct step_case {
        std::uint16_t s0, s1;
        std::uint16_t next0, next1;
    };
    const step_case cases[] = {
        {1, 0, 0, 0xD028},
        {2, 0, 0, 1},
        {0xFFFF, 0xFFFF, 0xFFFF, static_cast<std::uint16_t>(0xFFFF ^ 0x7FFF ^ 0xD028)},
        {0x8000, 0x0001, 0x0001, 0x4001},
        {0x0003, 0x1234, 0x1234, static_cast<std::uint16_t>(0x1234 ^ 0x0001 ^ 0xD028)},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "state (" << c.s0 << ", " << c.s1 << ")");
        land l = land_with_state(c.s0, c.s1);
        EXPECT_EQ(math_random(l), c.s1);
        EXPECT_EQ(l.random_state[0], c.next0);
        EXPECT_EQ(l.random_state[1], c.next1);
    }
}
