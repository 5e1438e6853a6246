// The side-by-side sweep of up to sixteen brains. WebAssembly has its own,
// in brain_lanes_wasm.cpp.
#include "sim/brain_lanes.h"

#ifndef __wasm_simd128__

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "sim/brain_cells.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QV_BRAIN_WIDE 1
#endif

using namespace brain_cells;

namespace {

// The most bytes a cell of all lanes takes in the lane layout.
constexpr std::int32_t lane_cell_bytes = 32;
constexpr std::int32_t lane_plane_bytes = plane * lane_cell_bytes;
constexpr std::int32_t planes = cells / plane;

} // namespace

#ifdef QV_BRAIN_WIDE
// The lanes' current cells of four planes in turn (the plane being swept,
// the one before and the one after), the new cells of the first plane for
// the wrap of the last, the previous cells of the plane being swept and of
// the next, and one plane of each brain's two halves on its way in or out.
//
// The eight-lane sweep's current and previous states of eight brains.
struct brain_lanes_buffer {
    alignas(64) std::uint8_t ring[4 * lane_plane_bytes];
    alignas(64) std::uint8_t first[lane_plane_bytes];
    alignas(64) std::uint8_t previous[2][lane_plane_bytes];
    alignas(64) std::uint8_t current_rows[brain_lanes][plane];
    alignas(64) std::uint8_t previous_rows[brain_lanes][plane];
    alignas(64) std::uint8_t eight_current[cells * 8];
    alignas(64) std::uint8_t eight_previous[cells * 8];
};
#else
struct brain_lanes_buffer {};
#endif

namespace {

#ifdef QV_BRAIN_WIDE

// The side-by-side sweeps. The brains' cells are copied into a lane layout
// in which cell i of every lane is one record, so that cell i of all of them
// loads at once and their chains of the in-place rule run together; the
// brains are independent, so every lane ends as brain_step would leave its
// brain.
//
// In every lane the new value is bits 10..17 of
// X = r1 (left + others) + r2 old + r3 (old - p), as the plain rule's
// arithmetic shift and low byte give it, negative X included. The lanes hold
// 64 X (everything but the left neighbour's term is ready early and shifted
// by 6; the left one is weighted by 64 r1), which puts those bits in byte 2,
// so one byte shuffle on the chain from cell to cell extracts the value. The
// 32-bit products and sums wrap, which leaves bits 16..23 of 64 X exact.
//
// Sixteen lanes (groups of nine to sixteen brains under narrow rules) go
// plane by plane (1024 cells) over a ring of four planes, which stays in the
// second-level cache: before a plane is swept, the next plane's current
// cells are copied in (the sweep reads them as i + 1024, i + 32 and i + 1),
// the next plane's previous cells beside them, and the brains' previous
// halves of that plane take its current cells as the step finds them; after
// the plane is swept its new cells, which no later cell of the sweep
// changes, are copied back. The plane before stays in the ring for i - 1024
// and i - 32. At the ends the ring holds what the wrap of the flat index
// reads: before the first plane the old last plane, after the last plane the
// new first one. The brains lie 64 KiB apart, so their cells at one offset
// share a cache set, and sixteen of them thrash the caches' eight ways: each
// brain's plane goes in or out whole, one brain after another, through a
// row buffer, and the transposes work on the rows.
//
// Eight lanes (any rule, and any group of eight or fewer) take the brains'
// two halves whole into the lane layout and back.
#define QV_WIDE [[gnu::target("avx2")]]
#define QV_WIDE_INLINE [[gnu::target("avx2"), gnu::always_inline]] inline

static_assert(brain_lanes == 16, "the narrow sweep is written for 16 lanes");

QV_WIDE_INLINE __m256i load(const std::uint8_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

QV_WIDE_INLINE void store(std::uint8_t* at, __m256i v) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v);
}

QV_WIDE_INLINE void store_half(std::uint8_t* at, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v);
}

