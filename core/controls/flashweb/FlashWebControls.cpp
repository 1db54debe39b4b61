#include "core/controls/flashweb/FlashWebControls.h"

#include "core/controls/items/PictureFitting.h"
#include "platform/files/Paths.h"
#include "platform/flash/ShockwaveFlash.h"
#include "platform/swf/SwfFile.h"
#include "platform/web/WebView.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <stdexcept>

vln::flash::TShockwaveFlash* CreateItemFlash(QWidget* panel, const QString& path, const QSize& target,
                                             const tCropRecord& crop, int index, const tItemFlashOptions& options)
{
    auto* flash = new vln::flash::TShockwaveFlash(panel);
    flash->setGeometry(0, 0, target.width(), target.height());
    flash->Menu = false;
    flash->Loop = false;
    flash->SetPlaying(false);
    flash->ScaleMode = 2;
    flash->Rewind();
    flash->Stop();
    if (options.onFlashCall) {
        auto call = options.onFlashCall;
        flash->OnFlashCall = [call](vln::flash::TShockwaveFlash& control, const QString& request) {
            return call(&control, request);
        };
    } else {
        flash->OnFlashCall = [](vln::flash::TShockwaveFlash&, const QString&) { return QString(); };
    }
    flash->Quality = options.quality;
    flash->AllowScriptAccess = QStringLiteral("always");
    // The control's version is the movie's: asked before the movie is set, as these depend on it.
    const int version = vln::flash::SwfFileVersion(path) << 16;
    if (version > 0x7FFFF)
        flash->DisableLocalSecurity = true;
    if (version > 0x8FFFF)
        flash->AllowNetworking = QStringLiteral("all");
    if (options.onFSCommand) {
        auto command = options.onFSCommand;
        flash->OnFSCommand = [command](vln::flash::TShockwaveFlash& control, const QString& name, const QString& args) {
            command(&control, name, args);
        };
    }
    flash->setProperty("tag", index);
    if (!flash->SetMovie(path)) {
        const QString error = flash->LastError();
        delete flash;
        throw std::runtime_error(error.isEmpty() ? "no movie" : error.toStdString());
    }
    // The root's size is known once the first frame has run; until then the movie counts as
    // 320 x 200, and it is placed again then.
    auto place = [flash, crop, target] {
        flash->setGeometry(ComputeCropRect(crop, ItemFlashMovieSize(*flash), target));
    };
    place();
    QObject::connect(flash, &vln::flash::TShockwaveFlash::movieReady, flash, place);
    return flash;
}

QSize ItemFlashMovieSize(vln::flash::TShockwaveFlash& flash)
{
    const int width = int(std::trunc(flash.TGetPropertyNum(QStringLiteral("/"), 8)));
    const int height = int(std::trunc(flash.TGetPropertyNum(QStringLiteral("/"), 9)));
    return QSize(std::max(width, kItemFlashMinWidth), std::max(height, kItemFlashMinHeight));
}

vln::flash::TShockwaveFlash* FlashOfPanel(QWidget* panel)
{
    return panel ? panel->findChild<vln::flash::TShockwaveFlash*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

tFlashMedia::tFlashMedia(vln::flash::TShockwaveFlash* flash) : flash_(flash) {}

void tFlashMedia::Play()
{
    if (flash_)
        flash_->Play();
}

void tFlashMedia::Pause(bool)
{
    if (flash_)
        flash_->Stop();
}

void tFlashMedia::Stop(bool, bool)
{
    if (flash_)
        flash_->Stop();
}

vln::web::WebView* CreateItemWebView(QWidget* panel, const QString& path, const QString& mediaFolder,
                                     const QSize& target, const tCropRecord& crop, int index)
{
    // An address is the web server's to answer; a file must be there.
    if (path.isEmpty() || (!platform::IsAddressName(path) && !QFileInfo(path).isFile()))
        throw std::runtime_error("no page");
    auto* browser = new vln::web::WebView(panel);
    browser->setGeometry(ComputeCropRect(crop, target, target));
    browser->setProperty("tag", index);
    // An item comes on screen with its page drawn, never as the engine's empty white box.
    browser->HoldUntilDrawn();
    browser->NavigateFileOrAddress(path, mediaFolder);
    browser->WatchScripts(kItemWebScriptLimitMs);
    return browser;
}
