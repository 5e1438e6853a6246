// Birth of founders and children, and the mixing of genes.
#include <gtest/gtest.h>

#include <cstring>

#include "sim/being.h"
#include "sim/land.h"
#include "tests/test_world.h"

namespace {

// Gene i sits in bits 2i and 2i+1, so i must stay within 0 to 7. For 0x001B, genes 0 to 3 read 3,
// 2, 1, 0.
int gene_of(std::uint16_t genes, int i) {
    return (genes >> (2 * i)) & 3;
}

// Only the two generator words are compared. The tests advance a copy of the land by hand and then
// expect equal states, which checks the number of draws without a counter.
bool same_state(const land& a, const land& b) {
    return a.random_state[0] == b.random_state[0] && a.random_state[1] == b.random_state[1];
}

// What a founder's genes are from the drawn word: 1 reads as 2, and gene 0
// always carries bit 1.
std::uint16_t founder_genes_of(std::uint16_t word) {
    // Starting from 2 puts bit 1 into gene 0 before anything is merged, so that gene ends as 2 or
    // 3. The word 0x0000 gives 0x0002, and 0x001B gives 0x002B.
    std::uint16_t genes = 2;
    for (int i = 0; i < 8; ++i) {
        const int f = gene_of(word, i);
        genes = static_cast<std::uint16_t>(genes | ((f == 1 ? 2 : f) << (2 * i)));
    }
    return genes;
}

} // namespace

TEST(BeingBirth, StopsOneShortOfCapacityWithoutDrawing) {
    group& g = test_world_flat();
    ASSERT_GE(g.max_beings, 3u);
    // Two slots short of capacity leaves room for exactly one more birth, since the last slot is
    // never filled.
    g.number_beings = g.max_beings - 2;
    g.current = 0;

    // The return value is 0 here and also for the refused births below, so the count is what tells
    // the two apart.
    EXPECT_EQ(being_birth(g, -1), 0);
    EXPECT_EQ(g.number_beings, g.max_beings - 1);

    // Holds the newest being and the unused slot after it, so a refused birth that wrote to either
    // would show.
    being last[2];
    std::memcpy(last, &g.beings[g.max_beings - 2], sizeof last);
    const land before = *g.land;
    // -1 asks for a founder, while 0 and 0xFFFF are gene words of a father. The 32-bit type keeps
    // 0xFFFF distinct from -1.
    for (std::int32_t mate : {-1, 0, 0xFFFF}) {
        SCOPED_TRACE(mate);
        EXPECT_EQ(being_birth(g, mate), 0);
        EXPECT_EQ(g.number_beings, g.max_beings - 1);
        EXPECT_TRUE(same_state(*g.land, before));
        // Copied byte for byte, padding included, from zeroed records.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        EXPECT_EQ(std::memcmp(last, &g.beings[g.max_beings - 2], sizeof last), 0);
    }
}

TEST(BeingBirth, FounderOnAllWaterTakesTheTwentiethPoint) {
    group& g = test_world_flat(100);
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        // The copy is taken before the birth, so drawing from it foretells the draws of
        // being_birth without disturbing the real generator.
        land copy = *g.land;
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        // Each try overwrites the last, so x and y end as the twentieth point, which is kept
        // although it is water too.
        for (int attempt = 0; attempt < 20; ++attempt) {
            // Twelve bits times 4 gives multiples of 4 from 0 to 16380, and x must be drawn before
            // y. Shifted right by 6, the largest value falls in cell 255.
            x = static_cast<std::uint16_t>((math_random(copy) & 4095) * 4);
            y = static_cast<std::uint16_t>((math_random(copy) & 4095) * 4);
        }
        const std::uint16_t gene_word = math_random(copy);
        const std::uint16_t facing_word = math_random(copy);

        being_birth(g, -1);
        const being& b = g.beings[g.number_beings - 1];
        EXPECT_EQ(b.location_x, x);
        EXPECT_EQ(b.location_y, y);
        EXPECT_EQ(b.id_number, founder_genes_of(gene_word));
        EXPECT_EQ(b.facing, (facing_word & 15) * 4 + 1);
        EXPECT_TRUE(same_state(*g.land, copy)) << "a founder in water draws exactly 42 words";
    }
    EXPECT_EQ(g.number_beings, 3u);
}

