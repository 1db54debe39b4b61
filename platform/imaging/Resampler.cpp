#include "platform/imaging/Resampler.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cmath>
#include <memory>
#include <new>
#include <numbers>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

double Sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

// Every output position's share of the source along one axis: the first source index, the
// number of taps and their weights, all in flat arrays so that building them allocates three
// times whatever the size.
struct Contributions {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> weights;  // count of position i starts at offset[i]
    std::vector<size_t> offset;
    int maxTaps = 1;
};

Contributions MakeContributions(int srcSize, int dstSize, ResampleFilter filter)
{
    Contributions result;
    result.first.resize(size_t(dstSize));
    result.count.resize(size_t(dstSize));
    result.offset.resize(size_t(dstSize));
    const double scale = double(dstSize) / double(srcSize);
    const double widen = scale < 1.0 ? 1.0 / scale : 1.0;
    const double support = FilterSupport(filter) * widen;
    result.weights.reserve(size_t(dstSize) * size_t(2 * std::ceil(support) + 2));
    for (int i = 0; i < dstSize; ++i) {
        const double centre = (i + 0.5) / scale - 0.5;
        int left = int(std::floor(centre - support));
        int right = int(std::ceil(centre + support));
        left = std::max(left, 0);
        right = std::min(right, srcSize - 1);
        size_t begin = result.weights.size();
        int first = left;
        double sum = 0.0;
        for (int j = left; j <= right; ++j) {
            const double w = FilterKernel(filter, (j - centre) / widen);
            result.weights.push_back(float(w));
            sum += w;
        }
        size_t end = result.weights.size();
        if (sum == 0.0) {
            // Too few samples at an edge for this kernel: take the nearest source pixel.
            first = std::clamp(int(std::lround(centre)), 0, srcSize - 1);
            result.weights.resize(begin);
            result.weights.push_back(1.0f);
            end = begin + 1;
        } else {
            for (size_t k = begin; k < end; ++k)
                result.weights[k] = float(result.weights[k] / sum);
            // Taps at the very edge of the support weigh nothing; leave them out of the loops.
            while (end - begin > 1 && result.weights[end - 1] == 0.0f)
                --end;
            while (end - begin > 1 && result.weights[begin] == 0.0f) {
                ++begin;
                ++first;
            }
            result.weights.resize(end);
        }
        result.first[size_t(i)] = first;
        result.count[size_t(i)] = int(end - begin);
        result.offset[size_t(i)] = begin;
        result.maxTaps = std::max(result.maxTaps, int(end - begin));
    }
    return result;
}

// acc += w * in over pixels of four channels; the two never overlap, and one pixel at a time
// lets the compiler use one vector operation per pixel.
void AddWeighted(float* __restrict acc, const float* __restrict in, float w, size_t pixels)
{
    for (size_t i = 0; i < pixels * 4; i += 4) {
        acc[i] += w * in[i];
        acc[i + 1] += w * in[i + 1];
        acc[i + 2] += w * in[i + 2];
        acc[i + 3] += w * in[i + 3];
    }
}

// The four channels of each pixel as floats, a pixel at a time so that it becomes one vector
// conversion per pixel.
void BytesToFloats(float* __restrict out, const uint8_t* __restrict in, size_t pixels)
{
    for (size_t i = 0; i < pixels * 4; i += 4) {
        out[i] = float(in[i]);
        out[i + 1] = float(in[i + 1]);
        out[i + 2] = float(in[i + 2]);
        out[i + 3] = float(in[i + 3]);
    }
}

// One output pixel of the horizontal pass: the weighted sum of n source pixels of four channels.
void HorizontalTaps(float* __restrict out, const float* __restrict in, const float* __restrict weights, int n)
{
    float b = 0, g = 0, r = 0, a = 0;
    for (int k = 0; k < n; ++k) {
        const float w = weights[k];
        b += w * in[0];
        g += w * in[1];
        r += w * in[2];
        a += w * in[3];
        in += 4;
    }
    out[0] = b;
    out[1] = g;
    out[2] = r;
    out[3] = a;
}

// Two output pixels of the horizontal pass with n taps each, each summed in the same order as
// HorizontalTaps.
void HorizontalTapsPair(float* __restrict out, const float* __restrict in0, const float* __restrict in1,
                        const float* __restrict weights0, const float* __restrict weights1, int n)
{
    float b0 = 0, g0 = 0, r0 = 0, a0 = 0, b1 = 0, g1 = 0, r1 = 0, a1 = 0;
    for (int k = 0; k < n; ++k) {
        const float w0 = weights0[k], w1 = weights1[k];
        b0 += w0 * in0[0];
        g0 += w0 * in0[1];
        r0 += w0 * in0[2];
        a0 += w0 * in0[3];
        b1 += w1 * in1[0];
        g1 += w1 * in1[1];
        r1 += w1 * in1[2];
        a1 += w1 * in1[3];
        in0 += 4;
        in1 += 4;
    }
    out[0] = b0;
    out[1] = g0;
    out[2] = r0;
    out[3] = a0;
    out[4] = b1;
    out[5] = g1;
    out[6] = r1;
    out[7] = a1;
}

