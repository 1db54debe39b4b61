// Frame times of every transition of the list at 3840x2160, full HD and 720p, with and without
// the quality flag: each case draws 100 frames spread over the run and reports the median and
// the 99th percentile frame time. Preparing an effect (masks, tables) is timed apart, once per
// case. At the end a table lists the ten slowest effects of each size and mode by median.
// Goal: every effect's median under 16.7 ms (60 frames a second) at every size.
//   build/bench/transitions_bench --benchmark_filter=3840x2160
//   taskset -c 0,1 build/bench/transitions_bench --benchmark_filter=1920x1080
#include "plugins/slidane/myTransitions.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kFrames = 100;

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

struct Result {
    std::string effect;
    double medianMs = 0;
    double p99Ms = 0;
    double prepareMs = 0;
};
// Results by "WxH/mode", for the closing table.
std::map<std::string, std::vector<Result>> g_results;

double Percentile(std::vector<double> sorted, double share)
{
    if (sorted.empty())
        return 0;
    std::sort(sorted.begin(), sorted.end());
    const size_t i = std::min(sorted.size() - 1, size_t(share * double(sorted.size())));
    return sorted[i];
}

void Frames(benchmark::State& state, unsigned number, std::string effectName, std::string group, int w, int h,
            bool quality)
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
    const double prepareMs = double(clock.nsecsElapsed()) / 1e6;
    for (double warm : {0.3, 0.6})  // first touches of the frame are no part of the rate
        benchmark::DoNotOptimize(effect->RenderFrame(warm).constBits());
    std::vector<double> times;
    times.reserve(kFrames);
    int frame = 0;
    for (auto _ : state) {
        // walk through the run so every stage of the effect is drawn
        const double progress = 0.005 + 0.99 * ((frame++ * 37) % 100) / 100.0;
        clock.restart();
        benchmark::DoNotOptimize(effect->RenderFrame(progress).constBits());
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        times.push_back(ms);
        state.SetIterationTime(ms / 1000.0);
    }
    Result r{effectName, Percentile(times, 0.5), Percentile(times, 0.99), prepareMs};
    state.counters["median_ms"] = r.medianMs;
    state.counters["p99_ms"] = r.p99Ms;
    state.counters["prepare_ms"] = prepareMs;
    g_results[group].push_back(r);
}

void PrintSlowest()
{
    for (auto& [group, results] : g_results) {
        std::sort(results.begin(), results.end(), [](const Result& a, const Result& b) { return a.medianMs > b.medianMs; });
        std::printf("\nSlowest effects at %s (of %zu), median frame time:\n", group.c_str(), results.size());
        std::printf("  %-28s %10s %10s %12s\n", "effect", "median ms", "p99 ms", "prepare ms");
        for (size_t i = 0; i < results.size() && i < 10; ++i)
            std::printf("  %-28s %10.2f %10.2f %12.1f\n", results[i].effect.c_str(), results[i].medianMs,
                        results[i].p99Ms, results[i].prepareMs);
        const long over = std::count_if(results.begin(), results.end(), [](const Result& r) { return r.medianMs >= 16.7; });
        std::printf("  slowest: %s %.2f ms; %ld effect(s) at or over 16.7 ms\n", results.front().effect.c_str(),
                    results.front().medianMs, over);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const QStringList names = slidane::TransitionNames();
    const struct { int w, h; } sizes[] = {{3840, 2160}, {1920, 1080}, {1280, 720}};
    for (const auto& size : sizes) {
        for (bool quality : {false, true}) {
            const std::string group = QStringLiteral("%1x%2/%3").arg(size.w).arg(size.h).arg(quality ? "quality" : "plain").toStdString();
            for (unsigned n = 0; n < slidane::kTransitionCount; ++n) {
                if (n == 0 && !quality)
                    continue;  // no effect at all
                const std::string effect = QStringLiteral("%1 %2").arg(n, 2, 10, QLatin1Char('0')).arg(names[int(n)]).toStdString();
                const std::string name = effect + "/" + group;
                benchmark::RegisterBenchmark(name.c_str(), Frames, n, effect, group, size.w, size.h, quality)
                    ->Unit(benchmark::kMillisecond)
                    ->UseManualTime()
                    ->Iterations(kFrames);
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSlowest();
    return 0;
}