QV_WIDE_INLINE __m128i load_half(const std::uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// One plane of one brain's half, copied in wide registers (a string move
// starts too slowly for a kilobyte).
QV_WIDE_INLINE void copy_plane(std::uint8_t* to, const std::uint8_t* from) {
    for (std::int32_t i = 0; i < plane; i += 128) {
        const __m256i v0 = load(from + i);
        const __m256i v1 = load(from + i + 32);
        const __m256i v2 = load(from + i + 64);
        const __m256i v3 = load(from + i + 96);
        store(to + i, v0);
        store(to + i + 32, v1);
        store(to + i + 64, v2);
        store(to + i + 96, v3);
    }
}

// Byte 2 of each 32-bit lane to its byte 0, the rest zero: the new cell.
QV_WIDE_INLINE __m256i byte2_picker() {
    return _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, //
                            2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
}

// ---- Transposes of eight brains ----------------------------------------

// 32 cells at `from` of eight rows as eight-byte records, one byte per
// row. Three rounds of interleaving (bytes, pairs, quads)
// work within each 128-bit half and leave in m[n] the records of cells
// 2n and 2n + 1 in the low half and 16 + 2n and 17 + 2n in the high half.
QV_WIDE_INLINE void records_of(__m256i (&m)[8], const std::uint8_t* const* rows,
                               std::int32_t from) {
    __m256i r[8], s[8], t[8];
    for (int k = 0; k < 8; ++k) r[k] = load(rows[k] + from);
    for (int j = 0; j < 4; ++j) {
        s[2 * j] = _mm256_unpacklo_epi8(r[2 * j], r[2 * j + 1]);
        s[2 * j + 1] = _mm256_unpackhi_epi8(r[2 * j], r[2 * j + 1]);
    }
    for (int j = 0; j < 2; ++j) {
        for (int h = 0; h < 2; ++h) {
            t[4 * j + 2 * h] = _mm256_unpacklo_epi16(s[4 * j + h], s[4 * j + 2 + h]);
            t[4 * j + 2 * h + 1] = _mm256_unpackhi_epi16(s[4 * j + h], s[4 * j + 2 + h]);
        }
    }
    for (int q = 0; q < 4; ++q) {
        m[2 * q] = _mm256_unpacklo_epi32(t[q], t[4 + q]);
        m[2 * q + 1] = _mm256_unpackhi_epi32(t[q], t[4 + q]);
    }
}

// The inverse: x[q] holds the records of cells 2q, 2q + 1 in its low half
// and 16 + 2q, 17 + 2q in its high half; four rounds of byte interleaving
// of registers j and j + 4 leave row k's 32 cells in x[k].
QV_WIDE_INLINE void rows_in_place(__m256i (&x)[8]) {
    __m256i y[8];
    for (int round = 0; round < 4; ++round) {
        for (int j = 0; j < 4; ++j) {
            y[2 * j] = _mm256_unpacklo_epi8(x[j], x[j + 4]);
            y[2 * j + 1] = _mm256_unpackhi_epi8(x[j], x[j + 4]);
        }
        std::copy(y, y + 8, x);
    }
}

// rows_in_place, and row k's 32 cells to `from` of rows[k].
QV_WIDE_INLINE void rows_of(__m256i (&x)[8], std::uint8_t* const* rows, std::int32_t from) {
    rows_in_place(x);
    for (int k = 0; k < 8; ++k) store(rows[k] + from, x[k]);
}

// ---- Sixteen lanes: the narrow rule ------------------------------------
//
// When r1, r2 and r3 are all below 32768, a cell of the sixteen lanes is
// kept as sixteen 16-bit words, so it loads as it is and the sums of its
// neighbours need no widening; each pair of terms is weighted and added by
// one multiply-add of words into 32-bit lanes: (others, old) by (r1, r2)
// and (old - p, 0) by (r3, 0). Those products and their sum stay within
// signed 32 bits. The 32-bit results come in two registers, brains 0-3 and
// 8-11 in one, 4-7 and 12-15 in the other, as the word interleaving leaves
// them, and pack back to the sixteen words in order. The previous cells,
// read once, stay bytes.
//
// When the weights are even below 512 (`small`), 64 times them still fit a
// word: the multiply-adds give 64 X at once, and the left neighbour's term
// is one more of them.
template <bool small>
struct narrow_sweep {
    static constexpr int width = brain_lanes;
    static constexpr std::int32_t cell_bytes = lane_cell_bytes;
    static constexpr std::int32_t previous_bytes = 16;

    // The sweep's planes in the ring, and the plane's previous cells.
    const std::uint8_t* before;
    std::uint8_t* now;
    const std::uint8_t* after;
    const std::uint8_t* previous;
    __m256i ab[2];  // (r1, r2) word pairs, times 64 when small
    __m256i c[2];   // (r3, 0), times 64 when small
    __m256i a64[2]; // 64 r1: a 32-bit lane, or when small the pair (64 r1, 0)
    __m256i pick;
    __m256i left[2]; // the new value of the cell before, in each 32-bit lane

    // The records of rows 0-7 in `low` and of rows 8-15 in `high`; without
    // `upper`, `high` repeats `low`.
    QV_WIDE_INLINE static void records_of_sixteen(__m256i (&low)[8], __m256i (&high)[8],
                                                  const std::uint8_t* const* rows,
                                                  std::int32_t from, bool upper) {
        records_of(low, rows, from);
        if (upper) {
            records_of(high, rows + 8, from);
        } else {
            std::copy(low, low + 8, high);
        }
    }

    // Cells from..from+31 of sixteen rows into `lanes`. Cell c takes its
    // first eight words from the records of rows 0-7 and the rest from
    // those of rows 8-15, each half of a register widened in place. Without
    // `upper` rows 8-15 carry no brain and are left out: those lanes sweep
    // whatever bytes they hold, never to be written back.
    QV_WIDE_INLINE static void copy_in(std::uint8_t* lanes, const std::uint8_t* const* rows,
                                       std::int32_t from, bool upper) {
        __m256i low[8], high[8];
        records_of_sixteen(low, high, rows, from, upper);
        const __m256i zero = _mm256_setzero_si256();
        for (int n = 0; n < 8; ++n) {
            const __m256i near = _mm256_permute2x128_si256(low[n], high[n], 0x20);
            const __m256i far = _mm256_permute2x128_si256(low[n], high[n], 0x31);
            std::uint8_t* at = lanes + 2 * n * cell_bytes;
            store(at, _mm256_unpacklo_epi8(near, zero));
            store(at + cell_bytes, _mm256_unpackhi_epi8(near, zero));
            store(at + 16 * cell_bytes, _mm256_unpacklo_epi8(far, zero));
            store(at + 17 * cell_bytes, _mm256_unpackhi_epi8(far, zero));
        }
    }

    // The previous cells, as sixteen bytes a cell: the records of rows 0-7
    // and 8-15 side by side.
    QV_WIDE_INLINE static void copy_previous_in(std::uint8_t* lanes,
                                                const std::uint8_t* const* rows, std::int32_t from,
                                                bool upper) {
        __m256i low[8], high[8];
        records_of_sixteen(low, high, rows, from, upper);
        for (int n = 0; n < 8; ++n) {
            const __m256i even = _mm256_unpacklo_epi64(low[n], high[n]);
            const __m256i odd = _mm256_unpackhi_epi64(low[n], high[n]);
            std::uint8_t* at = lanes + 2 * n * previous_bytes;
            store_half(at, _mm256_castsi256_si128(even));
            store_half(at + previous_bytes, _mm256_castsi256_si128(odd));
            store_half(at + 16 * previous_bytes, _mm256_extracti128_si256(even, 1));
            store_half(at + 17 * previous_bytes, _mm256_extracti128_si256(odd, 1));
        }
    }

    // The inverse, into rows 0..15: two cells' words pack into their
    // records, rows 0-7 in the low half and 8-15 in the high one.
    QV_WIDE_INLINE static void copy_out(const std::uint8_t* lanes, std::uint8_t* const* rows,
                                        std::int32_t from, bool upper) {
        __m256i low[8], high[8];
        for (int q = 0; q < 8; ++q) {
            const std::uint8_t* at = lanes + 2 * q * cell_bytes;
            const __m256i near = _mm256_packus_epi16(load(at), load(at + cell_bytes));
            const __m256i far =
                _mm256_packus_epi16(load(at + 16 * cell_bytes), load(at + 17 * cell_bytes));
            low[q] = _mm256_permute2x128_si256(near, far, 0x20);
            high[q] = _mm256_permute2x128_si256(near, far, 0x31);
        }
        rows_of(low, rows, from);
        if (upper) rows_of(high, rows + 8, from);
    }

    QV_WIDE_INLINE void start(const brain_rule* rules, int count, const std::uint8_t* last) {
        alignas(32) std::int16_t pairs[2][16];
        alignas(32) std::int16_t changes[2][16];
        alignas(32) std::int32_t weights[2][8];
        const int scale = small ? 64 : 1;
        for (int h = 0; h < 2; ++h) {
            for (int j = 0; j < 8; ++j) {
                // Register h, lane j: brain 4h + j for j below 4, else 4h + j + 4.
                const brain_rule r = rules[std::min(4 * h + j + (j < 4 ? 0 : 4), count - 1)];
                pairs[h][2 * j] = static_cast<std::int16_t>(r.r1 * scale);
                pairs[h][2 * j + 1] = static_cast<std::int16_t>(r.r2 * scale);
                changes[h][2 * j] = static_cast<std::int16_t>(r.r3 * scale);
                changes[h][2 * j + 1] = 0;
                // The pair (64 r1, 0) when small is the same 32 bits as 64 r1.
                weights[h][j] = std::int32_t{r.r1} * 64;
            }
            ab[h] = _mm256_load_si256(reinterpret_cast<const __m256i*>(pairs[h]));
            c[h] = _mm256_load_si256(reinterpret_cast<const __m256i*>(changes[h]));
            a64[h] = _mm256_load_si256(reinterpret_cast<const __m256i*>(weights[h]));
        }
        pick = byte2_picker();
        const __m256i old = load(last);
        left[0] = _mm256_unpacklo_epi16(old, _mm256_setzero_si256());
        left[1] = _mm256_unpackhi_epi16(old, _mm256_setzero_si256());
    }

    QV_WIDE_INLINE void cell(std::int32_t j, const std::uint8_t* const (&n)[5]) {
        const __m256i others =
            _mm256_add_epi16(_mm256_add_epi16(_mm256_add_epi16(load(n[0]), load(n[1])),
                                              _mm256_add_epi16(load(n[2]), load(n[3]))),
                             load(n[4]));
        const __m256i old = load(now + j * cell_bytes);
        const __m256i p = _mm256_cvtepu8_epi16(load_half(previous + j * previous_bytes));
        const __m256i d = _mm256_sub_epi16(old, p);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i terms[2] = {_mm256_unpacklo_epi16(others, old),
                                  _mm256_unpackhi_epi16(others, old)};
        const __m256i change[2] = {_mm256_unpacklo_epi16(d, zero), _mm256_unpackhi_epi16(d, zero)};
        for (int h = 0; h < 2; ++h) {
            const __m256i sum = _mm256_add_epi32(_mm256_madd_epi16(terms[h], ab[h]),
                                                 _mm256_madd_epi16(change[h], c[h]));
            __m256i x;
            if constexpr (small) {
                // `left` is the pair (v, 0).
                x = _mm256_add_epi32(_mm256_madd_epi16(left[h], a64[h]), sum);
            } else {
                x = _mm256_add_epi32(_mm256_mullo_epi32(a64[h], left[h]),
                                     _mm256_slli_epi32(sum, 6));
            }
            left[h] = _mm256_shuffle_epi8(x, pick);
        }
        store(now + j * cell_bytes, _mm256_packus_epi32(left[0], left[1]));
    }
};

// Row r of a plane of the sweep: cells j = 32 r .. 32 r + 31 of the plane
// `now`, between the planes `before` and `after` of the ring. The first row
// (kind 0) reads i - 32 in the plane before, the last row (kind 2) i + 32,
// and for its last cell i + 1, in the plane after; i - 1 is the chain's
// `left`.
template <int kind, typename Sweep>
QV_WIDE_INLINE void sweep_row(Sweep& s, std::int32_t r) {
    constexpr std::int32_t b = Sweep::cell_bytes;
    for (std::int32_t j = r * row; j < (r + 1) * row; ++j) {
        const std::uint8_t* const n[5] = {
            kind == 2 && j + 1 == plane ? s.after : s.now + (j + 1) * b,
            kind == 2 ? s.after + (j + row - plane) * b : s.now + (j + row) * b,
            kind == 0 ? s.before + (j + plane - row) * b : s.now + (j - row) * b, s.after + j * b,
            s.before + j * b};
        s.cell(j, n);
    }
}

template <typename Sweep>
QV_WIDE_INLINE void sweep_row_of(Sweep& s, std::int32_t r) {
    if (r == 0) {
        sweep_row<0>(s, r);
    } else if (r + 1 < plane / row) {
        sweep_row<1>(s, r);
    } else {
        sweep_row<2>(s, r);
    }
}

// The brains of one side-by-side step, their row buffers and their planes'
// places in the ring. Lanes beyond `count` take the last brain's rows.
//
// The brains' planes go in and out in `order`, the first half of the group
// interleaved with the second (0, h, 1, h + 1, ...), not one brain after the
// next. A group's brains lie one after another in the arena, 64 KiB apart,
// so walking them in turn gives every load and store of the copies a
// constant stride, which the processor's stride prefetcher follows on past
// the group's last brain into the group after it, swept by another member
// at the same planes: the lines go back and forth, and that member slows by
// up to 1.7 times (the nearer the two groups lie, the more; never the group
// lowest in memory, nor groups of different processes). Alternating strides
// do not train it.
template <typename Sweep>
struct lanes_planes {
    static constexpr std::int32_t slot_bytes = plane * Sweep::cell_bytes;

    brain_lanes_buffer& buffer;
    std::uint8_t* const* brains;
    int count;
    bool upper; // lanes 8-15 carry brains
    std::uint8_t* current_rows[Sweep::width];
    std::uint8_t* previous_rows[Sweep::width];
    int order[Sweep::width];

    QV_WIDE_INLINE lanes_planes(brain_lanes_buffer& b, std::uint8_t* const* brains_, int count_)
        : buffer(b), brains(brains_), count(count_), upper(count_ > 8) {
        for (int k = 0; k < Sweep::width; ++k) {
            current_rows[k] = buffer.current_rows[std::min(k, count - 1)];
            previous_rows[k] = buffer.previous_rows[std::min(k, count - 1)];
        }
        const int half = (count + 1) / 2;
        for (int j = 0; j < count; ++j) order[j] = (j & 1) != 0 ? half + j / 2 : j / 2;
    }

    QV_WIDE_INLINE std::uint8_t* slot(int p) { return buffer.ring + (p & 3) * slot_bytes; }

    // Plane p's current cells from the rows into the ring.
    QV_WIDE_INLINE void rows_in(int p) {
        for (std::int32_t i = 0; i < plane; i += row) {
            Sweep::copy_in(slot(p) + i * Sweep::cell_bytes, current_rows, i, upper);
        }
    }

    // Plane p's current cells into the ring and its previous cells beside
    // them; the brains' previous halves take the current cells as they are.
    QV_WIDE_INLINE void fetch(int p) {
        const std::int32_t from = p * plane;
        for (int j = 0; j < count; ++j) {
            const int k = order[j];
            copy_plane(current_rows[k], brains[k] + from);
            copy_plane(previous_rows[k], brains[k] + cells + from);
            copy_plane(brains[k] + cells + from, current_rows[k]);
        }
        rows_in(p);
        std::uint8_t* previous = buffer.previous[p & 1];
        for (std::int32_t i = 0; i < plane; i += row) {
            Sweep::copy_previous_in(previous + i * Sweep::previous_bytes, previous_rows, i, upper);
        }
    }

    // Plane p's new cells back into the brains.
    QV_WIDE_INLINE void put_back(int p) {
        for (std::int32_t i = 0; i < plane; i += row) {
            Sweep::copy_out(slot(p) + i * Sweep::cell_bytes, current_rows, i, upper);
        }
        for (int j = 0; j < count; ++j) {
            const int k = order[j];
            copy_plane(brains[k] + p * plane, current_rows[k]);
        }
    }
};

// Steps brains 0..count-1 (at most the sweep's width) side by side.
template <typename Sweep>
QV_WIDE void lanes_step(brain_lanes_buffer& buffer, std::uint8_t* const* brains,
                        const brain_rule* rules, int count) {
    lanes_planes<Sweep> planes_of(buffer, brains, count);
    // Before the first plane, the old last one.
    for (int j = 0; j < count; ++j) {
        const int k = planes_of.order[j];
        copy_plane(planes_of.current_rows[k], brains[k] + cells - plane);
    }
    planes_of.rows_in(planes - 1);
    planes_of.fetch(0);
    Sweep s;
    // As in brain_step, cell 0's left neighbour is the old value of the last.
    s.start(rules, count, planes_of.slot(planes - 1) + (plane - 1) * Sweep::cell_bytes);
    for (int p = 0; p < planes; ++p) {
        if (p + 1 < planes) {
            planes_of.fetch(p + 1);
        } else {
            std::memcpy(planes_of.slot(0), buffer.first, planes_of.slot_bytes);
        }
        s.before = planes_of.slot(p - 1);
        s.now = planes_of.slot(p);
        s.after = planes_of.slot(p + 1);
        s.previous = buffer.previous[p & 1];
        for (std::int32_t r = 0; r < plane / row; ++r) {
            sweep_row_of(s, r);
            // The plane after next on its way into the cache, a brain's half
            // each row, in the order of the copies: it is fetched before the
            // next plane is swept.
            if ((r >> 1) < count && p + 2 < planes) {
                const int k = planes_of.order[r >> 1];
                const std::uint8_t* at = brains[k] + (p + 2) * plane + (r & 1) * cells;
                for (std::int32_t i = 0; i < plane; i += 64) {
                    _mm_prefetch(reinterpret_cast<const char*>(at + i), _MM_HINT_T1);
                }
            }
        }
        planes_of.put_back(p);
        if (p == 0) std::memcpy(buffer.first, planes_of.slot(0), planes_of.slot_bytes);
    }
}

// ---- Eight lanes: any rule, and small groups -----------------------------
//
// Every 16-bit rule, one brain in each 32-bit lane, each term weighted by a
// 32-bit multiply; and any group of eight or fewer, whose sixteen-lane sweep
// would cost as much as sixteen brains'. Eight brains' two halves go whole
// into the lane layout, in which cell i of lane k is byte 8i + k, and back:
// eight brains 64 KiB apart share a cache set's eight ways.
constexpr int eight = brain_lanes_any_rule;

struct lane_sweep {
    std::uint8_t* current;
    const std::uint8_t* previous;
    __m256i a;     // r1 of each lane
    __m256i a64;   // 64 r1
    __m256i b;     // r2 + r3
    __m256i c;     // r3
    __m256i byte2; // picks byte 2 of each 32-bit lane, zero-extended
};

QV_WIDE_INLINE __m256i lanes_at(const std::uint8_t* lanes, std::int32_t i) {
    return _mm256_cvtepu8_epi32(
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lanes + i * eight)));
}

