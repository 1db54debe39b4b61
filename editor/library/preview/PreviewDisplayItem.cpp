/*
 * Builds the widget that previews one item of a page on the editor's form. LoadPreviewDisplayItem
 * works out scale, path and target rectangle, puts a black panel in place and hands a
 * tPreviewBuild through ProductFromDisplayItem to the builder for the item's type and media kind.
 * That builder either fills the panel or frees it and sets its own control, and reports success
 * through the shared shown flag. Visibility, placement and the cut-out mask are then applied in
 * one place. Commands from plug-ins come back through the callbacks further down, which find the
 * plug-in's form by its media handle on the GUI thread.
 */
#include "editor/library/preview/PreviewDisplayItem.h"

#include "core/controls/forms/BitmapResources.h"
#include "core/controls/media/DisplayMedia.h"
#include "core/controls/media/FLVPlayer.h"
#include "core/controls/items/ItemControls.h"
#include "core/controls/items/PictureFitting.h"
#include "core/controls/media/QTMovie.h"
#include "core/controls/media/TransparentAnimatedGIF.h"
#include "core/controls/items/TransparentImagePanel.h"
#include "core/controls/items/TransparentLabel.h"
#include "core/controls/items/TransparentShapes.h"
#include "core/controls/flashweb/FlashWebControls.h"
#include "core/lang/AdvancedEvents.h"
#include "core/model/items/DisplayItem.h"
#include "core/model/items/FeedMedia.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/plugins/VorlaneMediaType.h"
#include "editor/library/preview/VorlaneFrm.h"
#include "editor/library/select/EditingContext.h"
#include "editor/library/select/MediaSelector.h"
#include "platform/gui/GuiThread.h"
#include "platform/files/Paths.h"
#include "platform/imaging/Jpeg.h"
#include "platform/media/GraphVideoWindow.h"
#include "platform/media/MediaEngine.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <exception>
#include <stdexcept>

