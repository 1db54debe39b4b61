// Resampling a full-HD picture to 1280x720 with each filter, beside Qt's own smooth scaling.
#include "platform/imaging/Resampler.h"

#include <benchmark/benchmark.h>

#include <QImage>

namespace {

// The picture is built on the first call and then kept. Both benchmarks fetch it before their
// loops, so building it is not timed.
const QImage& Source()
{
    static const QImage image = [] {
        QImage img(1920, 1080, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y) {
            // The cast relies on Format_RGB32, which stores one QRgb per pixel.
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            // The masks make ramps with hard edges: red is 252 at x = 36 and 259 & 0xFF = 3 at x =
            // 37.
            for (int x = 0; x < img.width(); ++x)
                line[x] = qRgb((x * 7) & 0xFF, (y * 3) & 0xFF, ((x ^ y) * 5) & 0xFF);
        }
        return img;
    }();
    return image;
}

void BM_Resample(benchmark::State& state)
{
    const auto filter = static_cast<platform::ResampleFilter>(state.range(0));
    const QImage& source = Source();
    for (auto _ : state) {
        QImage out = platform::Resample(source, 1280, 720, filter);
        benchmark::DoNotOptimize(out.constBits());
    }
}

void BM_QtSmoothScale(benchmark::State& state)
{
    const QImage& source = Source();
    for (auto _ : state) {
        // Both sides shrink by the same 2/3, so ignoring the aspect ratio distorts nothing and the
        // output size equals that of BM_Resample.
        QImage out = source.scaled(1280, 720, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(out.constBits());
    }
}

BENCHMARK(BM_Resample)
    ->ArgName("filter")
    ->Arg(int(platform::ResampleFilter::Triangle))
    ->Arg(int(platform::ResampleFilter::Hermite))
    ->Arg(int(platform::ResampleFilter::Bell))
    ->Arg(int(platform::ResampleFilter::BSpline))
    ->Arg(int(platform::ResampleFilter::Lanczos3))
    ->Arg(int(platform::ResampleFilter::Mitchell))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QtSmoothScale)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
