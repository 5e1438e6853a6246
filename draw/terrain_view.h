// The Terrain view: the land ahead of the selected being in perspective,
// one ray per screen column, coloured by height and by the Map marks.
#pragma once

#include <cstdint>

#include "sim/records.h"

inline constexpr std::int32_t terrain_patch_side = 128;

// The 128 × 128 cells round the centre cell (cx, cy), which is patch cell
// (64, 64): per cell its height, then its Map-buffer byte. Rays that run off
// the patch read the land's heights and the Map buffer themselves, wrapping
// at the map's edges, which gives the values the patch would hold there.
struct terrain_patch {
    std::uint8_t cells[terrain_patch_side * terrain_patch_side * 2];
    const std::uint8_t* heights;
    const std::uint8_t* map;
    std::int32_t cx;
    std::int32_t cy;
};

// Copies the cells round (cx, cy) into the patch.
void terrain_patch_build(terrain_patch& patch, const std::uint8_t* heights, const std::uint8_t* map,
                         std::int32_t cx, std::int32_t cy);

// Fills every pixel of the 256 × 256 output, looking along `facing`.
void terrain_render(std::uint8_t* out, const terrain_patch& patch, std::uint8_t facing);

// Renders the view of the selected being into the Terrain buffer.
void terrain_draw(const group& g);
