#include "platform/transitions/PixelRows.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

void ScalarMix(uint32_t* out, const uint32_t* a, const uint32_t* b, unsigned t, int count)
{
    for (int x = 0; x < count; ++x)
        out[x] = MixPixel(a[x], b[x], t);
}

void ScalarMixShade(uint32_t* out, const uint32_t* a, const uint32_t* b, unsigned t, unsigned shade, int count)
{
    for (int x = 0; x < count; ++x)
        out[x] = ShadePixel(MixPixel(a[x], b[x], t), shade);
}

void ScalarMask(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint16_t* keys, const uint8_t* weights, int count)
{
    for (int x = 0; x < count; ++x) {
        const unsigned t = weights[keys[x]];
        out[x] = t == 0 ? a[x] : t == 255 ? b[x] : MixPixel(a[x], b[x], t);
    }
}

void ScalarColumns(uint32_t* out, ptrdiff_t outStride, const uint32_t* old, ptrdiff_t oldStride,
                   const uint32_t* const* columns, const int* front, int count, int first, int end)
{
    for (int y = first; y < end; ++y) {
        uint32_t* dst = out + outStride * y;
        const uint32_t* o = old + oldStride * y;
        for (int i = 0; i < count; ++i)
            dst[i] = y < front[i] ? columns[i][y] : o[i];
    }
}

}  // namespace

// Eight pixels at a time as sixteen 16-bit lanes: each lane holds one channel in its low byte
// (blue and red, or green and alpha), so a channel times a weight of at most 255 fits its lane
// and the sums are those of MixPixel and ShadePixel, lane by lane. The compiler's vector types give
// AVX2 code in the AVX2 build of each routine and SSE2 code, two halves at a time, in the baseline one.
namespace pixelvectors {

typedef uint32_t Pixels __attribute__((vector_size(32)));
typedef uint16_t Lanes __attribute__((vector_size(32)));

// The helpers take their vectors by reference and are always inlined: a 32-byte vector passed
// by value would be passed differently with and without AVX.
[[gnu::always_inline]] inline void Load(Pixels& v, const uint32_t* p)
{
    std::memcpy(&v, p, sizeof v);
}

[[gnu::always_inline]] inline void Store(uint32_t* p, const Pixels& v)
{
    std::memcpy(p, &v, sizeof v);
}

// a towards b by the weights t (each lane of a pixel holding that pixel's weight), into a
[[gnu::always_inline]] inline void Mix(Pixels& a, const Pixels& b, const Lanes& t)
{
    const Lanes s = 255 - t;
    Lanes rb = Lanes(a & 0xff00ffu) * s + Lanes(b & 0xff00ffu) * t;
    rb = (rb + (rb >> 8) + 0x80) >> 8;
    Lanes ag = Lanes((a >> 8) & 0xff00ffu) * s + Lanes((b >> 8) & 0xff00ffu) * t;
    ag = (ag + (ag >> 8) + 0x80) & 0xff00;
    a = Pixels(rb) | Pixels(ag);
}

[[gnu::always_inline]] inline void Shade(Pixels& p, uint16_t shade)
{
    const Lanes rb = (Lanes(p & 0xff00ffu) * shade) >> 8;
    const Lanes g = (Lanes((p >> 8) & 0xffu) * shade) & 0xff00;
    p = (p & 0xff000000u) | Pixels(rb) | Pixels(g);
}

// a[x..x+8) towards b[x..x+8) by t, into out
[[gnu::always_inline]] inline void MixEight(uint32_t* out, const uint32_t* a, const uint32_t* b, const Lanes& t)
{
    Pixels va;
    Pixels vb;
    Load(va, a);
    Load(vb, b);
    Mix(va, vb, t);
    Store(out, va);
}

[[gnu::always_inline]] inline void VectorMixBody(uint32_t* out, const uint32_t* a, const uint32_t* b, unsigned t, int count)
{
    const Lanes weight = Lanes{} + uint16_t(t);
    int x = 0;
    for (; x + 8 <= count; x += 8)
        MixEight(out + x, a + x, b + x, weight);
    ScalarMix(out + x, a + x, b + x, t, count - x);
}

[[gnu::always_inline]] inline void VectorMixShadeBody(uint32_t* out, const uint32_t* a, const uint32_t* b, unsigned t, unsigned shade, int count)
{
    const Lanes weight = Lanes{} + uint16_t(t);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        Pixels va;
        Pixels vb;
        Load(va, a + x);
        Load(vb, b + x);
        Mix(va, vb, weight);
        Shade(va, uint16_t(shade));
        Store(out + x, va);
    }
    ScalarMixShade(out + x, a + x, b + x, t, shade, count - x);
}

