#include "editor/library/media/FlashSnapshot.h"

#include "editor/library/media/MediaCaching.h"
#include "platform/files/SaveFile.h"
#include "platform/flash/ShockwaveFlash.h"
#include "platform/swf/SwfFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace {

// Roots far larger than any screen come from content placed off the stage: no picture that big.
constexpr int kFlashShotMaxSide = 4096;
// How long a picture that still looks like the empty surface (all white before the page is drawn,
// all black before the movie is) is waited on at least: a movie may itself be one colour. A
// caller that allows more time waits half of it, as a loaded machine hands frames over late.
constexpr int kFlashShotGraceMs = 3000;
constexpr int kFlashShotTickMs = 40;
// The player's start in a new page (compiling its code) comes on top of the movie's own time.
constexpr int kFlashShotStartMs = 30000;
// A player kept for the next movie is freed after this long without one.
constexpr int kFlashShotIdleMs = 60000;

// Runs the event loop until done() holds or the time is up; true when it held.
bool FlashShotSpin(const std::function<bool()>& done, const QElapsedTimer& clock, qint64 untilMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer tick;
    bool held = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held || clock.elapsed() >= untilMs)
            loop.quit();
    });
    tick.start(kFlashShotTickMs);
    loop.exec();
    return held;
}

bool FlashShotOneColour(const QImage& picture, QRgb colour)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((line[x] & 0xFFFFFF) != (colour & 0xFFFFFF))
                return false;
    }
    return true;
}

int FlashShotSide(double pixels, int fallback)
{
    const long side = std::lround(pixels);
    return side < 1 ? fallback : int(std::min<long>(side, kFlashShotMaxSide));
}

// Starting the player in a new page takes seconds per movie: one control is kept for the
// snapshots that follow each other (a folder of movies), and the next movie loads into its page
// at once.
struct FlashShotKept {
    std::unique_ptr<vln::flash::TShockwaveFlash> control;
    bool started = false;  // a movie has played in it: the player is running
    bool busy = false;     // a snapshot is being taken with it (a nested request gets its own)
    QImage lastPicture;    // what its surface showed for the last movie
    QPointer<QTimer> idle; // frees the control once no movie has come for a while
    // A control still held when the program's statics go is left to the exiting process: its
    // widgets cannot be freed after the application object.
    ~FlashShotKept() { (void)control.release(); }
};

FlashShotKept& FlashShotSlot()
{
    static FlashShotKept kept;
    return kept;
}

void DropFlashShotControl()
{
    FlashShotKept& kept = FlashShotSlot();
    kept.control.reset();
    kept.started = false;
    kept.lastPicture = {};
}

std::unique_ptr<vln::flash::TShockwaveFlash> NewFlashShotControl()
{
    auto flash = std::make_unique<vln::flash::TShockwaveFlash>();
    // Its own top-level window, never shown on screen: a control inside a hidden panel draws
    // nothing.
    flash->setAttribute(Qt::WA_DontShowOnScreen);
    flash->ScaleMode = 2;
    flash->Loop = true;
    flash->Menu = false;
    return flash;
}

}  // namespace

