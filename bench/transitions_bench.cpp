// Frames per second of every transition of the list at full HD and at 720p, with and without
// the quality flag. Preparing an effect (masks, tables) is timed apart, once per case.
//   build/bench/transitions_bench --benchmark_filter=1920x1080/plain
#include "plugins/slidane/myTransitions.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QLinearGradient>

namespace {

QImage Picture(int w, int h, bool second)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, w, h);
    gradient.setColorAt(0, second ? QColor(20, 40, 160) : QColor(200, 40, 20));
    gradient.setColorAt(1, second ? QColor(240, 220, 60) : QColor(30, 160, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    for (int x = 0; x < w; x += 64)
        painter.drawLine(x, 0, second ? w - x : x, h);
    return image;
}

void Frames(benchmark::State& state, unsigned number, int w, int h, bool quality)
{
    auto effect = slidane::CreateTransitionEffect(number, 1000, quality);
    if (!effect) {
        state.SkipWithError("no effect");
        return;
    }
    const QImage oldPic = Picture(w, h, false);
    const QImage newPic = Picture(w, h, true);
    QElapsedTimer clock;
    clock.start();
    if (!effect->Prepare(oldPic, newPic)) {
        state.SkipWithError("prepare failed");
        return;
    }
    const double prepareMs = clock.nsecsElapsed() / 1e6;
    for (double warm : {0.3, 0.6})  // first touches of the frame are no part of the rate
        benchmark::DoNotOptimize(effect->RenderFrame(warm).constBits());
    int frame = 0;
    for (auto _ : state) {
        // walk through the run so every stage of the effect is drawn
        const double progress = 0.005 + 0.99 * ((frame++ * 37) % 100) / 100.0;
        benchmark::DoNotOptimize(effect->RenderFrame(progress).constBits());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["prepare_ms"] = prepareMs;
}

}  // namespace

int main(int argc, char** argv)
{
    const QStringList names = slidane::TransitionNames();
    const struct { int w, h; } sizes[] = {{1920, 1080}, {1280, 720}};
    for (const auto& size : sizes) {
        for (bool quality : {false, true}) {
            for (unsigned n = 0; n < slidane::kTransitionCount; ++n) {
                if (n == 0 && !quality)
                    continue;  // no effect at all
                const std::string name = QStringLiteral("%1 %2/%3x%4/%5")
                                             .arg(n, 2, 10, QLatin1Char('0'))
                                             .arg(names[int(n)])
                                             .arg(size.w)
                                             .arg(size.h)
                                             .arg(quality ? "quality" : "plain")
                                             .toStdString();
                benchmark::RegisterBenchmark(name.c_str(), Frames, n, size.w, size.h, quality)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MinTime(0.3);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
