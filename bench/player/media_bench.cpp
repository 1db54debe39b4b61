// The media engine on full-HD video: from a video page's start to its first picture on screen; the
// processor time of playing 20 s of 1920x1080 at 30 fps through the engine, painting into a
// full-HD window, against a plain playbin painting the same file into a window of the same size
// on the same screen (goal: no more); and the memory left after many video page changes. Runs on
// a virtual 1920x1080 X screen of its own unless QT_QPA_PLATFORM names a platform (off screen
// the playbin paints nothing: its frames go to a fake sink); the output says which.
#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "platform/media/MediaEngine.h"
#include "player/page/form/VorlaneForm.h"
#include "testsupport/fixtures/TestMedia.h"

#include "bench/PlayerBenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <vector>


#include <malloc.h>
#include <sys/resource.h>

namespace {

QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// 20 s of 1920x1080 at 30 fps; the ".avi" name makes it a video item whatever its container.
QString FullHdVideo()
{
    static const QString name = [] {
        testsupport::TestMediaSpec spec;
        spec.kind = testsupport::TestMediaKind::QuickTime;
        spec.seconds = 20;
        spec.width = 1920;
        spec.height = 1080;
        spec.fps = 30;
        const QString made = testsupport::MakeTestMedia(Folder().path(), QStringLiteral("fullhd.avi"), spec);
        return made.isEmpty() ? QString() : QStringLiteral("fullhd.avi");
    }();
    return name;
}

std::unique_ptr<tVorlaneProduct> VideoPage()
{
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    page->pageId = QStringLiteral("VIDEO");
    page->width = 1920;
    page->height = 1080;
    page->time = 30;
    page->background = QStringLiteral("COLOUR:0");
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itMedia);
    item->SetMediaFileName(FullHdVideo());
    item->x = 0;
    item->y = 0;
    item->w = 1920;
    item->h = 1080;
    item->depth = 1;
    page->AddItem(std::move(item));
    return page;
}

const tSettingsValues& Settings()
{
    static tSettingsValues settings = [] {
        tSettingsValues s;
        s.HighQualityTransitions = false;
        return s;
    }();
    return settings;
}

std::unique_ptr<TVorlaneFrm> VideoForm()
{
    tPageFormHost host;
    host.Clock = [] {
        static QElapsedTimer clock = [] {
            QElapsedTimer c;
            c.start();
            return c;
        }();
        return clock.elapsed();
    };
    auto form = std::make_unique<TVorlaneFrm>(host, Settings());
    form->resize(1920, 1080);
    form->SetMediaFolder(Folder().path());
    form->SetProduct(VideoPage());
    return form;
}

double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A line of /proc/self/status in kB: "VmRSS" (all resident memory), "RssAnon" (memory of the
// process's own), "RssFile" (pages of mapped files: libraries, plug-ins).
long StatusKb(const QByteArray& key = "VmRSS")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLong();
    return 0;
}

long ResidentKb()
{
    return StatusKb();
}

// What the allocator holds: bytes in use, bytes free but kept, and its pools (one per arena).
struct tHeapFigures {
    double inUseKb = 0;
    double freeKb = 0;
    int arenas = 0;
};

tHeapFigures HeapFigures()
{
    tHeapFigures figures;
    const struct mallinfo2 info = mallinfo2();
    figures.inUseKb = double(info.uordblks + info.hblkhd) / 1024;
    figures.freeKb = double(info.fordblks) / 1024;
    char* text = nullptr;
    size_t size = 0;
    if (FILE* out = open_memstream(&text, &size)) {
        malloc_info(0, out);
        fclose(out);
        figures.arenas = int(QByteArray(text, int(size)).count("<heap nr="));
        free(text);
    }
    return figures;
}

void PumpUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
}

// Waits in the event loop, looking every 50 ms: the wait costs next to no processor time of its
// own, so the figure is the engine's (PumpUntil's quick polling costs about a second in 20 s).
void WaitUntil(const std::function<bool()>& done, int ms)
{
    QEventLoop loop;
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    look.start();
    if (!done())
        loop.exec();
}

void BM_VideoPageToFirstFrame(benchmark::State& state)
{
    if (FullHdVideo().isEmpty()) {
        state.SkipWithError("no test video");
        return;
    }
    double worst = 0;
    double showTotal = 0;
    double paintTotal = 0;
    for (auto _ : state) {
        auto form = VideoForm();
        QElapsedTimer clock;
        clock.start();
        form->ShowPage();
        // Building the page opens the video and waits for its first picture (the pipeline's
        // preroll); what follows is the event loop carrying that picture to the screen.
        const double shown = clock.nsecsElapsed() / 1e6;
        platform::MediaVideoWidget* video = form->findChild<platform::MediaVideoWidget*>();
        PumpUntil([&] { return video && video->PaintedFrames() > 0; }, 5000);
        const double ms = clock.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        showTotal += shown;
        paintTotal += ms - shown;
        state.SetIterationTime(ms / 1000);
        form->FreeMedia();
    }
    state.counters["worst_ms"] = worst;
    state.counters["show_page_ms"] = showTotal / double(state.iterations());
    state.counters["paint_after_show_ms"] = paintTotal / double(state.iterations());
}

