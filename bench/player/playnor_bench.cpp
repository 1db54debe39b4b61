// The real player against a real vlndb: the time from starting Playnor (silent start) to its first
// page on screen, and the time of a page change from a trigger to the new page's first frame.
// Goals: the first page within 2 s of the start; a page change within 16.7 ms (one frame at 60 Hz)
// beyond the transition's own time.
#include "bench/PlayerBenchMain.h"
#include "player/e2e/PlaynorRig.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <chrono>

namespace {

using playnor_rig::FreePort;
using playnor_rig::SendTrigger;
using playnor_rig::tPlaynorRig;
using Clock = std::chrono::steady_clock;

// The milliseconds of every "PROFILE: <label>: N ms" line.
QList<int> Profile(const tPlaynorRig& rig, const QString& label)
{
    QList<int> values;
    const QString head = QStringLiteral("PROFILE: ") + label + QStringLiteral(": ");
    for (const QString& text : rig.Texts(999))
        if (text.startsWith(head))
            values << text.mid(head.size()).section(u' ', 0, 0).toInt();
    return values;
}

double Mean(const QList<int>& values)
{
    if (values.isEmpty())
        return 0;
    double sum = 0;
    for (int v : values)
        sum += v;
    return sum / double(values.size());
}

// A project whose start-up page "A" plays for ever; "B" is the other page for triggers.
bool MakeProject(tPlaynorRig& rig, int transition, int transitionMs)
{
    QString error;
    if (!rig.StartDatabase(error))
        return false;
    const int project = rig.MakeProject(1, QStringLiteral("A"));
    auto setup = [&](tVorlaneProduct& page) {
        page.transin = transition;
        page.transtime = transitionMs;
    };
    rig.settings[QStringLiteral("logginglevel")] = QStringLiteral("3");
    rig.settings[QStringLiteral("MaxInstances")] = QStringLiteral("100");
    return project > 0 && rig.MakePage(project, QStringLiteral("A"), 0x0000FF, -1, setup) > 0 &&
           rig.MakePage(project, QStringLiteral("B"), 0x00FF00, -1, setup) > 0;
}

void BM_PlaynorStartToFirstPage(benchmark::State& state)
{
    tPlaynorRig rig;
    if (!MakeProject(rig, 0, 0)) {
        state.SkipWithError("no database");
        return;
    }
    QList<int> firstPageShow;
    for (auto _ : state) {
        QDir(rig.home + QStringLiteral("/logs")).removeRecursively();
        const auto start = Clock::now();
        if (!rig.Start({QStringLiteral("-SILENTSTART")})) {
            state.SkipWithError("Playnor did not start");
            return;
        }
        if (!tPlaynorRig::WaitFor([&] { return !rig.Texts(951).isEmpty(); }, 20000, 1)) {
            state.SkipWithError("no page was shown");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        firstPageShow << Profile(rig, QStringLiteral("ShowProduct Total"));
        rig.StopPlayers();
    }
    state.counters["first_page_change_ms"] = Mean(firstPageShow);
}
BENCHMARK(BM_PlaynorStartToFirstPage)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// Page changes by trigger; the argument is the page's transition time (0: no transition).
void BM_PlaynorTriggeredPageChange(benchmark::State& state)
{
    const int transitionMs = int(state.range(0));
    tPlaynorRig rig;
    if (!MakeProject(rig, transitionMs > 0 ? 1 : 0, transitionMs)) {
        state.SkipWithError("no database");
        return;
    }
    const quint16 trigger = FreePort();
    rig.settings[QStringLiteral("barreader")] = QStringLiteral("2");
    rig.settings[QStringLiteral("barcodeporttcp")] = QString::number(trigger);
    if (!rig.Start({QStringLiteral("-SILENTSTART")}) ||
        !tPlaynorRig::WaitFor([&] { return !rig.Texts(951).isEmpty(); }, 20000) ||
        !tPlaynorRig::WaitFor([&] { return SendTrigger(trigger, "A"); }, 5000)) {
        state.SkipWithError("Playnor did not come up");
        return;
    }
    tPlaynorRig::WaitFor([&] { return rig.Texts(951).size() >= 2; }, 5000);
    int shown = int(rig.Texts(951).size());
    bool toB = true;
    for (auto _ : state) {
        // The reader ignores a second scan within 200 ms.
        QThread::msleep(250);
        const auto start = Clock::now();
        if (!SendTrigger(trigger, toB ? "B" : "A") ||
            !tPlaynorRig::WaitFor([&] { return rig.Texts(951).size() > shown; }, 10000, 1)) {
            state.SkipWithError("the page did not change");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        shown = int(rig.Texts(951).size());
        toB = !toB;
    }
    // The first two changes were the start-up page and the warm-up trigger.
    const QList<int> step2 = Profile(rig, QStringLiteral("PageLoad Step 2")).mid(2);
    const QList<int> total = Profile(rig, QStringLiteral("ShowProduct Total")).mid(2);
    state.counters["pageload_step2_ms"] = Mean(step2);
    state.counters["showproduct_total_ms"] = Mean(total);
    // The change waits the transition and 100 ms more before it ends; beyond that is overhead.
    state.counters["beyond_transition_ms"] = Mean(total) - (transitionMs > 0 ? transitionMs + 100 : 0);
    rig.StopAll();
}
BENCHMARK(BM_PlaynorTriggeredPageChange)->Arg(0)->Arg(500)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunPlayerBenchmarks(argc, argv);
}
