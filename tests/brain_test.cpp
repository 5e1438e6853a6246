// The brain step against a plain sweep, its worked cases, and the brain pass
// against the plain pass.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "brain_plain.h"
#include "sim/being.h"
#include "sim/brain.h"
#include "sim/brain_crew.h"
#include "sim/land.h"
#include "sim/world.h"
#include "tests/test_world.h"

namespace {

// A rule of three weights drawn below `limit`.
brain_rule rule_below(std::mt19937& gen, std::uint32_t limit) {
    return brain_rule{static_cast<std::uint16_t>(gen() % limit),
                      static_cast<std::uint16_t>(gen() % limit),
                      static_cast<std::uint16_t>(gen() % limit)};
}

constexpr int cells = 32768;
using brain_bytes = std::vector<std::uint8_t>;

// The first byte where two brains differ, or -1.
int first_difference(const brain_bytes& a, const brain_bytes& b) {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return static_cast<int>(i);
    return -1;
}

void expect_same_brain(const brain_bytes& got, const brain_bytes& want) {
    const int at = first_difference(got, want);
    const std::size_t shown = at < 0 ? 0 : static_cast<std::size_t>(at);
    EXPECT_EQ(at, -1) << "first difference at byte " << at << " ("
                      << (at < cells ? "current" : "previous") << " cell " << (at % cells)
                      << "): got " << int{got[shown]} << ", want " << int{want[shown]};
}

brain_bytes random_brain(std::mt19937& gen) {
    brain_bytes b(brain_size);
    for (auto& cell : b) cell = static_cast<std::uint8_t>(gen());
    return b;
}

constexpr brain_rule awake_rule{171, 0, 146};
constexpr brain_rule asleep_rule{86, 501, 73};

TEST(BrainStep, MatchesPlainSweepOnChosenRules) {
    // The defaults, the largest weights, rules that drive results negative
    // and rules that keep only one of the three terms.
    const brain_rule rules[] = {
        awake_rule,         asleep_rule,       {0, 1024, 0},  {65535, 65535, 65535},
        {0, 0, 65535},      {65535, 0, 0},     {0, 65535, 0}, {1, 0, 65535},
        {171, 65535, 1024}, {40000, 1, 50000}, {0, 0, 0},     {1024, 0, 0},
    };
    std::mt19937 gen(11);
    for (const brain_rule rule : rules) {
        SCOPED_TRACE(testing::Message()
                     << "rule (" << rule.r1 << ", " << rule.r2 << ", " << rule.r3 << ")");
        brain_bytes got = random_brain(gen);
        brain_bytes want = got;
        // Two steps in a row, so the second starts from a state the rule made.
        for (int step = 0; step < 2; ++step) {
            brain_step(got.data(), rule);
            plain_step(want.data(), rule);
            expect_same_brain(got, want);
        }
    }
}

TEST(BrainStep, MatchesPlainSweepOnRandomRules) {
    std::mt19937 gen(2024);
    for (int trial = 0; trial < 40; ++trial) {
        const brain_rule rule{static_cast<std::uint16_t>(gen()), static_cast<std::uint16_t>(gen()),
                              static_cast<std::uint16_t>(gen())};
        SCOPED_TRACE(testing::Message() << "trial " << trial << ", rule (" << rule.r1 << ", "
                                        << rule.r2 << ", " << rule.r3 << ")");
        brain_bytes got = random_brain(gen);
        // Some brains of a single value, where every sum is at its extreme.
        if (trial % 8 == 7) std::memset(got.data(), trial % 16 == 7 ? 255 : 0, cells);
        brain_bytes want = got;
        brain_step(got.data(), rule);
        plain_step(want.data(), rule);
        expect_same_brain(got, want);
    }
}

// The ways of sweeping that must all give the plain sweep's bytes: side by
// side or one brain at a time, on one thread or several.
struct sweep_way {
    bool lanes;
    int threads;
};
constexpr sweep_way sweep_ways[] = {{true, 1},  {false, 1}, {true, 3},
                                    {false, 2}, {true, 8},  {true, 15}};

// Sets a way of sweeping for a test and restores the defaults at its end.
struct sweep_setting {
    explicit sweep_setting(sweep_way way)
        : lanes(brain_set_lanes(test_world(), way.lanes)),
          threads(brain_set_threads(test_world(), way.threads)) {}
    ~sweep_setting() {
        brain_set_lanes(test_world(), true);
        brain_set_threads(test_world(), 1);
    }
    bool lanes;
    int threads;
};

std::string describe(const sweep_setting& s) {
    return std::string("side by side ") + (s.lanes ? "on" : "off") + ", " +
           std::to_string(s.threads) + " threads";
}

// Several brains stepped together, each under its own rule, side by side and
// one at a time, against the plain sweep of each. The counts fill a group of
// lanes in part, exactly, and with some left over for another.
TEST(BrainSteps, MatchPlainSweepOfEachBrain) {
    const brain_rule chosen[] = {
        awake_rule,    asleep_rule,   {65535, 65535, 65535}, {0, 0, 65535},
        {65535, 0, 0}, {1, 0, 65535}, {40000, 1, 50000},     {0, 1024, 0},
    };
    std::mt19937 gen(31);
    for (const sweep_way way : sweep_ways) {
        const sweep_setting setting(way);
        for (const int count : {1, 2, 3, 7, 8, 9, 16, 17, 40}) {
            SCOPED_TRACE(testing::Message() << count << " brains, " << describe(setting));
            std::vector<brain_bytes> got;
            std::vector<brain_rule> rules;
            for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
                got.push_back(random_brain(gen));
                // Some brains of a single value, where every sum is at its extreme.
                if (i % 5 == 4) std::memset(got.back().data(), i % 10 == 4 ? 255 : 0, cells);
                if (i % 2 == 0) {
                    rules.push_back(chosen[(i / 2) % std::size(chosen)]);
                } else {
                    rules.push_back({static_cast<std::uint16_t>(gen()),
                                     static_cast<std::uint16_t>(gen()),
                                     static_cast<std::uint16_t>(gen())});
                }
            }
            std::vector<brain_bytes> want = got;
            std::vector<std::uint8_t*> brains;
            brains.reserve(got.size());
            for (brain_bytes& b : got) brains.push_back(b.data());
            // Two steps in a row, so the second starts from states the rules made.
            for (int step = 0; step < 2; ++step) {
                brain_steps(test_world().brains, brains.data(), rules.data(), count);
                for (std::size_t i = 0; i < got.size(); ++i) {
                    plain_step(want[i].data(), rules[i]);
                    SCOPED_TRACE(testing::Message() << "step " << step << ", brain " << i);
                    expect_same_brain(got[i], want[i]);
                }
            }
        }
    }
}

