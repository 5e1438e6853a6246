// The render command of the command-line tool: one view of a loaded world as
// a PNG image, checked through the image's header and palette chunks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/cli_runner.h"

#ifdef QV_CLI_PATH

namespace {

namespace fs = std::filesystem;

// Reads the four bytes from at, most significant first, so 00 00 01 00 gives 256. The cast to an
// unsigned byte matters where char is signed: a byte of 0x80 or more would otherwise be
// sign-extended and set all the higher bits. The caller must make sure that at + 4 lies within the
// string.
std::uint32_t big_endian(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<std::uint8_t>(s[at + i]);
    return v;
}

// What a PNG file says of itself in its IHDR and PLTE chunks.
struct png_header {
    // Stays false, with the other fields at zero or empty, when the signature or the leading IHDR
    // is not found.
    bool valid = false;
    std::uint32_t width = 0, height = 0;
    int bit_depth = 0, colour_type = 0;
    std::string palette; // red, green, blue bytes of each entry
};

png_header header_of(const std::string& png) {
    png_header h;
    // 33 bytes are the 8 of the signature and a whole IHDR chunk: 4 of length, 4 of type, 13 of
    // data and 4 of checksum. This keeps the fixed offsets read below, 16 to 25, inside the
    // string.
    if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        png.compare(12, 4, "IHDR") != 0) {
        return h;
    }
    h.valid = true;
    h.width = big_endian(png, 16);
    h.height = big_endian(png, 20);
    h.bit_depth = static_cast<std::uint8_t>(png[24]);
    h.colour_type = static_cast<std::uint8_t>(png[25]);
    // Walks the chunks from the first one after the signature. The length field counts the data
    // alone, so a step adds 12 for length, type and checksum: IHDR at 8 with 13 data bytes leads
    // to 33. Checksums are stepped over, not verified.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::uint32_t length = big_endian(png, at);
        if (png.compare(at + 4, 4, "PLTE") == 0) h.palette = png.substr(at + 8, length);
        at += 12 + length;
    }
    return h;
}

// Each test gets a world made from the same seed; if making it fails, the assertion in SetUp keeps
// the test body from running.
class CliRender : public testing::Test {
  protected:
    test_scratch_folder scratch;
    // Standard output followed by standard error of the latest run; the next run replaces it.
    std::string printed;

    void SetUp() override { ASSERT_EQ(run("new --seed 12345 -o " + path("world.qvs")), 0); }

    std::string path(const std::string& name) const { return scratch.at(name).string(); }

    // The tool's exit status; what it printed is kept for said().
    int run(const std::string& args) {
        const cli_result r = cli_run(scratch.path(), cli_words(args));
        printed = r.out + r.err;
        return r.status;
    }
    std::string said() const { return printed; }
};

} // namespace

TEST_F(CliRender, EachViewIsWrittenAtItsOwnSize) {
    struct view_case {
        const char* view;
        std::uint32_t height;
        int colour_type; // 0 grey, 3 indexed
    };
    const view_case cases[] = {
        {"meters", 50, 0}, {"brain", 256, 0}, {"terrain", 256, 3}, {"map", 256, 3}};
    for (const view_case& c : cases) {
        SCOPED_TRACE(c.view);
        const std::string out = path(std::string(c.view) + ".png");
        ASSERT_EQ(
            run("render " + path("world.qvs") + " --view " + c.view + " --cycles 5 -o " + out), 0)
            << said();
        const png_header h = header_of(test_read_file(out));
        ASSERT_TRUE(h.valid);
        EXPECT_EQ(h.width, 256u);
        EXPECT_EQ(h.height, c.height);
        EXPECT_EQ(h.bit_depth, 8);
        EXPECT_EQ(h.colour_type, c.colour_type);
        // Only the indexed views have a palette to check: 256 entries of 3 bytes make 768, and
        // entry n starts at byte 3 * n, so the sand at 128 starts at 384.
        if (c.colour_type == 3) {
            // The view palette: the shore's sand at 128, the two reds on top.
            ASSERT_EQ(h.palette.size(), 768u);
            EXPECT_EQ(h.palette.substr(128 * 3, 3), "\xFF\xFF\xEF");
            // The explicit length is needed because the colour holds zero bytes, at which a plain
            // literal would end after one byte.
            EXPECT_EQ(h.palette.substr(254 * 3, 3), std::string("\x99\0\0", 3));
            EXPECT_EQ(h.palette.substr(255 * 3, 3), std::string("\xEE\0\0", 3));
        }
    }
}

// Equal input must give files equal byte for byte; only then does a difference between two images
// show that --about or --selected had an effect.
TEST_F(CliRender, SameWorldSameImageAndTheOptionsShow) {
    const std::string in = path("world.qvs");
    ASSERT_EQ(run("render " + in + " --view brain --cycles 3 -o " + path("a.png")), 0) << said();
    ASSERT_EQ(run("render " + in + " --view brain --cycles 3 -o " + path("b.png")), 0) << said();
    EXPECT_EQ(test_read_file(path("a.png")), test_read_file(path("b.png")));

    ASSERT_EQ(run("render " + in + " --view brain --cycles 3 --about -o " + path("c.png")), 0);
    EXPECT_NE(test_read_file(path("a.png")), test_read_file(path("c.png")));
    ASSERT_EQ(run("render " + in + " --view terrain --selected 0 -o " + path("d.png")), 0);
    ASSERT_EQ(run("render " + in + " --view terrain --selected 5 -o " + path("e.png")), 0);
    EXPECT_NE(test_read_file(path("d.png")), test_read_file(path("e.png")));
}

// Bad arguments exit with 2, files that cannot be opened or written with 1.
TEST_F(CliRender, RefusalsSayWhyAndWriteNothing) {
    const std::string in = path("world.qvs");
    const std::string out = path("out.png");
    struct refusal_case {
        std::string args;
        int status;
        const char* says;
    };
    // The beings are numbered from 0 and there are 23, so 23 is the first number out of range.
    const refusal_case cases[] = {
        {"render " + in + " --view sideways -o " + out, 2,
         "quenvale-cli: --view: 'sideways' is not a view: it is meters, brain, terrain, map or all "
         "(see 'quenvale-cli render --help')\n"},
        {"render " + in + " -o " + out, 2, "--view"},
        {"render " + in + " --view map", 2, "-o"},
        {"render " + in + " --view map --selected 23 -o " + out, 2, "no being 23"},
        {"render " + in + " --view map --selected -1 -o " + out, 2, "--selected"},
        {"render " + path("missing.qvs") + " --view map -o " + out, 1, "missing.qvs"},
        {"render " + in + " --view map -o " + path("no/such/dir.png"), 1, "dir.png"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.args);
        // Expectations, not assertions, so one wrong refusal does not keep the remaining cases
        // from running.
        EXPECT_EQ(run(c.args), c.status);
        EXPECT_NE(said().find(c.says), std::string::npos) << said();
        // The image is absent before the loop and no case may create it, so a file left by one
        // case would fail the later ones too.
        EXPECT_FALSE(fs::exists(out));
    }
}

#endif
