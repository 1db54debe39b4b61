#include "platform/imaging/Resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace platform {
namespace {

double Sinc(double x)
{
    if (x == 0.0)
        return 1.0;
    x *= std::numbers::pi;
    return std::sin(x) / x;
}

// One output position's share of the source: the first source index and its weights.
struct Contribution {
    int first = 0;
    std::vector<float> weights;
};

std::vector<Contribution> Contributions(int srcSize, int dstSize, ResampleFilter filter)
{
    std::vector<Contribution> result(static_cast<size_t>(dstSize));
    const double scale = double(dstSize) / double(srcSize);
    const double widen = scale < 1.0 ? 1.0 / scale : 1.0;
    const double support = FilterSupport(filter) * widen;
    for (int i = 0; i < dstSize; ++i) {
        const double centre = (i + 0.5) / scale - 0.5;
        int left = int(std::floor(centre - support));
        int right = int(std::ceil(centre + support));
        left = std::max(left, 0);
        right = std::min(right, srcSize - 1);
        Contribution& c = result[size_t(i)];
        c.first = left;
        double sum = 0.0;
        for (int j = left; j <= right; ++j) {
            const double w = FilterKernel(filter, (j - centre) / widen);
            c.weights.push_back(float(w));
            sum += w;
        }
        if (sum == 0.0) {
            // Too few samples at an edge for this kernel: take the nearest source pixel.
            c.first = std::clamp(int(std::lround(centre)), 0, srcSize - 1);
            c.weights.assign(1, 1.0f);
        } else {
            for (float& w : c.weights)
                w = float(w / sum);
            // Taps at the very edge of the support weigh nothing; leave them out of the loops.
            while (c.weights.size() > 1 && c.weights.back() == 0.0f)
                c.weights.pop_back();
            while (c.weights.size() > 1 && c.weights.front() == 0.0f) {
                c.weights.erase(c.weights.begin());
                ++c.first;
            }
        }
    }
    return result;
}

uint8_t ToByte(float v)
{
    return uint8_t(std::clamp(int(v + 0.5f), 0, 255));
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

QImage Resample(const QImage& source, int width, int height, ResampleFilter filter)
{
    if (source.isNull() || width < 1 || height < 1)
        return QImage();
    const bool alpha = source.hasAlphaChannel();
    const QImage src = source.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied
                                                    : QImage::Format_RGB32);
    const int sw = src.width();
    const int sh = src.height();
    const auto cols = Contributions(sw, width, filter);
    const auto rows = Contributions(sh, height, filter);

    // Horizontal pass into a float buffer (4 channels, B G R A as in memory), then vertical.
    std::vector<float> mid(size_t(width) * size_t(sh) * 4);
    for (int y = 0; y < sh; ++y) {
        const uint8_t* line = src.constScanLine(y);
        float* out = mid.data() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x) {
            const Contribution& c = cols[size_t(x)];
            float b = 0, g = 0, r = 0, a = 0;
            const uint8_t* p = line + size_t(c.first) * 4;
            for (float w : c.weights) {
                b += w * p[0];
                g += w * p[1];
                r += w * p[2];
                a += w * p[3];
                p += 4;
            }
            out[0] = b;
            out[1] = g;
            out[2] = r;
            out[3] = a;
            out += 4;
        }
    }

    QImage dst(width, height, src.format());
    if (dst.isNull())
        return QImage();
    const size_t stride = size_t(width) * 4;
    std::vector<float> acc(stride);
    for (int y = 0; y < height; ++y) {
        const Contribution& c = rows[size_t(y)];
        std::fill(acc.begin(), acc.end(), 0.0f);
        const float* in = mid.data() + size_t(c.first) * stride;
        for (float w : c.weights) {
            for (size_t i = 0; i < stride; ++i)
                acc[i] += w * in[i];
            in += stride;
        }
        uint8_t* line = dst.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const float* p = acc.data() + size_t(x) * 4;
            uint8_t* o = line + size_t(x) * 4;
            if (alpha) {
                const uint8_t a = ToByte(p[3]);
                o[0] = std::min(ToByte(p[0]), a);
                o[1] = std::min(ToByte(p[1]), a);
                o[2] = std::min(ToByte(p[2]), a);
                o[3] = a;
            } else {
                o[0] = ToByte(p[0]);
                o[1] = ToByte(p[1]);
                o[2] = ToByte(p[2]);
                o[3] = 0xFF;
            }
        }
    }
    return dst;
}

}  // namespace platform
