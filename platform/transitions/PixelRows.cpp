#include "platform/transitions/PixelRows.h"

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

}  // namespace

// Eight pixels at a time as sixteen 16-bit lanes: each lane holds one channel in its low byte
// (blue and red, or green and alpha), so a channel times a weight of at most 255 fits its lane
// and the sums are those of MixPixel and ShadePixel, lane by lane. GCC's vector types give AVX2
// code in the avx2 clone and SSE2 code, two halves at a time, in the default one.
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

__attribute__((target_clones("avx2", "default")))
void VectorMix(uint32_t* out, const uint32_t* a, const uint32_t* b, unsigned t, int count)
{
    const Lanes weight = Lanes{} + uint16_t(t);
    int x = 0;
    for (; x + 8 <= count; x += 8)
        MixEight(out + x, a + x, b + x, weight);
    ScalarMix(out + x, a + x, b + x, t, count - x);
}

__attribute__((target_clones("avx2", "default")))
void VectorMixShade(uint32_t* out, const uint32_t* a, const uint32_t* b, unsigned t, unsigned shade, int count)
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

__attribute__((target_clones("avx2", "default")))
void VectorMask(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint16_t* keys, const uint8_t* weights, int count)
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

}  // namespace pixelvectors

const PixelRows& PixelRows::Scalar()
{
    static const PixelRows rows{ScalarMix, ScalarMixShade, ScalarMask};
    return rows;
}

const PixelRows& PixelRows::Vector()
{
    static const PixelRows rows{pixelvectors::VectorMix, pixelvectors::VectorMixShade, pixelvectors::VectorMask};
    return rows;
}

}  // namespace platform