TEST(BeingBirth, FounderStopsAtTheFirstPointOnLand) {
    // Only the cell of the third try is land, at the lowest land height.
    group& g = test_world_flat(127);
    land copy = *g.land;
    std::uint16_t xs[3];
    std::uint16_t ys[3];
    for (int i = 0; i < 3; ++i) {
        xs[i] = static_cast<std::uint16_t>((math_random(copy) & 4095) * 4);
        ys[i] = static_cast<std::uint16_t>((math_random(copy) & 4095) * 4);
    }
    for (int i = 0; i < 2; ++i) {
        // If an earlier try shared the third one's cell, raising that cell would also stop the
        // founder there and the expected draws would be wrong. Cells are 64 units wide, hence the
        // shift by 6.
        ASSERT_FALSE(xs[i] >> 6 == xs[2] >> 6 && ys[i] >> 6 == ys[2] >> 6);
    }
    test_set_height(g, xs[2] >> 6, ys[2] >> 6, 128);
    math_random(copy); // genes
    math_random(copy); // facing

    being_birth(g, -1);
    EXPECT_EQ(g.beings[0].location_x, xs[2]);
    EXPECT_EQ(g.beings[0].location_y, ys[2]);
    EXPECT_EQ(g.beings[0].location_x % 4, 0);
    EXPECT_TRUE(same_state(*g.land, copy)) << "three tries, genes and facing: 8 draws";
}

TEST(BeingBirth, FounderGetsEveryDefaultAndKeepsTheSlotsBrain) {
    group& g = test_world_flat();
    g.land->date = 777;
    being& slot = g.beings[0];
    const std::uint32_t brain_ref = slot.brain;
    // Leftover values are planted in the slot so that the checks below pass only if the birth
    // overwrites them.
    slot.speed = 9;
    slot.state = 99;
    slot.energy = 1;
    std::memset(slot.brain_rules, 0xAB, sizeof slot.brain_rules);
    std::uint8_t* brain = being_brain(g, slot);
    // Marks on the first and last byte of the brain show whether the birth leaves its contents
    // alone.
    brain[0] = 0x5A;
    brain[brain_size - 1] = 0xA5;

    being_birth(g, -1);
    ASSERT_EQ(g.number_beings, 1u);
    EXPECT_EQ(slot.speed, 0);
    EXPECT_EQ(slot.state, 0);
    EXPECT_EQ(slot.energy, 3855);
    EXPECT_EQ(slot.date_of_birth, 777);
    EXPECT_EQ(slot.facing % 4, 1);
    // The largest facing is 15 * 4 + 1 = 61.
    EXPECT_LE(slot.facing, 61);
    // The first three weights are the awake triple and the last three the asleep one.
    const std::uint16_t rules[6] = {171, 0, 146, 86, 501, 73};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(slot.brain_rules[i], rules[i]) << "rule " << i;
    EXPECT_EQ(slot.brain, brain_ref);
    EXPECT_EQ(brain[0], 0x5A);
    EXPECT_EQ(brain[brain_size - 1], 0xA5);
}