// The side-by-side sweep takes each group by the largest weight of its
// rules: below 512, below 32768, or any. Each family of rules, and all of
// them mixed in one call, over counts that fill groups of eight and sixteen
// in part, exactly and with some left over, must give the plain sweep's
// bytes in every way of sweeping.
TEST(BrainSteps, EveryFamilyOfRulesInEveryGroupSize) {
    std::mt19937 gen(77);
    const auto below = [&gen](std::uint32_t limit) { return rule_below(gen, limit); };
    // The edges of the families, where a weight just fits or just does not.
    const brain_rule edges[] = {{511, 511, 511},       {512, 0, 0},   {0, 512, 0},   {0, 0, 512},
                                {32767, 32767, 32767}, {32768, 0, 0}, {0, 32768, 1}, {1, 1, 32768},
                                {65535, 0, 65535},     {0, 0, 0}};
    struct family {
        const char* name;
        std::function<brain_rule(int)> rule;
    };
    const family families[] = {
        {"below 512", [&](int) { return below(512); }},
        {"below 32768", [&](int) { return below(32768); }},
        {"any 16-bit", [&](int) { return below(65536); }},
        // A group is swept by its largest weight: one just too large for the
        // family among rules well inside it moves the whole group.
        {"below 512 but one weight of 512",
         [&](int i) {
             brain_rule r = below(512);
             if (i % 7 == 3) (i % 3 == 0 ? r.r1 : i % 3 == 1 ? r.r2 : r.r3) = 512;
             return r;
         }},
        {"below 32768 but one weight of 32768",
         [&](int i) {
             brain_rule r = below(32768);
             if (i % 7 == 3) (i % 3 == 0 ? r.r1 : i % 3 == 1 ? r.r2 : r.r3) = 32768;
             return r;
         }},
        {"edges and all mixed",
         [&](int i) {
             switch (i % 4) {
             case 0:
                 return edges[static_cast<std::size_t>(i / 4) % std::size(edges)];
             case 1:
                 return below(512);
             case 2:
                 return below(32768);
             default:
                 return below(65536);
             }
         }},
    };
    for (const family& f : families) {
        for (const int count : {1, 2, 9, 16, 17, 40}) {
            SCOPED_TRACE(testing::Message() << f.name << ", " << count << " brains");
            std::vector<brain_bytes> start;
            std::vector<brain_rule> rules;
            for (int i = 0; i < count; ++i) {
                start.push_back(random_brain(gen));
                if (i % 5 == 4) std::memset(start.back().data(), i % 10 == 4 ? 255 : 0, cells);
                rules.push_back(f.rule(i));
            }
            // Two steps in a row, so the second starts from states the rules made.
            std::vector<brain_bytes> want = start;
            for (std::size_t i = 0; i < want.size(); ++i) {
                for (int step = 0; step < 2; ++step) plain_step(want[i].data(), rules[i]);
            }
            for (const sweep_way way : sweep_ways) {
                const sweep_setting setting(way);
                SCOPED_TRACE(describe(setting));
                std::vector<brain_bytes> got = start;
                std::vector<std::uint8_t*> brains;
                brains.reserve(got.size());
                for (brain_bytes& b : got) brains.push_back(b.data());
                for (int step = 0; step < 2; ++step) {
                    brain_steps(test_world().brains, brains.data(), rules.data(), count);
                }
                for (std::size_t i = 0; i < got.size(); ++i) {
                    SCOPED_TRACE(testing::Message()
                                 << "brain " << i << ", rule (" << rules[i].r1 << ", "
                                 << rules[i].r2 << ", " << rules[i].r3 << ")");
                    expect_same_brain(got[i], want[i]);
                }
                if (HasFailure()) return;
            }
        }
    }
}

