#pragma once
// The controls of a page's Flash movie (media kind 4) and web page (media kind 7) items, built
// the same way by the player's page form and by the editor's display forms: the movie's
// properties, its place inside the item's panel (the crop, and the root's smallest size), the
// routing of its commands, and the page's browser. What differs between the two forms comes in
// as tItemFlashOptions.
#include "core/controls/media/DisplayMedia.h"

#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>

class QObject;
class QWidget;
struct tCropRecord;

namespace vln::flash {
class TShockwaveFlash;
}
namespace vln::web {
class WebView;
}

// A movie's root smaller than this is placed as if it had this size.
inline constexpr int kItemFlashMinWidth = 320;
inline constexpr int kItemFlashMinHeight = 200;

// What the forms that show movies do differently.
struct tItemFlashOptions {
    // The control's quality: the player's "FlashQuality" setting; the editor keeps the control's
    // own default (High).
    int quality = 1;
    // The movie's FSCommand (sender is the Flash control): the player's page command handler; the
    // editor's tVorlaneFrm::FlashCommand.
    std::function<void(QObject* sender, const QString& command, const QString& arguments)> onFSCommand;
    // The movie's external calls, answered by the return value: the player answers them; the
    // editor leaves this empty and every call gets an empty answer.
    std::function<QString(QObject* sender, const QString& request)> onFlashCall;
};

// Makes the movie's control inside panel at (0, 0) with the panel's target size, sets it up the
// way page items play (no menu, no loop, not playing, exact fit, rewound and stopped, scripts
// and, for newer movies, local files and the network allowed), tags it with the item index and
// loads the movie. It is placed for the crop by the root's size, at least 320 x 200, and placed
// again once the movie has run its first frame and the root's size is known. Throws
// std::runtime_error when the file is no movie.
vln::flash::TShockwaveFlash* CreateItemFlash(QWidget* panel, const QString& path, const QSize& target,
                                             const tCropRecord& crop, int index, const tItemFlashOptions& options);

// The root's size as the placement takes it: truncated, at least 320 x 200.
QSize ItemFlashMovieSize(vln::flash::TShockwaveFlash& flash);

// The Flash control that CreateItemFlash made in an item's panel, or null.
vln::flash::TShockwaveFlash* FlashOfPanel(QWidget* panel);

// The movie as a medium of its page: play plays it, a pause or a stop stops it where it is. The
// control stays with its panel when the medium is freed.
class tFlashMedia final : public tPageMedia {
public:
    explicit tFlashMedia(vln::flash::TShockwaveFlash* flash);
    void Play() override;
    void Pause(bool hold) override;
    void Stop(bool final, bool hideVideo) override;

private:
    QPointer<vln::flash::TShockwaveFlash> flash_;
};

// A web page item whose scripts keep the browser busy for longer than this without a break is
// stopped (the browser's scriptsStopped signal says when).
inline constexpr int kItemWebScriptLimitMs = 15000;

// Makes the browser of a web page item inside panel, placed for the crop at the target size,
// and shows the local page file, its scripts watched (kItemWebScriptLimitMs), held out of sight
// until the page has drawn (vln::web::WebView::HoldUntilDrawn). A local page reads files of the
// media folder only (of its own folder when it lies elsewhere). Throws std::runtime_error when
// the file does not exist.
vln::web::WebView* CreateItemWebView(QWidget* panel, const QString& path, const QString& mediaFolder,
                                     const QSize& target, const tCropRecord& crop, int index);