// New cell i of every lane: 64 X with X = r1 (left + others) + (r2 + r3) old
// - r3 p, its byte 2 picked out.
template <int range>
QV_WIDE_INLINE __m256i lanes_cell(std::int32_t i, __m256i left, const lane_sweep& w) {
    const auto n = neighbours<range>(i);
    const std::uint8_t* cur = w.current;
    const __m256i others = _mm256_add_epi32(
        _mm256_add_epi32(_mm256_add_epi32(lanes_at(cur, n[0]), lanes_at(cur, n[1])),
                         _mm256_add_epi32(lanes_at(cur, n[2]), lanes_at(cur, n[3]))),
        lanes_at(cur, n[4]));
    const __m256i old = lanes_at(cur, i);
    const __m256i p = lanes_at(w.previous, i);
    const __m256i ready =
        _mm256_slli_epi32(_mm256_sub_epi32(_mm256_add_epi32(_mm256_mullo_epi32(w.a, others),
                                                            _mm256_mullo_epi32(w.b, old)),
                                           _mm256_mullo_epi32(w.c, p)),
                          6);
    const __m256i x = _mm256_add_epi32(_mm256_mullo_epi32(w.a64, left), ready);
    return _mm256_shuffle_epi8(x, w.byte2);
}

// Cells from..to-1 of range `range`, four at a time: their new values are
// packed into one store. A new value is next read 32 cells on (as i - 32),
// long after its store; within the four only `left` carries it.
template <int range>
QV_WIDE __m256i lanes_run(std::int32_t from, std::int32_t to, __m256i left, const lane_sweep& w) {
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (std::int32_t i = from; i < to; i += 4) {
        const __m256i v0 = left = lanes_cell<range>(i, left, w);
        const __m256i v1 = left = lanes_cell<range>(i + 1, left, w);
        const __m256i v2 = left = lanes_cell<range>(i + 2, left, w);
        const __m256i v3 = left = lanes_cell<range>(i + 3, left, w);
        // The packs work within each 128-bit half; `order` puts the four
        // cells' eight bytes back in sequence.
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packus_epi32(v0, v1), _mm256_packus_epi32(v2, v3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w.current + i * eight),
                            _mm256_permutevar8x32_epi32(bytes, order));
    }
    return left;
}