TEST(BrainStep, SingleCellSpreadsUpwardInOneStep) {
    brain_bytes b(brain_size, 0);
    b[5000] = 240;
    brain_step(b.data(), awake_rule);

    // The three lower neighbours see the old 240: (171 × 240) >> 10.
    EXPECT_EQ(b[4999], 40);
    EXPECT_EQ(b[4968], 40);
    EXPECT_EQ(b[3976], 40);
    // (171 × 120 + 146 × 240) >> 10, and the previous state keeps the old value.
    EXPECT_EQ(b[5000], 54);
    EXPECT_EQ(b[cells + 5000], 240);
    // Each upper neighbour sees the new 54 and two cells of 6 made in the same
    // sweep: (171 × 66) >> 10.
    EXPECT_EQ(b[5001], 11);
    EXPECT_EQ(b[5032], 11);
    EXPECT_EQ(b[6024], 11);
    // Nothing below the lowest neighbour can have been reached.
    for (std::size_t i = 0; i < 3976; ++i) ASSERT_EQ(b[i], 0) << "cell " << i;
    // Only the stirred cell had a non-zero old value.
    for (std::size_t i = 0; i < brain_half_size; ++i) {
        if (i != 5000) {
            ASSERT_EQ(b[brain_half_size + i], 0) << "previous of cell " << i;
        }
    }
}

TEST(BrainStep, NegativeResultWrapsToLowByte) {
    // Old 0, previous 255, neighbours 0: (−146 × 255) >> 10 = −37, kept as 219.
    // The cells sit in each of the three ranges of the sweep and at its ends.
    for (const std::size_t cell : {0u, 31u, 1023u, 1024u, 16000u, 31743u, 31744u, 32767u}) {
        SCOPED_TRACE(testing::Message() << "cell " << cell);
        brain_bytes b(brain_size, 0);
        b[brain_half_size + cell] = 255;
        brain_step(b.data(), awake_rule);
        EXPECT_EQ(b[cell], 219);
        EXPECT_EQ(b[brain_half_size + cell], 0);
    }
}

TEST(BrainStep, FullBrainStaysFullAndZeroBrainStaysZero) {
    brain_bytes full(brain_size, 255);
    brain_step(full.data(), awake_rule);
    EXPECT_EQ(first_difference(full, brain_bytes(brain_size, 255)), -1);

    for (const brain_rule rule : {awake_rule, asleep_rule}) {
        brain_bytes zero(brain_size, 0);
        brain_step(zero.data(), rule);
        EXPECT_EQ(first_difference(zero, brain_bytes(brain_size, 0)), -1) << "rule r1 " << rule.r1;
    }
}

