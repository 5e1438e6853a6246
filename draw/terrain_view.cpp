// The Terrain view.
#include "draw/terrain_view.h"

#include <cstring>

#include "core/trig.h"
#include "draw/palette.h"
#include "sim/land.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QV_TERRAIN_WIDE 1
#endif

namespace {

constexpr std::int32_t patch_row_bytes = terrain_patch_side * 2;

// What a ray needs of the cell it is in: the bilinear terms and the colour.
struct terrain_cell {
    std::int32_t h00;
    std::int32_t dx; // (h10 - h00) × 8
    std::int32_t dy; // (h01 - h00) × 8
    std::int32_t dxy;
    std::int32_t colour; // a mark colour, or below 254 for the plain height
};

// The terms of a cell from its four corners' heights and Map bytes: the
// cell, one column on, one row on, one of each. A mark on a neighbour
// colours this cell too, the last one found winning: the ground just before
// a marked cell shows the mark.
terrain_cell cell_of(const std::int32_t (&height)[4], const std::int32_t (&colour)[4]) {
    terrain_cell cell;
    cell.h00 = height[0];
    cell.dx = (height[1] - height[0]) * 8;
    cell.dy = (height[2] - height[0]) * 8;
    cell.dxy = height[3] - height[1] - height[2] + height[0];
    cell.colour = colour[0];
    if (cell.colour < palette_unseen_mark) {
        for (int k = 1; k < 4; ++k) {
            if (colour[k] >= palette_unseen_mark) cell.colour = colour[k];
        }
    }
    return cell;
}

// Whether patch cell (column, row) and its neighbours one column and one
// row on all lie in the patch.
inline bool inside_patch(std::int32_t column, std::int32_t row) {
    return static_cast<std::uint32_t>(column) < terrain_patch_side - 1 &&
           static_cast<std::uint32_t>(row) < terrain_patch_side - 1;
}

inline terrain_cell fetch_cell(const terrain_patch& patch, std::int32_t column, std::int32_t row) {
    std::int32_t height[4];
    std::int32_t colour[4];
    if (inside_patch(column, row)) {
        const std::uint8_t* p = patch.cells + row * patch_row_bytes + 2 * column;
        for (int k = 0; k < 2; ++k) {
            height[2 * k] = p[k * patch_row_bytes];
            colour[2 * k] = p[k * patch_row_bytes + 1];
            height[2 * k + 1] = p[k * patch_row_bytes + 2];
            colour[2 * k + 1] = p[k * patch_row_bytes + 3];
        }
        return cell_of(height, colour);
    }
    // Off the patch, or on its last row or column: straight from the map.
    const std::int32_t x = patch.cx - 64 + column;
    const std::int32_t y = patch.cy - 64 + row;
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t i = map_index(x + (k & 1), y + (k >> 1));
        height[k] = patch.heights[i];
        colour[k] = patch.map[i];
    }
    return cell_of(height, colour);
}

// One screen column's ray from where it stands: at (px, py), `level` for
// the sample there, and `next` the lowest row not yet filled.
//
// A sample of height a at `level` fills the column's pixels j (row y,
// j = 256 y + x) with j > 256 (level - a), from the lowest row up, every
// pixel once: rows y >= level - a, or in column 0, whose j is a multiple of
// 256, y > level - a, so column 0 carries its level one higher.
struct terrain_ray {
    std::int32_t px;
    std::int32_t py;
    std::int32_t level;
    std::int32_t next;
};

// A column as it is drawn: its 256 rows in order, below a margin that takes
// the writes of rows below 0.
constexpr std::int32_t column_margin = 8;
struct terrain_column {
    std::uint8_t bytes[column_margin + 256];
    std::uint8_t* row(std::int32_t y) { return bytes + column_margin + y; }
};

// Every sample writes its colour to the four rows up from `next`, of which
// the rows it fills keep it and the others take a later sample's: the sample
// that fills a row writes it last. Most samples fill one row or none, so only
// the rare run of more than four has a branch.
inline void column_fill(terrain_column& c, std::int32_t& next, std::int32_t top,
                        std::uint8_t colour) {
    const std::uint32_t four = colour * 0x01010101u;
    std::memcpy(c.row(next - 3), &four, 4);
    if (next - 3 > top) std::memset(c.row(top), colour, static_cast<std::size_t>(next - 3 - top));
    if (next >= top) next = top - 1;
}