namespace {

// What one build works on.
struct tPreviewBuild {
    // The references and the raw pointers are borrowed: the struct is a local of
    // LoadPreviewDisplayItem and dies with that call, so a callback that outlives the build must
    // not capture it.
    tVorlaneProduct& page;
    int index;
    tVorlaneFrm& form;
    QWidget* parent;
    tPreviewFeedClient* feedClient;
    bool withSound;
    QString mediaRoot;
    int resizeMode;
    // Form width divided by page width; text and shapes take this one factor for their sizes,
    // while the target rectangle has the vertical scale worked in as well.
    double hScale = 1.0;
    QString path{};
    QRect target{};
    // Stays at zero for items that are not media and for sounds, plug-ins and shapes; see the kind
    // test in LoadPreviewDisplayItem.
    tCropRecord crop{};
    QWidget* control = nullptr;  // first the black panel, then what the kind needs
    // Set by the builder, cleared by PreviewItemFailed; decides at the end whether the control
    // becomes visible and whether the item counts as selected.
    bool shown = false;
};

// Rethrows the exception being handled to find its type, so it may be called from inside a catch
// block only: with no exception in flight, the bare throw ends the program.
QString PreviewExceptionText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

// Marks the whole form as having an item error and takes back a shown flag that a builder may have
// set early. The control is left where it is; LoadPreviewDisplayItem hides it afterwards.
void PreviewItemFailed(tPreviewBuild& b, const QString& what)
{
    b.form.HasItemError = true;
    b.shown = false;
    b.form.Log(QStringLiteral("Preview item ") + QString::number(b.index) + QStringLiteral(" failed: ") + what);
}

// The file the player shows for a name from data: a full name (a file a person picked) as it is,
// an address as it stands (for the media that take one), any other under the media root.
QString PreviewMediaPath(const QString& mediaRoot, const QString& name)
{
    return platform::ResolveMediaName(mediaRoot, name);
}

// The file a builder that reads from disk opens: the path unless it is an address.
QString PreviewPathOnDisk(const tPreviewBuild& b)
{
    // An empty result tells the caller not to try the disk at all; the text, picture and GIF
    // builders treat it as a file that is not there.
    return platform::IsAddressName(b.path) ? QString() : b.path;
}

// A plug-in's library is code: it loads only from the program's "vln" folder. A copy under the
// media root is reported as misplaced and left alone.
QString PreviewPluginPath(const QString& mediaRoot, const QString& name, tVorlaneFrm& form)
{
    // Just the last part of the name counts: "media\clocks\clock.vln" becomes "vln/clock.vln"
    // beside the program. Backslashes are turned first, because QFileInfo splits at them on
    // Windows alone.
    const QString own =
        platform::NativePath(platform::ExeFolder() + QStringLiteral("vln/") + QFileInfo(QString(name).replace(u'\\', u'/')).fileName());
    if (QFileInfo::exists(own))
        return own;
    const QString misplaced = PreviewMediaPath(mediaRoot, name);
    if (!misplaced.isEmpty() && QFileInfo::exists(misplaced))
        form.Log(QStringLiteral("Plug-in \"") + name + QStringLiteral("\" lies in the media folder, not in the program's vln folder; not loaded"));
    // Returned although the file does not exist, so that the plug-in builder's failure line names
    // the place where the file belongs.
    return own;
}

// For kinds that bring a control of their own. The pointer must be cleared too, since
// LoadPreviewDisplayItem uses whatever control it finds here after the builder returns.
void FreeBlackPanel(tPreviewBuild& b)
{
    delete b.control;
    b.control = nullptr;
}

// A playable control of a sound, movie, video or FLV item joins the form's media list and gets the
// item's playback settings.
void AdoptPlayable(tPreviewBuild& b, const tDisplayItem& item, std::unique_ptr<tPageMedia> media)
{
    // Ownership moves to the form; the pointer it hands back is what the settings are applied to,
    // as the unique_ptr is empty by then.
    tPageMedia* control = b.form.AdoptMediaControl(std::move(media));
    b.form.ApplyItemMediaSettings(control, b.index, item.GetMediaSettings());
}

// A loop count of 0 means endless play, so such an item adds nothing; any other count makes the
// item one the form can count as coming to an end.
void MarkFinite(tPreviewBuild& b, const tDisplayItem& item)
{
    if (item.loopCount != 0)
        ++b.form.FiniteMediaCount;
}

// why: the reader's reason when the picture did not load.
void BuildPreviewPicture(tPreviewBuild& b, const QImage& picture, bool failureIsError, const QString& why = {})
{
    // The panel goes before the picture is checked, so a picture that did not load, or shrank to
    // nothing, leaves no control and LoadPreviewDisplayItem returns null.
    FreeBlackPanel(b);
    if (picture.isNull()) {
        if (failureIsError)
            PreviewItemFailed(b, QStringLiteral("picture did not load: ") + b.path +
                                     (why.isEmpty() ? QString() : QStringLiteral(" - ") + why));
        return;
    }
    QImage fitted = FitPictureToSize(b.resizeMode, picture, b.target.width(), b.target.height(), &b.crop);
    // A crop or a target that leaves less than one pixel either way is no error: the item is
    // simply absent from the preview.
    if (fitted.width() < 1 || fitted.height() < 1)
        return;
    b.control = new tTransparentImagePanel(b.parent, std::make_unique<QImage>(std::move(fitted)), true, false);
    b.shown = true;
}

// Makes the label first and then fetches its text from the item, a file or a feed story, so the
// label exists, with its format and size, even if fetching or expanding the text throws.
void BuildPreviewText(tDisplayItem& item, tPreviewBuild& b)
{
    FreeBlackPanel(b);
    const tItemTextFormat format = ReadItemTextFormat(item, b.hScale);
    auto* label = MakeItemLabel(b.parent, format, b.target.size(), b.mediaRoot);
    b.control = label;
    try {
        QString raw;
        switch (item.GetItemType()) {
        case itText:
            raw = item.GetText();
            break;
        case itTextFile:
            if (!PreviewPathOnDisk(b).isEmpty() && QFileInfo::exists(b.path))
                raw = LoadTextFileWide(b.path);
            else
                PreviewItemFailed(b, QStringLiteral("text file not found: ") + item.GetMediaFileName());
            break;
        case itTextSource: {
            const tExternalSource source = item.GetExternalSource();
            // A feed that gives nothing yields an empty string here; ResolveFeedField has by then
            // logged the cases it counts as errors.
            raw = ResolveFeedField(source.feedId, source.storySelector, source.option, b.feedClient, b.form);
            break;
        }
        default:
            break;
        }
        // The text before expansion stays with the label, so that it can be expanded again.
        label->setProperty("rawText", raw);
        const QString expanded = lang::SubstituteVariables(raw);
        b.shown = true;
        label->SetText(expanded);
    } catch (...) {
        PreviewItemFailed(b, QStringLiteral("text: ") + PreviewExceptionText());
    }
}

// Needs no file, which is why ProductFromDisplayItem lets this kind pass without a file name. The
// shape gets the full target rectangle and the horizontal scale.
void BuildPreviewShape(tDisplayItem& item, tPreviewBuild& b)
{
    FreeBlackPanel(b);
    auto* shape = MakeItemShape(b.parent, item, b.target, b.hScale, false);
    shape->setProperty("tag", b.index);
    b.control = shape;
    b.shown = true;
}

void BuildPreviewResource(tDisplayItem& item, tPreviewBuild& b)
{
    // An unknown resource leaves no control and is no error.
    try {
        // Skips the nine characters of "RESOURCE:", so "RESOURCE:LOGO" asks for "LOGO". Passing
        // false keeps an empty picture from being reported as an item error.
        BuildPreviewPicture(b, LoadBitmapResource(item.GetMediaFileName().mid(9)), false);
    } catch (...) {
        b.control = nullptr;
    }
}

// The player widget is a child of the black panel, which is hidden, and it sits outside the
// panel's area as well. The item still counts as shown, because shown here means that it was
// built, not that there is something to see.
void BuildPreviewSound(tDisplayItem& item, tPreviewBuild& b)
{
    try {
        auto* movie = new TQTMovie(b.control);
        b.control->hide();
        movie->setGeometry(-30, -30, 5, 5);
        movie->SetAutoRewind(false);
        // The same rule as in MarkFinite: count 0 loops for ever, any other count does not loop in
        // the player.
        movie->SetLooping(item.loopCount == 0);
        movie->setProperty("tag", b.index);
        auto media = std::make_unique<tQTMedia>(movie, tMediaEndHandler());
        movie->SetFileName(b.path);
        if (!b.withSound)
            movie->SetVolume(0);
        b.shown = true;
        AdoptPlayable(b, item, std::move(media));
        if (item.loopCount != 0)
            ++b.form.FiniteMediaCount;
    } catch (...) {
        PreviewItemFailed(b, QStringLiteral("sound: ") + PreviewExceptionText());
    }
}

// The movie plays as a child of the black panel, so the panel remains as background where the
// fitted picture does not cover it. A movie without a picture hides the panel and is just heard.
void BuildPreviewQuickTime(tDisplayItem& item, tPreviewBuild& b)
{
    try {
        auto* movie = new TQTMovie(b.control);
        movie->setProperty("tag", b.index);
        movie->SetAutoRewind(false);
        // A disabled widget takes no mouse or key input, so clicks in the editor do not operate
        // the movie.
        movie->setEnabled(false);
        movie->SetLooping(item.loopCount == 0);
        auto media = std::make_unique<tQTMedia>(movie, tMediaEndHandler());
        movie->SetFileName(b.path);
        b.shown = true;
        if (movie->HasPicture())
            b.control->setProperty("tag", 1);
        AdoptPlayable(b, item, std::move(media));
        // Whether there is a picture, and its natural size, can be asked only after the file name
        // is set above; the crop is taken into account when fitting it into the target.
        if (movie->HasPicture())
            movie->setGeometry(FitCroppedRect(b.crop, movie->NaturalSize(), b.target.size()));
        else
            b.control->hide();
        if (!b.withSound)
            movie->SetVolume(0);
        MarkFinite(b, item);
    } catch (...) {
        PreviewItemFailed(b, QStringLiteral("movie: ") + PreviewExceptionText());
    }
}

void BuildPreviewVideo(tDisplayItem& item, tPreviewBuild& b)
{
    // Held by a unique_ptr until the last step, so each early return and each exception destroys
    // the engine; only a video that was placed, or has no picture size, is handed to the form.
    auto engine = std::make_unique<platform::MediaEngine>();
    platform::AddStandardDirectShowFilters(*engine);
    try {
        // A file that cannot be rendered leaves the item hidden; that is no item error.
        if (!engine->Open(b.path)) {
            b.form.Log(QStringLiteral("Video not rendered: ") + b.path + QStringLiteral(" ") + engine->LastError());
            return;
        }
        const QSize native = engine->VideoSize();
        const bool hasSize = native.width() > 0 && native.height() > 0;
        // Crops by narrowing the source: a 720 by 576 video with 10 cropped left and right shows
        // the rectangle from 10, 0 with size 700 by 576.
        if (hasSize)
            engine->VideoWidget()->SetSourceRect(QRect(b.crop.left, b.crop.top, native.width() - b.crop.left - b.crop.right,
                                                       native.height() - b.crop.top - b.crop.bottom));
        MarkFinite(b, item);
        b.shown = true;
        if (!b.withSound)
            engine->SetVolume(0);
        if (hasSize && !platform::PlaceGraphVideoWindow(*engine, b.control, QRect(QPoint(0, 0), b.target.size()), &b.form)) {
            b.control->hide();
            // Takes back what MarkFinite added above, since this video does not join the form's
            // media list and the count would otherwise include an item that cannot end.
            if (item.loopCount != 0)
                --b.form.FiniteMediaCount;
            PreviewItemFailed(b, QStringLiteral("video window: ") + b.path);
            return;
        }
        // The editor's preview stops for good: a stop empties the pipeline.
        AdoptPlayable(b, item, std::make_unique<tGraphMedia>(std::move(engine), tMediaEndHandler()));
    } catch (...) {
        PreviewItemFailed(b, QStringLiteral("video: ") + PreviewExceptionText());
    }
}

// The control is kept hidden until the file has loaded. If loading fails it stays as the item's
// control but hidden, and the failure is logged.
void BuildPreviewGif(tDisplayItem& item, tPreviewBuild& b)
{
    FreeBlackPanel(b);
    auto* gif = new tTransparentAnimatedGIF(b.parent, uint8_t(b.resizeMode), false, &b.crop);
    gif->hide();
    gif->setGeometry(b.target);
    gif->setProperty("tag", b.index);
    b.control = gif;
    try {
        if (PreviewPathOnDisk(b).isEmpty() || !gif->LoadFromFile(b.path))
            throw std::runtime_error("Unable to load GIF");
        // Playing a paused or stopped GIF starts it again at its first frame.
        b.form.AdoptMediaControl(std::make_unique<tGifMedia>(gif, true));
        b.form.RegisterAnimatedGif(gif);
        gif->show();
        MarkFinite(b, item);
        b.shown = true;
    } catch (...) {
        PreviewItemFailed(b, QStringLiteral("GIF: ") + PreviewExceptionText());
    }
}

void BuildPreviewFlv(tDisplayItem& item, tPreviewBuild& b)
{
    FreeBlackPanel(b);
    auto* player = new TFLVPlayer(b.parent);
    player->resize(b.target.size());
    player->setProperty("tag", b.index);
    // An empty handler: the end of the video asks for nothing in the preview.
    player->OnPlayEnd = [](TFLVPlayer&) {};
    b.control = player;
    // A load that throws is treated like one that returns false; the log then has the path but no
    // reason.
    bool loaded = false;
    try {
        loaded = player->LoadVideo(b.path);
    } catch (...) {
    }
    if (!loaded) {
        PreviewItemFailed(b, QStringLiteral("FLV: ") + b.path);
        return;
    }
    QSize native(player->VideoWidth(), player->VideoHeight());
    // A file that does not tell its size is fitted as if it were 320 by 240, so the fitting below
    // does not work with a zero width or height.
    if (native.width() < 1 || native.height() < 1)
        native = QSize(320, 240);
    player->SetPlayerBounds(FitCroppedRect(b.crop, native, b.target.size()));
    if (!b.withSound)
        player->SetVolume(0);
    AdoptPlayable(b, item, std::make_unique<tFlvMedia>(player, tMediaEndHandler()));
    MarkFinite(b, item);
    b.shown = true;
}

void BuildPreviewPlugin(tDisplayItem& item, tPreviewBuild& b)
{
    FreeBlackPanel(b);
    auto* panel = new tVorlaneMediaFile(b.parent, false);
    // Loaded at its design size; the placed rectangle given afterwards resizes its media.
    panel->resize(item.w, item.h);
    panel->setProperty("tag", b.index);
    b.control = panel;
    // Decided by file name in any letter case, and before loading, so the page is marked even when
    // the plug-in itself then fails to load.
    if (QFileInfo(b.path).fileName().toUpper() == QLatin1String("DOZEMARK.VLN"))
        b.form.IsBlankingPage = true;
    bool loaded = false;
    try {
        loaded = panel->LoadPlugin(false, b.path, item.GetPluginParams(), &PluginAnsiCommand, &PluginWideCommand,
                                   &PluginChooseMedia, b.mediaRoot, true, false);
    } catch (...) {
        loaded = false;
    }
    b.shown = loaded;
    if (!loaded) {
        PreviewItemFailed(b, QStringLiteral("plug-in: ") + b.path);
        return;
    }
    // The item keeps a plain pointer to a widget that the parent widget owns, and it is set only
    // after a successful load. Whoever deletes that parent must not use the pointer afterwards.
    item.panel = panel;
    b.form.AdoptMediaControl(std::make_unique<tPluginMedia>(panel));
}

// Flash movies and web pages are built as the player builds them; the editor's differences: the
// control keeps its default quality, the movie's commands go to the form's FlashCommand, and its
// external calls get an empty answer.
void BuildPreviewEmbedded(int kind, tPreviewBuild& b)
{
    try {
        if (kind == 4) {
            // The handler captures the form and not b: commands arrive while the movie plays, long
            // after b is gone. The form therefore has to outlive the Flash control.
            tVorlaneFrm* form = &b.form;
            tItemFlashOptions options;
            options.onFSCommand = [form](QObject* flash, const QString& command, const QString& args) {
                form->FlashCommand(flash, command, args);
            };
            vln::flash::TShockwaveFlash* flash =
                CreateItemFlash(b.control, b.path, b.target.size(), b.crop, b.index, options);
            b.form.AdoptMediaControl(std::make_unique<tFlashMedia>(flash));
        } else {
            CreateItemWebView(b.control, b.path, b.mediaRoot, b.target.size(), b.crop, b.index);
        }
        b.shown = true;
    } catch (...) {
        PreviewItemFailed(b, (kind == 4 ? QStringLiteral("Flash: ") : QStringLiteral("web page: ")) + b.path + u' ' +
                                 PreviewExceptionText());
    }
}

// Chooses the builder. The resource prefix is tested first, whatever the item's type, then the
// text types, then media by kind. A type or kind without a builder leaves the black panel with
// shown unset, so it is not seen.
void ProductFromDisplayItem(tDisplayItem& item, tPreviewBuild& b)
{
    if (item.GetMediaFileName().left(9).toUpper() == QLatin1String("RESOURCE:")) {
        BuildPreviewResource(item, b);
        return;
    }
    const int type = item.GetItemType();
    if (type == itText || type == itTextFile || type == itTextSource) {
        BuildPreviewText(item, b);
        return;
    }
    if (type != itMedia)
        return;
    // Without a feed client a feed item goes on with the path LoadPreviewDisplayItem made from its
    // stored name.
    if (item.IsRSSMedia() && b.feedClient) {
        const tExternalSource source = item.GetExternalSource();
        const QString media = ResolveFeedField(source.feedId, source.storySelector, 3, b.feedClient, b.form);
        if (media.isEmpty()) {
            PreviewItemFailed(b, QStringLiteral("feed story without media"));
        } else {
            // As the player plays it: a name of the media folder, or a file of the helper's cache.
            b.path = FeedMediaPath(media, b.mediaRoot, {b.feedClient->CacheFolder()});
            // With an empty path the file name test below ends the build, so nothing outside those
            // two folders is opened.
            if (b.path.isEmpty())
                PreviewItemFailed(b, QStringLiteral("feed media outside the media folder and the feed cache: ") + media);
        }
        // Renamed before the kind is read below; LoadPreviewDisplayItem puts the stored name back
        // after the build.
        item.SetMediaFileName(FeedMediaItemName(media));
    }
    // Drops the top bit of the byte, so 0x84 is handled as kind 4. LoadPreviewDisplayItem uses the
    // same mask and the two must agree.
    const int kind = item.GetMediaKind() & 0x7F;
    // A path that ends in a slash, such as the bare media root, has no file name either: nothing
    // is built and no error is raised.
    if (QFileInfo(b.path).fileName().trimmed().isEmpty() && kind != 8)
        return;
    switch (kind) {
    case 1: {
        QString why;
        const QImage picture = PreviewPathOnDisk(b).isEmpty() ? QImage() : platform::LoadPicture(b.path, &why);
        BuildPreviewPicture(b, picture, true, why);
        break;
    }
    case 2:
        BuildPreviewSound(item, b);
        break;
    case 3:
        BuildPreviewVideo(item, b);
        break;
    case 4:
    case 7:
        BuildPreviewEmbedded(kind, b);
        break;
    case 5:
        BuildPreviewQuickTime(item, b);
        break;
    case 6:
        BuildPreviewPlugin(item, b);
        break;
    case 8:
        BuildPreviewShape(item, b);
        break;
    case 9:
        BuildPreviewGif(item, b);
        break;
    case 10:
        BuildPreviewFlv(item, b);
        break;
    default:
        break;
    }
}

// The open display form that holds a plug-in with that media handle, and that plug-in's panel.
// Several forms can be open at once (the designer, and a media preview over it): each is asked.
tVorlaneMediaFile* PreviewPluginPanel(std::int32_t media, tVorlaneFrm*& form)
{
    // Searches top-level windows, so it must run on the GUI thread. The first match wins; form is
    // written only on a match, and the caller's null stays otherwise.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* candidate = dynamic_cast<tVorlaneFrm*>(w);
        if (!candidate)
            continue;
        for (auto* panel : candidate->findChildren<tVorlaneMediaFile*>()) {
            if (panel->HasMediaHandle(media)) {
                form = candidate;
                return panel;
            }
        }
    }
    return nullptr;
}

