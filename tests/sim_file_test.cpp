// Writing the world as a simulation text and reading it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_list.h"
#include "core/memory.h"
#include "core/text_place.h"
#include "core/version.h"
#include "file/sim_file.h"
#include "sim/land.h"
#include "sim/world.h"
#include "tests/test_world.h"

namespace {

// file_read_sim strips its bytes in place, so it gets a copy.
int read_text(const std::string& text) {
    // The copy also lets a caller read the same string again or compare it afterwards.
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0); // a valid pointer also for an empty text
    // The count leaves out the added zero, so an empty text arrives as a valid pointer with size
    // 0. That is refused as "No file presented", a different refusal from the one for a null
    // pointer.
    return file_read_sim(test_world(), bytes.data(), static_cast<std::uint32_t>(text.size()));
}

// Everything of the world that a read may change, byte for byte.
struct world_snapshot {
    std::vector<std::uint8_t> land;
    // Holds every slot up to max_beings, not just the living ones, so a stray write past
    // number_beings shows up as well.
    std::vector<std::uint8_t> beings;
    std::uint32_t number_beings;

    bool operator==(const world_snapshot&) const = default;
};

// Copies raw bytes, so padding and unused slots take part in a comparison. That suits a check that
// nothing was touched, but two worlds built in different ways may differ here while their saved
// fields agree.
world_snapshot snapshot() {
    const group& g = test_world().g;
    const auto* l = reinterpret_cast<const std::uint8_t*>(g.land);
    const auto* b = reinterpret_cast<const std::uint8_t*>(g.beings);
    return {std::vector<std::uint8_t>(l, l + sizeof(land)),
            std::vector<std::uint8_t>(b, b + sizeof(being) * g.max_beings), g.number_beings};
}

// The defaults are a signature and version that the reader accepts. The text has no white space,
// the shortest form of a block.
std::string sim_block(int signature = 20822, int version = 675) {
    return "sim{sig=" + std::to_string(signature) + ";ver=" + std::to_string(version) + ";};";
}

// Weather is a byte field, so it gets the low byte of the value: 65535 writes wea=255, where the
// unmasked number would be refused as too big.
std::string land_block(int value) {
    const std::string v = std::to_string(value);
    return "lnd{rnd=" + v + "," + v + ";tim=" + v + ";dat=" + v + ";gen=" + v + "," + v +
           ";wea=" + std::to_string(value & 255) + ";};";
}

// A being block with every field at `value` (byte fields at its low byte).
std::string being_block(int value, bool with_rules = true) {
    // With 300 the two-byte fields are written as 300, while fac and spd become 300 & 255 = 44.
    const std::string v = std::to_string(value);
    const std::string b = std::to_string(value & 255);
    std::string s = "bng{loc=" + v + "," + v + ";fac=" + b + ";spd=" + b + ";nrg=" + v +
                    ";idn=" + v + ";dob=" + v + ";sta=" + v + ";";
    // Without the brn key the block is still accepted, and its being takes the rules the previous
    // block left behind.
    if (with_rules) s += "brn=" + v + "," + v + "," + v + "," + v + "," + v + "," + v + ";";
    return s + "};";
}

// Every test starts from a freshly made first world in the shared test world. A test that needs
// another memory limit sets it and then calls sim_init again.
class SimFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        memory_set_limit(0);
        ASSERT_NE(sim_init(test_world(), sim_kind_first, 20240611), nullptr);
    }
    // Runs after a failed ASSERT too, so neither a world nor a small memory limit leaks into the
    // next test.
    void TearDown() override {
        sim_close(test_world());
        memory_set_limit(0);
    }
};

