// The ticker: the cost of one step of a full-HD-wide moving text, and the timing of the timer
// thread that steps it at the display's refresh for a while (TICKER_BENCH_SECONDS, 30 by default).
#include "PlayerBenchMain.h"

#include "platform/MultimediaTimer.h"
#include "player/text/threaddedScroll.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace {

std::unique_ptr<tTextBoxData> TickerBox(QWidget* parent, bool picture, int speed)
{
    auto box = std::make_unique<tTextBoxData>();
    box->text = QStringLiteral("Markets close higher as energy shares rally - Weather: sunny spells, 21 degrees - "
                               "Trains run to timetable on every line this evening - ");
    box->speed = speed;
    box->loop = 1;
    box->font = QFont(QStringLiteral("DejaVu Sans"));
    box->font.setPixelSize(48);
    box->fontColour = 0xFFFFFF;
    box->effects.outlineOn = true;
    box->effects.outlineWidth = 2;
    box->effects.outlineColour = 0;
    box->effects.pictureOn = picture;
    box->effects.backgroundColour = 0x400000;
    box->width = 1920;
    box->height = 80;
    box->parentWindow = parent;
    return box;
}

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One step at 60 Hz worth of movement: what a frame costs the thread that steps it.
void BM_TickerStep(benchmark::State& state)
{
    QWidget page;
    page.resize(1920, 1080);
    page.show();
    qint64 now = 0;
    auto box = TickerBox(&page, state.range(0) != 0, 3000);
    auto label = CreateScrollingLabel(*box, QString(), [&now] { return now; });
    qint64 tick = 0;
    for (auto _ : state) {
        now = (++tick * 1000) / 60;
        label->Step();
        benchmark::DoNotOptimize(label->Changed());
    }
    state.SetLabel(state.range(0) ? "full frame (picture)" : "shaped by region");
}
BENCHMARK(BM_TickerStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The spread of a run of frame stamps and what they cost.
void ReportIntervals(benchmark::State& state, const std::vector<qint64>& stamps, double cpuSeconds)
{
    std::vector<double> intervals;
    for (size_t i = 1; i < stamps.size(); ++i)
        intervals.push_back(double(stamps[i] - stamps[i - 1]) / 1e6);
    if (intervals.empty())
        return;
    const double refresh = 1000.0 / platform::ScreenRefreshRate();
    const auto within = std::count_if(intervals.begin(), intervals.end(),
                                      [refresh](double v) { return std::abs(v - refresh) <= 2.0; });
    std::vector<double> sorted = intervals;
    std::sort(sorted.begin(), sorted.end());
    auto pct = [&](double p) { return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))]; };
    state.counters["frames"] = double(intervals.size() + 1);
    state.counters["refresh_ms"] = refresh;
    state.counters["within_2ms_pct"] = 100.0 * double(within) / double(intervals.size());
    state.counters["p1_ms"] = pct(0.01);
    state.counters["p50_ms"] = pct(0.50);
    state.counters["p99_ms"] = pct(0.99);
    state.counters["max_ms"] = sorted.back();
    state.counters["cpu_ms_per_frame"] = 1000.0 * cpuSeconds / double(intervals.size() + 1);
}

int BenchSeconds()
{
    return qEnvironmentVariableIsSet("TICKER_BENCH_SECONDS") ? qEnvironmentVariableIntValue("TICKER_BENCH_SECONDS") : 30;
}

// The timer thread at the display's pace for a while: the spread of the intervals between the
// frames it makes and the CPU each frame costs.
void BM_TickerTimerThread(benchmark::State& state)
{
    const int seconds = BenchSeconds();
    for (auto _ : state) {
        QWidget page;
        page.resize(1920, 1080);
        page.show();
        std::mutex stampsLock;
        std::vector<qint64> stamps;
        stamps.reserve(size_t(seconds) * 100);
        QElapsedTimer clock;
        clock.start();
        // Every step asks the clock once: its calls on the timer thread are the steps' times.
        auto stampingClock = [&] {
            const qint64 ns = clock.nsecsElapsed();
            std::lock_guard lock(stampsLock);
            stamps.push_back(ns);
            return ns / 1000000;
        };
        tThreaddedScrollUpdate updater(&page, true, QString(), stampingClock);
        updater.AddTextBox(TickerBox(&page, true, 6000)); // 600 px/s: every frame moves
        updater.BuildLabels();
        {
            std::lock_guard lock(stampsLock);
            stamps.clear();
        }
        const double cpuBefore = CpuSeconds();
        updater.Start();
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        updater.Stop();
        const double cpu = CpuSeconds() - cpuBefore;
        std::lock_guard lock(stampsLock);
        ReportIntervals(state, stamps, cpu);
    }
}
BENCHMARK(BM_TickerTimerThread)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same timer chain and blank wait with no ticker: what the machine's own wake-up delays
// give, apart from the ticker's steps, its lock and the GUI thread.
void BM_BlankPacedChain(benchmark::State& state)
{
    const int seconds = BenchSeconds();
    for (auto _ : state) {
        std::mutex stampsLock;
        std::vector<qint64> stamps;
        stamps.reserve(size_t(seconds) * 100);
        QElapsedTimer clock;
        clock.start();
        platform::MultimediaTimer timer;
        const double cpuBefore = CpuSeconds();
        timer.StartChain(2, [&] {
            {
                std::lock_guard lock(stampsLock);
                stamps.push_back(clock.nsecsElapsed());
            }
            platform::WaitForVerticalBlank();
        });
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
        timer.Kill();
        const double cpu = CpuSeconds() - cpuBefore;
        std::lock_guard lock(stampsLock);
        ReportIntervals(state, stamps, cpu);
    }
}
BENCHMARK(BM_BlankPacedChain)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunPlayerBenchmarks(argc, argv);
}
