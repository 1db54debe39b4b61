// The first media selector of a program run: a project media folder of 40 photos, a web page and
// a Flash movie, none with a thumbnail yet, opened in the selector's default view (medium
// thumbnails). The web page's and the movie's thumbnails start the web engine, which takes
// seconds the first time in a process. Measured from the call, on the file list's own paints:
// until it has painted every file (the iteration's time), and until it has painted every file in
// view with its own thumbnail ("view_thumbnails_s", with "thumbnails_painted" of "files_in_view");
// and until the last thumbnail was made, those out of view included ("all_thumbnails_s", with
// "thumbnails_made"). Each iteration is a first use: run the program again for more figures. On a
// screen (see the "screen" line of the output).
#include "bench/PlayerBenchMain.h"

#include "editor/library/select/EditingContext.h"
#include "editor/library/select/MediaSelector.h"
#include "platform/swf/SwfWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QListView>
#include <QStandardItemModel>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

namespace {

constexpr int kPhotos = 40;

// Watches the file list's paints (each shows the list as it is when the paint begins): the first
// with every file listed, and the first that showed every file in view with its own thumbnail,
// counting the files in view and those of them that showed their own thumbnail. A file has its
// thumbnail once its key (here, in the media folder itself, its name) is among the selector's
// thumbnail keys; its picture goes into the list in the same turn of the event loop.
class ListPaints : public QObject {
public:
    ListPaints(TMediaSelector& selector, int expected) : selector_(selector), expected_(expected) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        const double now = clock.nsecsElapsed() / 1e9;
        QStandardItemModel* files = selector_.Files();
        QListView* view = selector_.FileIcons();
        if (files->rowCount() < expected_)
            return false;
        if (listed < 0)
            listed = now;
        int inView = 0, withThumbnail = 0;
        for (int r = 0; r < files->rowCount(); ++r) {
            if (!view->visualRect(files->index(r, 0)).intersects(view->viewport()->rect()))
                continue;
            ++inView;
            withThumbnail += selector_.ThumbnailKeys.contains(files->item(r)->text()) ? 1 : 0;
        }
        if (viewIn < 0) {
            filesInView = inView;
            thumbnailsPainted = withThumbnail;
            if (inView > 0 && withThumbnail == inView)
                viewIn = now;
        }
        return false;
    }

    QElapsedTimer clock;
    double listed = -1;
    double viewIn = -1;
    int filesInView = 0;
    int thumbnailsPainted = 0;

private:
    TMediaSelector& selector_;
    int expected_;
};

void MakeMedia(const QString& media)
{
    QDir().mkpath(media);
    for (int i = 0; i < kPhotos; ++i) {
        QImage photo(1024, 768, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv((i * 9) % 360, 160, 200));
        QPainter p(&photo);
        p.setPen(Qt::white);
        p.drawText(photo.rect(), Qt::AlignCenter, QString::number(i));
        p.end();
        photo.save(media + QStringLiteral("photo%1.jpg").arg(i, 2, 10, QChar('0')), "JPEG", 85);
    }
    QFile page(media + QStringLiteral("welcome.htm"));
    if (page.open(QIODevice::WriteOnly))
        page.write("<html><body style=\"background:#204080;color:white\"><h1>Welcome</h1></body></html>");
    vln::flash::SwfWriter movie(QSize(320, 200), 25);
    movie.Background(QColor(0, 128, 0)).RectangleShape(1, QSize(100, 100), Qt::red).Place(1, 1, QPoint(100, 50)).ShowFrame();
    movie.Save(media + QStringLiteral("intro.swf"));
}

void BM_FirstSelector(benchmark::State& state)
{
    QTemporaryDir home;
    const QString media = home.path() + QStringLiteral("/media/");
    MakeMedia(media);
    CurrentMediaFolder = media;
    CurrentProjectGuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const int expected = kPhotos + 2;
    for (auto _ : state) {
        TMediaSelector selector;
        ListPaints watch(selector, expected);
        selector.FileIcons()->viewport()->installEventFilter(&watch);
        double allMade = -1;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (allMade < 0 && watch.listed >= 0 && !selector.ThumbnailsPending())
                allMade = watch.clock.nsecsElapsed() / 1e9;
            // Done once every thumbnail was made and those in view were painted; a minute at most.
            if ((allMade >= 0 && watch.viewIn >= 0) || watch.clock.elapsed() > 60000) {
                poll.stop();
                selector.reject();
            }
        });
        poll.start();
        watch.clock.start();
        selector.ExecuteInFolder(media, QStringLiteral("Select Media"), false, true, QStringLiteral(".jpg|.htm|.swf"));
        if (watch.listed < 0) {
            state.SkipWithError("the file list never painted its files");
            return;
        }
        state.SetIterationTime(watch.listed);
        state.counters["view_thumbnails_s"] = watch.viewIn;
        state.counters["all_thumbnails_s"] = allMade;
        state.counters["files_in_view"] = watch.filesInView;
        state.counters["thumbnails_painted"] = watch.thumbnailsPainted;
        state.counters["thumbnails_made"] = double(selector.ThumbnailKeys.size());
    }
}
BENCHMARK(BM_FirstSelector)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("VORLANE_HOME", home.path().toLocal8Bit());
    // The movie player's files as the build lays them out beside the programs.
    if (qEnvironmentVariableIsEmpty("VORLANE_RUFFLE_DIR"))
        qputenv("VORLANE_RUFFLE_DIR",
                (QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + QStringLiteral("/../bin/ruffle")).toLocal8Bit());
    return RunPlayerBenchmarks(argc, argv, tBenchScreen::Display);
}
