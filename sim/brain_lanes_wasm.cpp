// The side-by-side sweep of up to sixteen brains in WebAssembly's 128-bit
// SIMD instructions; other processors have theirs in brain_lanes.cpp.
#include "sim/brain_lanes.h"

#ifdef __wasm_simd128__

#include <wasm_simd128.h>

#include <algorithm>
#include <new>

#include "sim/brain_cells.h"

using namespace brain_cells;

namespace {

// Brains in one half of the lanes: a 128-bit register of eight 16-bit words.
constexpr int half_lanes = 8;
constexpr int halves_most = brain_lanes / half_lanes;
static_assert(halves_most == 2, "sixteen lanes are two halves of eight");

constexpr std::int32_t planes = cells / plane;
// A cell of one half: eight current cells as words, or eight previous ones
// as bytes.
constexpr std::int32_t word_cell = 2 * half_lanes;
constexpr std::int32_t byte_cell = half_lanes;
constexpr std::int32_t half_plane_bytes = plane * word_cell;
// Planes of the window the sweep slides along (see below), and the window of
// one half.
constexpr int window_slots = 10;
constexpr std::int32_t half_window_bytes = window_slots * half_plane_bytes;

} // namespace

// The sweep's working memory: a window of planes in the lane layout, the new
// first plane for the wrap of the last, and the previous cells of the plane
// being swept and of the next.
struct brain_lanes_buffer {
    alignas(16) std::uint8_t window[halves_most * half_window_bytes];
    alignas(16) std::uint8_t first[halves_most * half_plane_bytes];
    alignas(16) std::uint8_t previous[2][halves_most * plane * byte_cell];
};

namespace {

// How the sweep works. The brains' cells go into a lane layout in which cell
// i of eight brains is one record of eight words, so that cell i of all of
// them loads at once and their chains of the in-place rule run together; the
// brains are independent, so every lane ends as brain_step would leave its
// brain. Nine to sixteen brains take two halves of eight lanes.
//
// The layout holds a plane (1024 cells) at a time in a slot of a window, each
// half in a window of its own, the planes of the sweep in consecutive slots:
// cell i's neighbours i +- 1, i +- 32 and i +- 1024 are at fixed distances
// from it, across the planes' edges too, and the loop over a plane needs no
// case of its own for its first or last row. Before plane p is swept, plane
// p + 1 comes into the next slot, and the previous cells of plane p beside
// the window (two sets of them, for the plane being swept and the next);
// after it is swept its new cells, which no later cell of the sweep changes,
// go back to the brains. When the window is full, the last two planes (the
// one before and the one being swept) move to its start. At the ends the
// window holds what the wrap of the flat index reads: before the first plane
// the old last plane, after the last plane the new first one. The window and
// the plane's previous cells (some 380 KiB) stay in the second-level cache,
// where the whole brains in the layout (1.5 MiB) would not. The transposes go
// between the brains and the layout eight brains at a time, which a cache
// set's ways hold although the brains lie 64 KiB apart; measured, going
// through row buffers as the native sweep does is slower here.
//
// In every 32-bit lane the new value is bits 10..17 of
// X = r1 others + r2 old + r1 left + r3 (old - p), with `others` the sum of
// the five neighbours other than i - 1 (at most 1275) and `left` the new
// value of cell i - 1. X is two dot products of word pairs: (others, old) by
// (r1, r2), which is ready early, and (left, old - p) by (r1, r3), whose
// pair waits on the chain from cell to cell only for an or: `left` is kept in
// the low word of its lane with the high word clear. Two shifts take the new
// value out of X, negative X included, as the plain rule's arithmetic shift
// and low byte give it; the products and their sum stay within signed 32
// bits (brain_cells.h) for a narrow rule, whose weights fit a signed word.
//
// When every weight is below 512 (`small`), as the rules beings are born
// with are, 64 times them still fits a word: the dot products give 64 X,
// whose byte 2 holds the new value, and one byte swizzle on the chain moves
// it to byte 0 and clears the rest.
template <int halves, bool small>
struct plane_sweep {
    // For half h and its lanes 0-3 (part 0) or 4-7 (part 1): the word pairs
    // (r1, r2) and (r1, r3), and the new value of the cell before.
    v128_t ready_weights[halves][2];
    v128_t chain_weights[halves][2];
    v128_t left[halves][2];

    static std::int16_t weight(std::uint16_t r) {
        return static_cast<std::int16_t>(small ? r * 64 : r);
    }

