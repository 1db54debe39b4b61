#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// a weighted towards b by t (0 = a, 255 = b), channel by channel, rounded to the nearest level;
// correct for premultiplied pixels as well as opaque ones. t = 0 gives a and t = 255 gives b
// exactly.
inline uint32_t MixPixel(uint32_t a, uint32_t b, unsigned t)
{
    const unsigned s = 255 - t;
    uint32_t rb = (a & 0xff00ffu) * s + (b & 0xff00ffu) * t;
    rb = ((rb + ((rb >> 8) & 0xff00ffu) + 0x800080u) >> 8) & 0xff00ffu;
    uint32_t ag = ((a >> 8) & 0xff00ffu) * s + ((b >> 8) & 0xff00ffu) * t;
    ag = (ag + ((ag >> 8) & 0xff00ffu) + 0x800080u) & 0xff00ff00u;
    return rb | ag;
}

// Darkens the colour of a pixel by shade/256 (256 = unchanged), keeping its alpha.
inline uint32_t ShadePixel(uint32_t p, unsigned shade)
{
    const uint32_t rb = (((p & 0xff00ffu) * shade) >> 8) & 0xff00ffu;
    const uint32_t g = (((p & 0x00ff00u) * shade) >> 8) & 0x00ff00u;
    return (p & 0xff000000u) | rb | g;
}

// The pixel work of the effects, a row at a time. Scalar() is a plain loop, one pixel after
// the other; Vector() does the same sums on the processor's vector registers (AVX2 where the
// processor has it, SSE2 otherwise), with the same results to the bit.
struct PixelRows
{
    // out = a mixed towards b by t (0..255).
    void (*mix)(uint32_t* out, const uint32_t* a, const uint32_t* b, unsigned t, int count);
    // out = a mixed towards b by t, then darkened by shade (256 = unchanged).
    void (*mixShade)(uint32_t* out, const uint32_t* a, const uint32_t* b, unsigned t, unsigned shade, int count);
    // out = a mixed towards b by weights[keys[x]], pixel by pixel.
    void (*mask)(uint32_t* out, const uint32_t* a, const uint32_t* b, const uint16_t* keys, const uint8_t* weights,
                 int count);
    // Pixels that lie in columns of their own: for the rows y in [first, end) and the columns i
    // in [0, count), out's row y gets columns[i][y] where y < front[i], else old's pixel. out and
    // old step by outStride and oldStride pixels from row to row. The vector routine may read
    // columns[i][y] for any y in [first, end), whatever front[i] is.
    void (*columns)(uint32_t* out, ptrdiff_t outStride, const uint32_t* old, ptrdiff_t oldStride,
                    const uint32_t* const* columns, const int* front, int count, int first, int end);

    static const PixelRows& Scalar();
    static const PixelRows& Vector();
};

}  // namespace platform