#if !defined(__SSE2__)
uint8_t ToByte(float v)
{
    return uint8_t(std::clamp(int(v + 0.5f), 0, 255));
}
#endif

#if defined(__SSE2__)
// Four sums as bytes, rounded and clamped to 0..255 as ToByte does: truncating (v + 0.5) and
// saturating through 16 bits to 8 gives the same bytes for every sum a filter can make.
inline __m128i ToBytes4(const float* p)
{
    const __m128i v = _mm_cvttps_epi32(_mm_add_ps(_mm_loadu_ps(p), _mm_set1_ps(0.5f)));
    const __m128i w = _mm_packs_epi32(v, v);
    return _mm_packus_epi16(w, w);
}
#endif

void StoreOpaque(uint8_t* __restrict line, const float* __restrict sums, size_t pixels)
{
    for (size_t x = 0; x < pixels; ++x) {
        const float* p = sums + x * 4;
        uint8_t* o = line + x * 4;
#if defined(__SSE2__)
        const uint32_t bgra = uint32_t(_mm_cvtsi128_si32(ToBytes4(p))) | 0xFF000000u;
        std::memcpy(o, &bgra, 4);
#else
        o[0] = ToByte(p[0]);
        o[1] = ToByte(p[1]);
        o[2] = ToByte(p[2]);
        o[3] = 0xFF;
#endif
    }
}

// Colours never above alpha, as premultiplied pixels must be.
void StorePremultiplied(uint8_t* __restrict line, const float* __restrict sums, size_t pixels)
{
    for (size_t x = 0; x < pixels; ++x) {
        const float* p = sums + x * 4;
        uint8_t* o = line + x * 4;
#if defined(__SSE2__)
        const __m128i bytes = ToBytes4(p);
        const uint32_t a = uint32_t(_mm_cvtsi128_si32(bytes)) >> 24;
        const __m128i capped = _mm_min_epu8(bytes, _mm_set1_epi8(char(a)));
        const uint32_t bgra = uint32_t(_mm_cvtsi128_si32(capped));
        std::memcpy(o, &bgra, 4);
#else
        const uint8_t a = ToByte(p[3]);
        o[0] = std::min(ToByte(p[0]), a);
        o[1] = std::min(ToByte(p[1]), a);
        o[2] = std::min(ToByte(p[2]), a);
        o[3] = a;
#endif
    }
}

}  // namespace

double FilterSupport(ResampleFilter filter)
{
    switch (filter) {
    case ResampleFilter::Triangle:
    case ResampleFilter::Hermite:
        return 1.0;
    case ResampleFilter::Bell:
        return 1.5;
    case ResampleFilter::BSpline:
    case ResampleFilter::Mitchell:
        return 2.0;
    case ResampleFilter::Lanczos3:
        return 3.0;
    }
    return 1.0;
}

double FilterKernel(ResampleFilter filter, double x)
{
    const double t = std::fabs(x);
    switch (filter) {
    case ResampleFilter::Triangle:
        return t < 1.0 ? 1.0 - t : 0.0;
    case ResampleFilter::Hermite:
        return t < 1.0 ? (2.0 * t - 3.0) * t * t + 1.0 : 0.0;
    case ResampleFilter::Bell:
        if (t < 0.5)
            return 0.75 - t * t;
        if (t < 1.5)
            return 0.5 * (t - 1.5) * (t - 1.5);
        return 0.0;
    case ResampleFilter::BSpline:
        if (t < 1.0)
            return 0.5 * t * t * t - t * t + 2.0 / 3.0;
        if (t < 2.0) {
            const double u = 2.0 - t;
            return u * u * u / 6.0;
        }
        return 0.0;
    case ResampleFilter::Lanczos3:
        return t < 3.0 ? Sinc(t) * Sinc(t / 3.0) : 0.0;
    case ResampleFilter::Mitchell: {
        constexpr double B = 1.0 / 3.0;
        constexpr double C = 1.0 / 3.0;
        if (t < 1.0)
            return ((12.0 - 9.0 * B - 6.0 * C) * t * t * t + (-18.0 + 12.0 * B + 6.0 * C) * t * t
                    + (6.0 - 2.0 * B)) / 6.0;
        if (t < 2.0)
            return ((-B - 6.0 * C) * t * t * t + (6.0 * B + 30.0 * C) * t * t
                    + (-12.0 * B - 48.0 * C) * t + (8.0 * B + 24.0 * C)) / 6.0;
        return 0.0;
    }
    }
    return 0.0;
}

