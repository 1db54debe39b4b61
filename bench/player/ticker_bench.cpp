// The ticker: the cost of one step of a full-HD-wide moving text, and how regularly its frames
// reach the screen while the timer thread steps it at the display's refresh for a while
// (TICKER_BENCH_SECONDS, 30 by default, TICKER_BENCH_RUNS runs, 5 by default), beside a bare
// thread that only keeps the same time. On a screen (see the "screen" line of the output).
#include "bench/PlayerBenchMain.h"

#include "platform/machine/MultimediaTimer.h"
#include "platform/machine/RealTimeThreads.h"
#include "player/text/threaddedScroll.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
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

// The spread of a run of stamps (monotonic ns) against the display's period.
struct TickerSpread {
    size_t intervals = 0;
    double withinPct = 0;
    double worstMs = 0;
};

TickerSpread TickerIntervals(const std::vector<qint64>& stamps, double periodMs)
{
    TickerSpread spread;
    size_t within = 0;
    for (size_t i = 1; i < stamps.size(); ++i) {
        const double ms = double(stamps[i] - stamps[i - 1]) / 1e6;
        within += std::abs(ms - periodMs) <= 2.0 ? 1 : 0;
        spread.worstMs = std::max(spread.worstMs, std::abs(ms - periodMs));
        ++spread.intervals;
    }
    spread.withinPct = spread.intervals ? 100.0 * double(within) / double(spread.intervals) : 0.0;
    return spread;
}

// A distribution of delays (ns) as counters in ms: median, 99th and 99.9th percentile, worst,
// and the share above 1 ms.
void TickerDelays(benchmark::State& state, const char* name, std::vector<qint64> delays)
{
    if (delays.empty())
        return;
    std::sort(delays.begin(), delays.end());
    auto at = [&](double p) { return double(delays[std::min(delays.size() - 1, size_t(p * double(delays.size())))]) / 1e6; };
    const std::string prefix(name);
    state.counters[prefix + "_p50_ms"] = at(0.50);
    state.counters[prefix + "_p99_ms"] = at(0.99);
    state.counters[prefix + "_p999_ms"] = at(0.999);
    state.counters[prefix + "_max_ms"] = double(delays.back()) / 1e6;
    const auto over = std::count_if(delays.begin(), delays.end(), [](qint64 d) { return d > 1'000'000; });
    state.counters[prefix + "_over1ms_pct"] = 100.0 * double(over) / double(delays.size());
}

int BenchSeconds()
{
    return qEnvironmentVariableIsSet("TICKER_BENCH_SECONDS") ? qEnvironmentVariableIntValue("TICKER_BENCH_SECONDS") : 30;
}

int BenchRuns()
{
    return qEnvironmentVariableIsSet("TICKER_BENCH_RUNS") ? std::max(1, qEnvironmentVariableIntValue("TICKER_BENCH_RUNS")) : 5;
}

double LoadAverage()
{
    double load[1] = {0.0};
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

// Times the paint events of the ticker's window on the GUI thread.
class TickerPaintTimer : public QObject {
public:
    std::vector<qint64> painted; // each paint's end

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        watched->event(event);
        painted.push_back(tThreaddedScrollUpdate::MonotonicNs());
        return true;
    }
};

// One frame of the ticker on its way to the screen.
struct TickerFrame {
    tScrollStepTimes times;
    qint64 onScreen = 0; // put on the display by the timer thread, or painted by the GUI thread
};

// What one run of the ticker recorded: every frame that reached the screen, in order.
struct TickerRun {
    std::vector<TickerFrame> frames;
    std::vector<qint64> tickLate, stepCost, guiTake;
    size_t made = 0;        // frames the timer thread made
    size_t byTimerThread = 0; // frames the timer thread put on the display itself
    double cpuSeconds = 0;
};

