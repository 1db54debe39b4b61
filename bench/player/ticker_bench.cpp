// The ticker: the cost of one step of a full-HD-wide moving text, and the timing of the timer
// thread that steps it at the display's refresh for a while (TICKER_BENCH_SECONDS, 30 by default,
// TICKER_BENCH_RUNS runs, 5 by default). Off screen unless run with "-platform xcb" (under Xvfb).
#include "bench/PlayerBenchMain.h"

#include "platform/machine/MultimediaTimer.h"
#include "player/text/threaddedScroll.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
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
    std::vector<qint64> painted;    // each paint's end
    std::vector<qint64> paintCosts; // each paint's length

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const qint64 start = tThreaddedScrollUpdate::MonotonicNs();
        watched->event(event);
        const qint64 end = tThreaddedScrollUpdate::MonotonicNs();
        painted.push_back(end);
        paintCosts.push_back(end - start);
        return true;
    }
};

// What one run of the ticker recorded.
struct TickerRun {
    std::vector<tScrollStepTimes> steps;
    std::vector<std::pair<qint64, qint64>> presents; // handed over, taken by the GUI thread
    std::vector<qint64> painted, paintCosts;
    double cpuSeconds = 0;
    bool swapsOnBlank = false; // an OpenGL window swapped the frames (not off screen)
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
    run.swapsOnBlank = updater.SwapsOnBlank();
    run.steps.reserve(size_t(seconds) * 600);
    run.presents.reserve(size_t(seconds) * 100);
    updater.SetTimingProbes([&run](const tScrollStepTimes& t) { run.steps.push_back(t); },
                            [&run](qint64 handedOver, qint64 taken) { run.presents.emplace_back(handedOver, taken); });
    TickerPaintTimer paints;
    paints.painted.reserve(size_t(seconds) * 100);
    paints.paintCosts.reserve(size_t(seconds) * 100);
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
    run.painted = std::move(paints.painted);
    run.paintCosts = std::move(paints.paintCosts);
    return run;
}

// The timer thread at the display's pace, several runs in a row (TICKER_BENCH_RUNS, 5 by
// default): for each run the share of frame hand-overs (the thread giving a frame to the GUI
// thread) within 2 ms of the period, named "handover", and of the window's paints, named
// "paint": a hand-over is not yet on screen, the paint is the nearest to it that the program
// sees (run under Xvfb with "-platform xcb" for a real screen's paints); the worst run, and over
// all runs where late frames come from: the thread's wake-up after its deadline (the 2 ms tick,
// then the blank), the GUI thread taking the frames, the paint.
void BM_TickerTimerThread(benchmark::State& state)
{
    const int seconds = BenchSeconds();
    const int runs = BenchRuns();
    for (auto _ : state) {
        const double periodMs = 1000.0 / platform::ScreenRefreshRate();
        std::vector<qint64> tickLate, stepCost, blankLate, handOver, paintAfter, paintCost;
        double worstPct = 100.0, worstStepPct = 100.0, worstPaintPct = 100.0, cpu = 0, frames = 0, worstMs = 0;
        state.counters["load_before"] = LoadAverage();
        for (int r = 0; r < runs; ++r) {
            const TickerRun run = RunTicker(seconds);
            std::vector<qint64> woke, handed;
            for (const tScrollStepTimes& t : run.steps) {
                tickLate.push_back(t.woke - t.due);
                stepCost.push_back(t.stepped - t.woke);
                if (!t.handedOver)
                    continue;
                woke.push_back(t.woke);
                handed.push_back(t.handedOver);
                blankLate.push_back(t.handedOver - t.frameTime);
            }
            for (const auto& [handedOver, taken] : run.presents)
                handOver.push_back(taken - handedOver);
            // Each paint after the GUI thread took the frames: from taking to the paint's end.
            size_t p = 0;
            for (const auto& [handedOver, taken] : run.presents) {
                while (p < run.painted.size() && run.painted[p] < taken)
                    ++p;
                if (p < run.painted.size())
                    paintAfter.push_back(run.painted[p] - taken);
            }
            paintCost.insert(paintCost.end(), run.paintCosts.begin(), run.paintCosts.end());
            const TickerSpread spread = TickerIntervals(handed, periodMs);
            const TickerSpread steps = TickerIntervals(woke, periodMs);
            const TickerSpread paints = TickerIntervals(run.painted, periodMs);
            state.counters["run" + std::to_string(r + 1) + "_handover_pct"] = spread.withinPct;
            state.counters["run" + std::to_string(r + 1) + "_paint_pct"] = paints.withinPct;
            worstPct = std::min(worstPct, spread.withinPct);
            worstStepPct = std::min(worstStepPct, steps.withinPct);
            worstPaintPct = std::min(worstPaintPct, paints.withinPct);
            worstMs = std::max(worstMs, spread.worstMs);
            cpu += run.cpuSeconds;
            frames += double(handed.size());
            state.counters["opengl_swaps"] = run.swapsOnBlank ? 1 : 0;
        }
        state.counters["load_after"] = LoadAverage();
        state.counters["refresh_ms"] = periodMs;
        state.counters["worst_run_handover_pct"] = worstPct;
        state.counters["worst_run_step_pct"] = worstStepPct;
        state.counters["worst_run_paint_pct"] = worstPaintPct;
        state.counters["worst_off_period_ms"] = worstMs;
        state.counters["frames"] = frames;
        state.counters["cpu_ms_per_frame"] = frames > 0 ? 1000.0 * cpu / frames : 0.0;
        TickerDelays(state, "tick_late", std::move(tickLate));
        TickerDelays(state, "step_cost", std::move(stepCost));
        TickerDelays(state, "blank_late", std::move(blankLate));
        TickerDelays(state, "gui_take", std::move(handOver));
        TickerDelays(state, "paint_after", std::move(paintAfter));
        TickerDelays(state, "paint_cost", std::move(paintCost));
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
            prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
            sched_param realTime{};
            realTime.sched_priority = sched_get_priority_min(SCHED_FIFO);
            state.counters["real_time"] = pthread_setschedparam(pthread_self(), SCHED_FIFO, &realTime) == 0 ? 1 : 0;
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
    return RunPlayerBenchmarks(argc, argv);
}