[[gnu::always_inline]] inline void VectorMaskBody(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint16_t* keys, const uint8_t* weights, int count)
{
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        Pixels t;
        unsigned any = 0;
        unsigned all = 255;
        for (int i = 0; i < 8; ++i) {
            const unsigned w = weights[keys[x + i]];
            any |= w;
            all &= w;
            t[i] = w * 0x10001u;
        }
        // Most of a frame is wholly one picture or the other: copy those runs.
        if (any == 0)
            std::memcpy(out + x, a + x, 32);
        else if (all == 255)
            std::memcpy(out + x, b + x, 32);
        else
            MixEight(out + x, a + x, b + x, Lanes(t));
    }
    ScalarMask(out + x, a + x, b + x, keys + x, weights, count - x);
}

typedef int32_t Heights __attribute__((vector_size(32)));

// Picks lanes of two vectors by constant indices (the second vector's lanes count on from the
// first's); each compiler spells it its own way.
#if defined(__clang__)
#define VLN_SHUFFLE(a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define VLN_SHUFFLE(a, b, ...) __builtin_shuffle(a, b, Pixels{__VA_ARGS__})
#endif

// A block of eight rows of eight columns: each column's eight pixels are read at once and turned
// into rows (two pixels' pairs, then pairs of pairs, then halves), and each row keeps old's
// pixels where it lies at or below a column's front.
[[gnu::always_inline]] inline void VectorColumnsBody(uint32_t* out, ptrdiff_t outStride, const uint32_t* old, ptrdiff_t oldStride,
                   const uint32_t* const* columns, const int* front, int count, int first, int end)
{
    const int count8 = count / 8 * 8;
    int y = first;
    for (; y + 8 <= end; y += 8) {
        for (int i = 0; i < count8; i += 8) {
            Pixels c[8];
            for (int k = 0; k < 8; ++k) {
                // Too many columns for the processor to see their runs: ask for each column's
                // pixels two cache lines ahead.
                __builtin_prefetch(columns[i + k] + y + 32);
                Load(c[k], columns[i + k] + y);
            }
            const Pixels p0 = VLN_SHUFFLE(c[0], c[1], 0, 8, 1, 9, 4, 12, 5, 13);
            const Pixels p1 = VLN_SHUFFLE(c[0], c[1], 2, 10, 3, 11, 6, 14, 7, 15);
            const Pixels p2 = VLN_SHUFFLE(c[2], c[3], 0, 8, 1, 9, 4, 12, 5, 13);
            const Pixels p3 = VLN_SHUFFLE(c[2], c[3], 2, 10, 3, 11, 6, 14, 7, 15);
            const Pixels p4 = VLN_SHUFFLE(c[4], c[5], 0, 8, 1, 9, 4, 12, 5, 13);
            const Pixels p5 = VLN_SHUFFLE(c[4], c[5], 2, 10, 3, 11, 6, 14, 7, 15);
            const Pixels p6 = VLN_SHUFFLE(c[6], c[7], 0, 8, 1, 9, 4, 12, 5, 13);
            const Pixels p7 = VLN_SHUFFLE(c[6], c[7], 2, 10, 3, 11, 6, 14, 7, 15);
            const Pixels q0 = VLN_SHUFFLE(p0, p2, 0, 1, 8, 9, 4, 5, 12, 13);
            const Pixels q1 = VLN_SHUFFLE(p0, p2, 2, 3, 10, 11, 6, 7, 14, 15);
            const Pixels q2 = VLN_SHUFFLE(p1, p3, 0, 1, 8, 9, 4, 5, 12, 13);
            const Pixels q3 = VLN_SHUFFLE(p1, p3, 2, 3, 10, 11, 6, 7, 14, 15);
            const Pixels q4 = VLN_SHUFFLE(p4, p6, 0, 1, 8, 9, 4, 5, 12, 13);
            const Pixels q5 = VLN_SHUFFLE(p4, p6, 2, 3, 10, 11, 6, 7, 14, 15);
            const Pixels q6 = VLN_SHUFFLE(p5, p7, 0, 1, 8, 9, 4, 5, 12, 13);
            const Pixels q7 = VLN_SHUFFLE(p5, p7, 2, 3, 10, 11, 6, 7, 14, 15);
            const Pixels row[8] = {
                VLN_SHUFFLE(q0, q4, 0, 1, 2, 3, 8, 9, 10, 11),   VLN_SHUFFLE(q1, q5, 0, 1, 2, 3, 8, 9, 10, 11),
                VLN_SHUFFLE(q2, q6, 0, 1, 2, 3, 8, 9, 10, 11),   VLN_SHUFFLE(q3, q7, 0, 1, 2, 3, 8, 9, 10, 11),
                VLN_SHUFFLE(q0, q4, 4, 5, 6, 7, 12, 13, 14, 15), VLN_SHUFFLE(q1, q5, 4, 5, 6, 7, 12, 13, 14, 15),
                VLN_SHUFFLE(q2, q6, 4, 5, 6, 7, 12, 13, 14, 15), VLN_SHUFFLE(q3, q7, 4, 5, 6, 7, 12, 13, 14, 15)};
            Heights fronts;
            std::memcpy(&fronts, front + i, sizeof fronts);
            int highest = fronts[0];
            for (int k = 1; k < 8; ++k)
                highest = std::min(highest, int(fronts[k]));
            for (int k = 0; k < 8; ++k) {
                uint32_t* dst = out + outStride * (y + k) + i;
                if (y + k < highest) {  // above every front of the eight columns
                    Store(dst, row[k]);
                    continue;
                }
                const Pixels fallen = Pixels(Heights{} + (y + k) < fronts);
                Pixels o;
                Load(o, old + oldStride * (y + k) + i);
                Store(dst, (row[k] & fallen) | (o & ~fallen));
            }
        }
    }
    ScalarColumns(out, outStride, old, oldStride, columns, front, count8, y, end);
    ScalarColumns(out + count8, outStride, old + count8, oldStride, columns + count8, front + count8, count - count8,
                  first, end);
}