void ray_finish(terrain_column& c, const terrain_patch& patch, terrain_ray ray, std::int32_t kc,
                std::int32_t ks) {
    std::int32_t column = ray.px >> 11;
    std::int32_t row = ray.py >> 11;
    terrain_cell cell = fetch_cell(patch, column, row);
    while (ray.next >= 0) {
        const std::int32_t fx = (ray.px >> 8) & 7;
        const std::int32_t fy = (ray.py >> 8) & 7;
        const std::int32_t a = cell.h00 + ((cell.dx * fx + cell.dy * fy + cell.dxy * fx * fy) >> 6);
        const auto colour =
            static_cast<std::uint8_t>(cell.colour >= palette_unseen_mark ? cell.colour : a);
        std::int32_t top = ray.level - a;
        if (top < 0) top = 0;
        column_fill(c, ray.next, top, colour);
        --ray.level;
        // A step of a quarter cell along the facing.
        ray.px -= 2 * kc;
        ray.py -= 2 * ks;
        if ((ray.px >> 11) != column || (ray.py >> 11) != row) {
            column = ray.px >> 11;
            row = ray.py >> 11;
            cell = fetch_cell(patch, column, row);
        }
    }
}

#ifdef QV_TERRAIN_WIDE

// Eight neighbouring columns side by side, one in each 32-bit lane, for as
// long as all eight rays stay inside the patch and one is not complete: each
// sample fetches its cell's corners from the patch (two heights and Map
// bytes in each 32-bit word) and computes exactly what ray_finish does; a
// complete column's lane writes into its margin. Then ray_finish completes
// each column from where its ray stands: past the patch, or not at all.
[[gnu::target("avx2")]] void rays_together(terrain_column (&columns)[8], const terrain_patch& patch,
                                           terrain_ray (&rays)[8], std::int32_t kc,
                                           std::int32_t ks) {
    alignas(32) std::int32_t lane_px[8], lane_py[8], lane_level[8], lane_next[8];
    for (int k = 0; k < 8; ++k) {
        lane_px[k] = rays[k].px;
        lane_py[k] = rays[k].py;
        lane_level[k] = rays[k].level;
        lane_next[k] = rays[k].next;
    }
    __m256i px = _mm256_load_si256(reinterpret_cast<const __m256i*>(lane_px));
    __m256i py = _mm256_load_si256(reinterpret_cast<const __m256i*>(lane_py));
    __m256i level = _mm256_load_si256(reinterpret_cast<const __m256i*>(lane_level));
    __m256i next = _mm256_load_si256(reinterpret_cast<const __m256i*>(lane_next));
    const __m256i step_x = _mm256_set1_epi32(2 * kc), step_y = _mm256_set1_epi32(2 * ks);
    const __m256i last = _mm256_set1_epi32(terrain_patch_side - 2);
    const __m256i bytes = _mm256_set1_epi32(255), seven = _mm256_set1_epi32(7);
    const __m256i marked = _mm256_set1_epi32(palette_unseen_mark - 1);
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    const __m256i three = _mm256_set1_epi32(3), spread = _mm256_set1_epi32(0x01010101);
    alignas(32) std::int32_t at[8], fours[8];
    for (;;) {
        const __m256i column = _mm256_srai_epi32(px, 11), row = _mm256_srai_epi32(py, 11);
        // Inside: 0 <= column, row <= 126.
        const __m256i outside =
            _mm256_or_si256(_mm256_cmpgt_epi32(_mm256_max_epi32(column, row), last),
                            _mm256_cmpgt_epi32(zero, _mm256_min_epi32(column, row)));
        if (_mm256_movemask_epi8(outside) != 0) break;
        const __m256i index =
            _mm256_add_epi32(_mm256_slli_epi32(row, 8), _mm256_slli_epi32(column, 1));
        // Eight plain loads each fetch the corners faster than a gather.
        alignas(32) std::int32_t where[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(where), index);
        const auto word = [&patch](std::int32_t i) {
            std::int32_t w;
            std::memcpy(&w, patch.cells + i, 4);
            return w;
        };
        const __m256i near =
            _mm256_setr_epi32(word(where[0]), word(where[1]), word(where[2]), word(where[3]),
                              word(where[4]), word(where[5]), word(where[6]), word(where[7]));
        const __m256i far =
            _mm256_setr_epi32(word(where[0] + patch_row_bytes), word(where[1] + patch_row_bytes),
                              word(where[2] + patch_row_bytes), word(where[3] + patch_row_bytes),
                              word(where[4] + patch_row_bytes), word(where[5] + patch_row_bytes),
                              word(where[6] + patch_row_bytes), word(where[7] + patch_row_bytes));
        const __m256i h00 = _mm256_and_si256(near, bytes);
        const __m256i c00 = _mm256_and_si256(_mm256_srli_epi32(near, 8), bytes);
        const __m256i h10 = _mm256_and_si256(_mm256_srli_epi32(near, 16), bytes);
        const __m256i c10 = _mm256_srli_epi32(near, 24);
        const __m256i h01 = _mm256_and_si256(far, bytes);
        const __m256i c01 = _mm256_and_si256(_mm256_srli_epi32(far, 8), bytes);
        const __m256i h11 = _mm256_and_si256(_mm256_srli_epi32(far, 16), bytes);
        const __m256i c11 = _mm256_srli_epi32(far, 24);
        const __m256i fx = _mm256_and_si256(_mm256_srai_epi32(px, 8), seven);
        const __m256i fy = _mm256_and_si256(_mm256_srai_epi32(py, 8), seven);
        const __m256i dx = _mm256_slli_epi32(_mm256_sub_epi32(h10, h00), 3);
        const __m256i dy = _mm256_slli_epi32(_mm256_sub_epi32(h01, h00), 3);
        const __m256i dxy =
            _mm256_sub_epi32(_mm256_add_epi32(h11, h00), _mm256_add_epi32(h10, h01));
        const __m256i sum = _mm256_add_epi32(
            _mm256_add_epi32(_mm256_mullo_epi32(dx, fx), _mm256_mullo_epi32(dy, fy)),
            _mm256_mullo_epi32(dxy, _mm256_mullo_epi32(fx, fy)));
        const __m256i a = _mm256_add_epi32(h00, _mm256_srai_epi32(sum, 6));
        // The cell's own mark, else the last of its neighbours'.
        const __m256i plain = _mm256_cmpgt_epi32(_mm256_set1_epi32(palette_unseen_mark), c00);
        __m256i colour = c00;
        const __m256i neighbours[3] = {c10, c01, c11};
        for (const __m256i c : neighbours) {
            colour = _mm256_blendv_epi8(colour, c,
                                        _mm256_and_si256(plain, _mm256_cmpgt_epi32(c, marked)));
        }
        colour = _mm256_blendv_epi8(a, colour, _mm256_cmpgt_epi32(colour, marked));
        const __m256i top = _mm256_max_epi32(_mm256_sub_epi32(level, a), zero);
        // The four rows up from `next` in every lane (see column_fill).
        _mm256_store_si256(reinterpret_cast<__m256i*>(at), _mm256_sub_epi32(next, three));
        _mm256_store_si256(reinterpret_cast<__m256i*>(fours), _mm256_mullo_epi32(colour, spread));
        for (int k = 0; k < 8; ++k) std::memcpy(columns[k].row(at[k]), &fours[k], 4);
        // Runs of more than four rows, lane by lane.
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(_mm256_sub_epi32(next, three), top)) != 0) {
            alignas(32) std::int32_t tops[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(tops), top);
            for (int k = 0; k < 8; ++k) {
                if (at[k] > tops[k]) {
                    std::memset(columns[k].row(tops[k]), fours[k] & 255,
                                static_cast<std::size_t>(at[k] - tops[k]));
                }
            }
        }
        const __m256i fills = _mm256_cmpgt_epi32(_mm256_add_epi32(next, one), top);
        next = _mm256_blendv_epi8(next, _mm256_sub_epi32(top, one), fills);
        level = _mm256_sub_epi32(level, one);
        px = _mm256_sub_epi32(px, step_x);
        py = _mm256_sub_epi32(py, step_y);
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(zero, next)) == -1) break;
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane_px), px);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane_py), py);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane_level), level);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lane_next), next);
    for (int k = 0; k < 8; ++k) rays[k] = {lane_px[k], lane_py[k], lane_level[k], lane_next[k]};
}

