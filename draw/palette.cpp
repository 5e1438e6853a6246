// Building the view palette.
#include "draw/palette.h"

// Turns a few key colours into a full 256-entry table, blending in 16 bits, then overwrites the
// two mark entries and keeps the high bytes.
const std::uint8_t palette_keys[8][4] = {
    {0, 0, 0, 0},       {110, 43, 70, 120}, {125, 107, 201, 202}, {128, 255, 255, 239},
    {136, 88, 169, 79}, {190, 8, 15, 7},    {208, 208, 216, 206}, {255, 255, 255, 255},
};

void palette_build(std::uint16_t table[256][3], const std::uint8_t keys[8][4]) {
    std::uint32_t i0 = 0;
    std::uint32_t i1 = 1;
    std::uint32_t c0[3] = {0, 0, 0};
    std::uint32_t c1[3] = {0, 0, 0};
    int next = 0;
    for (std::uint32_t k = 0; k < 256; ++k) {
        if (next < 8 && keys[next][0] == k) {
            i0 = k;
            // Multiplying by 257 spreads 0 to 255 over 0 to 65535 exactly.
            for (int c = 0; c < 3; ++c) c0[c] = keys[next][c + 1] * 257u;
            ++next;
            if (k != 255 && next < 8) {
                i1 = keys[next][0];
                for (int c = 0; c < 3; ++c) c1[c] = keys[next][c + 1] * 257u;
            }
        }
        for (int c = 0; c < 3; ++c) {
            // Index 55 lies halfway from key 0 to key 110, so red is 11051 × 55 / 110 = 5525, high
            // byte 21. At 255 both ends coincide and the division would be by zero, so the key is
            // taken directly; the last key must therefore be 255.
            table[k][c] = static_cast<std::uint16_t>(
                k == 255 ? c0[c] : (c0[c] * (i1 - k) + c1[c] * (k - i0)) / (i1 - i0));
        }
    }
}

void view_palette_build(std::uint8_t palette[256][3]) {
    std::uint16_t table[256][3];
    palette_build(table, palette_keys);
    table[palette_unseen_mark][0] = 0x99FF;
    table[palette_unseen_mark][1] = 0;
    table[palette_unseen_mark][2] = 0;
    table[palette_seen_mark][0] = 0xEEFF;
    table[palette_seen_mark][1] = 0;
    table[palette_seen_mark][2] = 0;
    for (int k = 0; k < 256; ++k) {
        for (int c = 0; c < 3; ++c) palette[k][c] = static_cast<std::uint8_t>(table[k][c] >> 8);
    }
}
