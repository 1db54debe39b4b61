// Snapshots of a media folder of 500 pictures and 20 videos, all made on the spot: the first pass
// (every snapshot made, on every core) and the pass over a cache that is current (file dates
// compared, nothing decoded), as the editor's media views ask for them.
#include "editor/library/media/MediaCaching.h"
#include "testsupport/fixtures/TestMedia.h"

#include "bench/PlayerBenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

namespace {

constexpr int kPictures = 500;
constexpr int kVideos = 20;

struct BenchMediaFolder {
    QTemporaryDir root;
    QString media;
    QStringList names;
};

const BenchMediaFolder& Folder()
{
    static const std::unique_ptr<BenchMediaFolder> folder = [] {
        auto f = std::make_unique<BenchMediaFolder>();
        f->media = f->root.path() + "/media/";
        QDir().mkpath(f->media + "photos");
        // Photos of a camera's size, each a little different, spread over two folders.
        for (int i = 0; i < kPictures; ++i) {
            QImage image(1024, 768, QImage::Format_RGB32);
            image.fill(QColor::fromHsv((i * 7) % 360, 160, 200));
            QPainter p(&image);
            p.setPen(Qt::white);
            p.drawText(image.rect(), Qt::AlignCenter, QString::number(i));
            p.end();
            const QString name = QString(i % 2 ? "photos/pic%1.jpg" : "pic%1.jpg").arg(i, 3, 10, QChar('0'));
            image.save(f->media + name, "JPEG", 85);
            f->names << name;
        }
        // Two clips made by the test sources, copied under the names of video kinds.
        const QString webm = testsupport::MakeTestMedia(f->root.path(), "a.webm",
                                                        {testsupport::TestMediaKind::WebM, 6, 320, 240, 25, true});
        const QString ogg = testsupport::MakeTestMedia(f->root.path(), "b.ogg",
                                                       {testsupport::TestMediaKind::Ogg, 6, 320, 240, 25, true});
        for (int i = 0; i < kVideos; ++i) {
            const QString name = QString("clip%1.%2").arg(i).arg(i % 2 ? "avi" : "mpg");
            QFile::copy(i % 2 ? webm : ogg, f->media + name);
            f->names << name;
        }
        return f;
    }();
    return *folder;
}

std::unique_ptr<tMediaCache> NewBenchCache(const QString& cacheFolder)
{
    return std::make_unique<tMediaCache>(nullptr, Folder().media, cacheFolder, 0, 0, QString(), QString(), false);
}

void CountMade(benchmark::State& state, const QStringList& shots)
{
    int made = 0;
    for (const QString& shot : shots)
        made += !shot.isEmpty();
    state.counters["snapshots"] = made;
    state.counters["threads"] = QThread::idealThreadCount();
}

// Every snapshot made from nothing, the pictures and videos spread over every core.
void BM_FirstPass(benchmark::State& state)
{
    const BenchMediaFolder& folder = Folder();
    QStringList shots;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir cacheFolder;
        auto cache = NewBenchCache(cacheFolder.path());
        state.ResumeTiming();
        shots = cache->GetSnapshots(folder.names);
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
    CountMade(state, shots);
}

// The same made one by one on one thread, for comparison.
void BM_FirstPassOneThread(benchmark::State& state)
{
    const BenchMediaFolder& folder = Folder();
    QStringList shots;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir cacheFolder;
        auto cache = NewBenchCache(cacheFolder.path());
        shots.clear();
        state.ResumeTiming();
        for (const QString& name : folder.names)
            shots << cache->GetSnapshot(name);
        state.PauseTiming();
        cache.reset();
        state.ResumeTiming();
    }
    CountMade(state, shots);
}

// Everything current: each name costs a look at two file dates.
void BM_CurrentPass(benchmark::State& state)
{
    const BenchMediaFolder& folder = Folder();
    QTemporaryDir cacheFolder;
    auto cache = NewBenchCache(cacheFolder.path());
    cache->GetSnapshots(folder.names);
    QStringList shots;
    const bool oneByOne = state.range(0) != 0;
    for (auto _ : state) {
        if (oneByOne) {
            shots.clear();
            for (const QString& name : folder.names)
                shots << cache->GetSnapshot(name);
        } else {
            shots = cache->GetSnapshots(folder.names);
        }
    }
    CountMade(state, shots);
}

}  // namespace

BENCHMARK(BM_FirstPass)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FirstPassOneThread)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CurrentPass)->ArgName("one_by_one")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv);
}