bool wide_possible() {
    static const bool possible = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return possible;
}

#endif

// Eight drawn columns into the view at columns first..first+7, eight rows
// at a time: an 8 × 8 transpose of bytes in three rounds of interleaving.
void columns_out(std::uint8_t* out, terrain_column (&columns)[8], std::int32_t first) {
#ifdef QV_TERRAIN_WIDE
    for (std::int32_t y = 0; y < 256; y += 8) {
        __m128i r[8];
        for (int k = 0; k < 8; ++k) {
            r[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns[k].row(y)));
        }
        const __m128i t0 = _mm_unpacklo_epi8(r[0], r[1]), t1 = _mm_unpacklo_epi8(r[2], r[3]);
        const __m128i t2 = _mm_unpacklo_epi8(r[4], r[5]), t3 = _mm_unpacklo_epi8(r[6], r[7]);
        const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
        const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
        // Each holds two rows of the view, the first in its low half.
        const __m128i rows[4] = {_mm_unpacklo_epi32(u0, u2), _mm_unpackhi_epi32(u0, u2),
                                 _mm_unpacklo_epi32(u1, u3), _mm_unpackhi_epi32(u1, u3)};
        for (int q = 0; q < 4; ++q) {
            std::uint8_t* line = out + (y + 2 * q) * 256 + first;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(line), rows[q]);
            _mm_storeh_pd(reinterpret_cast<double*>(line + 256), _mm_castsi128_pd(rows[q]));
        }
    }
