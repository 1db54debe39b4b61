#include "player/FlashWebItems.h"

#include "core/model/DisplayItem.h"
#include "core/model/VorlaneProduct.h"
#include "platform/Paths.h"
#include "platform/flash/ShockwaveFlash.h"
#include "platform/swf/SwfFile.h"
#include "platform/web/WebView.h"
#include "player/VorlaneDisplay.h"
#include "player/VorlaneForm.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <cmath>
#include <stdexcept>

namespace {

constexpr int kMinMovieWidth = 320;
constexpr int kMinMovieHeight = 200;

// The movie as a medium of the page: started, paused and stopped with the page's media.
class tFlashMedia final : public tPageMedia {
public:
    explicit tFlashMedia(vln::flash::TShockwaveFlash* flash) : flash_(flash) {}
    void Play() override
    {
        if (flash_)
            flash_->Play();
    }
    void Pause(bool) override
    {
        if (flash_)
            flash_->Stop();
    }
    void Stop(bool, bool) override
    {
        if (flash_)
            flash_->Stop();
    }

private:
    QPointer<vln::flash::TShockwaveFlash> flash_;
};

QString FlashWebPageTag(const tVorlaneProduct& page)
{
    return QString::number(page.id) + u'-' + page.pageId + u'-' + page.title;
}

// The movie's own size for the crop: the root's width and height, at least 320 x 200.
QSize FlashMovieSize(vln::flash::TShockwaveFlash& flash)
{
    const int width = int(std::trunc(flash.TGetPropertyNum(QStringLiteral("/"), 8)));
    const int height = int(std::trunc(flash.TGetPropertyNum(QStringLiteral("/"), 9)));
    return QSize(std::max(width, kMinMovieWidth), std::max(height, kMinMovieHeight));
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

vln::flash::TShockwaveFlash* FlashOfPanel(QWidget* panel)
{
    return panel ? panel->findChild<vln::flash::TShockwaveFlash*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void BuildFlashItem(tDisplayItem& item, tMediaItemFrame& f)
{
    f.form.LogDebug(999, QStringLiteral("Flash: ") + f.mediaPath);
    vln::flash::TShockwaveFlash* flash = nullptr;
    try {
        auto* panel = new QWidget(f.parent);
        panel->hide();
        panel->setGeometry(f.placed);
        panel->setProperty("tag", f.index);
        f.panel = panel;
        flash = new vln::flash::TShockwaveFlash(panel);
        flash->setGeometry(0, 0, f.placed.width(), f.placed.height());
    } catch (...) {
        f.form.Log(885, FlashWebPageTag(f.page) + QStringLiteral(" - Error creating control ") + item.name +
                            QStringLiteral(" (Flash)"));
        f.form.SetLoadError(true);
        return;
    }
    try {
        flash->Menu = false;
        flash->Loop = false;
        flash->SetPlaying(false);
        flash->ScaleMode = 2;
        flash->Rewind();
        flash->Stop();
        TVorlaneFrm* form = &f.form;
        flash->OnFlashCall = [form](vln::flash::TShockwaveFlash& control, const QString& request) {
            return form->SWFCall(&control, request);
        };
        flash->Quality = f.form.Settings().FlashQuality;
        flash->AllowScriptAccess = QStringLiteral("always");
        // The control's version is the movie's: ask it before the movie is set, as the settings
        // below depend on it.
        const int version = vln::flash::SwfFileVersion(f.mediaPath) << 16;
        if (version >= 0x80000)
            flash->DisableLocalSecurity = true;
        if (version >= 0x90000)
            flash->AllowNetworking = QStringLiteral("all");
        flash->OnFSCommand = [form](vln::flash::TShockwaveFlash& control, const QString& command, const QString& args) {
            form->SWFFSCommand(&control, command, args);
        };
        flash->setProperty("tag", f.index);
        if (!flash->SetMovie(f.mediaPath))
            throw std::runtime_error(flash->LastError().toStdString());
        // The root's size is known once the first frame has run; until then the movie counts as
        // 320 x 200, and it is placed again then.
        const tCropRecord crop = f.crop;
        const QSize placed = f.placed.size();
        auto place = [flash, crop, placed] { flash->setGeometry(ComputeCropRect(crop, FlashMovieSize(*flash), placed)); };
        place();
        QObject::connect(flash, &vln::flash::TShockwaveFlash::movieReady, flash, place);
        f.form.AddPlayedFile(item.GetMediaFileName());
        f.form.AddMediaControl(std::make_unique<tFlashMedia>(flash));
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

void BuildWebItem(tDisplayItem& item, tMediaItemFrame& f)
{
    f.form.LogDebug(999, QStringLiteral("Web Browser: ") + f.mediaPath);
    try {
        if (f.mediaPath.isEmpty() || !QFileInfo(f.mediaPath).isFile())
            throw std::runtime_error("no page");
        auto* panel = new QWidget(f.parent);
        panel->hide();
        panel->setGeometry(f.placed);
        panel->setProperty("tag", f.index);
        f.panel = panel;
        auto* browser = new vln::web::WebView(panel);
        browser->setGeometry(ComputeCropRect(f.crop, f.placed.size(), f.placed.size()));
        browser->NavigateFile(f.mediaPath);
        // Not a medium: the page is neither started, stopped nor counted.
        f.form.AddPlayedFile(item.GetMediaFileName());
        f.show = true;
    } catch (...) {
        f.form.Log(885, FlashWebPageTag(f.page) + QStringLiteral(" - Error showing control ") + item.name +
                            QStringLiteral(" (Web Page)"));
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
    folder.setNameFilters({QStringLiteral("*.swf")});
    folder.setFilter(QDir::Files);
    return !folder.entryList().isEmpty();
}
