#include "platform/imaging/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using platform::FilterKernel;
using platform::FilterSupport;
using platform::Resample;
using platform::ResampleFilter;

namespace {

struct KernelCase {
    ResampleFilter filter;
    double x;
    double expected;
};

TEST(ResamplerTest, KernelsGiveTheirKnownValues)
{
    const KernelCase cases[] = {
        {ResampleFilter::Triangle, 0.0, 1.0},       {ResampleFilter::Triangle, 0.5, 0.5},
        {ResampleFilter::Triangle, -0.25, 0.75},    {ResampleFilter::Triangle, 1.0, 0.0},
        {ResampleFilter::Hermite, 0.0, 1.0},        {ResampleFilter::Hermite, 0.25, 0.84375},
        {ResampleFilter::Hermite, -0.5, 0.5},       {ResampleFilter::Hermite, 1.0, 0.0},
        {ResampleFilter::Bell, 0.0, 0.75},          {ResampleFilter::Bell, 0.5, 0.5},
        {ResampleFilter::Bell, -1.0, 0.125},        {ResampleFilter::Bell, 1.5, 0.0},
        {ResampleFilter::BSpline, 0.0, 2.0 / 3.0},  {ResampleFilter::BSpline, 1.0, 1.0 / 6.0},
        {ResampleFilter::BSpline, -1.5, 1.0 / 48.0}, {ResampleFilter::BSpline, 2.0, 0.0},
        {ResampleFilter::Lanczos3, 0.0, 1.0},       {ResampleFilter::Lanczos3, 1.0, 0.0},
        {ResampleFilter::Lanczos3, 0.5, 0.6079271}, {ResampleFilter::Lanczos3, -1.5, -0.1350949},
        {ResampleFilter::Lanczos3, 3.0, 0.0},       {ResampleFilter::Mitchell, 0.0, 8.0 / 9.0},
        {ResampleFilter::Mitchell, 1.0, 1.0 / 18.0}, {ResampleFilter::Mitchell, -0.5, 0.5347222},
        {ResampleFilter::Mitchell, 1.5, -0.0347222}, {ResampleFilter::Mitchell, 2.0, 0.0},
    };
    for (const KernelCase& c : cases)
        EXPECT_NEAR(FilterKernel(c.filter, c.x), c.expected, 1e-6) << int(c.filter) << " at " << c.x;
}

TEST(ResamplerTest, KernelsVanishBeyondTheirSupportAndMostSumToOne)
{
    const ResampleFilter all[] = {ResampleFilter::Triangle, ResampleFilter::Hermite, ResampleFilter::Bell,
                                  ResampleFilter::BSpline, ResampleFilter::Lanczos3, ResampleFilter::Mitchell};
    const double supports[] = {1.0, 1.0, 1.5, 2.0, 3.0, 2.0};
    for (int i = 0; i < 6; ++i) {
        const ResampleFilter f = all[i];
        EXPECT_DOUBLE_EQ(FilterSupport(f), supports[i]);
        EXPECT_EQ(FilterKernel(f, supports[i] + 0.01), 0.0);
        EXPECT_EQ(FilterKernel(f, -supports[i] - 0.01), 0.0);
        // Shifted copies at whole-pixel steps add up to 1 for every filter except the windowed sinc,
        // so a flat picture stays flat.
        if (f == ResampleFilter::Lanczos3)
            continue;
        for (double x : {0.0, 0.2, 0.37, 0.5, 0.81}) {
            double sum = 0;
            for (int k = -4; k <= 4; ++k)
                sum += FilterKernel(f, x + k);
            EXPECT_NEAR(sum, 1.0, 1e-9) << i << " at " << x;
        }
    }
}

TEST(ResamplerTest, ResampledPicturesKeepFlatAreasEdgesAndAlpha)
{
    QImage src(40, 30, QImage::Format_RGB32);
    src.fill(qRgb(200, 100, 50));
    for (int y = 0; y < 30; ++y)
        for (int x = 20; x < 40; ++x)
            src.setPixel(x, y, qRgb(10, 20, 30));
    for (ResampleFilter f : {ResampleFilter::Triangle, ResampleFilter::Hermite, ResampleFilter::Bell,
                             ResampleFilter::BSpline, ResampleFilter::Lanczos3, ResampleFilter::Mitchell}) {
        for (QSize size : {QSize(20, 15), QSize(80, 60), QSize(7, 45)}) {
            const QImage out = Resample(src, size.width(), size.height(), f);
            ASSERT_EQ(out.size(), size);
            // Far from the edge between the halves the colour is exact; the edge itself lies between.
            EXPECT_EQ(out.pixel(0, size.height() / 2), qRgb(200, 100, 50)) << int(f);
            EXPECT_EQ(out.pixel(size.width() - 1, 0), qRgb(10, 20, 30)) << int(f);
        }
    }
    QImage translucent(8, 8, QImage::Format_ARGB32);
    translucent.fill(qRgba(255, 0, 0, 0)); // transparent red must not tint the result
    for (int y = 0; y < 8; ++y)
        for (int x = 4; x < 8; ++x)
            translucent.setPixel(x, y, qRgba(0, 0, 255, 255));
    const QImage out = Resample(translucent, 16, 16, ResampleFilter::Triangle)
                           .convertToFormat(QImage::Format_ARGB32);
    for (int x = 0; x < 16; ++x) {
        const QRgb p = out.pixel(x, 8);
        EXPECT_LE(qRed(p), 1) << x;
    }
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
    EXPECT_EQ(out.pixel(15, 15), qRgba(0, 0, 255, 255));

    // Pixel centres map onto each other: two pixels doubled by the triangle give the known ramp.
    QImage pair(2, 1, QImage::Format_RGB32);
    pair.setPixel(0, 0, qRgb(0, 0, 0));
    pair.setPixel(1, 0, qRgb(255, 255, 255));
    const QImage ramp = Resample(pair, 4, 1, ResampleFilter::Triangle);
    const int expectedRamp[] = {0, 64, 191, 255};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(qRed(ramp.pixel(x, 0)), expectedRamp[x]) << x;

    EXPECT_TRUE(Resample(QImage(), 10, 10, ResampleFilter::Bell).isNull());
    EXPECT_TRUE(Resample(src, 0, 10, ResampleFilter::Bell).isNull());
}

TEST(ResamplerTest, LargePicturesGiveTheSameRowsInEveryBand)
{
    // Large enough to be cut into bands of rows: a picture whose rows are all alike must give
    // rows that are all alike, whichever band made them, with every filter and either way of
    // scaling; the same for columns.
    QImage rows(900, 700, QImage::Format_ARGB32);
    QImage cols(900, 700, QImage::Format_RGB32);
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 900; ++x) {
            rows.setPixel(x, y, qRgba((x * 7) & 0xFF, (x * 3) & 0xFF, x & 0xFF, 128 + (x & 0x7F)));
            cols.setPixel(x, y, qRgb((y * 5) & 0xFF, (y * 11) & 0xFF, 255 - (y & 0xFF)));
        }
    for (ResampleFilter filter : {ResampleFilter::Triangle, ResampleFilter::Bell, ResampleFilter::Lanczos3}) {
        for (QSize size : {QSize(640, 480), QSize(1300, 1000)}) {
            const QImage r = Resample(rows, size.width(), size.height(), filter);
            ASSERT_EQ(r.size(), size);
            for (int y = 1; y < size.height(); ++y)
                ASSERT_EQ(0, std::memcmp(r.constScanLine(0), r.constScanLine(y), size_t(r.bytesPerLine())))
                    << int(filter) << " row " << y;
            const QImage c = Resample(cols, size.width(), size.height(), filter);
            for (int y = 0; y < size.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(c.constScanLine(y));
                for (int x = 1; x < size.width(); ++x)
                    ASSERT_EQ(line[x], line[0]) << int(filter) << " at " << x << "," << y;
            }
        }
    }
}

}  // namespace
