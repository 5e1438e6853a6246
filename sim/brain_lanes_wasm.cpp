// The side-by-side sweep of up to sixteen brains in WebAssembly's 128-bit
// SIMD instructions; other processors have theirs in brain_lanes.cpp.
#include "sim/brain_lanes.h"

#ifdef __wasm_simd128__

#include <wasm_simd128.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "sim/brain_cells.h"

using namespace brain_cells;

namespace {

// Brains in one half of a cell of the lane layout: a 128-bit register of
// eight 16-bit words.
constexpr int half_lanes = 8;
constexpr int halves_most = brain_lanes / half_lanes;
static_assert(halves_most == 2, "a cell of sixteen lanes is two registers");

} // namespace

// The brains of a step in the lane layout: cell i of every lane is one
// record, so that cell i of all of them loads at once and their chains of
// the in-place rule run together. The current cells are 16-bit words (16
// lanes in two registers), the previous ones bytes, read once.
struct brain_lanes_buffer {
    alignas(16) std::uint8_t current[cells * brain_lanes * 2];
    alignas(16) std::uint8_t previous[cells * brain_lanes];
};

namespace {

// How the sweep works. A lane holds one brain under a narrow rule (every
// weight below 32768). For each half of a cell, the sum of the five
// neighbours other than i - 1 (at most 1275) and the old value are words,
// interleaved into pairs that one dot product of words weights by (r1, r2)
// into 32-bit lanes; (old - p) widened to 32 bits is weighted by (r3, 0)
// the same way. The new value of cell i - 1, `left`, waits on the chain
// from cell to cell, so it is weighted last, by (r1, 0): it sits in the low
// word of each 32-bit lane with a zero above it. The new value is bits
// 10..17 of the 32-bit sum, as the plain rule's arithmetic shift and low
// byte give it, negative sums included; the products and their sum stay
// within signed 32 bits (brain_cells.h).
//
// Eight brains or fewer take one register a cell, nine to sixteen two.
template <int halves>
struct wasm_sweep {
    static constexpr std::int32_t cell_bytes = halves * 16;
    static constexpr std::int32_t previous_bytes = halves * half_lanes;

    std::uint8_t* current;
    const std::uint8_t* previous;
    // For half h and its lanes 0-3 (part 0) or 4-7 (part 1): the word pairs
    // (r1, r2), (r3, 0) and (r1, 0).
    v128_t ab[halves][2];
    v128_t c[halves][2];
    v128_t a[halves][2];
    v128_t left[halves][2];

    void start(const brain_rule* rules, int count) {
        for (int h = 0; h < halves; ++h) {
            for (int part = 0; part < 2; ++part) {
                alignas(16) std::int16_t pairs[8], change[8], weight[8];
                for (int j = 0; j < 4; ++j) {
                    const brain_rule r = rules[std::min(h * half_lanes + part * 4 + j, count - 1)];
                    pairs[2 * j] = static_cast<std::int16_t>(r.r1);
                    pairs[2 * j + 1] = static_cast<std::int16_t>(r.r2);
                    change[2 * j] = static_cast<std::int16_t>(r.r3);
                    change[2 * j + 1] = 0;
                    weight[2 * j] = static_cast<std::int16_t>(r.r1);
                    weight[2 * j + 1] = 0;
                }
                ab[h][part] = wasm_v128_load(pairs);
                c[h][part] = wasm_v128_load(change);
                a[h][part] = wasm_v128_load(weight);
            }
        }
        // As in brain_step, cell 0's left neighbour is the old value of the
        // last cell.
        for (int h = 0; h < halves; ++h) {
            const v128_t old = wasm_v128_load(current + mask * cell_bytes + 16 * h);
            left[h][0] = wasm_u32x4_extend_low_u16x8(old);
            left[h][1] = wasm_u32x4_extend_high_u16x8(old);
        }
    }