    void start(const brain_rule* rules, int count, const std::uint8_t* last) {
        for (int h = 0; h < halves; ++h) {
            for (int part = 0; part < 2; ++part) {
                alignas(16) std::int16_t ready[8], chain[8];
                for (int j = 0; j < 4; ++j) {
                    const brain_rule r = rules[std::min(h * half_lanes + part * 4 + j, count - 1)];
                    ready[2 * j] = weight(r.r1);
                    ready[2 * j + 1] = weight(r.r2);
                    chain[2 * j] = weight(r.r1);
                    chain[2 * j + 1] = weight(r.r3);
                }
                ready_weights[h][part] = wasm_v128_load(ready);
                chain_weights[h][part] = wasm_v128_load(chain);
            }
            // As in brain_step, cell 0's left neighbour is the old value of
            // the last cell.
            const v128_t old = wasm_v128_load(last + h * half_window_bytes);
            left[h][0] = wasm_u32x4_extend_low_u16x8(old);
            left[h][1] = wasm_u32x4_extend_high_u16x8(old);
        }
    }

    // Cell i, with `low` at cell i - 1024 of half 0 and `p` at cell i's
    // previous cells: every neighbour is at a distance above `low`, which
    // the loads take as their constant offsets.
    [[gnu::always_inline]] void cell(std::uint8_t* low, const std::uint8_t* p) {
        constexpr std::int32_t here = half_plane_bytes;
        const v128_t zero = wasm_i32x4_splat(0);
        for (int h = 0; h < halves; ++h) {
            std::uint8_t* const at = low + h * half_window_bytes;
            const v128_t others = wasm_i16x8_add(
                wasm_i16x8_add(
                    wasm_i16x8_add(wasm_v128_load(at), wasm_v128_load(at + here - row * word_cell)),
                    wasm_i16x8_add(wasm_v128_load(at + here + word_cell),
                                   wasm_v128_load(at + here + row * word_cell))),
                wasm_v128_load(at + 2 * half_plane_bytes));
            const v128_t old = wasm_v128_load(at + here);
            const v128_t d = wasm_i16x8_sub(old, wasm_u16x8_load8x8(p + h * plane * byte_cell));
            const v128_t ready[2] = {wasm_i16x8_shuffle(others, old, 0, 8, 1, 9, 2, 10, 3, 11),
                                     wasm_i16x8_shuffle(others, old, 4, 12, 5, 13, 6, 14, 7, 15)};
            const v128_t change[2] = {wasm_i16x8_shuffle(zero, d, 0, 8, 1, 9, 2, 10, 3, 11),
                                      wasm_i16x8_shuffle(zero, d, 4, 12, 5, 13, 6, 14, 7, 15)};
            for (int part = 0; part < 2; ++part) {
                const v128_t x =
                    wasm_i32x4_add(wasm_i32x4_dot_i16x8(ready[part], ready_weights[h][part]),
                                   wasm_i32x4_dot_i16x8(wasm_v128_or(left[h][part], change[part]),
                                                        chain_weights[h][part]));
                if constexpr (small) {
                    left[h][part] =
                        wasm_i8x16_swizzle(x, wasm_i8x16_const(2, -1, -1, -1, 6, -1, -1, -1, 10, -1,
                                                               -1, -1, 14, -1, -1, -1));
                } else {
                    left[h][part] = wasm_u32x4_shr(wasm_i32x4_shl(x, 14), 24);
                }
            }
            wasm_v128_store(at + here, wasm_u16x8_narrow_i32x4(left[h][0], left[h][1]));
        }
    }

    // The plane whose half 0 starts at `now`, in the window between the
    // plane before and the plane after.
    void run(std::uint8_t* now, const std::uint8_t* previous) {
        std::uint8_t* low = now - half_plane_bytes;
        for (std::int32_t j = 0; j < plane; ++j) {
            cell(low, previous);
            low += word_cell;
            previous += byte_cell;
        }
    }
};

// Copies n bytes, a multiple of 64, in registers: the library's copy goes
// four bytes at a time here, or calls out to JavaScript from 512 bytes on.
void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::int32_t n) {
    for (std::int32_t i = 0; i < n; i += 64) {
        const v128_t v0 = wasm_v128_load(from + i);
        const v128_t v1 = wasm_v128_load(from + i + 16);
        const v128_t v2 = wasm_v128_load(from + i + 32);
        const v128_t v3 = wasm_v128_load(from + i + 48);
        wasm_v128_store(to + i, v0);
        wasm_v128_store(to + i + 16, v1);
        wasm_v128_store(to + i + 32, v2);
        wasm_v128_store(to + i + 48, v3);
    }
}

