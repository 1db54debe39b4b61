#include "player/page/form/FlashWebItems.h"

#include "core/controls/flashweb/FlashWebControls.h"
#include "core/model/items/DisplayItem.h"
#include "core/model/records/VorlaneProduct.h"
#include "platform/files/Paths.h"
#include "platform/flash/ShockwaveFlash.h"
#include "platform/web/WebView.h"
#include "player/page/form/ItemErrorLine.h"
#include "player/page/form/VorlaneDisplay.h"
#include "player/page/form/VorlaneForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <stdexcept>

void BuildFlashItem(tDisplayItem& item, tMediaItemFrame& f)
{
    f.form.LogDebug(999, QStringLiteral("Flash: ") + f.mediaPath);
    QWidget* panel = nullptr;
    try {
        panel = new QWidget(f.parent);
        panel->hide();
        panel->setGeometry(f.placed);
        panel->setProperty("tag", f.index);
        f.panel = panel;
    } catch (...) {
        const tItemErrorSubject subject = ItemErrorSubject(f.page, item, f.mediaPath);
        f.form.Log(885, subject.pageTag + QStringLiteral(" - Error creating control ") + subject.itemName +
                            QStringLiteral(" (Flash) - File: ") + subject.file);
        f.form.SetLoadError(true);
        return;
    }
    try {
        // The player answers the movie's external calls and takes its commands to the page.
        TVorlaneFrm* form = &f.form;
        tItemFlashOptions options;
        options.quality = f.form.Settings().FlashQuality;
        options.onFlashCall = [form](QObject* flash, const QString& request) { return form->SWFCall(flash, request); };
        options.onFSCommand = [form](QObject* flash, const QString& command, const QString& args) {
            form->SWFFSCommand(flash, command, args);
        };
        vln::flash::TShockwaveFlash* flash =
            CreateItemFlash(panel, f.mediaPath, f.placed.size(), f.crop, f.index, options);
        // A movie that the Flash player cannot play shows up only later: it is logged as an item
        // that could not be shown, with the player's reason, and its area stays empty while the
        // page goes on to its usual end.
        QObject::connect(flash, &vln::flash::TShockwaveFlash::movieFailed, flash,
                         [form, flash, subject = ItemErrorSubject(f.page, item, f.mediaPath)](const QString& message) {
                             flash->hide();
                             form->Log(885, ItemErrorLine(subject, QStringLiteral("Flash - ") + message));
                         });
        f.form.AddPlayedFile(item.GetMediaFileName());
        f.form.AddMediaControl(std::make_unique<tFlashMedia>(flash));
        f.show = true;
    } catch (const std::exception& e) {
        f.form.Log(885, ItemErrorLine(f.page, item, f.mediaPath, QStringLiteral("Flash - ") + QString::fromStdString(e.what())));
        f.form.SetLoadError(true);
    } catch (...) {
        f.form.Log(885, ItemErrorLine(f.page, item, f.mediaPath, QStringLiteral("Flash - ")));
        f.form.SetLoadError(true);
    }
}

void BuildWebItem(tDisplayItem& item, tMediaItemFrame& f)
{
    f.form.LogDebug(999, QStringLiteral("Web Browser: ") + f.mediaPath);
    try {
        auto* panel = new QWidget(f.parent);
        panel->hide();
        panel->setGeometry(f.placed);
        panel->setProperty("tag", f.index);
        f.panel = panel;
        vln::web::WebView* browser =
            CreateItemWebView(panel, f.mediaPath, f.mediaFolder, f.placed.size(), f.crop, f.index);
        // A script that never ends is stopped by the browser's watch: the item is logged as one
        // that could not be shown, its area stays empty and the page goes on to its usual end.
        TVorlaneFrm* form = &f.form;
        QObject::connect(browser, &vln::web::WebView::scriptsStopped, browser,
                         [form, browser, subject = ItemErrorSubject(f.page, item, f.mediaPath)](int limitMs) {
                             browser->hide();
                             form->Log(885, ItemErrorLine(subject,
                                                         QStringLiteral("Web Page - a script kept the page busy for over %1 s and was stopped")
                                                                  .arg(limitMs / 1000.0)));
                         });
        // The engine's process of the page ended under it (the browser logged why): the area stays empty.
        QObject::connect(browser, &vln::web::WebView::pageEnded, browser, [browser] { browser->hide(); });
        // Not a medium: the page is neither started, stopped nor counted.
        f.form.AddPlayedFile(item.GetMediaFileName());
        f.show = true;
    } catch (...) {
        f.form.Log(885, ItemErrorLine(f.page, item, f.mediaPath, QStringLiteral("Web Page")));
        f.form.SetLoadError(true);
    }
}

bool ProjectUsesFlash(const QString& mediaFolder, const QString& outOfOrderFile)
{
    if (outOfOrderFile.trimmed().endsWith(QLatin1String(".swf"), Qt::CaseInsensitive))
        return true;
    if (mediaFolder.isEmpty())
        return false;
    QDir folder(mediaFolder);
    // Every file of the Flash kind plays in the Flash player.
    folder.setNameFilters({QStringLiteral("*.swf"), QStringLiteral("*.spl"), QStringLiteral("*.mfp")});
    folder.setFilter(QDir::Files);
    return !folder.entryList().isEmpty();
}

namespace {

// The page's web views that hold their page until it has drawn: the items' browsers (a Flash
// movie's own page is no item of its own).
QList<vln::web::WebView*> HeldWebViews(QWidget& page)
{
    QList<vln::web::WebView*> views;
    for (vln::web::WebView* view : page.findChildren<vln::web::WebView*>())
        if (view->HeldUntilDrawn())
            views << view;
    return views;
}

}  // namespace

bool WaitForItemFirstFrames(QWidget& page, int limitMs, const std::function<bool()>& giveUp)
{
    auto drawn = [&page] {
        const auto movies = page.findChildren<vln::flash::TShockwaveFlash*>();
        const auto views = HeldWebViews(page);
        return std::all_of(movies.begin(), movies.end(),
                           [](const vln::flash::TShockwaveFlash* m) { return m->isHidden() || m->FirstFrameDrawn(); }) &&
               std::all_of(views.begin(), views.end(), [](const vln::web::WebView* v) {
                   return v->isHidden() || v->Drawn() || v->ScriptsStopped();
               });
    };
    if (drawn())
        return true;
    QElapsedTimer waited;
    waited.start();
    // Events are handled as they come; the tick wakes the wait at least every 10 ms.
    QTimer tick;
    tick.start(10);
    while (!drawn()) {
        if (waited.elapsed() >= limitMs || (giveUp && giveUp()))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void PaintItemFirstFrames(QWidget& page, QImage& picture)
{
    QPainter painter;
    // Only what the item's panel shows of it (a cropped movie or page is larger than it).
    auto paint = [&](QWidget* item, const QImage& frame) {
        if (frame.isNull() || item->isHidden() || (item->parentWidget() && item->parentWidget()->isHidden()))
            return;
        if (!painter.isActive() && !painter.begin(&picture))
            return;
        QWidget* panel = item->parentWidget();
        painter.setClipRect(panel ? QRect(panel->mapTo(&page, QPoint(0, 0)), panel->size()) : picture.rect());
        painter.drawImage(item->mapTo(&page, QPoint(0, 0)), frame);
    };
    for (vln::flash::TShockwaveFlash* movie : page.findChildren<vln::flash::TShockwaveFlash*>())
        paint(movie, movie->FirstFramePicture());
    for (vln::web::WebView* view : HeldWebViews(page))
        paint(view, view->DrawnPicture());
}