void DeliverPreviewCommand(std::int32_t media, const QString& command, const QString& argument)
{
    // Copies its values and looks the panel up only when it runs. If the plug-in's form was closed
    // in the meantime, no panel is found and the command is dropped.
    auto run = [media, command, argument] {
        tVorlaneFrm* form = nullptr;
        if (tVorlaneMediaFile* panel = PreviewPluginPanel(media, form))
            form->FlashCommand(panel, command, argument);
    };
    // The forms live on the GUI thread; a plug-in's own thread has the command queued there.
    platform::PostToGuiThread(run);
}

}  // namespace

tPreviewFeedClient::~tPreviewFeedClient() = default;

// The texts are turned into QStrings before anything is queued, so the plug-in may reuse its
// buffers once this returns. Null counts as empty, and the bytes are read as UTF-8.
void PluginAnsiCommand(std::int32_t media, const char* command, const char* argument)
{
    DeliverPreviewCommand(media, QString::fromUtf8(command ? command : ""), QString::fromUtf8(argument ? argument : ""));
}

void PluginWideCommand(std::int32_t media, const char16_t* command, const char16_t* argument)
{
    DeliverPreviewCommand(media, command ? QString::fromUtf16(command) : QString(),
                          argument ? QString::fromUtf16(argument) : QString());
}