// Saves a world, replaces it with another, reads the text back and compares the saved bytes; then
// rebuilds the rest and saves once more.
TEST_F(SimFileTest, RoundTripRestoresEverySavedField) {
    group& g = test_world().g;
    for (int i = 0; i < 500; ++i) sim_batch(test_world());
    ASSERT_GT(g.number_beings, 0u);
    // Values the cycle never makes, at the edges of their types.
    g.beings[0].state = 65535;
    g.beings[0].speed = 255;
    g.beings[0].brain_rules[5] = 0;
    // Taken with no batch run between it and the text, so both describe the same moment.
    const world_snapshot saved = snapshot();
    const std::string text = test_world_text(test_world());

    // A different world comes in between, so the old values can return only by way of the text.
    ASSERT_NE(sim_init(test_world(), sim_kind_new, 99), nullptr);
    ASSERT_EQ(read_text(text), 0);
    const world_snapshot loaded = snapshot();
    EXPECT_EQ(loaded.number_beings, saved.number_beings);
    // The 13 saved bytes are rnd 4, tim 2, dat 2, gen 4 and wea 1. What follows them in the record
    // is not in the text and is not compared.
    EXPECT_EQ(std::memcmp(loaded.land.data(), saved.land.data(), 13), 0);
    for (std::uint32_t i = 0; i < saved.number_beings; ++i) {
        // A being takes 32 bytes, of which the first 26 are saved: loc 4, fac 1, spd 1, nrg 2, idn
        // 2, dob 2, sta 2 and brn 12. A new saved field changes both this count and the one for
        // the buffer test.
        EXPECT_EQ(std::memcmp(&loaded.beings[i * 32], &saved.beings[i * 32], 26), 0)
            << "being " << i;
    }

    // The rebuild regrows the island, clears the brains and recomputes the
    // weather, and the same text written again is the same text.
    g.land->weather = 6;
    ASSERT_NE(sim_init(test_world(), sim_kind_rebuild, 0), nullptr);
    // With beings loaded, the rebuild selects the first one.
    EXPECT_EQ(g.selected, 0);
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        const std::uint8_t* brain = being_brain(g, g.beings[i]);
        ASSERT_EQ(std::count(brain, brain + brain_size, 0), static_cast<long>(brain_size));
    }
    struct land expected = *g.land;
    // The cycle runs on a copy, so the world's own land stays as the rebuild left it for the
    // comparison of texts below.
    land_cycle(expected, 0);
    EXPECT_EQ(g.land->weather, expected.weather);
    // The text includes wea, so this also shows that the weather overwritten with 6 came back to
    // its saved value.
    EXPECT_EQ(test_world_text(test_world()), text);
}

TEST_F(SimFileTest, WrittenLayout) {
    group& g = test_world().g;
    *g.land = {{40233, 1288}, 721, 3, {9121, 30117}, 2, {}, g.land->heights};
    g.number_beings = 1;
    being& b = g.beings[0];
    b.location_x = 10344;
    b.location_y = 6120;
    b.facing = 45;
    b.speed = 0;
    b.energy = 3855;
    b.id_number = 43690;
    b.date_of_birth = 0;
    b.state = 0;
    const std::uint16_t rules[6] = {171, 0, 146, 86, 501, 73};
    std::memcpy(b.brain_rules, rules, sizeof rules);

    const std::string header = std::string("/*\r\n\t") + file_title_text + file_version_text +
                               "\r\n\t" + file_copyright_text + file_author_text +
                               file_rights_text + "\r\n*/\r\n\r\n";
    const std::string blocks = "sim{\r\n\tsig=20822;\r\n\tver=675;\r\n};\r\n\r\n"
                               "lnd{\r\n\trnd=40233,1288;\r\n\ttim=721;\r\n\tdat=3;\r\n"
                               "\tgen=9121,30117;\r\n\twea=2;\r\n};\r\n\r\n"
                               "bng{\r\n\tloc=10344,6120;\r\n\tfac=45;\r\n\tspd=0;\r\n"
                               "\tnrg=3855;\r\n\tidn=43690;\r\n\tdob=0;\r\n\tsta=0;\r\n"
                               "\tbrn=171,0,146,86,501,73;\r\n};\r\n\r\n";
    EXPECT_EQ(test_world_text(test_world()), header + blocks);
}