namespace {

// Output rows [y0, y1) of a resampling: the horizontal pass fills float rows (4 channels, B G R
// A as in memory) that the vertical pass weighs together. Only the source rows that one output
// row needs are kept, in a ring of maxTaps rows: the rows an output row reads move down with it,
// so each source row is filtered once and the working set stays in cache however large the
// picture is.
void ResampleRows(const QImage& src, const Contributions& cols, const Contributions& rows, int width, bool alpha,
                  uchar* dstBits, qsizetype dstStride, int y0, int y1)
{
    const int sw = src.width();
    const size_t stride = size_t(width) * 4;
    const int ringRows = rows.maxTaps;
    // One block: the ring, the vertical sum and the source row as floats.
    std::unique_ptr<float[]> block(new float[stride * size_t(ringRows + 1) + size_t(sw) * 4]);
    float* const ring = block.get();
    float* const acc = ring + stride * size_t(ringRows);
    float* const sourceFloats = acc + stride;
    std::vector<int> held(size_t(ringRows), -1);
    auto sourceRow = [&](int y) -> const float* {
        const size_t slot = size_t(y % ringRows);
        float* out = ring + slot * stride;
        if (held[slot] == y)
            return out;
        held[slot] = y;
        // The source row as floats first: every tap is then one vector load, and the sums are
        // the same as multiplying the bytes.
        BytesToFloats(sourceFloats, src.constScanLine(y), size_t(sw));
        const float* row = sourceFloats;
        int x = 0;
        // Neighbours with as many taps go two at a time: their sums do not wait on each other.
        for (; x + 1 < width; x += 2) {
            const size_t i = size_t(x);
            if (cols.count[i] == cols.count[i + 1])
                HorizontalTapsPair(out + i * 4, row + size_t(cols.first[i]) * 4, row + size_t(cols.first[i + 1]) * 4,
                                   cols.weights.data() + cols.offset[i], cols.weights.data() + cols.offset[i + 1],
                                   cols.count[i]);
            else
                for (size_t j = i; j < i + 2; ++j)
                    HorizontalTaps(out + j * 4, row + size_t(cols.first[j]) * 4, cols.weights.data() + cols.offset[j],
                                   cols.count[j]);
        }
        for (; x < width; ++x)
            HorizontalTaps(out + size_t(x) * 4, row + size_t(cols.first[size_t(x)]) * 4,
                           cols.weights.data() + cols.offset[size_t(x)], cols.count[size_t(x)]);
        return ring + slot * stride;
    };

    for (int y = y0; y < y1; ++y) {
        const int first = rows.first[size_t(y)];
        const int n = rows.count[size_t(y)];
        const float* weights = rows.weights.data() + rows.offset[size_t(y)];
        std::fill(acc, acc + stride, 0.0f);
        for (int k = 0; k < n; ++k)
            AddWeighted(acc, sourceRow(first + k), weights[k], size_t(width));
        uint8_t* line = dstBits + qsizetype(y) * dstStride;
        if (alpha)
            StorePremultiplied(line, acc, size_t(width));
        else
            StoreOpaque(line, acc, size_t(width));
    }
}

// How many parts a resampling is cut into: one per core that the pool has, but none smaller
// than a band of rows worth handing over.
int PartCount(int sourceWidth, int width, int height)
{
    constexpr qint64 kMinWorkPerPart = 64 * 1024;  // output pixels times source columns, roughly
    const qint64 work = qint64(height) * (qint64(width) + qint64(sourceWidth));
    const int pool = std::max(1, QThreadPool::globalInstance()->maxThreadCount());
    return int(std::clamp<qint64>(work / kMinWorkPerPart, 1, std::min<qint64>({pool, 8, height})));
}

}  // namespace

QImage Resample(const QImage& source, int width, int height, ResampleFilter filter)
{
    if (source.isNull() || width < 1 || height < 1)
        return QImage();
    const bool alpha = source.hasAlphaChannel();
    const QImage src = source.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied
                                                    : QImage::Format_RGB32);
    const Contributions cols = MakeContributions(src.width(), width, filter);
    const Contributions rows = MakeContributions(src.height(), height, filter);

    QImage dst(width, height, src.format());
    if (dst.isNull())
        return QImage();
    uchar* const bits = dst.bits();
    const qsizetype bpl = dst.bytesPerLine();

    // Bands of output rows are independent (each filters the source rows it needs itself), so
    // they run on the thread pool; a band that finds no free thread runs here, so the call never
    // waits on a pool that is busy, also when it is made from a pool thread.
    const int parts = PartCount(src.width(), width, height);
    // A band that cannot get its scratch memory must not take a pool thread down: the failure is
    // handed back to the caller as the allocation failure it is.
    std::atomic<bool> failed = false;
    auto band = [&](int part) {
        try {
            ResampleRows(src, cols, rows, width, alpha, bits, bpl, int(qint64(height) * part / parts),
                         int(qint64(height) * (part + 1) / parts));
        } catch (...) {
            failed = true;
        }
    };
    QSemaphore done;
    for (int part = 1; part < parts; ++part) {
        const bool started = QThreadPool::globalInstance()->tryStart([&band, &done, part] {
            band(part);
            done.release();
        });
        if (!started) {
            band(part);
            done.release();
        }
    }
    band(0);
    done.acquire(parts - 1);
    if (failed)
        throw std::bad_alloc();
    return dst;
}

}  // namespace platform