TEST(BeingBirth, ChildStandsOnItsMotherAndMixesBothParents) {
    group& g = test_world_flat();
    g.land->date = 31;
    test_add_being(g, 100, 200, 0, 0, 3855, 0x0000);
    test_add_being(g, 5000, 7000, 0, 0, 3855, 0x0000); // the mother
    // The mother is whichever being is current; the father takes part only as a gene word. The
    // being in slot 0 is there so that using the wrong mother would give the wrong location.
    g.current = 1;

    land copy = *g.land;
    const std::uint16_t genes = genes_mix(0x0000, 0xFFFF, &copy);
    const std::uint16_t facing_word = math_random(copy);

    being_birth(g, 0xFFFF);
    ASSERT_EQ(g.number_beings, 3u);
    const being& child = g.beings[2];
    EXPECT_EQ(child.location_x, 5000);
    EXPECT_EQ(child.location_y, 7000);
    // Every gene pairs a 0 from the mother with a 3 from the father. The alleles 0 and 1 add up to
    // 1, and eight genes of 1 make 0x5555.
    EXPECT_EQ(child.id_number, 0x5555);
    EXPECT_EQ(child.id_number, genes);
    EXPECT_EQ(child.facing, (facing_word & 15) * 4 + 1);
    EXPECT_EQ(child.energy, 3855);
    EXPECT_EQ(child.date_of_birth, 31);
    EXPECT_TRUE(same_state(*g.land, copy)) << "fixed genes draw nothing; the facing draws one";
}

TEST(GenesMix, FixedAllelesDrawNothing) {
    struct mix_case {
        std::uint16_t mother, father, child;
    };
    // Genes of 0 and 3 give alleles 0 and 1 without chance. In the last case the mother's genes
    // from the low end are 3,3,0,0,3,3,0,0 and the father's 3,3,3,3,0,0,0,0, so the child's are
    // 3,3,1,1,1,1,0,0, or 0x055F.
    const mix_case cases[] = {
        {0xFFFF, 0xFFFF, 0xFFFF}, {0x0000, 0x0000, 0x0000}, {0x0000, 0xFFFF, 0x5555},
        {0xFFFF, 0x0000, 0x5555}, {0x0F0F, 0x00FF, 0x055F},
    };
    group& g = test_world_flat();
    for (const mix_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.mother << " x " << c.father);
        const land before = *g.land;
        EXPECT_EQ(genes_mix(c.mother, c.father, g.land), c.child);
        EXPECT_TRUE(same_state(*g.land, before));
    }
}

TEST(GenesMix, FounderGenesComeFromTheFirstWordAlone) {
    struct founder_case {
        std::uint16_t word, genes;
    };
    // genes 3, 2, 1, 0 from the low end: the 1 becomes 2.
    const founder_case cases[] = {
        {0x0000, 0x0000}, {0xFFFF, 0xFFFF}, {0x5555, 0xAAAA}, {0x001B, 0x002B}, {0xAAAA, 0xAAAA}};
    for (const founder_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.word);
        // A null land selects the founder path, where the second word is ignored. The word 0x0000
        // stays 0x0000 here, so the bit 1 that founders carry in gene 0 is not added by genes_mix.
        EXPECT_EQ(genes_mix(c.word, 0x1234, nullptr), c.genes);
    }
}

TEST(GenesMix, RandomAllelesAreDrawnGeneByGeneFatherFirst) {
    // Gene 0 is random only on the father's side and gene 1 only on the
    // mother's, so drawing them in the wrong order gives other children.
    group& g = test_world_flat();
    for (std::uint16_t seed = 1; seed < 200; ++seed) {
        SCOPED_TRACE(seed);
        g.land->random_state[0] = static_cast<std::uint16_t>(seed * 40503u);
        g.land->random_state[1] = seed;
        land copy = *g.land;
        // One random allele costs two draws: a word, then the position of the bit to take from it.
        // The first pair belongs to the father's gene 0, the second to the mother's gene 1.
        const std::uint16_t w0 = math_random(copy);
        const int s0 = math_random(copy) & 15;
        const std::uint16_t w1 = math_random(copy);
        const int s1 = math_random(copy) & 15;
        const int gene0 = (w0 >> s0) & 1;
        const int sum1 = 1 + ((w1 >> s1) & 1);
        // Gene 0 is 0 plus the father's random bit; gene 1 is the father's sure 1 plus the
        // mother's random bit, with a sum of 2 stored as 3. Random bits 1 and 1 give 0xFFFD, and 0
        // and 0 give 0xFFF4.
        const std::uint16_t expected =
            static_cast<std::uint16_t>(0xFFF0 | gene0 | ((sum1 == 2 ? 3 : sum1) << 2));
        // mother: gene 0 = 0, gene 1 = 2, rest 3; father: gene 0 = 1, gene 1 = 3, rest 3.
        EXPECT_EQ(genes_mix(0xFFF8, 0xFFFD, g.land), expected);
        EXPECT_TRUE(same_state(*g.land, copy));
    }
}