// The version text is the release's version and its day in words, both from
// the build's one statement of them.
TEST(SimFileHeader, VersionTextIsTheReleaseVersionAndItsDayInWords) {
    static const char* const months[12] = {"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
    const std::string date = release_date;
    ASSERT_EQ(date.size(), 10u) << date;
    const int month = std::stoi(date.substr(5, 2));
    ASSERT_TRUE(month >= 1 && month <= 12) << date;
    const std::string words = std::to_string(std::stoi(date.substr(8, 2))) + " " +
                              months[month - 1] + " " + date.substr(0, 4);
    EXPECT_EQ(std::string(file_version_text), std::string(release_version) + ", " + words);
}

TEST_F(SimFileTest, AnEmptyPopulationIsTheHeaderSimAndLand) {
    group& g = test_world().g;
    g.number_beings = 0;
    const std::string text = test_world_text(test_world());
    EXPECT_EQ(text.find("bng{"), std::string::npos);
    // The last block close with its blank line is 6 characters, so nothing may follow it.
    EXPECT_EQ(text.size(), text.rfind("};\r\n\r\n") + 6) << "ends after the land block";
    ASSERT_NE(sim_init(test_world(), sim_kind_new, 5), nullptr);
    ASSERT_EQ(read_text(text), 0);
    EXPECT_EQ(g.number_beings, 0u);
    ASSERT_NE(sim_init(test_world(), sim_kind_rebuild, 0), nullptr);
    // With no being to select, the rebuild leaves -1, not index 0.
    EXPECT_EQ(g.selected, -1);
}

TEST_F(SimFileTest, AcceptedTexts) {
    group& g = test_world().g;
    struct accept_case {
        const char* name;
        std::string text;
        std::uint32_t beings;
    };
    const std::string whole = being_block(7);
    const accept_case cases[] = {
        {"version 1", sim_block(20822, 1) + land_block(5), 0},
        {"comments and white space anywhere",
         "/* a note */ sim{ sig = 20822 ;\n ver=675; }; /* more */ " + land_block(5) + "\r\n", 0},
        {"beings before the land", sim_block() + whole + land_block(5) + whole, 2},
        {"no land block", sim_block() + whole, 1},
        {"a zero byte between blocks ends the text", sim_block() + whole + '\0' + whole, 1},
        {"a second start key inside a block", sim_block() + "lnd{lnd{tim=9;};", 0},
    };
    for (const accept_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(sim_init(test_world(), sim_kind_new, 5), nullptr);
        EXPECT_EQ(read_text(c.text), 0);
        EXPECT_EQ(g.number_beings, c.beings);
        EXPECT_EQ(error_lines(test_world().errors), 0);
    }
}

TEST_F(SimFileTest, MissingFieldsTakeWhatTheBlockBeforeLeft) {
    group& g = test_world().g;
    // The first being sets the rules to 300, and the second sets its own fields to 9 but names no
    // rules. Two partial land blocks follow, so each field shows which block last wrote it.
    const std::string text = sim_block() + being_block(300) + being_block(9, false) +
                             "lnd{tim=1;};" + "lnd{tim=2;dat=3;};";
    ASSERT_EQ(read_text(text), 0);
    ASSERT_EQ(g.number_beings, 2u);
    EXPECT_EQ(g.beings[1].energy, 9);
    // A block starts from what the previous one left, not from zeros, so the rules are still 300.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(g.beings[1].brain_rules[i], 300) << "rule " << i;
    EXPECT_EQ(g.land->time, 2) << "the second land block wins";
    EXPECT_EQ(g.land->date, 3);
    // Fields the land blocks never named hold the staging record's bytes,
    // left there by the last being block.
    EXPECT_EQ(g.land->random_state[0], 9);
    EXPECT_EQ(g.land->genetics[0], 9);
    EXPECT_EQ(g.land->weather, 9);
}

// A refused text leaves the running world exactly as it was.
TEST_F(SimFileTest, RefusedTextsLeaveTheWorldAsItWas) {
    struct refuse_case {
        const char* name;
        std::string text;
        std::vector<std::string> messages;
    };
    const std::string good = sim_block() + land_block(77) + being_block(5) + being_block(6);
    std::string binary;
    for (int i = 0; i < 300; ++i) binary += static_cast<char>((i * 151 + 7) & 255);
    const refuse_case cases[] = {
        {"empty", "", {"No file presented"}},
        {"only white space and comments", " \r\n/* nothing */\t", {}},
        {"first block is the land", land_block(1) + sim_block(), {}},
        {"first block is a being", being_block(1) + sim_block(), {}},
        {"wrong signature", sim_block(20821) + land_block(1), {}},
        {"version 676", sim_block(20822, 676) + land_block(1), {}},
        {"a second sim block", good + sim_block(), {}},
        {"a block that begins with the close", good + "};", {"Process file failed"}},
        {"cut inside a key", good + "bng{lo", {}},
        {"cut between keys", good + "bng{loc=1,2;fac=3;", {}},
        {"cut right after a block start", good + "bng{", {}},
        {"cut before the close of the land", sim_block() + "lnd{tim=9;", {}},
        {"cut inside a number", good + "bng{loc=1", {"Number ends incorrectly"}},
        {"a number too big", good + "bng{nrg=70000;};", {"Expected two byte too big"}},
        {"a byte too big", good + "bng{fac=256;};", {"Expected byte too big"}},
        {"a field of another kind", good + "bng{tim=5;};", {"Wrong start in file"}},
        {"a field before any start", good + "nrg=5;};", {"{ expected in the file"}},
        {"a letter where a number belongs", good + "bng{nrg=x;};", {"Expected number not found"}},
        {"too few elements", good + "bng{loc=5;};", {"Number ends incorrectly"}},
        {"an unknown key", good + "bng{xyz=5;};", {}},
        {"binary bytes", binary, {}},
        {"binary after a good text", good + binary, {}},
    };
    group& g = test_world().g;
    for (int i = 0; i < 30; ++i) sim_batch(test_world());
    for (const refuse_case& c : cases) {
        SCOPED_TRACE(c.name);
        error_list_reset(test_world().errors);
        const world_snapshot before = snapshot();
        EXPECT_EQ(read_text(c.text), -1);
        EXPECT_EQ(test_error_texts(test_world().errors), c.messages);
        EXPECT_TRUE(snapshot() == before) << "the world changed";
    }
    EXPECT_GT(g.number_beings, 0u);
}

// A traced read of a copy of `text`, with the stop found back in the text as
// written.
struct traced_read {
    int result;
    // Its origin pointer is null once read_traced returns; the offsets and the refusal remain
    // valid.
    file_read_trace trace;
    std::uint32_t written; // offset of the stop in the text as written
    std::vector<std::string> messages;
};

// Does not empty the error list, so a caller that checks the messages must reset it first.
traced_read read_traced(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    // One entry for each byte and one more, so an empty text still has a place to point at.
    std::vector<std::uint32_t> origin(text.size() + 1, 0);
    traced_read r{};
    r.trace.origin = origin.data();
    const auto size = static_cast<std::uint32_t>(text.size());
    r.result = file_read_sim_traced(test_world(), bytes.data(), size, r.trace);
    r.written = text_written_offset({origin.data(), r.trace.kept, size}, r.trace.stop);
    r.messages = test_error_texts(test_world().errors);
    // The table is local and dies on return, so the result must not carry a pointer to it.
    r.trace.origin = nullptr;
    return r;
}

// A text with one "`" where the read must stop, which is taken out first.
struct marked {
    std::string text;
    std::uint32_t at;
};

// The offset found with the mark in place is also the offset of the byte after it once the mark is
// gone: in "nrg=38`x5" it points at the x. Only the first mark is removed.
marked unmark(const std::string& with_mark) {
    const std::size_t at = with_mark.find('`');
    EXPECT_NE(at, std::string::npos) << with_mark;
    std::string text = with_mark;
    if (at != std::string::npos) text.erase(at, 1);
    return {text, static_cast<std::uint32_t>(at)};
}

// A saved file's opening, with comments and blank lines as a user might
// leave them, CR LF line ends, and the land.
const std::string written_opening =
    "/*\r\n\tmy island\r\n*/\r\n\r\nsim{\r\n\tsig=20822;\r\n"
    "\tver=675;\r\n};\r\n\r\n/* the land */\r\nlnd{\r\n\ttim=9;\r\n};"
    "\r\n\r\n";
const std::string written_being = "bng{\r\n\tloc=10344,6120;\r\n\tfac=45;\r\n};\r\n\r\n";

TEST_F(SimFileTest, ARefusedReadTellsWhereAndWhy) {
    const std::string deep = written_opening + written_being + "\r\n/* the faulty one */\r\n";
    std::string crowd = sim_block();
    for (std::uint32_t i = 0; i + 1 < test_world().g.max_beings; ++i) crowd += being_block(5);
    struct where_case {
        const char* name;
        std::string text; // with the mark
        file_refusal refusal;
        std::vector<std::string> messages;
        std::uint16_t found = 0;
    };
    const where_case cases[] = {
        {"a letter inside a number, deep in a being block",
         deep + "bng{\r\n\tloc=1,2;\r\n\tnrg=38`x5;\r\n};\r\n",
         file_refused_with_message,
         {"Number ends incorrectly"}},
        {"a number too big",
         deep + "bng{\r\n\tnrg=`70000;\r\n};\r\n",
         file_refused_with_message,
         {"Expected two byte too big"}},
        {"a byte too big",
         deep + "bng{\r\n\tfac=`2 56;\r\n};\r\n",
         file_refused_with_message,
         {"Expected byte too big"}},
        {"six digits",
         deep + "bng{\tnrg=65535`0;};",
         file_refused_with_message,
         {"Number ends incorrectly"}},
        {"no digit",
         deep + "bng{\r\n\tnrg=`-5;\r\n};\r\n",
         file_refused_with_message,
         {"Expected number not found"}},
        {"a separator missing between elements",
         deep + "bng{\r\n\tloc=5`;\r\n};",
         file_refused_with_message,
         {"Number ends incorrectly"}},
        {"cut inside a number",
         deep + "bng{\r\n\tloc=12`\r\n",
         file_refused_with_message,
         {"Number ends incorrectly"}},
        {"cut after a key",
         deep + "bng{\r\n\tnrg=`\r\n/* the end */",
         file_refused_with_message,
         {"Expected number not found"}},
        {"a truncated key", deep + "bng{\r\n\t`lo", file_refused_key, {}},
        {"an unknown key", deep + "bng{\r\n\t`xyz=5;\r\n};", file_refused_key, {}},
        {"a close brace without its semicolon",
         deep + "bng{\r\n\tfac=4;\r\n`}\r\n",
         file_refused_key,
         {}},
        {"a field of another kind",
         deep + "bng{\r\n\t`tim=5;\r\n};",
         file_refused_with_message,
         {"Wrong start in file"}},
        {"a field before any start",
         deep + "`nrg=5;\r\n};",
         file_refused_with_message,
         {"{ expected in the file"}},
        {"a block that begins with the close",
         deep + "`};\r\n",
         file_refused_with_message,
         {"Process file failed"}},
        {"one being too many",
         crowd + "`" + being_block(6),
         file_refused_with_message,
         {"Too many apes for memory"}},
        {"a second sim block", deep + "`" + sim_block(), file_refused_second_sim, {}},
        {"first block is the land",
         "/* land first */\r\n`" + land_block(1) + sim_block(),
         file_refused_first_block,
         {}},
        {"first block begins with the close",
         "\r\n`};" + sim_block(),
         file_refused_first_block,
         {}},
        {"wrong signature",
         "/* mine */ `sim{sig=20821;ver=675;};",
         file_refused_signature,
         {},
         20821},
        {"no signature", "`sim{ver=1;};", file_refused_signature, {}, 0},
        {"version 676", "`sim{ver=676;sig=20822;};", file_refused_version, {}, 676},
        {"only white space and comments", " \r\n/* nothing */\t`", file_refused_no_sim, {}},
        {"cut inside the sim block", "sim{sig=20822;`\r\n\r\n", file_refused_no_sim, {}},
        {"cut between two keys of a being",
         deep + "bng{\r\n\tloc=1,2;\r\n\tfac=4;`\r\n/* torn here */\r\n",
         file_refused_cut_block,
         {}},
        {"cut right after a block start", deep + "bng{`\r\n", file_refused_cut_block, {}},
        {"a zero byte inside a block",
         deep + "bng{fac=4;`" + std::string(1, '\0') + "};",
         file_refused_cut_block,
         {}},
        {"empty", "`", file_refused_with_message, {"No file presented"}},
        {"not a simulation", "`hello, world\n", file_refused_key, {}},
    };
    for (const where_case& c : cases) {
        SCOPED_TRACE(c.name);
        const marked m = unmark(c.text);
        error_list_reset(test_world().errors);
        const world_snapshot before = snapshot();
        const traced_read r = read_traced(m.text);
        EXPECT_EQ(r.result, -1);
        EXPECT_EQ(r.trace.refusal, c.refusal);
        EXPECT_EQ(r.messages, c.messages);
        EXPECT_EQ(r.written, m.at) << "stopped at \"" << m.text.substr(r.written, 12) << "\"";
        EXPECT_LE(r.trace.stop, r.trace.kept);
        if (c.refusal == file_refused_signature || c.refusal == file_refused_version) {
            EXPECT_EQ(r.trace.found, c.found);
        }
        EXPECT_TRUE(snapshot() == before) << "the world changed";
        // The plain read refuses the same text with the same messages.
        error_list_reset(test_world().errors);
        EXPECT_EQ(read_text(m.text), -1);
        EXPECT_EQ(test_error_texts(test_world().errors), c.messages);
    }
    // The place is counted in lines of the text as written.
    const marked m = unmark(deep + "bng{\r\n\tloc=1,2;\r\n\tnrg=38`x5;\r\n};\r\n");
    const traced_read r = read_traced(m.text);
    const text_place p = text_place_of(reinterpret_cast<const std::uint8_t*>(m.text.data()),
                                       static_cast<std::uint32_t>(m.text.size()), r.written);
    EXPECT_EQ(p.line, 24u);
    EXPECT_EQ(p.column, 8u);
}

// Every prefix of a saved world is either refused or ends between blocks,
// and then holds exactly the beings whose blocks it holds whole: a torn
// file never loads as a smaller world.
TEST_F(SimFileTest, APrefixOfASavedWorldLoadsOnlyWhenItEndsBetweenBlocks) {
    for (int i = 0; i < 30; ++i) sim_batch(test_world());
    const std::string saved = test_world_text(test_world());
    const std::size_t first_being = saved.find("bng{");
    ASSERT_NE(first_being, std::string::npos);
    std::size_t accepted = 0;
    for (std::size_t n = first_being; n <= saved.size(); ++n) {
        const std::string prefix = saved.substr(0, n);
        std::size_t whole = 0;
        for (std::size_t at = prefix.find("};"); at != std::string::npos;
             at = prefix.find("};", at + 2)) {
            ++whole;
        }
        // Between blocks: after a "};" with only white space behind it.
        const std::size_t last = prefix.find_last_not_of(" \t\r\n");
        const bool between = prefix.compare(last - 1, 2, "};") == 0;
        const int result = read_text(prefix);
        ASSERT_EQ(result == 0, between) << "a prefix of " << n << " bytes";
        if (result == 0) {
            ++accepted;
            EXPECT_EQ(test_world().g.number_beings, whole - 2) << n; // less sim and lnd
        }
    }
    EXPECT_GT(accepted, 20u);
}

TEST_F(SimFileTest, ATracedReadAcceptsWhatAPlainReadAccepts) {
    group& g = test_world().g;
    for (int i = 0; i < 30; ++i) sim_batch(test_world());
    const std::string saved = test_world_text(test_world());
    for (const std::string& text :
         {saved, written_opening + written_being, sim_block() + being_block(7) + "\r\n"}) {
        SCOPED_TRACE(text.substr(0, 40));
        ASSERT_NE(sim_init(test_world(), sim_kind_new, 5), nullptr);
        ASSERT_EQ(read_text(text), 0);
        const world_snapshot plain = snapshot();
        ASSERT_NE(sim_init(test_world(), sim_kind_new, 5), nullptr);
        const traced_read r = read_traced(text);
        EXPECT_EQ(r.result, 0);
        EXPECT_TRUE(r.messages.empty());
        EXPECT_TRUE(snapshot() == plain);
        EXPECT_GT(g.number_beings, 0u);
    }
}

// The null pointer is refused even though the size says 10, with its own message.
TEST_F(SimFileTest, NoBytesAtAll) {
    EXPECT_EQ(file_read_sim(test_world(), nullptr, 10), -1);
    EXPECT_EQ(test_error_texts(test_world().errors), std::vector<std::string>{"No file allocated"});
}

TEST_F(SimFileTest, OneBeingFewerThanTheSlotsIsTheMost) {
    group& g = test_world().g;
    for (const std::size_t limit : {std::size_t{0}, std::size_t{3538944}}) {
        SCOPED_TRACE(limit);
        memory_set_limit(limit);
        ASSERT_NE(sim_init(test_world(), sim_kind_first, 1), nullptr);
        std::string text = sim_block() + land_block(3);
        for (std::uint32_t i = 0; i + 1 < g.max_beings; ++i) {
            text += being_block(100 + static_cast<int>(i));
        }
        ASSERT_EQ(read_text(text), 0);
        EXPECT_EQ(g.number_beings, g.max_beings - 1);
        EXPECT_EQ(g.beings[g.max_beings - 2].energy, 100 + g.max_beings - 2);

        ASSERT_NE(sim_init(test_world(), sim_kind_new, 2), nullptr);
        const world_snapshot before = snapshot();
        EXPECT_EQ(read_text(text + being_block(1)), -1);
        EXPECT_EQ(test_error_texts(test_world().errors),
                  std::vector<std::string>{"Too many apes for memory"});
        EXPECT_TRUE(snapshot() == before) << "a world too big for memory changes nothing";
    }
}

// The buffer holds the longest text of a full world: no "Attempted file
// overwrite" can cut a saved world short.
TEST_F(SimFileTest, TheBufferHoldsTheLongestWorld) {
    for (const std::size_t limit : {std::size_t{0}, std::size_t{4718592}, std::size_t{3538944}}) {
        SCOPED_TRACE(limit);
        memory_set_limit(limit);
        ASSERT_NE(sim_init(test_world(), sim_kind_first, 1), nullptr);
        group& g = test_world().g;
        // One more than a read accepts: the buffer is sized for all the slots.
        g.number_beings = g.max_beings;
        // All bits set gives 65535 and 255, the numbers with the most digits, in just the saved
        // bytes. Setting more would overwrite the rest of the record.
        std::memset(g.land, 0xFF, 13);
        for (std::uint32_t i = 0; i < g.max_beings; ++i) std::memset(&g.beings[i], 0xFF, 26);

        std::uint32_t size = 0;
        // Without a buffer the call only gives the size to allocate. In the second call the same
        // variable goes in as the capacity and comes back as the length written.
        ASSERT_EQ(file_write_sim(test_world(), nullptr, &size), 0);
        EXPECT_EQ(size, file_sim_size(g.max_beings));
        std::vector<std::uint8_t> buffer(size);
        EXPECT_EQ(file_write_sim(test_world(), buffer.data(), &size), 0);
        EXPECT_EQ(error_lines(test_world().errors), 0);
        const std::string text(buffer.begin(), buffer.begin() + size);
        EXPECT_EQ(text.substr(text.size() - 6), "};\r\n\r\n");
        // Tight: only the fixed version number is narrower than its widest.
        EXPECT_EQ(size + 2, file_sim_size(g.max_beings));
        EXPECT_GT(size, (g.max_beings + 3) * 140) << "more than a 140-byte estimate holds";
    }
}

TEST_F(SimFileTest, TextThatDoesNotFitReportsEveryBlockFromTheFirstCut) {
    group& g = test_world().g;
    g.number_beings = 3;
    const std::string whole = test_world_text(test_world());
    const std::size_t land_end = whole.find("bng{");
    // Room for the header, sim and land blocks and part of the first being.
    std::vector<std::uint8_t> buffer(land_end + 20);
    // The capacity, the position to start writing at and the bytes.
    text_buffer text{static_cast<std::uint32_t>(buffer.size()), 0, buffer.data()};
    error_list_reset(test_world().errors);
    EXPECT_EQ(file_write_sim_text(test_world(), text), -1);
    EXPECT_EQ(text.position, buffer.size()) << "the size given back is the capacity";
    // One message for the being that was cut and one for each of the two after it, as the writer
    // goes on through the remaining blocks.
    EXPECT_EQ(test_error_texts(test_world().errors),
              std::vector<std::string>(3, "Attempted file overwrite"));
    // What did fit is an exact beginning of the full text, right up to the last byte of the
    // buffer.
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), whole.substr(0, buffer.size()));
}