// Each routine twice: for processors with AVX2 and for the baseline, chosen once at run time
// (PixelRows::Vector). Not through the compilers' clone attribute: its resolvers run while the
// library is being relocated, before a sanitizer's run time is ready, and crash there.
#define VLN_BOTH_BUILDS(name, params, args)                                       \
    __attribute__((target("avx2"))) void name##Avx2 params { name##Body args; } \
    void name##Base params { name##Body args; }

VLN_BOTH_BUILDS(VectorMix, (uint32_t* out, const uint32_t* a, const uint32_t* b, unsigned t, int count),
                (out, a, b, t, count))
VLN_BOTH_BUILDS(VectorMixShade,
                (uint32_t* out, const uint32_t* a, const uint32_t* b, unsigned t, unsigned shade, int count),
                (out, a, b, t, shade, count))
VLN_BOTH_BUILDS(VectorMask,
                (uint32_t* out, const uint32_t* a, const uint32_t* b, const uint16_t* keys, const uint8_t* weights,
                 int count),
                (out, a, b, keys, weights, count))
VLN_BOTH_BUILDS(VectorColumns,
                (uint32_t* out, ptrdiff_t outStride, const uint32_t* old, ptrdiff_t oldStride,
                 const uint32_t* const* columns, const int* front, int count, int first, int end),
                (out, outStride, old, oldStride, columns, front, count, first, end))
#undef VLN_BOTH_BUILDS

}  // namespace pixelvectors

const PixelRows& PixelRows::Scalar()
{
    static const PixelRows rows{ScalarMix, ScalarMixShade, ScalarMask, ScalarColumns};
    return rows;
}

const PixelRows& PixelRows::Vector()
{
    using namespace pixelvectors;
    static const PixelRows rows = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2")
                   ? PixelRows{VectorMixAvx2, VectorMixShadeAvx2, VectorMaskAvx2, VectorColumnsAvx2}
                   : PixelRows{VectorMixBase, VectorMixShadeBase, VectorMaskBase, VectorColumnsBase};
    }();
    return rows;
}

}  // namespace platform
