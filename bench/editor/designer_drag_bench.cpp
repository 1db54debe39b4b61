// Dragging one item across the page designer's surface on a 1920x1080 page of 50 items (20
// pictures, 15 texts, 15 shapes): the time from one mouse move until the surface (or a widget on
// it) has been painted for it, as median and 99th percentile of every move; a move that brought
// no paint within a second is counted ("unpainted_moves") and left out. A frame of a 60 Hz screen
// is 16.7 ms. On a screen (see the "screen" line of the output).
#include "bench/PlayerBenchMain.h"
#include "bench/editor/PaintCounter.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/items/TextEffects.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "editor/designer/ProductEditor.h"
#include "editor/library/media/MediaCaching.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

std::unique_ptr<tVorlaneProduct> DragPage()
{
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    page->width = 1920;
    page->height = 1080;
    page->background = QStringLiteral("colour:0");
    for (int i = 0; i < 50; ++i) {
        auto item = std::make_unique<tDisplayItem>();
        if (i < 20) {
            item->SetItemType(itMedia);
            item->SetMediaFileName(QStringLiteral("pic%1.png").arg(i % 5));
        } else if (i < 35) {
            item->SetItemType(itText);
            item->SetText(QStringLiteral("Headline number %1 with some words").arg(i));
        } else {
            item->SetItemType(itMedia);
            item->SetShapeMode();
        }
        item->x = (i % 10) * 190;
        item->y = (i / 10) * 210;
        item->w = 180;
        item->h = 200;
        item->depth = i;
        page->AddItem(std::move(item));
    }
    return page;
}

void Send(QWidget* surface, QEvent::Type type, QPoint at)
{
    QMouseEvent e(type, QPointF(at), surface->mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(surface, &e);
}

void BM_DragOneItem(benchmark::State& state)
{
    QTemporaryDir media, cacheDir;
    for (int i = 0; i < 5; ++i) {
        QImage img(640, 360, QImage::Format_RGB32);
        img.fill(QColor::fromHsv(i * 60, 200, 220));
        QPainter(&img).fillRect(100, 100, 200, 100, Qt::white);
        img.save(media.filePath(QStringLiteral("pic%1.png").arg(i)));
    }
    QWidget host;
    tMediaCache cache(&host, media.path(), cacheDir.path(), 0, 0, QString(), QString(), false);
    tVorlaneProject project(nullptr);
    project.media = media.path() + u'/';
    auto page = DragPage();
    TProductEditor designer;
    designer.MediaCache = &cache;
    designer.Project = &project;
    designer.Page = page.get();
    designer.resize(1920 + 60, 1080 + 60);
    designer.show();
    QApplication::processEvents();
    QWidget* surface = designer.SurfaceWidget();
    // Select the item, then hold it by its body.
    Send(surface, QEvent::MouseButtonPress, {90, 100});
    Send(surface, QEvent::MouseButtonRelease, {90, 100});
    QApplication::processEvents();
    Send(surface, QEvent::MouseButtonPress, {90, 100});
    tPaintCounter counter(surface);
    qApp->installEventFilter(&counter);
    std::vector<double> samples;
    int unpainted = 0;
    int step = 0;
    for (auto _ : state) {
        // Back and forth across the page.
        const int t = step++ % 400;
        const QPoint at = t < 200 ? QPoint(90 + t * 8, 100 + t * 4) : QPoint(90 + (400 - t) * 8, 100 + (400 - t) * 4);
        const int before = counter.paints;
        QElapsedTimer timer;
        timer.start();
        Send(surface, QEvent::MouseMove, at);
        if (PaintedSince(counter, before, 1000))
            samples.push_back(timer.nsecsElapsed() / 1e6);
        else
            ++unpainted;
    }
    qApp->removeEventFilter(&counter);
    Send(surface, QEvent::MouseButtonRelease, {90, 100});
    state.counters["unpainted_moves"] = unpainted;
    std::sort(samples.begin(), samples.end());
    if (!samples.empty()) {
        state.counters["median_ms"] = samples[samples.size() / 2];
        state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    }
}
BENCHMARK(BM_DragOneItem)->Iterations(2000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunPlayerBenchmarks(argc, argv, tBenchScreen::Display);
}