// A file whose every field holds its largest value loads and runs under the
// sanitizers without a fault.
TEST_F(SimFileTest, LargestValuesLoadAndRun) {
    group& g = test_world().g;
    std::string text = sim_block(20822, 675) + land_block(65535);
    // idn 65535 makes every being a female: no mates, so the population
    // stays small enough for the sanitizer build.
    for (int i = 0; i < 10; ++i) text += being_block(65535);
    ASSERT_EQ(read_text(text), 0);
    EXPECT_EQ(g.land->time, 65535);
    EXPECT_EQ(g.beings[0].speed, 255);
    // The text holds no brains, so the rebuild has to come between the read and the first batch.
    ASSERT_NE(sim_init(test_world(), sim_kind_rebuild, 0), nullptr);
    for (int i = 0; i < 1000; ++i) {
        sim_batch(test_world());
        // Staying below max_beings also matters for the end of the test, because a read refuses a
        // world that fills every slot.
        ASSERT_LT(g.number_beings, g.max_beings);
        // Checked after every batch: a selection exists exactly while beings do, so it must become
        // -1 in the same batch in which the last one dies.
        ASSERT_EQ(g.selected == -1, g.number_beings == 0) << "cycle " << i;
    }
    // What it became still saves and loads.
    const std::string after = test_world_text(test_world());
    ASSERT_EQ(read_text(after), 0);
}

} // namespace