// The pass, checked against a model: the brains of the world and a copy of
// its land are snapshot, the expected steps are applied to the snapshot
// (two draws from the copy, the stirred cell, then the plain sweep), and the
// pass must leave the world exactly like the model.
struct expected_step {
    std::uint32_t index;
    brain_rule rule;
};

class BrainPass : public testing::Test {
  protected:
    group& g = test_world_flat();
    std::mt19937 gen{7};

    std::uint32_t add_being(std::uint16_t energy = being_start_energy) {
        const std::uint32_t i = test_add_being(g, 1000, 2000, 0, 0, energy);
        const brain_bytes stir = random_brain(gen);
        std::memcpy(being_brain(g, g.beings[i]), stir.data(), brain_size);
        return i;
    }

    void set_rules(std::uint32_t i, brain_rule awake, brain_rule asleep) {
        std::uint16_t* r = g.beings[i].brain_rules;
        const std::uint16_t rules[6] = {awake.r1,  awake.r2,  awake.r3,
                                        asleep.r1, asleep.r2, asleep.r3};
        std::memcpy(r, rules, sizeof rules);
    }

    brain_bytes brain_of(std::uint32_t i) const {
        const std::uint8_t* b = being_brain(g, g.beings[i]);
        return brain_bytes(b, b + brain_size);
    }

    void check_pass(int half, const std::vector<expected_step>& steps) {
        std::vector<brain_bytes> want;
        for (std::uint32_t i = 0; i < g.number_beings; ++i) want.push_back(brain_of(i));
        land model = *g.land;
        for (const expected_step& s : steps) {
            const std::uint16_t at = math_random(model);
            const std::uint16_t value = math_random(model) & 255;
            want[s.index][at & (cells - 1)] = static_cast<std::uint8_t>(value);
            plain_step(want[s.index].data(), s.rule);
        }

        brain_pass(test_world(), half);

        EXPECT_EQ(g.land->random_state[0], model.random_state[0]) << "draws of half " << half;
        EXPECT_EQ(g.land->random_state[1], model.random_state[1]) << "draws of half " << half;
        for (std::uint32_t i = 0; i < g.number_beings; ++i) {
            SCOPED_TRACE(testing::Message() << "half " << half << ", being " << i);
            expect_same_brain(brain_of(i), want[i]);
        }
    }
};

TEST_F(BrainPass, HalvesSplitThePopulation) {
    struct split {
        std::uint32_t beings;
        std::vector<std::uint32_t> first, second;
    };
    const split splits[] = {
        {5, {0, 1}, {2, 3, 4}},
        {2, {0}, {1}},
        {1, {}, {0}},
        {0, {}, {}},
    };
    for (const split& s : splits) {
        SCOPED_TRACE(testing::Message() << s.beings << " beings");
        g.number_beings = 0;
        for (std::uint32_t i = 0; i < s.beings; ++i) add_being();
        std::vector<expected_step> first, second;
        for (std::uint32_t i : s.first) first.push_back({i, awake_rule});
        for (std::uint32_t i : s.second) second.push_back({i, awake_rule});
        check_pass(0, first);
        check_pass(1, second);
    }
}

TEST_F(BrainPass, IdleRuleIsSkippedWithoutDraws) {
    const brain_rule idle{0, 1024, 0};
    const brain_rule odd{300, 7, 900};
    add_being(); // half 0: idle, nothing drawn, nothing changed
    add_being(); // half 1: idle
    add_being(); // half 1: stepped with its own awake triple
    set_rules(0, idle, asleep_rule);
    set_rules(1, idle, asleep_rule);
    set_rules(2, odd, idle);
    const std::uint16_t before[2] = {g.land->random_state[0], g.land->random_state[1]};
    check_pass(0, {});
    EXPECT_EQ(g.land->random_state[0], before[0]);
    EXPECT_EQ(g.land->random_state[1], before[1]);
    check_pass(1, {{2, odd}});
}

