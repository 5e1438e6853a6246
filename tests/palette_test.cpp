// The view palette.
#include <gtest/gtest.h>

#include "draw/palette.h"

// Checks the colours the views are shown in, first as the finished 8-bit table and then as the
// 16-bit table interpolated from the keys; the two differ at 254 and 255, where the finished table
// holds two reds.
TEST(Palette, EntriesMatchTheColourScale) {
    std::uint8_t palette[256][3];
    view_palette_build(palette);
    struct entry {
        int index, red, green, blue;
    };
    const entry entries[] = {
        {0, 0, 0, 0},         {1, 0, 0, 1},         {55, 21, 35, 60},     {110, 43, 70, 120},
        {111, 47, 79, 125},   {117, 73, 131, 158},  {125, 107, 201, 202}, {126, 156, 219, 215},
        {127, 206, 237, 227}, {128, 255, 255, 239}, {129, 235, 245, 219}, {136, 88, 169, 79},
        {160, 52, 100, 47},   {190, 8, 15, 7},      {200, 119, 127, 118}, {208, 208, 216, 206},
        {253, 253, 254, 253}, {254, 153, 0, 0},     {255, 238, 0, 0},
    };
    for (const entry& e : entries) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(palette[e.index][0], e.red);
        EXPECT_EQ(palette[e.index][1], e.green);
        EXPECT_EQ(palette[e.index][2], e.blue);
    }
}

TEST(Palette, InterpolationIsIn16BitsAndEveryKeyComesBack) {
    std::uint16_t table[256][3];
    palette_build(table, palette_keys);
    EXPECT_EQ(table[111][0], 12147);
    EXPECT_EQ(table[111][1], 20234);
    EXPECT_EQ(table[111][2], 32244);
    for (const auto& key : palette_keys) {
        SCOPED_TRACE(static_cast<int>(key[0]));
        // key[0] is the entry's index and the three values after it its colour. Times 257 an 8-bit
        // value fills 16 bits exactly, 255 becoming 65535, so a key's own entry must carry no
        // interpolation error.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(table[key[0]][c], key[c + 1] * 257);
    }
    // Before the marks replace them, the top entries are the near-whites.
    EXPECT_EQ(table[255][0], 65535);
    EXPECT_GT(table[254][1], 60000);
}
