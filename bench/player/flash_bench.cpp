// Flash movies on pages, off screen: from a page change to the movie's own signal that its first
// frame has run (the time reported), with a warm Ruffle page and without one, and to a grab of the
// control showing the stage; and the processor time of a 25 fps movie playing (the program and
// its browser engine processes together). What a viewer sees, the first frame on a real screen
// after a page change, is timed from the screen by playnor_bench's BM_PlaynorTriggeredFlashPage.
#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "platform/flash/ShockwaveFlash.h"
#include "player/page/form/FlashWebItems.h"
#include "bench/PlayerBenchMain.h"
#include "player/page/form/VorlaneForm.h"
#include "testsupport/env/ProcessTable.h"
#include "testsupport/fixtures/SwfWriter.h"
#include "testsupport/env/WaitUntil.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

#include <unistd.h>

namespace {

QTemporaryDir& FlashBenchFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// 10 s at 25 fps: a square crossing a 640 x 360 stage.
QString FlashBenchMovie()
{
    static const QString name = [] {
        testsupport::SwfWriter movie(QSize(640, 360), 25);
        movie.Background(QColor(0, 90, 0)).RectangleShape(1, QSize(80, 80), Qt::red).Place(1, 1, QPoint(0, 140));
        movie.ShowFrame();
        for (int frame = 1; frame < 250; ++frame)
            movie.Place(1, 0, QPoint(frame * 2, 140)).ShowFrame();
        movie.Save(FlashBenchFolder().path() + QStringLiteral("/bench.swf"));
        return QStringLiteral("bench.swf");
    }();
    return name;
}

std::unique_ptr<TVorlaneFrm> FlashBenchForm(const tSettingsValues& settings)
{
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    page->pageId = QStringLiteral("FLASH");
    page->width = 1280;
    page->height = 720;
    page->time = 60;
    page->background = QStringLiteral("COLOUR:0");
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itMedia);
    item->SetMediaFileName(FlashBenchMovie());
    item->x = 0;
    item->y = 0;
    item->w = 1280;
    item->h = 720;
    item->name = QStringLiteral("movie");
    page->AddItem(std::move(item));
    auto form = std::make_unique<TVorlaneFrm>(tPageFormHost{}, settings);
    form->resize(1280, 720);
    form->SetMediaFolder(FlashBenchFolder().path());
    form->SetProduct(std::move(page));
    return form;
}

// Processor seconds of this process and every process below it (the engine's helpers).
double FlashBenchTreeCpu()
{
    const double tick = double(sysconf(_SC_CLK_TCK));
    const auto table = testsupport::ReadProcessTable();
    const qint64 self = qint64(getpid());
    double total = 0;
    for (const auto& [pid, process] : table)
        if (pid == self || testsupport::DescendsFrom(table, pid, self))
            total += double(process.ticks) / tick;
    return total;
}

// The median of one step's times, or -1 when the step was never seen.
double FlashBenchMedian(std::vector<double> times)
{
    times.erase(std::remove(times.begin(), times.end(), -1.0), times.end());
    if (times.empty())
        return -1;
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// From the page change's trigger, in ms: the page built and shown, the movie's bytes fetched by
// the Flash player, its first frame run (the time the benchmark reports), and a grab of the
// control showing the movie's stage.
void FlashBenchPageToFirstFrame(benchmark::State& state, bool warm)
{
    qputenv("VORLANE_RUFFLE_DIR", (QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/ruffle")).toLocal8Bit());
    tSettingsValues settings;
    settings.HighQualityTransitions = false;
    vln::flash::TShockwaveFlash::KeepWarmPage(warm);
    std::vector<double> times, built, fetched, grabbed;
    for (auto _ : state) {
        if (warm && !testsupport::WaitUntil([] { return vln::flash::TShockwaveFlash::WarmPageReady(); }, 120000)) {
            state.SkipWithError("the warm page did not start");
            break;
        }
        auto form = FlashBenchForm(settings);
        form->show();
        QElapsedTimer clock;
        clock.start();
        form->ShowPage();
        form->StartMedia();
        built.push_back(double(clock.nsecsElapsed()) / 1e6);
        vln::flash::TShockwaveFlash* flash = FlashOfPanel(form->Product()->GetItem(0)->panel);
        double fetchedAt = -1;
        if (flash)
            QObject::connect(flash, &vln::flash::TShockwaveFlash::movieFetched, flash,
                             [&] { fetchedAt = double(clock.nsecsElapsed()) / 1e6; });
        if (!flash || !testsupport::WaitUntil([&] { return flash->IsReady(); }, 120000)) {
            state.SkipWithError("the movie did not start");
            break;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        fetched.push_back(fetchedAt);
        // The stage's green in a grab of the control.
        const bool drawn = testsupport::WaitUntil(
            [&] {
                const QImage picture = flash->Grab();
                if (picture.isNull())
                    return false;
                const QRgb p = picture.pixel(20, 20);
                return qRed(p) < 40 && qGreen(p) > 60 && qGreen(p) < 120 && qBlue(p) < 40;
            },
            20000);
        grabbed.push_back(drawn ? double(clock.nsecsElapsed()) / 1e6 : -1.0);
        form->FreeMedia();
        form.reset();
        QCoreApplication::processEvents();
    }
    vln::flash::TShockwaveFlash::KeepWarmPage(false);
    // A loaded machine spreads the times: the median and the worst say more than the mean.
    if (!times.empty()) {
        state.counters["built_ms"] = FlashBenchMedian(built);
        state.counters["fetched_ms"] = FlashBenchMedian(fetched);
        state.counters["signal_median_ms"] = FlashBenchMedian(times);
        state.counters["control_grab_ms"] = FlashBenchMedian(grabbed);
        state.counters["signal_worst_ms"] = *std::max_element(times.begin(), times.end());
    }
}

void BM_FlashPageToFirstFrameWarm(benchmark::State& state)
{
    FlashBenchPageToFirstFrame(state, true);
}

void BM_FlashPageToFirstFrameCold(benchmark::State& state)
{
    FlashBenchPageToFirstFrame(state, false);
}

void BM_FlashMovieCpu(benchmark::State& state)
{
    qputenv("VORLANE_RUFFLE_DIR", (QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/ruffle")).toLocal8Bit());
    tSettingsValues settings;
    for (auto _ : state) {
        auto form = FlashBenchForm(settings);
        form->show();
        form->ShowPage();
        form->StartMedia();
        vln::flash::TShockwaveFlash* flash = FlashOfPanel(form->Product()->GetItem(0)->panel);
        if (!flash || !testsupport::WaitUntil([&] { return flash->IsReady(); }, 120000)) {
            state.SkipWithError("the movie did not start");
            break;
        }
        // Past the start, then 8 s of play.
        testsupport::WaitUntil([] { return false; }, 1000);
        const double before = FlashBenchTreeCpu();
        testsupport::WaitUntil([] { return false; }, 8000);
        const double cpu = FlashBenchTreeCpu() - before;
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_percent_of_one_core"] = cpu / 8.0 * 100.0;
        form->FreeMedia();
    }
}

}  // namespace

BENCHMARK(BM_FlashPageToFirstFrameCold)->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FlashPageToFirstFrameWarm)->Iterations(9)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FlashMovieCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    return RunPlayerBenchmarks(argc, argv);
}