#else
    for (std::int32_t y = 0; y < 256; ++y) {
        std::uint8_t* line = out + y * 256 + first;
        for (int k = 0; k < 8; ++k) line[k] = *columns[k].row(y);
    }
#endif
}

} // namespace

void terrain_patch_build(terrain_patch& patch, const std::uint8_t* heights, const std::uint8_t* map,
                         std::int32_t cx, std::int32_t cy) {
    patch.heights = heights;
    patch.map = map;
    patch.cx = cx;
    patch.cy = cy;
    for (std::int32_t r = 0; r < terrain_patch_side; ++r) {
        std::uint8_t* row = patch.cells + r * patch_row_bytes;
        for (std::int32_t c = 0; c < terrain_patch_side; ++c) {
            const std::uint32_t i = map_index(cx - 64 + c, cy - 64 + r);
            row[2 * c] = heights[i];
            row[2 * c + 1] = map[i];
        }
    }
}

void terrain_render(std::uint8_t* out, const terrain_patch& patch, std::uint8_t facing) {
    // -256 sin and -256 cos of the facing: the ray steps backwards from
    // behind the being, towards it and beyond.
    const std::int32_t ks = table_sin(4 * facing + 128) / 105;
    const std::int32_t kc = table_sin(4 * facing + 192) / 105;
    std::int32_t eye = patch.cells[64 * patch_row_bytes + 2 * 64];
    if (eye < water_level) eye = water_level;

    for (std::int32_t first = 0; first < 256; first += 8) {
        terrain_ray rays[8];
        for (int k = 0; k < 8; ++k) {
            const std::int32_t i = first + k - 128;
            rays[k] = {i * ks + 464 * kc + 131072, 131072 - i * kc + 464 * ks,
                       eye + 360 + (first + k == 0 ? 1 : 0), 255};
        }
        terrain_column columns[8];
#ifdef QV_TERRAIN_WIDE
        if (wide_possible()) rays_together(columns, patch, rays, kc, ks);
#endif
        for (int k = 0; k < 8; ++k) ray_finish(columns[k], patch, rays[k], kc, ks);
        columns_out(out, columns, first);
    }
}

void terrain_draw(const group& g) {
    const being& b = g.beings[g.selected];
    terrain_patch patch;
    terrain_patch_build(patch, land_heights(g), arena_map(g), location_cell(b.location_x),
                        location_cell(b.location_y));
    terrain_render(arena_terrain(g), patch, b.facing);
}