QV_WIDE void lanes_sweep(const lane_sweep& w) {
    // As in brain_step, cell 0's left neighbour is the old value of the last.
    __m256i left = lanes_at(w.current, mask);
    left = lanes_run<0>(0, plane, left, w);
    left = lanes_run<1>(plane, cells - plane, left, w);
    lanes_run<2>(cells - plane, cells, left, w);
}

// Copies one half (at byte `half` of each brain) of eight brains into the
// lane layout, 32 cells at a time: eight rows of 32 bytes, one per brain,
// become 32 cells of eight bytes. Three rounds of interleaving (bytes, pairs,
// quads) work within each 128-bit half, giving in register m the cells 2m and
// 2m + 1 of each half's 16.
QV_WIDE void lanes_gather(std::uint8_t* lanes, std::uint8_t* const* brains, std::int32_t half) {
    std::uint8_t* const rows[8] = {brains[0] + half, brains[1] + half, brains[2] + half,
                                   brains[3] + half, brains[4] + half, brains[5] + half,
                                   brains[6] + half, brains[7] + half};
    for (std::int32_t i = 0; i < cells; i += 32) {
        __m256i m[8];
        records_of(m, rows, i);
        for (int r = 0; r < 8; ++r) {
            const std::int32_t cell = i + 2 * r;
            store_half(lanes + cell * eight, _mm256_castsi256_si128(m[r]));
            store_half(lanes + (cell + 16) * eight, _mm256_extracti128_si256(m[r], 1));
        }
    }
}

