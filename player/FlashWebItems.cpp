/*
 * Builds the Flash and web page items of a displayed page and settles which media files they may
 * name. Each builder makes a hidden panel at the item's place, puts the movie or web view in it,
 * and sets f.show only once that has worked. Exceptions end inside the builders: they are logged
 * and flagged on the form through SetLoadError, so one bad item does not throw into the caller.
 */
#include "player/FlashWebItems.h"

#include "core/controls/flashweb/FlashWebControls.h"
#include "core/model/DisplayItem.h"
#include "core/model/VorlaneProduct.h"
#include "platform/Paths.h"
#include "platform/flash/ShockwaveFlash.h"
#include "player/VorlaneDisplay.h"
#include "player/VorlaneForm.h"

#include <QDir>
#include <QFileInfo>

#include <stdexcept>

namespace {

// Joins the three parts with hyphens for the log: id 12, pageId A1 and title Menu give 12-A1-Menu.
QString FlashWebPageTag(const tVorlaneProduct& page)
{
    return QString::number(page.id) + u'-' + page.pageId + u'-' + page.title;
}

}  // namespace

QString WebItemPath(const QString& mediaFolder, const QString& fileName)
{
    if (fileName.isEmpty())
        return {};
    const QString native = platform::NativePath(fileName);
    if (QDir::isAbsolutePath(native)) {
        const QString folder = QDir::cleanPath(QFileInfo(mediaFolder).absoluteFilePath()) + u'/';
        const QString file = QDir::cleanPath(native);
        return file.startsWith(folder) ? file : QString();
    }
    return platform::ResolveUnder(mediaFolder, fileName);
}

void BuildFlashItem(tDisplayItem& item, tMediaItemFrame& f)
{
    f.form.LogDebug(999, QStringLiteral("Flash: ") + f.mediaPath);
    QWidget* panel = nullptr;
    try {
        // The parent widget owns the panel, so nothing here deletes it when a later step throws.
        panel = new QWidget(f.parent);
        panel->hide();
        panel->setGeometry(f.placed);
        panel->setProperty("tag", f.index);
        f.panel = panel;
    } catch (...) {
        f.form.Log(885, FlashWebPageTag(f.page) + QStringLiteral(" - Error creating control ") + item.name +
                            QStringLiteral(" (Flash)"));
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
        // A movie that the Flash player cannot play shows up only later: it is logged like a
        // video that cannot be decoded, and its area stays empty while the page goes on.
        const QString fileName = item.GetMediaFileName();
        // The movie is both sender and context, so the connection ends with it. The form is
        // captured as a plain pointer and has to outlive the movie.
        QObject::connect(flash, &vln::flash::TShockwaveFlash::movieFailed, flash, [form, flash, fileName](const QString& message) {
            flash->hide();
            form->Log(0, QStringLiteral("failed rendering Flash movie \"") + fileName + QStringLiteral("\" (") + message + u')');
        });
        f.form.AddPlayedFile(item.GetMediaFileName());
        f.form.AddMediaControl(std::make_unique<tFlashMedia>(flash));
        // Set last, so an exception in any step above leaves it untouched.
        f.show = true;
    } catch (const std::exception& e) {
        f.form.Log(885, FlashWebPageTag(f.page) + QStringLiteral(" - Error showing control ") + item.name +
                            QStringLiteral(" (Flash - ") + QString::fromStdString(e.what()) + u')');
        f.form.SetLoadError(true);
    } catch (...) {
        f.form.Log(885, FlashWebPageTag(f.page) + QStringLiteral(" - Error showing control ") + item.name +
                            QStringLiteral(" (Flash - )"));
        f.form.SetLoadError(true);
    }
}

// Works like BuildFlashItem but with a single try block, so a failure to make the panel and a
// failure to make the view give the same log line.
void BuildWebItem(tDisplayItem& item, tMediaItemFrame& f)
{
    f.form.LogDebug(999, QStringLiteral("Web Browser: ") + f.mediaPath);
    try {
        auto* panel = new QWidget(f.parent);
        panel->hide();
        panel->setGeometry(f.placed);
        panel->setProperty("tag", f.index);
        f.panel = panel;
        CreateItemWebView(panel, f.mediaPath, f.placed.size(), f.crop, f.index);
        // Not a medium: the page is neither started, stopped nor counted.
        f.form.AddPlayedFile(item.GetMediaFileName());
        f.show = true;
    } catch (...) {
        f.form.Log(885, FlashWebPageTag(f.page) + QStringLiteral(" - Error showing control ") + item.name +
                            QStringLiteral(" (Web Page)"));
        f.form.SetLoadError(true);
    }
}

// The out-of-order file is judged by its ending alone, whether or not it exists. The media folder
// is searched at its top level only, not in subfolders.
bool ProjectUsesFlash(const QString& mediaFolder, const QString& outOfOrderFile)
{
    if (outOfOrderFile.trimmed().endsWith(QLatin1String(".swf"), Qt::CaseInsensitive))
        return true;
    if (mediaFolder.isEmpty())
        return false;
    QDir folder(mediaFolder);
    folder.setNameFilters({QStringLiteral("*.swf")});
    folder.setFilter(QDir::Files);
    return !folder.entryList().isEmpty();
}
