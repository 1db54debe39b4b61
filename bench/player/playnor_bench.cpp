// The real player against a real vlndb on a virtual 1920x1080 screen (Xvfb), timed from the
// screen itself: from starting Playnor (silent start) to its first page's colour on screen, and
// from a page change's trigger to the new page's first frame on screen (the first screen that
// has left the old page's colour: the transition's first frame, or the page itself without one)
// and to the new page whole on screen. The player's own log line that a page is visible comes
// after its transition; its figures are reported beside, named for what they time.
// Goals: the first page within 2 s of the start; a page change's first frame within 16.7 ms (one
// frame at 60 Hz) plus the page's build; a script preview, with the project's feed helper beside
// it, ended within 1 s of its window's close (the editor that started it waits until then).
#include "bench/PlayerBenchMain.h"
#include "e2e/PlaynorRig.h"
#include "e2e/WaitingWindow.h"
#include "testsupport/fixtures/SwfWriter.h"
#include "testsupport/screen/VirtualDisplay.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using playnor_rig::FreePort;
using playnor_rig::SendTrigger;
using playnor_rig::tPlaynorRig;
using Clock = std::chrono::steady_clock;
using testsupport::tVirtualDisplay;

// Stored colours keep red in the low byte: page "A" (0x0000FF) is red on screen, "B" green.
constexpr quint32 kScreenA = 0xFF0000u, kScreenB = 0x00FF00u;
const QPoint kProbe(400, 500);  // clear of the page key's text in the top left

bool NearScreen(quint32 pixel, quint32 colour)
{
    auto channel = [](quint32 v, int shift) { return int((v >> shift) & 0xFF); };
    for (int shift : {0, 8, 16})
        if (std::abs(channel(pixel, shift) - channel(colour, shift)) > 12)
            return false;
    return true;
}

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double MeanOf(const QList<double>& values)
{
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.isEmpty() ? 0 : sum / double(values.size());
}