TickerRun RunTicker(int seconds)
{
    TickerRun run;
    QWidget page;
    page.resize(1920, 1080);
    page.show();
    tThreaddedScrollUpdate updater(&page, true, QString());
    updater.AddTextBox(TickerBox(&page, true, 6000)); // 600 px/s: every frame moves
    updater.BuildLabels();
    std::vector<tScrollStepTimes> steps;
    std::vector<std::pair<qint64, qint64>> presents; // handed over, taken by the GUI thread
    steps.reserve(size_t(seconds) * 600);
    presents.reserve(size_t(seconds) * 100);
    updater.SetTimingProbes([&steps](const tScrollStepTimes& t) { steps.push_back(t); },
                            [&presents](qint64 handedOver, qint64 taken) { presents.emplace_back(handedOver, taken); });
    TickerPaintTimer paints;
    paints.painted.reserve(size_t(seconds) * 100);
    updater.Label(0)->Window()->installEventFilter(&paints);
    // The page's interface timer runs beside it, as on a real page.
    QTimer interfaceTimer;
    interfaceTimer.setTimerType(Qt::PreciseTimer);
    interfaceTimer.setInterval(15);
    QObject::connect(&interfaceTimer, &QTimer::timeout, [&updater] { updater.InterfaceStep(); });
    const double cpuBefore = CpuSeconds();
    updater.Start();
    interfaceTimer.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    interfaceTimer.stop();
    updater.Stop(); // the timer thread has ended: its records are ours
    run.cpuSeconds = CpuSeconds() - cpuBefore;
    updater.Label(0)->Window()->removeEventFilter(&paints);

    // Each frame's moment on the screen: the timer thread's own put or swap, else the first
    // paint after the GUI thread took it (frames it never took were passed over for newer ones).
    size_t p = 0, t = 0;
    for (const tScrollStepTimes& step : steps) {
        run.tickLate.push_back(step.woke - step.due);
        run.stepCost.push_back(step.stepped - step.woke);
        if (!step.handedOver)
            continue;
        ++run.made;
        TickerFrame frame{step, step.shown};
        if (step.shown) {
            ++run.byTimerThread;
        } else {
            while (t < presents.size() && presents[t].first < step.handedOver)
                ++t;
            if (t == presents.size() || presents[t].first != step.handedOver)
                continue;
            run.guiTake.push_back(presents[t].second - step.handedOver);
            while (p < paints.painted.size() && paints.painted[p] < presents[t].second)
                ++p;
            if (p == paints.painted.size())
                continue;
            frame.onScreen = paints.painted[p];
        }
        run.frames.push_back(frame);
    }
    return run;
}

// Where a frame that came to the screen off the period lost its time, against the frame before:
// a blank the timer thread missed (it woke or stepped too late for it), its sleep to the blank
// that overran, or the showing (the put or swap, or the GUI thread's taking and painting).
enum class TickerLateCause { MissedBlank, Sleep, Show };

TickerLateCause LateCause(const TickerFrame& before, const TickerFrame& frame, qint64 period)
{
    const qint64 missed = std::abs(frame.times.frameTime - before.times.frameTime - period);
    const qint64 sleep = std::abs((frame.times.ready - frame.times.frameTime) - (before.times.ready - before.times.frameTime));
    const qint64 show = std::abs((frame.onScreen - frame.times.ready) - (before.onScreen - before.times.ready));
    if (missed >= sleep && missed >= show)
        return TickerLateCause::MissedBlank;
    return sleep >= show ? TickerLateCause::Sleep : TickerLateCause::Show;
}

