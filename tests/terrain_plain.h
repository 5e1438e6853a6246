// The Terrain view's render written as plainly as possible, one pixel at a
// time, for checking the fast render against.
#pragma once

#include <cstdint>

#include "core/map.h"
#include "core/trig.h"
#include "draw/palette.h"
#include "draw/terrain_view.h"
#include "sim/land.h"

namespace terrain_plain {

constexpr std::int32_t patch_row_bytes = terrain_patch_side * 2;

// What a ray needs of the cell it is in: the bilinear terms and the colour.
struct terrain_cell {
    std::int32_t h00;
    std::int32_t dx; // (h10 - h00) × 8
    std::int32_t dy; // (h01 - h00) × 8
    std::int32_t dxy;
    std::int32_t colour; // a mark colour, or below 254 for the plain height
};

// The four corners of a cell, as (height, Map byte) pairs: the cell, one
// column on, one row on, one of each.
struct cell_corners {
    std::int32_t height[4];
    std::int32_t colour[4];
};

inline cell_corners corners_of(const terrain_patch& patch, std::int32_t column, std::int32_t row) {
    cell_corners c;
    if (column >= 0 && column < terrain_patch_side - 1 && row >= 0 &&
        row < terrain_patch_side - 1) {
        const std::uint8_t* p = patch.cells + row * patch_row_bytes + 2 * column;
        const int offsets[4] = {0, 2, patch_row_bytes, patch_row_bytes + 2};
        for (int k = 0; k < 4; ++k) {
            c.height[k] = p[offsets[k]];
            c.colour[k] = p[offsets[k] + 1];
        }
        return c;
    }
    // Off the patch, or on its last row or column: straight from the map.
    const std::int32_t x = patch.cx - 64 + column;
    const std::int32_t y = patch.cy - 64 + row;
    const std::int32_t xs[4] = {x, x + 1, x, x + 1};
    const std::int32_t ys[4] = {y, y, y + 1, y + 1};
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t i = map_index(xs[k], ys[k]);
        c.height[k] = patch.heights[i];
        c.colour[k] = patch.map[i];
    }
    return c;
}

inline terrain_cell fetch_cell(const terrain_patch& patch, std::int32_t column, std::int32_t row) {
    const cell_corners c = corners_of(patch, column, row);
    terrain_cell cell;
    cell.h00 = c.height[0];
    cell.dx = (c.height[1] - c.height[0]) * 8;
    cell.dy = (c.height[2] - c.height[0]) * 8;
    cell.dxy = c.height[3] - c.height[1] - c.height[2] + c.height[0];
    // A mark on a neighbour colours this cell too, the last one found
    // winning: the ground just before a marked cell shows the mark.
    cell.colour = c.colour[0];
    if (cell.colour < palette_unseen_mark) {
        for (int k = 1; k < 4; ++k) {
            if (c.colour[k] >= palette_unseen_mark) cell.colour = c.colour[k];
        }
    }
    return cell;
}

} // namespace terrain_plain

inline void plain_terrain_render(std::uint8_t* out, const terrain_patch& patch,
                                 std::uint8_t facing) {
    using namespace terrain_plain;
    // -256 sin and -256 cos of the facing: the ray steps backwards from
    // behind the being, towards it and beyond.
    const std::int32_t ks = table_sin(4 * facing + 128) / 105;
    const std::int32_t kc = table_sin(4 * facing + 192) / 105;
    std::int32_t eye = patch.cells[64 * patch_row_bytes + 2 * 64];
    if (eye < water_level) eye = water_level;

    for (std::int32_t x = 0; x < 256; ++x) {
        const std::int32_t i = x - 128;
        std::int32_t j = 255 * 256 + x;
        std::int32_t px = i * ks + 464 * kc + 131072;
        std::int32_t py = 131072 - i * kc + 464 * ks;
        std::int32_t level = eye + 360;
        std::int32_t column = px >> 11;
        std::int32_t row = py >> 11;
        terrain_cell cell = fetch_cell(patch, column, row);
        std::int32_t fx = (px >> 8) & 7;
        std::int32_t fy = (py >> 8) & 7;
        while (j >= 0) {
            const std::int32_t a =
                cell.h00 + ((cell.dx * fx + cell.dy * fy + cell.dxy * fx * fy) >> 6);
            std::int32_t top = (level - a) * 256;
            if (top < -1) top = -1;
            const auto colour =
                static_cast<std::uint8_t>(cell.colour >= palette_unseen_mark ? cell.colour : a);
            for (; j > top; j -= 256) out[j] = colour;
            --level;
            px -= 2 * kc;
            py -= 2 * ks;
            if (j >= 0) {
                fx = (px >> 8) & 7;
                fy = (py >> 8) & 7;
                if ((px >> 11) != column || (py >> 11) != row) {
                    column = px >> 11;
                    row = py >> 11;
                    cell = fetch_cell(patch, column, row);
                }
            }
        }
    }
}