double MedianOf(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

// The runs in the order they came, in whole milliseconds.
std::string RunsText(const QList<double>& values)
{
    QStringList runs;
    for (double v : values)
        runs << QString::number(qRound(v));
    return runs.join(u' ').toStdString();
}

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

// A virtual screen for the player, or the reason there is none.
bool StartScreen(benchmark::State& state, tVirtualDisplay& display, tPlaynorRig& rig)
{
    if (!tVirtualDisplay::Available() || !display.Start(1920, 1080)) {
        state.SkipWithError("no Xvfb: the screen cannot be read");
        return false;
    }
    rig.display = display.Display();
    return true;
}

// The rig's database and a virtual screen for the player, or the reason there is none.
bool StartDatabaseAndScreen(benchmark::State& state, tVirtualDisplay& display, tPlaynorRig& rig)
{
    QString error;
    if (!rig.StartDatabase(error)) {
        state.SkipWithError("no database");
        return false;
    }
    return StartScreen(state, display, rig);
}

void BM_PlaynorStartToFirstPage(benchmark::State& state)
{
    tVirtualDisplay display;
    tPlaynorRig rig;
    if (!MakeProject(rig, 0, 0)) {
        state.SkipWithError("no database");
        return;
    }
    if (!StartScreen(state, display, rig))
        return;
    QList<int> firstPageShow;
    QList<double> logLine;
    for (auto _ : state) {
        QDir(rig.home + QStringLiteral("/logs")).removeRecursively();
        const auto start = Clock::now();
        if (!rig.Start({QStringLiteral("-SILENTSTART")})) {
            state.SkipWithError("Playnor did not start");
            return;
        }
        if (!tPlaynorRig::WaitFor([&] { return NearScreen(display.Pixel(kProbe.x(), kProbe.y()), kScreenA); }, 20000, 1)) {
            state.SkipWithError("no page was shown");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        tPlaynorRig::WaitFor([&] { return !rig.Texts(951).isEmpty(); }, 20000, 1);
        logLine << MsSince(start);
        firstPageShow << Profile(rig, QStringLiteral("ShowProduct Total"));
        rig.StopPlayers();
        // The next start finds an empty screen again.
        tPlaynorRig::WaitFor([&] { return !NearScreen(display.Pixel(kProbe.x(), kProbe.y()), kScreenA); }, 5000, 5);
    }
    state.counters["to_visible_log_line_ms"] = MeanOf(logLine);
    state.counters["first_page_change_ms"] = Mean(firstPageShow);
}
BENCHMARK(BM_PlaynorStartToFirstPage)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

// Page changes by trigger; the argument is the page's transition time (0: no transition).
void BM_PlaynorTriggeredPageChange(benchmark::State& state)
{
    const int transitionMs = int(state.range(0));
    tVirtualDisplay display;
    tPlaynorRig rig;
    if (!MakeProject(rig, transitionMs > 0 ? 1 : 0, transitionMs)) {
        state.SkipWithError("no database");
        return;
    }
    if (!StartScreen(state, display, rig))
        return;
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
    QList<double> whole, logLine;
    for (auto _ : state) {
        // The reader ignores a second scan within 200 ms.
        QThread::msleep(250);
        const quint32 from = toB ? kScreenA : kScreenB, to = toB ? kScreenB : kScreenA;
        const auto start = Clock::now();
        if (!SendTrigger(trigger, toB ? "B" : "A") ||
            !tPlaynorRig::WaitFor([&] { return !NearScreen(display.Pixel(kProbe.x(), kProbe.y()), from); }, 10000, 1)) {
            state.SkipWithError("the page did not change");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        tPlaynorRig::WaitFor([&] { return NearScreen(display.Pixel(kProbe.x(), kProbe.y()), to); }, 10000, 1);
        whole << MsSince(start);
        tPlaynorRig::WaitFor([&] { return rig.Texts(951).size() > shown; }, 10000, 1);
        logLine << MsSince(start);
        shown = int(rig.Texts(951).size());
        toB = !toB;
    }
    state.counters["to_whole_page_ms"] = MeanOf(whole);
    state.counters["to_visible_log_line_ms"] = MeanOf(logLine);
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

// A Flash page by trigger, with a warm Ruffle page, as the demo shows it (a 900 ms blend): from
// the trigger to the first screen where the movie's stage shows (blended in) and to the stage
// whole; the page's transition starts once the movie has drawn. Read from the screen. The goal
// (300 ms) is for the median of the first screens: the counters give it, and the label every run.
void BM_PlaynorTriggeredFlashPage(benchmark::State& state)
{
    tVirtualDisplay display;
    tPlaynorRig rig;
    if (!StartDatabaseAndScreen(state, display, rig))
        return;
    testsupport::SwfWriter movie(QSize(640, 360), 25);
    movie.Background(QColor(0, 160, 0)).RectangleShape(1, QSize(60, 60), Qt::red).Place(1, 1, QPoint(0, 280));
    movie.ShowFrame();
    for (int frame = 1; frame < 250; ++frame)
        movie.Place(1, 0, QPoint(frame * 2, 280)).ShowFrame();
    if (!movie.Save(rig.home + QStringLiteral("/media/stage.swf"))) {
        state.SkipWithError("no movie");
        return;
    }
    const QRect movieAt(320, 180, 1280, 720);
    const int project = rig.MakeProject(1, QStringLiteral("A"));
    auto full = [](tVorlaneProduct& page) {
        page.width = 1920;
        page.height = 1080;
    };
    rig.settings[QStringLiteral("logginglevel")] = QStringLiteral("3");
    rig.settings[QStringLiteral("MaxInstances")] = QStringLiteral("100");
    if (project <= 0 || rig.MakePage(project, QStringLiteral("A"), 0x0000FF, -1, full) <= 0 ||
        rig.MakePage(project, QStringLiteral("F"), 0x0000FF, -1,
                     [&](tVorlaneProduct& page) {
                         full(page);
                         page.transin = 1;
                         page.transtime = 900;
                         page.AddItem(MediaItem(QStringLiteral("stage.swf"), movieAt, 2));
                     }) <= 0) {
        state.SkipWithError("no project");
        return;
    }
    const quint16 trigger = FreePort();
    rig.settings[QStringLiteral("barreader")] = QStringLiteral("2");
    rig.settings[QStringLiteral("barcodeporttcp")] = QString::number(trigger);
    const QPoint probe(movieAt.center().x(), movieAt.top() + 60);
    if (!rig.Start({QStringLiteral("-SILENTSTART")}) ||
        !tPlaynorRig::WaitFor([&] { return NearScreen(display.Pixel(probe.x(), probe.y()), kScreenA); }, 20000)) {
        state.SkipWithError("Playnor did not come up");
        return;
    }
    auto green = [](quint32 p) { return int((p >> 8) & 0xFF); };
    QList<double> first, whole;
    for (auto _ : state) {
        // Time for the warm page to be made again after the last movie (it compiles Ruffle).
        QThread::msleep(12000);
        if (!SendTrigger(trigger, "A") ||
            !tPlaynorRig::WaitFor([&] { return NearScreen(display.Pixel(probe.x(), probe.y()), kScreenA); }, 10000)) {
            state.SkipWithError("page A did not come back");
            break;
        }
        QThread::msleep(3000);
        const auto start = Clock::now();
        if (!SendTrigger(trigger, "F") ||
            !tPlaynorRig::WaitFor([&] { return green(display.Pixel(probe.x(), probe.y())) > 24; }, 10000, 1)) {
            state.SkipWithError("the movie did not show");
            break;
        }
        first << MsSince(start);
        state.SetIterationTime(first.last() / 1000);
        tPlaynorRig::WaitFor([&] { return NearScreen(display.Pixel(probe.x(), probe.y()), 0x00A000u); }, 10000, 1);
        whole << MsSince(start);
    }
    state.counters["first_screen_median_ms"] = MedianOf(first);
    state.counters["to_whole_stage_median_ms"] = MedianOf(whole);
    state.SetLabel("first screens (ms): " + RunsText(first));
    rig.StopAll();
}
BENCHMARK(BM_PlaynorTriggeredFlashPage)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// A script preview closed as the Toolbox's "OK, Done" closes it: from the close to the end of the
// player's process, while the editor's waiting window refuses every click.
void BM_PlaynorScriptPreviewEnd(benchmark::State& state)
{
    tVirtualDisplay display;
    tPlaynorRig rig;
    if (!StartDatabaseAndScreen(state, display, rig))
        return;
    rig.settings[QStringLiteral("logginglevel")] = QStringLiteral("3");
    rig.settings[QStringLiteral("MaxInstances")] = QStringLiteral("100");
    QDir().mkpath(rig.home + QStringLiteral("/helpers"));
    QFile::copy(testsupport::BinFolder() + QStringLiteral("/Feedorn"), rig.home + QStringLiteral("/helpers/Feedorn"));
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    if (project <= 0 || rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 30) <= 0 ||
        rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 30) <= 0 || !rig.WriteScript(QStringLiteral("show.vls"), QStringLiteral("A B"))) {
        state.SkipWithError("no project");
        return;
    }
    for (auto _ : state) {
        playnor_rig::tWaitingWindow waiting;
        const int shown = rig.PagesShown().size();
        const qint64 pid =
            rig.Start({QStringLiteral("SCRIPTPREVIEW"), QString::number(project), QStringLiteral("show.vls"), waiting.Handle()});
        if (!pid || !tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() > shown; }, 20000)) {
            state.SkipWithError("the preview did not come up");
            return;
        }
        const win::HWND control = tPlaynorRig::ControlOf(pid);
        // Up for a while, as a person looks at it before closing.
        QThread::msleep(1500);
        const auto start = Clock::now();
        win::PostMessage(control, win::WM_CLOSE, 0, 0);
        if (platform::WaitForProcess(pid, 30000, false) != 0) {
            state.SkipWithError("the preview did not end by itself");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_PlaynorScriptPreviewEnd)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunPlayerBenchmarks(argc, argv);
}
