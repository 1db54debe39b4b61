#include "platform/web/WebSnapshot.h"

#include "platform/web/WebView.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

#include <algorithm>

namespace vln::web {

namespace {

Q_LOGGING_CATEGORY(lcWebSnapshot, "vorlane.web.snapshot", QtWarningMsg)

// Runs the event loop until done() holds or the time is up.
bool SpinUntil(const std::function<bool()>& done, QElapsedTimer& clock, int timeoutMs)
{
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() >= timeoutMs)
            loop.quit();
    });
    tick.start(10);
    if (!done())
        loop.exec();
    return done();
}

// The empty view before the engine hands over its first frame is white: a page drawn all white
// is taken only after the grace time.
bool SnapshotAllWhite(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if ((line[x] & 0xFFFFFF) != 0xFFFFFF)
                return false;
    }
    return true;
}

}  // namespace

QImage SnapshotPage(const QString& file, QSize size, int timeoutMs)
{
    if (!QFileInfo(file).isFile() || size.width() < 1 || size.height() < 1)
        return {};
    QElapsedTimer clock;
    clock.start();
    // The engine answers a script still running when the view goes with an empty value, from the
    // view's destructor: what the answer writes to must outlive the view.
    bool painted = false;
    bool asked = false;
    WebView view;
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(size);
    view.show();
    // What the view shows before the page is drawn: the picture must come to differ from it,
    // unless the page itself looks the same (then it is taken after a grace time).
    const QImage blank = view.Grab();
    view.NavigateFile(file);
    if (!SpinUntil([&] { return view.IsLoaded(); }, clock, timeoutMs) || !view.LoadOk()) {
        qCWarning(lcWebSnapshot).noquote() << "no picture of" << file << "after" << clock.elapsed()
                                           << "ms:" << (view.IsLoaded() ? "the page failed to load" : "not loaded");
        return {};
    }
    // Loaded is not yet drawn: wait until the page has run two animation frames.
    view.RunScript(QStringLiteral("requestAnimationFrame(() => requestAnimationFrame(() => { window.__vlnPainted = 1; }))"));
    SpinUntil(
        [&] {
            if (!asked) {
                asked = true;
                view.RunScript(QStringLiteral("window.__vlnPainted === 1"), [&](const QVariant& v) {
                    painted = v.toBool();
                    asked = false;
                });
            }
            return painted;
        },
        clock, timeoutMs);
    if (!painted) {
        qCWarning(lcWebSnapshot).noquote() << "no picture of" << file << "after" << clock.elapsed()
                                           << "ms: loaded but not drawn";
        return {};
    }
    // The engine hands the drawn frame to the widget a little after the page has drawn it, much
    // later on a loaded machine; only a page that looks like the empty view waits the whole grace,
    // which is as long as loading and drawing took (a machine that slow hands frames over as slowly).
    const qint64 graceMs = std::max<qint64>(5000, clock.elapsed());
    QElapsedTimer grace;
    grace.start();
    QImage picture = view.Grab();
    SpinUntil(
        [&] {
            picture = view.Grab();
            return (picture != blank && !SnapshotAllWhite(picture)) || grace.elapsed() > graceMs;
        },
        clock, timeoutMs);
    return picture.size() == size ? picture : picture.scaled(size);
}

}  // namespace vln::web