    template <int range>
    [[gnu::always_inline]] void cell(std::int32_t i) {
        const auto n = neighbours<range>(i);
        for (int h = 0; h < halves; ++h) {
            const std::int32_t at = 16 * h;
            const v128_t others = wasm_i16x8_add(
                wasm_i16x8_add(wasm_i16x8_add(wasm_v128_load(current + n[0] * cell_bytes + at),
                                              wasm_v128_load(current + n[1] * cell_bytes + at)),
                               wasm_i16x8_add(wasm_v128_load(current + n[2] * cell_bytes + at),
                                              wasm_v128_load(current + n[3] * cell_bytes + at))),
                wasm_v128_load(current + n[4] * cell_bytes + at));
            std::uint8_t* here = current + i * cell_bytes + at;
            const v128_t old = wasm_v128_load(here);
            const v128_t p = wasm_u16x8_load8x8(previous + i * previous_bytes + half_lanes * h);
            const v128_t d = wasm_i16x8_sub(old, p);
            const v128_t terms[2] = {wasm_i16x8_shuffle(others, old, 0, 8, 1, 9, 2, 10, 3, 11),
                                     wasm_i16x8_shuffle(others, old, 4, 12, 5, 13, 6, 14, 7, 15)};
            const v128_t change[2] = {wasm_i32x4_extend_low_i16x8(d),
                                      wasm_i32x4_extend_high_i16x8(d)};
            for (int part = 0; part < 2; ++part) {
                const v128_t ready = wasm_i32x4_add(wasm_i32x4_dot_i16x8(terms[part], ab[h][part]),
                                                    wasm_i32x4_dot_i16x8(change[part], c[h][part]));
                const v128_t x =
                    wasm_i32x4_add(wasm_i32x4_dot_i16x8(left[h][part], a[h][part]), ready);
                left[h][part] = wasm_v128_and(wasm_u32x4_shr(x, 10), wasm_i32x4_splat(255));
            }
            wasm_v128_store(here, wasm_u16x8_narrow_i32x4(left[h][0], left[h][1]));
        }
    }

    template <int range>
    void run(std::int32_t from, std::int32_t to) {
        for (std::int32_t i = from; i < to; ++i) cell<range>(i);
    }

    void sweep() {
        run<0>(0, plane);
        run<1>(plane, cells - plane);
        run<2>(cells - plane, cells);
    }
};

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

// Both halves of the brains into the lane layout: the current cells widened
// to words, the previous ones as bytes. Lanes beyond `count` repeat the last
// brain: they are swept but never written back.
template <int halves>
void copy_in(brain_lanes_buffer& b, std::uint8_t* const* brains, int count) {
    using sweep = wasm_sweep<halves>;
    for (std::int32_t i = 0; i < cells; i += 16) {
        for (int h = 0; h < halves; ++h) {
            v128_t rows[8], now[8], before[8];
            for (int k = 0; k < 8; ++k) {
                rows[k] = wasm_v128_load(brains[std::min(h * half_lanes + k, count - 1)] + i);
            }
            records_of(rows, now);
            for (int k = 0; k < 8; ++k) {
                rows[k] =
                    wasm_v128_load(brains[std::min(h * half_lanes + k, count - 1)] + cells + i);
            }
            records_of(rows, before);
            for (int n = 0; n < 8; ++n) {
                std::uint8_t* at = b.current + (i + 2 * n) * sweep::cell_bytes + 16 * h;
                wasm_v128_store(at, wasm_u16x8_extend_low_u8x16(now[n]));
                wasm_v128_store(at + sweep::cell_bytes, wasm_u16x8_extend_high_u8x16(now[n]));
                std::uint8_t* p = b.previous + (i + 2 * n) * sweep::previous_bytes + half_lanes * h;
                wasm_v128_store64_lane(p, before[n], 0);
                wasm_v128_store64_lane(p + sweep::previous_bytes, before[n], 1);
            }
        }
    }
}

// The swept current cells back into brains 0..count-1.
template <int halves>
void copy_out(const brain_lanes_buffer& b, std::uint8_t* const* brains, int count) {
    using sweep = wasm_sweep<halves>;
    for (std::int32_t i = 0; i < cells; i += 16) {
        for (int h = 0; h < halves && h * half_lanes < count; ++h) {
            v128_t records[8], rows[8];
            for (int n = 0; n < 8; ++n) {
                const std::uint8_t* at = b.current + (i + 2 * n) * sweep::cell_bytes + 16 * h;
                records[n] = wasm_u8x16_narrow_i16x8(wasm_v128_load(at),
                                                     wasm_v128_load(at + sweep::cell_bytes));
            }
            rows_of(records, rows);
            const int here = std::min(half_lanes, count - h * half_lanes);
            for (int k = 0; k < here; ++k) wasm_v128_store(brains[h * half_lanes + k] + i, rows[k]);
        }
    }
}

template <int halves>
void lanes_step(brain_lanes_buffer& b, std::uint8_t* const* brains, const brain_rule* rules,
                int count) {
    copy_in<halves>(b, brains, count);
    wasm_sweep<halves> s;
    s.current = b.current;
    s.previous = b.previous;
    s.start(rules, count);
    s.sweep();
    // The previous state becomes the current one as the step found it, which
    // the brains themselves still hold.
    for (int k = 0; k < count; ++k) std::memcpy(brains[k] + cells, brains[k], cells);
    copy_out<halves>(b, brains, count);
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
    if (kept == 1) {
        brain_step(narrow[0], narrow_rules[0]);
    } else if (kept > half_lanes) {
        lanes_step<2>(scratch, narrow, narrow_rules, kept);
    } else if (kept > 1) {
        lanes_step<1>(scratch, narrow, narrow_rules, kept);
    }
}

#endif