// Sixteen cells of eight rows (one brain each) as eight registers, register
// n holding the records of cells 2n and 2n + 1, a byte per row: three
// rounds of interleaving, bytes, pairs and quads.
void records_of(const v128_t (&r)[8], v128_t (&q)[8]) {
    v128_t s1[4][2], s2[2][4];
    for (int j = 0; j < 4; ++j) {
        s1[j][0] = wasm_i8x16_shuffle(r[2 * j], r[2 * j + 1], 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5,
                                      21, 6, 22, 7, 23);
        s1[j][1] = wasm_i8x16_shuffle(r[2 * j], r[2 * j + 1], 8, 24, 9, 25, 10, 26, 11, 27, 12, 28,
                                      13, 29, 14, 30, 15, 31);
    }
    for (int g = 0; g < 2; ++g) {
        for (int x = 0; x < 2; ++x) {
            const v128_t low = s1[2 * g][x], high = s1[2 * g + 1][x];
            s2[g][2 * x] = wasm_i16x8_shuffle(low, high, 0, 8, 1, 9, 2, 10, 3, 11);
            s2[g][2 * x + 1] = wasm_i16x8_shuffle(low, high, 4, 12, 5, 13, 6, 14, 7, 15);
        }
    }
    for (int k = 0; k < 4; ++k) {
        q[2 * k] = wasm_i32x4_shuffle(s2[0][k], s2[1][k], 0, 4, 1, 5);
        q[2 * k + 1] = wasm_i32x4_shuffle(s2[0][k], s2[1][k], 2, 6, 3, 7);
    }
}

// The inverse: row k's sixteen cells into r[k].
void rows_of(const v128_t (&q)[8], v128_t (&r)[8]) {
    v128_t s1[4][2], s2[2][4];
    for (int k = 0; k < 4; ++k) {
        s2[0][k] = wasm_i32x4_shuffle(q[2 * k], q[2 * k + 1], 0, 2, 4, 6);
        s2[1][k] = wasm_i32x4_shuffle(q[2 * k], q[2 * k + 1], 1, 3, 5, 7);
    }
    for (int g = 0; g < 2; ++g) {
        for (int x = 0; x < 2; ++x) {
            const v128_t a = s2[g][2 * x], b = s2[g][2 * x + 1];
            s1[2 * g][x] = wasm_i16x8_shuffle(a, b, 0, 2, 4, 6, 8, 10, 12, 14);
            s1[2 * g + 1][x] = wasm_i16x8_shuffle(a, b, 1, 3, 5, 7, 9, 11, 13, 15);
        }
    }
    for (int j = 0; j < 4; ++j) {
        r[2 * j] = wasm_i8x16_shuffle(s1[j][0], s1[j][1], 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22,
                                      24, 26, 28, 30);
        r[2 * j + 1] = wasm_i8x16_shuffle(s1[j][0], s1[j][1], 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21,
                                          23, 25, 27, 29, 31);
    }
}

// The brains of one side-by-side step and the window. Lanes beyond `count`
// take the last brain's cells: they are swept but never written back.
template <int halves>
struct lanes_planes {
    brain_lanes_buffer& buffer;
    std::uint8_t* const* brains;
    int count;

    // Slot s of half 0; half h is h * half_window_bytes on.
    std::uint8_t* slot(int s) { return buffer.window + s * half_plane_bytes; }

    // Where each lane's plane p starts, in the current half (at 0) or the
    // previous one (at `cells`).
    void lanes_at(int p, std::int32_t half, const std::uint8_t* (&at)[halves * half_lanes]) const {
        for (int k = 0; k < halves * half_lanes; ++k) {
            at[k] = brains[std::min(k, count - 1)] + half + p * plane;
        }
    }

    // Sixteen cells from `from` of eight lanes as records.
    static void records_at(const std::uint8_t* const* lanes, std::int32_t from, v128_t (&q)[8]) {
        v128_t r[8];
        for (int k = 0; k < 8; ++k) r[k] = wasm_v128_load(lanes[k] + from);
        records_of(r, q);
    }

    // Plane p's current cells into the slot, widened to words.
    void current_in(int p, std::uint8_t* to) const {
        const std::uint8_t* lanes[halves * half_lanes];
        lanes_at(p, 0, lanes);
        for (int h = 0; h < halves; ++h) {
            for (std::int32_t i = 0; i < plane; i += 16) {
                v128_t q[8];
                records_at(lanes + h * half_lanes, i, q);
                std::uint8_t* at = to + h * half_window_bytes + i * word_cell;
                for (int n = 0; n < 8; ++n) {
                    wasm_v128_store(at + 2 * n * word_cell, wasm_u16x8_extend_low_u8x16(q[n]));
                    wasm_v128_store(at + (2 * n + 1) * word_cell,
                                    wasm_u16x8_extend_high_u8x16(q[n]));
                }
            }
        }
    }