void BM_PlayTwentySecondsCpu(benchmark::State& state)
{
    if (FullHdVideo().isEmpty()) {
        state.SkipWithError("no test video");
        return;
    }
    const QString file = Folder().filePath(FullHdVideo());
    for (auto _ : state) {
        // The engine, painting into a full-HD widget.
        QWidget window;
        window.resize(1920, 1080);
        platform::MediaEngine engine;
        bool ended = false;
        engine.OnEnd = [&] { ended = true; };
        const double before = CpuSeconds(RUSAGE_SELF);
        engine.Open(file);
        engine.VideoWidget(&window)->setGeometry(window.rect());
        window.show();
        engine.Play();
        WaitUntil([&] { return ended; }, 40000);
        const double engineCpu = CpuSeconds(RUSAGE_SELF) - before;
        const int painted = engine.VideoWidget()->PaintedFrames();
        engine.Close();

        // The same file through playbin alone, in its own process: on a screen its X sink paints
        // into a window of the video's size, the engine's.
        const bool onScreen = QGuiApplication::platformName() == QLatin1String("xcb");
        const double childBefore = CpuSeconds(RUSAGE_CHILDREN);
        QProcess launch;
        launch.start(QStringLiteral("gst-launch-1.0"),
                     {QStringLiteral("-q"), QStringLiteral("playbin"), QStringLiteral("uri=file://") + file,
                      onScreen ? QStringLiteral("video-sink=ximagesink") : QStringLiteral("video-sink=fakesink sync=true"),
                      QStringLiteral("audio-sink=fakesink sync=true")});
        launch.waitForFinished(60000);
        const double playbinCpu = CpuSeconds(RUSAGE_CHILDREN) - childBefore;
        if (launch.exitStatus() != QProcess::NormalExit || launch.exitCode() != 0) {
            state.SkipWithError("the playbin did not play the file");
            return;
        }
        state.SetLabel(onScreen ? "on the X screen " + qgetenv("DISPLAY").toStdString() + ", playbin into ximagesink"
                                : "off screen, playbin into a fake sink");
        state.counters["engine_cpu_s"] = engineCpu;
        state.counters["playbin_cpu_s"] = playbinCpu;
        state.counters["ratio"] = playbinCpu > 0 ? engineCpu / playbinCpu : 0;
        state.counters["painted_frames"] = painted;
    }
}

void BM_MemoryAfterPageChanges(benchmark::State& state)
{
    if (FullHdVideo().isEmpty()) {
        state.SkipWithError("no test video");
        return;
    }
    // With a leak of one shown picture per change the growth must be far past the goal: proof that
    // the measure still sees a leak of that size.
    const bool leakFramePerChange = state.range(0) != 0;
    for (auto _ : state) {
        std::vector<QImage> leaked;
        std::unique_ptr<TVorlaneFrm> form;
        long after20 = 0;
        double frameMemory20 = 0;
        tHeapFigures heap20;
        long anon20 = 0;
        long file20 = 0;
        for (int i = 1; i <= 200; ++i) {
            auto next = VideoForm();
            if (form)
                next->SetPreviousPage(std::move(form));
            next->ShowPage();
            PumpUntil([] { return false; }, 20);
            next->KillPreviousPage();
            // Sampled once the event loop has turned after the old page went, as on a real screen
            // where the new page stays for seconds.
            PumpUntil([] { return false; }, 20);
            form = std::move(next);
            if (leakFramePerChange)
                if (auto* video = form->findChild<platform::MediaVideoWidget*>())
                    leaked.push_back(video->CurrentFrame());
            if (i == 20) {
                frameMemory20 = double(platform::FrameMemoryBytes()) / 1024;
                after20 = ResidentKb();
                anon20 = StatusKb("RssAnon");
                file20 = StatusKb("RssFile");
                heap20 = HeapFigures();
            }
        }
        const long after200 = ResidentKb();
        const tHeapFigures heap200 = HeapFigures();
        state.counters["anon_growth_kb"] = double(StatusKb("RssAnon") - anon20);
        state.counters["file_growth_kb"] = double(StatusKb("RssFile") - file20);
        state.counters["heap_in_use_growth_kb"] = heap200.inUseKb - heap20.inUseKb;
        state.counters["heap_free_growth_kb"] = heap200.freeKb - heap20.freeKb;
        state.counters["heap_free_200_kb"] = heap200.freeKb;
        state.counters["arenas_20"] = heap20.arenas;
        state.counters["arenas_200"] = heap200.arenas;
        state.counters["threads"] = platform::ProcessThreadCount();
        // What giving the allocator's free memory back would leave: the part that is not a leak.
        QElapsedTimer trimClock;
        trimClock.start();
        malloc_trim(0);
        state.counters["trim_ms"] = trimClock.nsecsElapsed() / 1e6;
        state.counters["rss_after_200_trimmed_kb"] = double(ResidentKb());
        state.counters["rss_after_20_kb"] = double(after20);
        state.counters["rss_after_200_kb"] = double(after200);
        state.counters["growth_kb"] = double(after200 - after20);
        state.counters["within_5mb"] = after200 - after20 <= 5 * 1024 ? 1 : 0;
        // Picture memory kept across pipelines for the decoders: bounded, part of both figures.
        state.counters["frame_memory_20_kb"] = frameMemory20;
        state.counters["frame_memory_200_kb"] = double(platform::FrameMemoryBytes()) / 1024;
        state.counters["live_pipelines"] = platform::LiveMediaPipelines();
    }
}

}  // namespace

BENCHMARK(BM_VideoPageToFirstFrame)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_PlayTwentySecondsCpu)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_MemoryAfterPageChanges)->ArgName("leak_frame_per_change")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

int main(int argc, char** argv)
{
    return RunScreenBenchmarks(argc, argv);
}