TEST(GeneAllele, OnlyMixedGenesDraw) {
    group& g = test_world_flat();
    for (int gene = 0; gene < 4; ++gene) {
        for (const std::uint16_t seed : std::initializer_list<std::uint16_t>{1, 77, 4242, 65535}) {
            SCOPED_TRACE(::testing::Message() << "gene " << gene << " seed " << seed);
            g.land->random_state[0] = seed;
            g.land->random_state[1] = static_cast<std::uint16_t>(seed ^ 0x3C3C);
            land copy = *g.land;
            // Without a draw, gene 3 yields 1 and gene 0 yields 0; genes 1 and 2 replace this
            // value with a random bit below.
            int expected = gene == 3 ? 1 : 0;
            if (gene == 1 || gene == 2) {
                const std::uint16_t w = math_random(copy);
                expected = (w >> (math_random(copy) & 15)) & 1;
            }
            EXPECT_EQ(gene_allele(gene, *g.land), expected);
            EXPECT_TRUE(same_state(*g.land, copy));
        }
    }
}

TEST(BeingBirth, GeneValuesOverManyBirths) {
    group& g = test_world_flat();
    int females = 0;
    const int founders = 4000;
    for (int n = 0; n < founders; ++n) {
        // Resetting the count puts each founder in slot 0 and keeps the loop from running into the
        // capacity limit.
        g.number_beings = 0;
        being_birth(g, -1);
        const std::uint16_t genes = g.beings[0].id_number;
        ASSERT_GE(gene_of(genes, 0), 2) << "founder " << n;
        for (int i = 0; i < 8; ++i) ASSERT_NE(gene_of(genes, i), 1) << "founder " << n;
        // Bit 0 marks a female. A founder's gene 0 is 2 or 3, and only a drawn 3 sets that bit,
        // because a drawn 1 becomes 2.
        females += genes & 1;
    }
    // One founder in four is female.
    EXPECT_GT(females, founders / 5);
    // About 1000 of the 4000 are expected, and the bounds of 800 and 1200 leave wide room for
    // chance.
    EXPECT_LT(females, founders * 3 / 10);

    // Children of mixed parents: every value but 2 turns up.
    int seen[4] = {};
    test_add_being(g, 640, 640, 0, 0, 3855, 0x9999);
    g.current = 0;
    for (int n = 0; n < 2000; ++n) {
        // With the count back at 1, each child overwrites the one before it in slot 1, and the
        // mother stays in slot 0.
        g.number_beings = 1;
        // Clearing bit 0 makes the father male, with gene 0 being 0 or 2; setting it on the next
        // line makes the mother female, with 1 or 3.
        const std::uint16_t father = static_cast<std::uint16_t>(math_random(*g.land) & 0xFFFE);
        g.beings[0].id_number = static_cast<std::uint16_t>(math_random(*g.land) | 1);
        being_birth(g, father);
        for (int i = 0; i < 8; ++i) ++seen[gene_of(g.beings[1].id_number, i)];
    }
    // A child's gene is a sum of two alleles, and a sum of 2 is written as 3, so the value 2 can
    // come only from founders.
    EXPECT_EQ(seen[2], 0);
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
    EXPECT_GT(seen[3], 0);
}