// Copies the new current cells of lanes 0..count-1 back, 32 cells at a time:
// register q takes cells 2q, 2q + 1 in its low half and 16 + 2q, 17 + 2q in
// its high half, and four rounds of byte interleaving of registers j and
// j + 4 leave lane k's 32 cells in register k.
QV_WIDE void lanes_scatter(const std::uint8_t* lanes, std::uint8_t* const* brains, int count) {
    for (std::int32_t i = 0; i < cells; i += 32) {
        __m256i x[8];
        for (int q = 0; q < 8; ++q) {
            x[q] = _mm256_inserti128_si256(
                _mm256_castsi128_si256(load_half(lanes + (i + 2 * q) * eight)),
                load_half(lanes + (i + 16 + 2 * q) * eight), 1);
        }
        rows_in_place(x);
        for (int k = 0; k < count; ++k) store(brains[k] + i, x[k]);
    }
}

// Steps 1..8 brains side by side. Lanes beyond `count` repeat the last brain
// and rule: they are read and swept but never written back.
QV_WIDE void eight_step(brain_lanes_buffer& lanes, std::uint8_t* const* brains,
                        const brain_rule* rules, int count) {
    std::uint8_t* lane_brains[eight];
    alignas(32) std::int32_t a[eight];
    alignas(32) std::int32_t b[eight];
    alignas(32) std::int32_t c[eight];
    for (int k = 0; k < eight; ++k) {
        const int j = std::min(k, count - 1);
        lane_brains[k] = brains[j];
        a[k] = rules[j].r1;
        b[k] = std::int32_t{rules[j].r2} + rules[j].r3;
        c[k] = rules[j].r3;
    }
    lanes_gather(lanes.eight_current, lane_brains, 0);
    lanes_gather(lanes.eight_previous, lane_brains, cells);

    lane_sweep w;
    w.current = lanes.eight_current;
    w.previous = lanes.eight_previous;
    w.a = _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
    w.a64 = _mm256_slli_epi32(w.a, 6);
    w.b = _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
    w.c = _mm256_load_si256(reinterpret_cast<const __m256i*>(c));
    w.byte2 = byte2_picker();
    lanes_sweep(w);

    // The previous state becomes the current one as the step found it, which
    // the brains themselves still hold.
    for (int k = 0; k < count; ++k) std::memcpy(brains[k] + cells, brains[k], cells);
    lanes_scatter(lanes.eight_current, brains, count);
}