TEST_F(BrainPass, AwakeTestChoosesTheTriple) {
    // Weather 3 is night: a being on land with energy and no speed sleeps.
    struct awake_case {
        const char* name;
        std::uint8_t weather;
        std::uint16_t energy;
        std::uint8_t speed;
        int height;
        bool asleep;
    };
    const awake_case cases[] = {
        {"night, fed, still, on land", 3, 5000, 0, 140, true},
        {"night, hungry", 3, 1279, 0, 140, false},
        {"night, in water", 3, 5000, 0, 100, false},
        {"day", 0, 5000, 0, 140, false},
    };
    const brain_rule awake{171, 0, 146};
    const brain_rule asleep{86, 501, 73};
    for (const awake_case& c : cases) {
        SCOPED_TRACE(c.name);
        g.number_beings = 0;
        const std::uint32_t i = add_being(c.energy);
        g.beings[i].speed = c.speed;
        set_rules(i, awake, asleep);
        g.land->weather = c.weather;
        test_set_height(g, 1000 >> 6, 2000 >> 6, c.height);
        check_pass(1, {{i, c.asleep ? asleep : awake}});
    }
}

TEST_F(BrainPass, SleeperWakesToTheAwakeTriple) {
    g.land->weather = 3;
    const std::uint32_t i = add_being(5000);
    check_pass(1, {{i, asleep_rule}});
    // Hunger wakes it for the next pass.
    g.beings[i].energy = 1000;
    check_pass(1, {{i, awake_rule}});
}

// Whole passes over random populations against the plain pass applied being
// by being, from the same brains and the same generator state. At night the
// beings sleep, wake hungry, move or swim; their triples are the defaults,
// the idle one or any 16-bit values. Every brain slot is compared, in use or
// not, and so are the generator and the cursor the two passes leave.
class BrainPassPopulation : public testing::Test {
  protected:
    group& g = test_world_flat();
    std::mt19937 gen{99};
    std::vector<std::uint8_t> start;

    std::uint8_t* brains() const { return being_brain(g, g.beings[0]); }
    std::size_t brains_bytes() const { return std::size_t{g.max_beings} * brain_size; }

    // The defaults, the idle triple, and any weights of each family the
    // side-by-side sweep tells apart: below 512, below 32768, any.
    brain_rule any_rule() {
        const auto below = [this](std::uint32_t limit) { return rule_below(gen, limit); };
        switch (gen() % 6) {
        case 0:
            return awake_rule;
        case 1:
            return {0, 1024, 0};
        case 2:
            return below(512);
        case 3:
            return below(32768);
        default:
            return below(65536);
        }
    }

    void populate(std::uint32_t beings) {
        std::memset(land_heights(g), 140, map_cells);
        g.number_beings = 0;
        for (std::uint32_t i = 0; i < beings; ++i) {
            const auto x = static_cast<std::uint16_t>((i * 37 % 256) * 64 + 9);
            const auto y = static_cast<std::uint16_t>((i * 91 % 256) * 64 + 50);
            const int kind = static_cast<int>(gen() % 4);
            const std::uint8_t speed = kind == 2 ? 7 : 0;
            const std::uint16_t energy = kind == 1 ? 1000 : 5000;
            test_add_being(g, x, y, 0, speed, energy);
            if (kind == 3) test_set_height(g, x >> 6, y >> 6, 100);
            const brain_rule awake = any_rule();
            const brain_rule asleep = any_rule();
            const std::uint16_t rules[6] = {awake.r1,  awake.r2,  awake.r3,
                                            asleep.r1, asleep.r2, asleep.r3};
            std::memcpy(g.beings[i].brain_rules, rules, sizeof rules);
        }
    }

    // Runs `pass` from the present state and compares the brains, the
    // generator and the cursor with what `model` leaves from the same state;
    // the world is left as the pass left it.
    void check_against(void (*model)(world&), void (*pass)(world&)) {
        start.assign(brains(), brains() + brains_bytes());
        const land before = *g.land;

        model(test_world());
        const std::vector<std::uint8_t> want(brains(), brains() + brains_bytes());
        const land want_land = *g.land;
        const std::uint32_t want_current = g.current;

        std::memcpy(brains(), start.data(), brains_bytes());
        *g.land = before;
        g.current = 0;
        pass(test_world());

        EXPECT_EQ(g.land->random_state[0], want_land.random_state[0]);
        EXPECT_EQ(g.land->random_state[1], want_land.random_state[1]);
        EXPECT_EQ(g.current, want_current);
        for (std::uint32_t slot = 0; slot < g.max_beings; ++slot) {
            SCOPED_TRACE(testing::Message() << "brain slot " << slot);
            const std::size_t at = std::size_t{slot} * brain_size;
            expect_same_brain(
                brain_bytes(brains() + at, brains() + at + brain_size),
                brain_bytes(want.begin() + static_cast<std::ptrdiff_t>(at),
                            want.begin() + static_cast<std::ptrdiff_t>(at + brain_size)));
            if (HasFailure()) return;
        }
    }

