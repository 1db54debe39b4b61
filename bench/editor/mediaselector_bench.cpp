// The first media selector of a program run: a project media folder of 40 photos, a web page and
// a Flash movie, none with a thumbnail yet, opened in the selector's default view (medium
// thumbnails). The web page's and the movie's thumbnails start the web engine, which takes
// seconds the first time in a process. Measured: from the call until the dialog has painted its
// file list (the iteration's time), and until the last thumbnail is in ("all_thumbnails_s").
// Each iteration is a first use: run the program again for more figures, under Xvfb for a real
// screen (QT_QPA_PLATFORM=xcb), offscreen otherwise.
#include "bench/PlayerBenchMain.h"

#include "editor/library/select/EditingContext.h"
#include "editor/library/select/MediaSelector.h"
#include "platform/swf/SwfWriter.h"

#include <QDir>
#include <QElapsedTimer>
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

// Watches the dialog for its first paint.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && painted < 0)
            painted = clock.nsecsElapsed() / 1e9;
        return false;
    }
    QElapsedTimer clock;
    double painted = -1;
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
        FirstPaint watch;
        selector.installEventFilter(&watch);
        double allIn = -1;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (watch.painted >= 0 && selector.ThumbnailKeys.size() >= expected) {
                allIn = watch.clock.nsecsElapsed() / 1e9;
                poll.stop();
                selector.reject();
            }
        });
        poll.start();
        watch.clock.start();
        selector.ExecuteInFolder(media, QStringLiteral("Select Media"), false, true, QStringLiteral(".jpg|.htm|.swf"));
        state.SetIterationTime(watch.painted);
        state.counters["all_thumbnails_s"] = allIn;
        state.counters["thumbnails"] = double(selector.ThumbnailKeys.size());
    }
}
BENCHMARK(BM_FirstSelector)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    for (const char* name : {"home", "desktop", "registry"}) {
        QDir().mkpath(root.path() + u'/' + QLatin1String(name));
        qputenv(QByteArray("VORLANE_") + QByteArray(name).toUpper(), (root.path() + u'/' + QLatin1String(name)).toLocal8Bit());
    }
    QFile::setPermissions(root.path() + QStringLiteral("/desktop"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The movie player's files as the build lays them out beside the programs.
    if (qEnvironmentVariableIsEmpty("VORLANE_RUFFLE_DIR"))
        qputenv("VORLANE_RUFFLE_DIR",
                (QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath() + QStringLiteral("/../bin/ruffle")).toLocal8Bit());
    return RunQtBenchmarks(argc, argv);
}