bool lanes_possible() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

#endif
} // namespace

#ifdef QV_BRAIN_WIDE

bool brain_lanes_possible() {
    static const bool possible = lanes_possible();
    return possible;
}

brain_lanes_buffer* brain_lanes_buffer_new() {
    // None where the processor lacks the wide registers: every holder of a
    // buffer sweeps side by side with it.
    if (!brain_lanes_possible()) return nullptr;
#if defined(__linux__)
    // Zeroed, so that lanes no brain was copied into hold defined values:
    // fresh pages read as zero and are touched only where a sweep works: a
    // member under narrow rules never uses the eight-lane half, and a crew
    // member making its buffer at its start touches none of it.
    void* block = mmap(nullptr, sizeof(brain_lanes_buffer), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : static_cast<brain_lanes_buffer*>(block);
#else
    // Zeroed, so that lanes no brain was copied into hold defined values.
    return new (std::nothrow) brain_lanes_buffer{};
#endif
}

void brain_lanes_step(brain_lanes_buffer& scratch, std::uint8_t* const* brains,
                      const brain_rule* rules, int count) {
    bool narrow = count > eight;
    bool small = narrow;
    for (int k = 0; k < count; ++k) {
        narrow = narrow && brain_rule_is_narrow(rules[k]);
        small = small && rules[k].r1 < 512 && rules[k].r2 < 512 && rules[k].r3 < 512;
    }
    if (small) {
        lanes_step<narrow_sweep<true>>(scratch, brains, rules, count);
    } else if (narrow) {
        lanes_step<narrow_sweep<false>>(scratch, brains, rules, count);
    } else {
        for (int first = 0; first < count; first += eight) {
            eight_step(scratch, brains + first, rules + first, std::min(eight, count - first));
        }
    }
}

#else

bool brain_lanes_possible() {
    return false;
}

brain_lanes_buffer* brain_lanes_buffer_new() {
    return nullptr;
}

void brain_lanes_step(brain_lanes_buffer&, std::uint8_t* const*, const brain_rule*, int) {}

#endif
void brain_lanes_buffer_free(brain_lanes_buffer* buffer) {
#if defined(QV_BRAIN_WIDE) && defined(__linux__)
    if (buffer != nullptr) munmap(buffer, sizeof(brain_lanes_buffer));
#else
    delete buffer;
#endif
}

#endif