    static void plain_halves(world& w) {
        plain_pass(w.g, 0);
        plain_pass(w.g, 1);
    }

    static void halves(world& w) {
        brain_pass(w, 0);
        brain_pass(w, 1);
    }

    static void begun_and_ended(world& w) {
        brain_passes_begin(w);
        brain_passes_end(w);
    }

    // Both halves of the pass from the same state, one half at a time and
    // the whole batch at once; the world is left as the second left it.
    void check_against_plain() {
        const std::vector<std::uint8_t> first(brains(), brains() + brains_bytes());
        const land before = *g.land;
        check_against(plain_halves, halves);
        std::memcpy(brains(), first.data(), brains_bytes());
        *g.land = before;
        {
            SCOPED_TRACE("the whole batch at once");
            check_against(plain_halves, brain_passes);
        }
        std::memcpy(brains(), first.data(), brains_bytes());
        *g.land = before;
        SCOPED_TRACE("the whole batch begun and ended");
        check_against(plain_halves, begun_and_ended);
    }
};

TEST_F(BrainPassPopulation, MatchesPlainPassBeingByBeing) {
    for (std::uint8_t* b = brains(); b != brains() + brains_bytes(); ++b)
        *b = static_cast<std::uint8_t>(gen());
    for (const sweep_way way : sweep_ways) {
        const sweep_setting setting(way);
        for (const std::uint32_t beings : {0u, 1u, 2u, 3u, 5u, 16u, 17u, 23u, 91u}) {
            SCOPED_TRACE(testing::Message() << beings << " beings, " << describe(setting));
            populate(beings);
            // A night, then a day from where the night left the brains.
            g.land->weather = 4;
            check_against_plain();
            g.land->weather = 1;
            check_against_plain();
            if (HasFailure()) return;
        }
    }
}

// Passes begun one after another, with no end between them, sweep every
// brain in the order of its passes, as plain passes one after another do:
// through runs of passes that cut the same groups (the crew keeps several
// under way), a switch between the awake and the asleep triples, which cuts
// other groups, and a population that shrinks and grows again.
TEST_F(BrainPassPopulation, PassesBegunOneAfterAnotherSweepInTheirOrder) {
    struct step {
        std::uint8_t weather; // 4: night, 1: day
        std::uint32_t beings;
    };
    const step steps[] = {{1, 91}, {1, 91}, {1, 91}, {1, 91}, {1, 91}, {1, 91}, {4, 91},
                          {4, 91}, {1, 91}, {1, 40}, {1, 40}, {1, 91}, {4, 17}, {1, 91}};
    for (const sweep_way way : sweep_ways) {
        const sweep_setting setting(way);
        SCOPED_TRACE(describe(setting));
        for (std::uint8_t* b = brains(); b != brains() + brains_bytes(); ++b)
            *b = static_cast<std::uint8_t>(gen());
        populate(91);
        g.land->weather = 1;
        start.assign(brains(), brains() + brains_bytes());
        const land before = *g.land;
        for (const step& s : steps) {
            g.land->weather = s.weather;
            g.number_beings = s.beings;
            plain_halves(test_world());
        }
        const std::vector<std::uint8_t> want(brains(), brains() + brains_bytes());
        const land want_land = *g.land;

        std::memcpy(brains(), start.data(), brains_bytes());
        *g.land = before;
        world& w = test_world();
        for (const step& s : steps) {
            g.land->weather = s.weather;
            g.number_beings = s.beings;
            brain_passes_begin(w);
        }
        brain_passes_end(w);
        EXPECT_EQ(g.land->random_state[0], want_land.random_state[0]);
        EXPECT_EQ(g.land->random_state[1], want_land.random_state[1]);
        EXPECT_EQ(std::memcmp(brains(), want.data(), brains_bytes()), 0);
    }
}