// The timer thread at the display's pace, several runs in a row (TICKER_BENCH_RUNS, 5 by
// default): for each run the share of frames that reached the screen within 2 ms of the
// display's period after the frame before ("screen": put on the display by the timer thread, or
// painted by the GUI thread where the platform lets only that thread draw), the worst run, and
// over all runs where the frames off the period lost their time ("late_by_*", see LateCause)
// with the distributions of each stage's delay.
void BM_TickerTimerThread(benchmark::State& state)
{
    const int seconds = BenchSeconds();
    const int runs = BenchRuns();
    for (auto _ : state) {
        const double periodMs = 1000.0 / platform::ScreenRefreshRate();
        const qint64 period = qint64(periodMs * 1e6);
        std::vector<qint64> tickLate, stepCost, blankLate, showCost, guiTake;
        double worstPct = 100.0, cpu = 0, worstMs = 0;
        size_t made = 0, byTimerThread = 0, late = 0, missedBlank = 0, sleep = 0, show = 0;
        state.counters["load_before"] = LoadAverage();
        for (int r = 0; r < runs; ++r) {
            const TickerRun run = RunTicker(seconds);
            std::vector<qint64> onScreen;
            for (size_t i = 0; i < run.frames.size(); ++i) {
                const TickerFrame& frame = run.frames[i];
                onScreen.push_back(frame.onScreen);
                blankLate.push_back(frame.times.ready - frame.times.frameTime);
                showCost.push_back(frame.onScreen - frame.times.ready);
                if (i == 0 || std::abs(double(frame.onScreen - run.frames[i - 1].onScreen) / 1e6 - periodMs) <= 2.0)
                    continue;
                ++late;
                switch (LateCause(run.frames[i - 1], frame, period)) {
                case TickerLateCause::MissedBlank: ++missedBlank; break;
                case TickerLateCause::Sleep: ++sleep; break;
                case TickerLateCause::Show: ++show; break;
                }
            }
            tickLate.insert(tickLate.end(), run.tickLate.begin(), run.tickLate.end());
            stepCost.insert(stepCost.end(), run.stepCost.begin(), run.stepCost.end());
            guiTake.insert(guiTake.end(), run.guiTake.begin(), run.guiTake.end());
            const TickerSpread spread = TickerIntervals(onScreen, periodMs);
            state.counters["run" + std::to_string(r + 1) + "_screen_pct"] = spread.withinPct;
            worstPct = std::min(worstPct, spread.withinPct);
            worstMs = std::max(worstMs, spread.worstMs);
            cpu += run.cpuSeconds;
            made += run.made;
            byTimerThread += run.byTimerThread;
        }
        state.counters["load_after"] = LoadAverage();
        state.counters["refresh_ms"] = periodMs;
        state.counters["worst_run_screen_pct"] = worstPct;
        state.counters["worst_off_period_ms"] = worstMs;
        state.counters["frames"] = double(made);
        state.counters["by_timer_thread_pct"] = made ? 100.0 * double(byTimerThread) / double(made) : 0.0;
        state.counters["cpu_ms_per_frame"] = made ? 1000.0 * cpu / double(made) : 0.0;
        state.counters["late_frames"] = double(late);
        state.counters["late_by_missed_blank"] = double(missedBlank);
        state.counters["late_by_sleep"] = double(sleep);
        state.counters["late_by_show"] = double(show);
        TickerDelays(state, "tick_late", std::move(tickLate));
        TickerDelays(state, "step_cost", std::move(stepCost));
        TickerDelays(state, "blank_late", std::move(blankLate));
        TickerDelays(state, "show", std::move(showCost));
        TickerDelays(state, "gui_take", std::move(guiTake));
    }
}
BENCHMARK(BM_TickerTimerThread)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same pacing with nothing to do: a thread with no timer slack (and the lowest real-time
// priority where granted, as the ticker's) sleeps to absolute
// deadlines 2 ms after each blank and then to the next blank. What the machine's own wake-up
// delays give, apart from the ticker's steps, its lock and the GUI thread.
void BM_BarePacing(benchmark::State& state)
{
    const int seconds = BenchSeconds();
    for (auto _ : state) {
        state.counters["load_before"] = LoadAverage();
        const qint64 period = qint64(1e9 / platform::ScreenRefreshRate());
        std::vector<qint64> blanks, late;
        std::thread pacer([&] {
            state.counters["real_time"] = platform::UseLowestRealTimePriority() ? 1 : 0;
            auto sleepUntil = [](qint64 ns) {
                timespec until{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
                while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
                }
            };
            const qint64 end = tThreaddedScrollUpdate::MonotonicNs() + qint64(seconds) * 1'000'000'000;
            qint64 blank = (tThreaddedScrollUpdate::MonotonicNs() / period + 1) * period;
            while (blank < end) {
                sleepUntil(blank - period + 2'000'000);
                sleepUntil(blank);
                const qint64 woke = tThreaddedScrollUpdate::MonotonicNs();
                blanks.push_back(woke);
                late.push_back(woke - blank);
                blank = (woke / period + 1) * period;
            }
        });
        pacer.join();
        const TickerSpread spread = TickerIntervals(blanks, double(period) / 1e6);
        state.counters["load_after"] = LoadAverage();
        state.counters["within_2ms_pct"] = spread.withinPct;
        state.counters["worst_off_period_ms"] = spread.worstMs;
        TickerDelays(state, "blank_late", std::move(late));
    }
}
BENCHMARK(BM_BarePacing)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunPlayerBenchmarks(argc, argv, tBenchScreen::Display);
}