// Returns 1 when a file was chosen, and 0 when the person cancels, there is no application, or the
// buffer is null or has no room. The buffer goes both ways: on entry it must hold a terminated
// string, which becomes the selector's starting file; on success it takes the chosen name.
std::int32_t PluginChooseMedia(const char16_t* caption, char16_t* buffer, const char16_t* extensions,
                               std::int32_t capacity)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !buffer || capacity <= 0)
        return 0;
    // The selector is a window: a plug-in's own thread has it shown on the GUI thread.
    if (QThread::currentThread() != app->thread()) {
        std::int32_t chosen = 0;
        // The blocking call is what lets the lambda capture by reference, as this thread waits
        // until the selector closes. The GUI thread must not be waiting for this thread meanwhile,
        // or both stand still. The repeated call finds itself on the GUI thread and goes straight
        // on.
        QMetaObject::invokeMethod(
            app, [&] { chosen = PluginChooseMedia(caption, buffer, extensions, capacity); }, Qt::BlockingQueuedConnection);
        return chosen;
    }
    TMediaSelector selector;
    selector.ChosenFile = QString::fromUtf16(buffer);
    if (!selector.ExecuteInFolder(CurrentMediaFolder, caption ? QString::fromUtf16(caption) : QString(), false, false,
                                  extensions ? QString::fromUtf16(extensions) : QString()))
        return 0;
    // At most capacity characters, the last of them the terminator.
    const QString& name = selector.ChosenFile;
    // With a capacity of 260, a name of 300 characters is cut to 259 and the terminator goes to
    // index 259. A cut name still returns 1.
    const int n = std::min<int>(name.size(), capacity - 1);
    for (int i = 0; i < n; ++i)
        buffer[i] = char16_t(name[i].unicode());
    buffer[n] = 0;
    return 1;
}