QImage SnapshotFlashMovie(const QString& file, int timeoutMs, int& lengthSeconds)
{
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return {};
    vln::flash::SwfMovie header;
    if (!header.LoadFile(file))
        return {};
    QElapsedTimer clock;
    clock.start();

    FlashShotKept& kept = FlashShotSlot();
    std::unique_ptr<vln::flash::TShockwaveFlash> own;
    vln::flash::TShockwaveFlash* flash = nullptr;
    QImage previous;
    const bool reused = !kept.busy;
    if (reused) {
        if (!kept.idle) {
            kept.idle = new QTimer(QCoreApplication::instance());
            kept.idle->setSingleShot(true);
            QObject::connect(kept.idle, &QTimer::timeout, [] {
                if (!FlashShotSlot().busy)
                    DropFlashShotControl();
            });
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { DropFlashShotControl(); });
        }
        kept.idle->stop();
        if (!kept.control) {
            DropFlashShotControl();
            kept.control = NewFlashShotControl();
        }
        kept.busy = true;
        flash = kept.control.get();
        previous = kept.lastPicture;
    } else {
        own = NewFlashShotControl();
        flash = own.get();
    }
    // The kept control is freed for the next request whatever happens here; after a movie that
    // did not play it is dropped, so the next one starts in a fresh page.
    bool played = false;
    QImage last;
    const auto release = qScopeGuard([&] {
        if (!reused)
            return;
        kept.busy = false;
        if (played) {
            kept.started = true;
            kept.lastPicture = last;
            kept.idle->start(kFlashShotIdleMs);
        } else {
            DropFlashShotControl();
        }
    });

    // Drawn at the stage's own size, so the frame looks as the movie was made.
    const QRect stage = header.Header().stage;
    const QSize drawn(FlashShotSide(stage.width() / 20.0, tMediaCache::kFlashDefaultWidth),
                      FlashShotSide(stage.height() / 20.0, tMediaCache::kFlashDefaultHeight));
    flash->resize(drawn);
    flash->show();
    bool failed = false;
    const QMetaObject::Connection onFailed = QObject::connect(
        flash, &vln::flash::TShockwaveFlash::movieFailed, flash, [&failed] { failed = true; });
    const auto disconnect = qScopeGuard([&] { QObject::disconnect(onFailed); });
    // The movie's timeline goes to its middle frame (frame count div 2, counted from 0) and stops
    // there, by actions added at the end of its first frame: the first frame's own actions (which
    // tell the play length) have run by then, and the middle frame stays on the surface for as
    // long as the picture takes, drawn like a playing movie. (A paused player may already have run
    // the next frame and covers its picture with a play button.) Movies of the newer script kind
    // take no such actions: they are taken as they play.
    QTemporaryDir staging;
    QString movie = file;
    if (!header.Header().actionScript3 && staging.isValid()) {
        vln::flash::SwfActions stop;
        const int middle = header.Header().frameCount / 2;
        if (middle > 0)
            stop.GotoFrame(middle);
        stop.Op(vln::flash::kActionStop);
        const QString stopped = staging.filePath(QStringLiteral("middle.swf"));
        const QByteArray bytes = header.WithActions(stop, nullptr, vln::flash::SwfMovie::FirstActions::AtEnd);
        if (!bytes.isEmpty() && platform::SaveFile(stopped, bytes))
            movie = stopped;
    }
    flash->SetPlaying(true);
    if (!flash->SetMovie(movie))
        return {};
    // A page that has not played a movie yet starts the player first, which takes seconds more.
    const qint64 readyBy = timeoutMs + (reused && kept.started ? 0 : kFlashShotStartMs);
    if (!FlashShotSpin([&] { return flash->IsReady() || failed; }, clock, readyBy) || failed)
        return {};

    bool whole = false;
    const int total = flash->GetVariable(QStringLiteral("_root.totaltime")).trimmed().toInt(&whole);
    if (whole && total > 0)
        lengthSeconds = total;
    const QSize size(FlashShotSide(flash->TGetPropertyNum(QStringLiteral("/"), 8), tMediaCache::kFlashDefaultWidth),
                     FlashShotSide(flash->TGetPropertyNum(QStringLiteral("/"), 9), tMediaCache::kFlashDefaultHeight));

    // The frame reaches the control's surface a while after the movie has drawn it: take the
    // surface once two grabs in a row agree and it no longer looks empty nor shows the last
    // movie's picture, or, for a movie of one colour or like the last one, once the grace time
    // has passed.
    const qint64 grace = std::max(kFlashShotGraceMs, timeoutMs / 2);
    QElapsedTimer settle;
    settle.start();
    const bool settled = FlashShotSpin(
        [&] {
            const QImage now = flash->Grab();
            if (now.isNull() || now.size() != drawn) {
                last = {};
                return false;
            }
            const bool stable = now == last;
            last = now;
            const bool empty = FlashShotOneColour(now, qRgb(255, 255, 255)) ||
                               FlashShotOneColour(now, qRgb(0, 0, 0)) || now == previous;
            return stable && (!empty || settle.elapsed() >= grace);
        },
        settle, grace + 2 * kFlashShotTickMs);
    if (!settled && last.isNull())
        return {};
    played = true;

    // Whatever the surface leaves transparent shows black, as on the control's own background.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter p(&picture);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(picture.rect(), last);
    p.end();
    return picture;
}
