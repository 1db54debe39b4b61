// The memory of the real player against its limit ("MaxMem", 500 MB by default), on a virtual
// 1920x1080 X display against a real vlndb: the peak of the player's own memory (anonymous pages,
// resident or swapped, which the limit counts) while it plays, beside the peak of what it had
// resident (which counts the shared libraries and mapped files as well). Two workloads:
// - the demo project as vln_mkdemo makes it, played by its own script;
// - two 1920x1080 pages, each with three full-HD videos and a web page, changing every 8 s with
//   a 500 ms fade.
// Each plays VORLANE_BENCH_SECONDS (default 60) seconds. Goal: the private peak well under 500 MB,
// and no "Memory Usage too great" line. Runs from any folder; VORLANE_BIN=<folder> measures the
// programs of another build.
#include "bench/PlayerBenchMain.h"
#include "e2e/PlaynorRig.h"
#include "platform/process/ProcessMemory.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/screen/VirtualDisplay.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>

namespace {

using playnor_rig::tPlaynorRig;
using testsupport::tVirtualDisplay;

constexpr double kMiB = 1024.0 * 1024.0;

int PlaySeconds()
{
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("VORLANE_BENCH_SECONDS", &ok);
    return ok && seconds > 0 ? seconds : 60;
}

// Starts the player on the display and samples it while it plays; reports the figures.
void PlayAndMeasure(benchmark::State& state, tVirtualDisplay& display, tPlaynorRig& rig)
{
    rig.display = display.Display();
    rig.settings[QStringLiteral("MaxInstances")] = QStringLiteral("100");
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    if (!pid) {
        state.SkipWithError("Playnor did not start");
        return;
    }
    qint64 privatePeak = -1, residentPeak = -1;
    QElapsedTimer played;
    played.start();
    for (auto _ : state) {
        while (played.elapsed() < PlaySeconds() * 1000) {
            privatePeak = std::max(privatePeak, platform::PrivateMemoryBytes(pid));
            residentPeak = std::max(residentPeak, platform::ProcessStatusBytes("VmHWM", pid));
            if (platform::PrivateMemoryBytes(pid) < 0)
                break;  // the player has ended
            QThread::msleep(50);
        }
    }
    const int pages = int(rig.Texts(951).size());
    state.counters["private_peak_mb"] = double(privatePeak) / kMiB;
    state.counters["resident_peak_mb"] = double(residentPeak) / kMiB;
    state.counters["pages_shown"] = pages;
    state.counters["memory_limit_lines"] = double(rig.Texts(156).size());
    state.counters["item_errors"] = double(rig.Texts(885).size());
    if (pages < 2)
        state.SkipWithError("the player showed fewer than two pages");
    rig.StopAll();
}

bool StartRig(benchmark::State& state, tVirtualDisplay& display, tPlaynorRig& rig)
{
    if (!tVirtualDisplay::Available()) {
        state.SkipWithError("Xvfb is not installed");
        return false;
    }
    QString error;
    if (!display.Start(1920, 1080) || !rig.StartDatabase(error)) {
        state.SkipWithError("no display or no database");
        return false;
    }
    // Page lines ("New page visible") need the debug log.
    rig.settings[QStringLiteral("logginglevel")] = QStringLiteral("3");
    return true;
}

void BM_DemoPagesPrivatePeak(benchmark::State& state)
{
    tVirtualDisplay display;
    tPlaynorRig rig;
    if (!StartRig(state, display, rig))
        return;
    // The demo maker writes the project and its settings file into the program folder.
    QProcess maker;
    maker.start(testsupport::BinFolder() + QStringLiteral("/vln_mkdemo"),
                {rig.home, rig.settings.value(QStringLiteral("mysqlserver"))});
    if (!maker.waitForFinished(300000) || maker.exitCode() != 0) {
        state.SkipWithError("vln_mkdemo failed");
        return;
    }
    rig.settings.remove(QStringLiteral("project"));
    PlayAndMeasure(state, display, rig);
}
BENCHMARK(BM_DemoPagesPrivatePeak)->Iterations(1)->Unit(benchmark::kSecond);

void BM_FullHdVideosAndWebPrivatePeak(benchmark::State& state)
{
    tVirtualDisplay display;
    tPlaynorRig rig;
    if (!StartRig(state, display, rig))
        return;
    const QString media = rig.home + QStringLiteral("/media");
    testsupport::TestMediaSpec spec;
    spec.width = 1920;
    spec.height = 1080;
    spec.fps = 25;
    spec.seconds = 6;
    QStringList videos;
    for (int i = 0; i < 3; ++i) {
        spec.toneHz = 440 + 110 * i;
        const QString path = testsupport::MakeTestMedia(media, QStringLiteral("full%1.webm").arg(i), spec);
        if (path.isEmpty()) {
            state.SkipWithError("the full-HD videos were not made");
            return;
        }
        videos << QStringLiteral("full%1.webm").arg(i);
    }
    QFile html(media + QStringLiteral("/page.html"));
    if (!html.open(QIODevice::WriteOnly))
        return;
    html.write("<html><body style='margin:0;background:linear-gradient(#204080,#a0c0ff);font:48px sans-serif'>"
               "<p>A web page beside three videos</p><p id=t></p>"
               "<script>setInterval(()=>{t.textContent=new Date().toISOString()},100)</script></body></html>");
    html.close();
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    const QRect quarters[] = {{0, 0, 960, 540}, {960, 0, 960, 540}, {0, 540, 960, 540}, {960, 540, 960, 540}};
    for (const QString& key : {QStringLiteral("V1"), QStringLiteral("V2")}) {
        const int id = rig.MakePage(project, key, 0x202020, 8, [&](tVorlaneProduct& page) {
            page.width = 1920;
            page.height = 1080;
            // A fade between them: the change holds both pages and the frames between.
            page.transin = 1;
            page.transtime = 500;
            for (int i = 0; i < 4; ++i)
                page.AddItem(MediaItem(i < 3 ? videos[i] : QStringLiteral("page.html"), quarters[i].x(),
                                                    quarters[i].y(), quarters[i].width(), quarters[i].height(), 2 + i));
        });
        if (id <= 0) {
            state.SkipWithError("the pages were not made");
            return;
        }
    }
    rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("V1 V2"));
    PlayAndMeasure(state, display, rig);
}
BENCHMARK(BM_FullHdVideosAndWebPrivatePeak)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunPlayerBenchmarks(argc, argv);
}