// Gives one field of one story, or an empty string. A stopped helper and a feed without stories
// mark the form and are logged; a missing client or a story that cannot be fetched just yields the
// empty string.
QString ResolveFeedField(int feedId, int32_t storyIndex, int field, tPreviewFeedClient* client, tVorlaneFrm& form)
{
    if (!client)
        return {};
    if (!client->HelperRunning()) {
        form.HasItemError = true;
        form.Log(QStringLiteral("Feed ") + QString::number(feedId) + QStringLiteral(": the feed helper is not running"));
        return {};
    }
    if (client->GetStoryCount(feedId) < 1) {
        form.HasItemError = true;
        form.Log(QStringLiteral("Feed ") + QString::number(feedId) + QStringLiteral(" has no stories"));
        return {};
    }
    tFeedStory story;
    // Keeps the low 16 bits of the selector: 0x10002 asks for story 2, and -1 becomes 65535.
    if (!client->GetStory(feedId, quint16(storyIndex & 0xFFFF), story))
        return {};
    return FeedFieldText(story, field);
}

// Returns the item's control, which belongs to the parent widget (the form if none is given), or
// null when the index has no item or the builder left no control. Exceptions do not reach the
// caller.
QWidget* LoadPreviewDisplayItem(tVorlaneProduct& page, int index, tVorlaneFrm& form, int resizeMode,
                                const QString& mediaRoot, bool withSound, tPreviewFeedClient* feedClient,
                                QWidget* parent)
{
    tDisplayItem* item = page.GetItem(index);
    if (!item)
        return nullptr;
    const QString root = mediaRoot.isEmpty() ? QString() : platform::IncludeTrailingSlash(mediaRoot);
    tPreviewBuild b{page, index, form, parent ? parent : &form, feedClient, withSound, root, resizeMode};
    // The builders may rename a feed-media item; the stored texts are given back at the end.
    const QString ownName = item->filename;
    const QString ownParams = item->params;
    try {
        // A form 960 wide for a page 1920 wide gives 0.5. A page without a width or height is
        // taken at scale 1, which avoids dividing by zero.
        const double xScale = page.width > 0 ? double(form.width()) / page.width : 1.0;
        const double yScale = page.height > 0 ? double(form.height()) / page.height : 1.0;
        b.hScale = xScale;
        const QString fileName = item->GetMediaFileName();
        if (QFileInfo(QString(fileName).replace(u'\\', u'/')).suffix().toLower() == QLatin1String("vln"))
            b.path = PreviewPluginPath(root, fileName, form);
        else
            b.path = PreviewMediaPath(root, fileName);
        item->selected = false;
        auto* panel = new QWidget(b.parent);
        panel->setAttribute(Qt::WA_NoSystemBackground, false);
        panel->setAutoFillBackground(true);
        QPalette black = panel->palette();
        black.setColor(QPalette::Window, Qt::black);
        panel->setPalette(black);
        b.control = panel;
        // Halves go to the even number: at scale 0.5 an x of 101 gives 50.5 and becomes 50, while
        // a width of 3 gives 1.5 and becomes 2.
        b.target = QRect(RoundHalfEven(item->x * xScale), RoundHalfEven(item->y * yScale), RoundHalfEven(item->w * xScale),
                         RoundHalfEven(item->h * yScale));
        const int kind = item->GetItemType() == itMedia ? (item->GetMediaKind() & 0x7F) : 0;
        // Kind 0 stands for an item that is not media. It, sounds, plug-ins and shapes keep the
        // zero crop.
        if (kind != 0 && kind != 2 && kind != 6 && kind != 8) {
            const tCrop c = item->GetCrop();
            b.crop = tCropRecord{c.left, c.top, c.right, c.bottom, c.applyToMask ? 1 : 0};
        }
        // Caught here and not by the outer handler, so that the failure is logged and the code
        // below still places or hides whatever control exists.
        try {
            ProductFromDisplayItem(*item, b);
        } catch (...) {
            form.Log(QStringLiteral("Preview item ") + QString::number(index) + QStringLiteral(": ") + PreviewExceptionText());
        }
        // From here the flag tells that the item was built, also for a sound with nothing to see.
        item->selected = b.shown;
        if (b.control) {
            // A control that its builder hid stays hidden although shown is set, as with a sound
            // or a movie without a picture; one whose build failed is hidden here.
            b.control->setVisible(!b.control->isHidden() && b.shown);
            // A control that already has the right size is only moved, which spares it a resize; a
            // plug-in loaded at its design size gets its real size through the other branch.
            if (b.control->size() == b.target.size())
                b.control->move(b.target.topLeft());
            else
                b.control->setGeometry(b.target);
            // Pictures, videos, Flash, web pages and FLV take a cut-out mask; GIFs and QuickTime
            // movies do not.
            const bool masked = kind == 1 || kind == 3 || kind == 4 || kind == 7 || kind == 10;
            if (!dynamic_cast<tVorlaneMediaFile*>(b.control) && b.shown && masked && !item->GetClipParams().isEmpty())
                ApplyCutOutMask(*b.control, item->GetClipParams(), uint32_t(item->GetClipNumber()), root.isEmpty()
                                    ? QFileInfo(b.path).absolutePath() + u'/' : root, &b.crop, 1);
        }
    } catch (...) {
    }
    // Reached after a failure too, because the handler above swallows every exception: the page
    // must not keep a feed story's file name in place of its own text.
    item->filename = ownName;
    item->params = ownParams;
    return b.control;
}
