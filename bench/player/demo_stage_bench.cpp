// The demo as a viewer sees it, grabbed whole from a virtual 1920x1080 screen five times a
// second: the Flash page's and the slide show's stage (1280x720 in the middle) must never show the
// dark box of an item that has not drawn yet, through their transitions and after them. Counts the
// screens in which five points of the stage are all dark, from 1.5 s before a page's info bar
// shows (the bar is in a corner, which the demo's transitions reach last; they last 900 ms) to the
// page's end. Runs resources/demo/run-demo.sh on a free port for two rounds of the demo (150 s).
#include "bench/PlayerBenchMain.h"
#include "e2e/StageWatch.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/screen/VirtualDisplay.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <algorithm>

namespace {

constexpr int kSeconds = 150;
constexpr int kGrabMs = 200;
const QPoint kStage[] = {{960, 540}, {640, 400}, {1280, 700}, {335, 540}, {1590, 540}};
const QPoint kInfoBar(105, 980);

struct tScreen {
    qint64 atMs;
    char page;  // 'f' the Flash page, 's' the slide show, '-' another
    bool dark;
};

// Each page's info bar is a gradient of its own colours.
char PageOf(QRgb infoBar)
{
    if (playnor_rig::StageNear(infoBar, 0xc2304a, 23) || playnor_rig::StageNear(infoBar, 0x6b1a2a, 23))
        return 'f';
    if (playnor_rig::StageNear(infoBar, 0xff9a5a, 23) || playnor_rig::StageNear(infoBar, 0xd8553a, 23))
        return 's';
    return '-';
}

void BM_DemoStageNeverDark(benchmark::State& state)
{
    testsupport::tVirtualDisplay display;
    if (!display.Start(1920, 1080)) {
        state.SkipWithError("no Xvfb");
        return;
    }
    QTemporaryDir home;
    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display.Display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("VORLANE_DEMO_HOME"), home.path() + QStringLiteral("/demo-home"));
    env.insert(QStringLiteral("VORLANE_DEMO_PORT"), QStringLiteral("0"));
    env.insert(QStringLiteral("VORLANE_DEMO_SECONDS"), QString::number(kSeconds));
    demo.setProcessEnvironment(env);
    demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QList<tScreen> screens;
    for (auto _ : state) {
        demo.start(testsupport::SourceFolder() + QStringLiteral("/resources/demo/run-demo.sh"),
                   {testsupport::BinFolder() + QStringLiteral("/..")});
        if (!demo.waitForStarted(10000)) {
            state.SkipWithError("the demo did not start");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        while (demo.state() == QProcess::Running && clock.elapsed() < (kSeconds + 30) * 1000LL) {
            const qint64 at = clock.elapsed();
            // The whole screen, as a screen recorder takes it.
            const QImage screen = display.Screen();
            if (screen.width() >= 1920 && screen.height() >= 1080) {
                bool dark = true;
                for (const QPoint& p : kStage) {
                    const QRgb pixel = screen.pixel(p);
                    dark = dark && std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) < 30;
                }
                screens.append({at, PageOf(screen.pixel(kInfoBar)), dark});
            }
            demo.waitForFinished(int(std::max<qint64>(1, kGrabMs - (clock.elapsed() - at))));
        }
        demo.waitForFinished(30000);
    }
    int pages[2] = {0, 0}, darkScreens[2] = {0, 0}, watched[2] = {0, 0};
    for (qsizetype i = 0; i < screens.size();) {
        const char page = screens[i].page;
        if (page == '-') {
            ++i;
            continue;
        }
        const int kind = page == 'f' ? 0 : 1;
        ++pages[kind];
        qsizetype from = i;
        while (from > 0 && screens[i].atMs - screens[from - 1].atMs <= 1500)
            --from;
        qsizetype to = i;
        while (to < screens.size() && screens[to].page == page)
            ++to;
        for (qsizetype k = from; k < to; ++k) {
            ++watched[kind];
            darkScreens[kind] += screens[k].dark ? 1 : 0;
        }
        i = to;
    }
    const double seconds = screens.isEmpty() ? 1 : double(screens.last().atMs) / 1000.0;
    state.counters["screens_per_s"] = double(screens.size()) / seconds;
    state.counters["flash_pages"] = pages[0];
    state.counters["flash_screens"] = watched[0];
    state.counters["flash_dark_screens"] = darkScreens[0];
    state.counters["slide_pages"] = pages[1];
    state.counters["slide_screens"] = watched[1];
    state.counters["slide_dark_screens"] = darkScreens[1];
    if (pages[0] == 0 || pages[1] == 0)
        state.SkipWithError("the demo did not reach its Flash and slide pages");
}
BENCHMARK(BM_DemoStageNeverDark)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunPlayerBenchmarks(argc, argv);
}
