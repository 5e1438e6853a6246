// The side-by-side sweep of up to eight brains.
#include "sim/brain_lanes.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sim/brain_cells.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define QV_BRAIN_WIDE 1
#endif

using namespace brain_cells;

#ifdef QV_BRAIN_WIDE
// The two halves of up to eight brains in the lane layout.
struct brain_lanes_buffer {
    alignas(32) std::uint8_t current[cells * brain_lanes];
    alignas(32) std::uint8_t previous[cells * brain_lanes];
};
#else
struct brain_lanes_buffer {};
#endif

namespace {

#ifdef QV_BRAIN_WIDE

// The side-by-side sweep. Up to eight brains are copied into one buffer in
// which cell i of lane k is byte 8i + k, so that cell i of all of them loads
// as eight 32-bit lanes, and the eight chains of the in-place rule run
// together; then the new cells are copied back. The brains are independent,
// so every lane ends as brain_step would leave its brain.
#define QV_WIDE [[gnu::target("avx2")]]
#define QV_WIDE_INLINE [[gnu::target("avx2"), gnu::always_inline]] inline

static_assert(brain_lanes == 8, "the lane layout and the transposes are written for 8 lanes");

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
        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lanes + i * brain_lanes)));
}

// New cell i of every lane. The new value is bits 10..17 of
// X = r1 (left + others) + (r2 + r3) old - r3 p, as the plain rule's
// arithmetic shift and low byte give it, negative X included. The lanes hold
// 64 X instead (everything but the left neighbour's term is ready early and
// shifted by 6; the left one is weighted by 64 r1), which puts those bits in
// byte 2, so one byte shuffle, on the chain from cell to cell, extracts the
// value. The products wrap modulo 2^32, which leaves bits 16..23 of 64 X
// exact.
template <int part>
QV_WIDE_INLINE __m256i lanes_cell(std::int32_t i, __m256i left, const lane_sweep& w) {
    const auto n = neighbours<part>(i);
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

// Cells from..to-1 of part `part`, four at a time: their new values are
// packed into one store. A new value is next read 32 cells on (as i - 32),
// long after its store; within the four only `left` carries it.
template <int part>
QV_WIDE __m256i lanes_run(std::int32_t from, std::int32_t to, __m256i left, const lane_sweep& w) {
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (std::int32_t i = from; i < to; i += 4) {
        const __m256i v0 = left = lanes_cell<part>(i, left, w);
        const __m256i v1 = left = lanes_cell<part>(i + 1, left, w);
        const __m256i v2 = left = lanes_cell<part>(i + 2, left, w);
        const __m256i v3 = left = lanes_cell<part>(i + 3, left, w);
        // The packs work within each 128-bit half; `order` puts the four
        // cells' eight bytes back in sequence.
        const __m256i bytes =
            _mm256_packus_epi16(_mm256_packus_epi32(v0, v1), _mm256_packus_epi32(v2, v3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(w.current + i * brain_lanes),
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
    for (std::int32_t i = 0; i < cells; i += 32) {
        __m256i r[8], s[8], t[8];
        for (int k = 0; k < 8; ++k) {
            r[k] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(brains[k] + half + i));
        }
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
            const __m256i m[2] = {_mm256_unpacklo_epi32(t[q], t[4 + q]),
                                  _mm256_unpackhi_epi32(t[q], t[4 + q])};
            for (int e = 0; e < 2; ++e) {
                const std::int32_t cell = i + 2 * (2 * q + e);
                auto* low = reinterpret_cast<__m128i*>(lanes + cell * brain_lanes);
                auto* high = reinterpret_cast<__m128i*>(lanes + (cell + 16) * brain_lanes);
                _mm_storeu_si128(low, _mm256_castsi256_si128(m[e]));
                _mm_storeu_si128(high, _mm256_extracti128_si256(m[e], 1));
            }
        }
    }
}

// Copies the new current cells of lanes 0..count-1 back, 32 cells at a time:
// register q takes cells 2q, 2q + 1 in its low half and 16 + 2q, 17 + 2q in
// its high half, and four rounds of byte interleaving of registers j and
// j + 4 leave lane k's 32 cells in register k.
QV_WIDE void lanes_scatter(const std::uint8_t* lanes, std::uint8_t* const* brains, int count) {
    for (std::int32_t i = 0; i < cells; i += 32) {
        __m256i x[8], y[8];
        for (int q = 0; q < 8; ++q) {
            const auto* low = reinterpret_cast<const __m128i*>(lanes + (i + 2 * q) * brain_lanes);
            const auto* high =
                reinterpret_cast<const __m128i*>(lanes + (i + 16 + 2 * q) * brain_lanes);
            x[q] = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(low)),
                                           _mm_loadu_si128(high), 1);
        }
        for (int round = 0; round < 4; ++round) {
            for (int j = 0; j < 4; ++j) {
                y[2 * j] = _mm256_unpacklo_epi8(x[j], x[j + 4]);
                y[2 * j + 1] = _mm256_unpackhi_epi8(x[j], x[j + 4]);
            }
            std::copy(y, y + 8, x);
        }
        for (int k = 0; k < count; ++k) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(brains[k] + i), x[k]);
        }
    }
}

// Steps 1..8 brains side by side. Lanes beyond `count` repeat the last brain
// and rule: they are read and swept but never written back.
QV_WIDE void lanes_step(brain_lanes_buffer& lanes, std::uint8_t* const* brains,
                        const brain_rule* rules, int count) {
    std::uint8_t* lane_brains[brain_lanes];
    alignas(32) std::int32_t a[brain_lanes];
    alignas(32) std::int32_t b[brain_lanes];
    alignas(32) std::int32_t c[brain_lanes];
    for (int k = 0; k < brain_lanes; ++k) {
        const int j = std::min(k, count - 1);
        lane_brains[k] = brains[j];
        a[k] = rules[j].r1;
        b[k] = std::int32_t{rules[j].r2} + rules[j].r3;
        c[k] = rules[j].r3;
    }
    lanes_gather(lanes.current, lane_brains, 0);
    lanes_gather(lanes.previous, lane_brains, cells);

    lane_sweep w;
    w.current = lanes.current;
    w.previous = lanes.previous;
    w.a = _mm256_load_si256(reinterpret_cast<const __m256i*>(a));
    w.a64 = _mm256_slli_epi32(w.a, 6);
    w.b = _mm256_load_si256(reinterpret_cast<const __m256i*>(b));
    w.c = _mm256_load_si256(reinterpret_cast<const __m256i*>(c));
    w.byte2 = _mm256_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1, //
                               2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
    lanes_sweep(w);

    // The previous state becomes the current one as the step found it, which
    // the brains themselves still hold.
    for (int k = 0; k < count; ++k) std::memcpy(brains[k] + cells, brains[k], cells);
    lanes_scatter(lanes.current, brains, count);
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
    return new (std::nothrow) brain_lanes_buffer;
}

void brain_lanes_step(brain_lanes_buffer& scratch, std::uint8_t* const* brains,
                      const brain_rule* rules, int count) {
    lanes_step(scratch, brains, rules, count);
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
    delete buffer;
}