// Begun passes are left to the crew only where the caller may go on: with a
// crew and brains to sweep, and no behaviour in place that reads brains.
// Otherwise every brain is swept when brain_passes_begin returns.
TEST_F(BrainPassPopulation, BegunPassesAreLeftToTheCrewOnlyWhereNothingReadsTheBrains) {
    world& w = test_world();
    struct setting {
        const char* name;
        int threads;
        std::uint32_t beings;
        bool touches_brains;
        bool left_to_crew;
    };
    const setting settings[] = {
        {"a crew", 4, 23, false, true},
        {"a crew and a single brain", 4, 1, false, true},
        {"a crew and no beings", 4, 0, false, false},
        {"a crew and a behaviour that reads brains", 4, 23, true, false},
        {"one thread", 1, 23, false, false},
    };
    for (const setting& s : settings) {
        SCOPED_TRACE(s.name);
        const sweep_setting threads({true, s.threads});
        populate(s.beings);
        for (std::uint32_t i = 0; i < s.beings; ++i) {
            std::memcpy(g.beings[i].brain_rules, being_default_rules, sizeof being_default_rules);
        }
        g.land->weather = 1;
        w.behaviour.touches_brains = s.touches_brains;
        brain_passes_begin(w);
        // A build without threads has no crew to leave them to.
        EXPECT_EQ(w.brains.crew != nullptr && brain_crew_busy(*w.brains.crew),
                  s.left_to_crew && threads.threads > 1);
        brain_passes_end(w);
        EXPECT_FALSE(w.brains.crew != nullptr && brain_crew_busy(*w.brains.crew));
        w.behaviour.touches_brains = false;
    }
}

// The draws and stirred cells of the plain pass, without its sweeps.
void plain_stirs(world& w) {
    group& g = w.g;
    for (g.current = 0; g.current < g.number_beings; ++g.current) {
        being& b = g.beings[g.current];
        const std::uint16_t* r = being_awake(g) != 0 ? b.brain_rules : b.brain_rules + 3;
        if (brain_rule_is_idle({r[0], r[1], r[2]})) continue;
        const std::uint16_t at = math_random(*g.land);
        const std::uint16_t value = math_random(*g.land) & 255;
        being_brain(g, b)[at & (cells - 1)] = static_cast<std::uint8_t>(value);
    }
}

// A world that leaves its sweeps out makes every draw and stirs every cell
// as the plain pass does, and from then on says its brains may not be read,
// until sim_init clears them.
TEST_F(BrainPassPopulation, WithoutSweepsTheDrawsAndStirsStayAndTheBrainsAreUnreadable) {
    for (std::uint8_t* b = brains(); b != brains() + brains_bytes(); ++b)
        *b = static_cast<std::uint8_t>(gen());
    world& w = test_world();
    for (const std::uint32_t beings : {0u, 1u, 5u, 23u, 91u}) {
        SCOPED_TRACE(testing::Message() << beings << " beings");
        populate(beings);
        w.brains.sweep = false;
        const land before = *g.land;
        for (const std::uint8_t weather : {std::uint8_t{4}, std::uint8_t{1}}) {
            g.land->weather = weather;
            check_against(plain_stirs, brain_passes);
            check_against(plain_stirs, halves);
        }
        // Only a brain that was stirred (two draws) and not swept makes them
        // unreadable.
        const bool stirred =
            std::memcmp(before.random_state, g.land->random_state, sizeof before.random_state) != 0;
        EXPECT_EQ(stirred, beings > 0) << "the populations were made to stir or not";
        EXPECT_EQ(brain_readable(w), !stirred);
        w.brains.sweep = true;
        brain_passes(w);
        EXPECT_EQ(brain_readable(w), !stirred) << "sweeping again mends nothing";
        w.brains.skipped = false;
    }

    populate(3);
    w.brains.sweep = false;
    brain_passes(w);
    EXPECT_FALSE(brain_readable(w));
    sim_init(w, sim_kind_rebuild, 0);
    EXPECT_TRUE(brain_readable(w)) << "sim_init clears the brains";
    w.brains.sweep = true;
}

} // namespace