    // Plane p's current cells into the slot and its previous cells beside
    // the window; then the brains' previous halves take the current cells as
    // they are.
    void fetch(int p, std::uint8_t* to) {
        current_in(p, to);
        const std::uint8_t* lanes[halves * half_lanes];
        lanes_at(p, cells, lanes);
        for (int h = 0; h < halves; ++h) {
            for (std::int32_t i = 0; i < plane; i += 16) {
                v128_t q[8];
                records_at(lanes + h * half_lanes, i, q);
                std::uint8_t* at = buffer.previous[p & 1] + (h * plane + i) * byte_cell;
                // The records of cells 2n and 2n + 1 lie side by side.
                for (int n = 0; n < 8; ++n) wasm_v128_store(at + 2 * n * byte_cell, q[n]);
            }
        }
        for (int k = 0; k < count; ++k) {
            copy_bytes(brains[k] + cells + p * plane, brains[k] + p * plane, plane);
        }
    }

    // Plane p's new cells from the slot back into the brains.
    void put_back(int p, const std::uint8_t* from) const {
        for (int h = 0; h < halves; ++h) {
            const int here = std::min(half_lanes, count - h * half_lanes);
            for (std::int32_t i = 0; i < plane; i += 16) {
                const std::uint8_t* at = from + h * half_window_bytes + i * word_cell;
                v128_t q[8], r[8];
                for (int n = 0; n < 8; ++n) {
                    q[n] = wasm_u8x16_narrow_i16x8(wasm_v128_load(at + 2 * n * word_cell),
                                                   wasm_v128_load(at + (2 * n + 1) * word_cell));
                }
                rows_of(q, r);
                for (int k = 0; k < here; ++k) {
                    wasm_v128_store(brains[h * half_lanes + k] + p * plane + i, r[k]);
                }
            }
        }
    }

    // Slot `to` takes slot `from`'s halves in use.
    void move_slot(int to, int from) {
        for (int h = 0; h < halves; ++h) {
            copy_bytes(slot(to) + h * half_window_bytes, slot(from) + h * half_window_bytes,
                       half_plane_bytes);
        }
    }
};

// Whether 64 times every weight of the rules fits a signed word.
bool rules_are_small(const brain_rule* rules, int count) {
    for (int k = 0; k < count; ++k) {
        if (rules[k].r1 >= 512 || rules[k].r2 >= 512 || rules[k].r3 >= 512) return false;
    }
    return true;
}

template <int halves, bool small>
void lanes_step(brain_lanes_buffer& buffer, std::uint8_t* const* brains, const brain_rule* rules,
                int count) {
    lanes_planes<halves> in{buffer, brains, count};
    // Before the first plane, the old last one.
    in.current_in(planes - 1, in.slot(0));
    in.fetch(0, in.slot(1));
    plane_sweep<halves, small> s;
    s.start(rules, count, in.slot(0) + (plane - 1) * word_cell);
    int at = 1;
    for (int p = 0; p < planes; ++p) {
        if (at + 1 == window_slots) {
            in.move_slot(0, at - 1);
            in.move_slot(1, at);
            at = 1;
        }
        if (p + 1 < planes) {
            in.fetch(p + 1, in.slot(at + 1));
        } else {
            for (int h = 0; h < halves; ++h) {
                copy_bytes(in.slot(at + 1) + h * half_window_bytes,
                           buffer.first + h * half_plane_bytes, half_plane_bytes);
            }
        }
        s.run(in.slot(at), buffer.previous[p & 1]);
        in.put_back(p, in.slot(at));
        if (p == 0) {
            for (int h = 0; h < halves; ++h) {
                copy_bytes(buffer.first + h * half_plane_bytes, in.slot(at) + h * half_window_bytes,
                           half_plane_bytes);
            }
        }
        ++at;
    }
}

} // namespace

bool brain_lanes_possible() {
    return true;
}

brain_lanes_buffer* brain_lanes_buffer_new() {
    // Zeroed, so that lanes no brain was copied into hold defined values.
    return new (std::nothrow) brain_lanes_buffer{};
}

void brain_lanes_buffer_free(brain_lanes_buffer* buffer) {
    delete buffer;
}

void brain_lanes_step(brain_lanes_buffer& scratch, std::uint8_t* const* brains,
                      const brain_rule* rules, int count) {
    // The brains under a rule of wider weights are swept one at a time; the
    // passes group them apart from the others, so there are few.
    std::uint8_t* narrow[brain_lanes];
    brain_rule narrow_rules[brain_lanes];
    int kept = 0;
    for (int k = 0; k < count; ++k) {
        if (brain_rule_is_narrow(rules[k])) {
            narrow[kept] = brains[k];
            narrow_rules[kept++] = rules[k];
        } else {
            brain_step(brains[k], rules[k]);
        }
    }
    const bool small = rules_are_small(narrow_rules, kept);
    if (kept == 1) {
        brain_step(narrow[0], narrow_rules[0]);
    } else if (kept > half_lanes) {
        (small ? lanes_step<2, true> : lanes_step<2, false>)(scratch, narrow, narrow_rules, kept);
    } else if (kept > 1) {
        (small ? lanes_step<1, true> : lanes_step<1, false>)(scratch, narrow, narrow_rules, kept);
    }
}

#endif
