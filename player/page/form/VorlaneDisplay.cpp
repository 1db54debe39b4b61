#include "player/page/form/VorlaneDisplay.h"

#include "player/text/ScrollingTransparentLabel.h"
#include "player/util/Int64List.h"
#include "core/controls/forms/BitmapResources.h"
#include "core/controls/items/ItemControls.h"
#include "core/controls/media/TransparentAnimatedGIF.h"
#include "core/controls/items/TransparentImagePanel.h"
#include "core/controls/items/TransparentLabel.h"
#include "core/controls/items/TransparentShapes.h"
#include "core/controls/items/WindowRegion.h"
#include "core/model/items/DisplayItem.h"
#include "core/model/items/FeedMedia.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/plugins/VorlaneMediaType.h"
#include "platform/files/Paths.h"
#include "platform/imaging/Jpeg.h"
#include "platform/imaging/Resampler.h"
#include "player/page/form/FlashWebItems.h"
#include "player/page/form/ItemErrorLine.h"
#include "player/page/form/MediaItems.h"
#include "player/page/form/PluginItem.h"
#include "player/page/form/VorlaneForm.h"
#include "plugins/slidane/myTransitions.h"
#include "platform/transitions/TransitionEffect.h"
#include <QFileInfo>
#include <QPainter>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace {

// Whether an item placed at (x, y) with this size, in form pixels, can be shown: no negative
// size, no side longer than a picture may be made, and no edge past where window coordinates end.
bool PlaceInRange(double x, double y, double width, double height)
{
    constexpr double kLongestSide = 16384;
    constexpr double kFarthestEdge = 32767;
    const auto within = [&](double v) { return std::isfinite(v) && v >= -kFarthestEdge && v <= kFarthestEdge; };
    return width >= 0 && height >= 0 && width <= kLongestSide && height <= kLongestSide && within(x) && within(y)
           && within(x + width) && within(y + height);
}

// The media path of an item: an address (a clip served by a web server) as it stands, for the
// media engine and the web view take one; an absolute name as it is; any other under the media
// folder; an empty result when a relative name would leave it. Builders that read a file from disk
// refuse an address themselves (PathOnDisk).
QString MediaPath(const QString& mediaFolder, const QString& fileName)
{
    if (fileName.isEmpty())
        return {};
    return platform::ResolveMediaName(mediaFolder, fileName);
}

// A picture of the program's own bitmaps rather than a file.
bool IsResourceName(const QString& fileName)
{
    return fileName.startsWith(QLatin1String("RESOURCE:"), Qt::CaseInsensitive);
}

struct tItemFrame {
    tVorlaneProduct& page;
    int index;
    TVorlaneFrm& form;
    QWidget* parent;
    QString mediaFolder;
    QString mediaPath{};
    int resizeMode = 0;
    double hScale = 1, vScale = 1;
    QRect placed{};
    tCropRecord crop{};
    bool show = false;
    QWidget* panel = nullptr;
};

// The file a builder that reads from disk opens: the media path unless it is an address.
QString PathOnDisk(const tItemFrame& f)
{
    return platform::IsAddressName(f.mediaPath) ? QString() : f.mediaPath;
}

// What the log names for the file a builder that reads from disk tried: its path, or the name as
// stored and why the rule refused it.
QString TriedOnDisk(const tItemFrame& f, const QString& fileName)
{
    const QString path = PathOnDisk(f);
    return path.isEmpty() ? platform::TriedFileName(f.mediaFolder, fileName) : path;
}

void BuildPicture(tDisplayItem& item, tItemFrame& f)
{
    f.form.LogDebug(999, QStringLiteral("Image: ") + f.mediaPath);
    const QString fileName = item.GetMediaFileName();
    // Why the picture did not load, for its line.
    QString reason;
    try {
        const QString path = PathOnDisk(f);
        const QImage picture = IsResourceName(fileName) ? LoadBitmapResource(fileName.mid(9))
                               : path.isEmpty()         ? QImage()
                                                        : platform::LoadPicture(path, &reason);
        if (picture.isNull())
            throw std::runtime_error("picture did not load");
        QImage target = ScalePicture(f.resizeMode, picture, f.placed.width(), f.placed.height(), &f.crop);
        if (target.width() >= 1 && target.height() >= 1) {
            auto* panel = new tTransparentImagePanel(f.parent, std::make_unique<QImage>(std::move(target)), true, false);
            panel->setProperty("tag", f.index);
            f.panel = panel;
            f.form.AddPlayedFile(item.GetMediaFileName());
            f.show = true;
        }
    } catch (const std::exception&) {
        f.form.SetLoadError(true);
        // A picture of the program's own is named as the page names it.
        f.form.Log(885, ItemErrorLine(f.page, item, IsResourceName(fileName) ? QString() : TriedOnDisk(f, fileName),
                                      reason.isEmpty() ? QStringLiteral("Graphic") : QStringLiteral("Graphic - ") + reason));
    }
}

QString FeedLinePrefix(const tItemFrame& f)
{
    return QString::number(f.page.id) + u'-' + f.page.pageId + u'-' + f.page.title;
}

// A story field for a still text, through the page's feed source; empty (with its log line) when
// the helper is not running or the feed has no stories.
QString GetFeedFieldText(tItemFrame& f, int feedId, int story, int field)
{
    tPageFeedSource* source = f.form.FeedSource();
    if (!source)
        return {};
    const QString line = FeedLinePrefix(f) + QStringLiteral(" - Error showing rss feed ID ") + QString::number(feedId);
    if (!source->HelperRunning()) {
        f.form.Log(885, line + QStringLiteral(" No Feedorn Running"));
        return {};
    }
    if (source->StoryCount(feedId) <= 0) {
        f.form.Log(885, line + QStringLiteral(" No Stories"));
        return {};
    }
    return source->FieldText(feedId, story, field);
}

// The text of a feed ticker with the positions at which its stories start; false (the page's
// load error) when a feed client gave nothing.
bool FeedTickerText(tDisplayItem& item, tItemFrame& f, int direction, QString& text, TInt64List& offsets)
{
    tPageFeedSource* source = f.form.FeedSource();
    if (!source)
        return true;
    const tExternalSource external = item.GetExternalSource();
    const bool vertical = direction == 2 || direction == 3;
    const bool reverse = direction == 1 || direction == 3;
    text = source->FeedText(external.feedId, &offsets, vertical, reverse);
    const QString line = FeedLinePrefix(f) + QStringLiteral(" - Error showing rss feed data in ") + item.name;
    if (!source->HelperRunning())
        f.form.Log(885, line + QStringLiteral(" - Feedorn not running"));
    if (source->IsCache()) {
        if (source->HelperRunning() && source->StoryCount(external.feedId) <= 0)
            f.form.Log(885, line + QStringLiteral(" - No stories for Feed ID ") + QString::number(external.feedId));
        return true;
    }
    if (text.trimmed().isEmpty()) {
        f.form.Log(885, line);
        return false;
    }
    return true;
}

void BuildText(tDisplayItem& item, tItemFrame& f)
{
    f.form.LogDebug(999, QStringLiteral("Text Field"));
    const tTextMovement movement = item.GetTextMovement();
    QString raw;
    switch (item.GetItemType()) {
    case itText:
        raw = item.GetText();
        break;
    case itTextFile: {
        // The file is the item's media file name (what follows the kind and font part).
        const QString name = item.GetMediaFileName();
        const QString path = name.isEmpty() ? QString() : platform::ResolveFileName(f.mediaFolder, name);
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            f.form.SetLoadError(true);
            if (movement.crawlOn)
                f.form.Log(885, FeedLinePrefix(f) + QStringLiteral(" - Error showing text file \"") +
                                    (path.isEmpty() ? platform::TriedFileName(f.mediaFolder, name) : path) +
                                    QStringLiteral("\" in ") + ItemErrorSubject(f.page, item, path).itemName);
            return;
        }
        QString reason;
        raw = LoadTextFileWide(path, &reason);
        if (!reason.isEmpty()) {
            // There, but not a file that can be read as text (a pipe, a device, far too large):
            // refused with its reason, whether the text moves or not.
            f.form.SetLoadError(true);
            f.form.Log(885, FeedLinePrefix(f) + QStringLiteral(" - Error showing text file \"") + name + QStringLiteral("\" in ")
                                + ItemErrorSubject(f.page, item, path).itemName + QStringLiteral(" - ") + reason
                                + QStringLiteral(" - File: ") + path);
            return;
        }
        f.form.AddPlayedFile(name);
        break;
    }
    case itTextSource:
        if (!movement.crawlOn) {
            const tExternalSource external = item.GetExternalSource();
            raw = GetFeedFieldText(f, external.feedId, external.storySelector, external.option);
        }
        break;
    default:
        return;
    }
    const tItemTextFormat format = ReadItemTextFormat(item, f.page.width > 0 ? f.hScale : 1.0);
    const QFont& font = format.font;
    const quint32 colour = format.colour;
    const int hAlign = format.hAlign, vAlign = format.vAlign;
    const bool rtl = format.rightToLeft;
    const tTextEffects& effects = format.effects;

    if (movement.crawlOn) {
        auto box = std::make_unique<tTextBoxData>();
        box->direction = movement.direction;
        box->speed = movement.speed;
        box->loop = movement.wrap ? 1 : 0;
        box->width = f.placed.width();
        box->height = f.placed.height();
        box->regionOnParent = true;
        box->layout = uint8_t(vAlign);
        box->alignment = uint8_t(hAlign);
        box->rightToLeft = rtl;
        box->effects = effects;
        box->font = font;
        box->fontColour = colour;
        if (item.GetItemType() == itTextSource) {
            box->notifyList = std::make_unique<TInt64List>();
            box->notifyTag = item.GetExternalSource().feedId;
            if (!FeedTickerText(item, f, movement.direction, box->text, *box->notifyList)) {
                f.form.SetLoadError(true);
                return;
            }
        } else {
            box->text = f.form.Substitute(raw);
        }
        // The plain panel hosts the scrolling window and takes the shape of its letters.
        auto* panel = new QWidget(f.parent);
        panel->setAttribute(Qt::WA_TransparentForMouseEvents);
        panel->resize(f.placed.size());
        panel->setProperty("tag", f.index);
        box->parentWindow = panel;
        f.form.AddShownText(box->text);
        f.panel = panel;
        f.show = true;
        f.form.AddScrollingTextBox(std::move(box));
        return;
    }

    auto* label = MakeItemLabel(f.parent, format, f.placed.size(), f.mediaFolder);
    bool timeDependent = false;
    const QString expanded = f.form.Substitute(raw, timeDependent);
    if (f.form.Settings().AutoUpdateVariableText && expanded != raw) {
        label->setProperty("rawText", raw);
        f.form.AddVariableText(label, timeDependent);
    }
    label->setProperty("tag", f.index);
    f.form.AddShownText(raw);
    f.show = true;
    label->SetText(expanded);
    f.panel = label;
}

void BuildShape(tDisplayItem& item, tItemFrame& f)
{
    f.form.LogDebug(999, QStringLiteral("Shape"));
    QString refusal;
    auto* shape = MakeItemShape(f.parent, item, f.placed, f.hScale, f.form.Settings().AntiAliasedShapes, &refusal);
    shape->setProperty("tag", f.index);
    f.panel = shape;
    if (!refusal.isEmpty()) {
        f.form.SetLoadError(true);
        f.form.Log(885, ItemErrorLine(f.page, item, QString(), QStringLiteral("Shape - ") + refusal));
        return;
    }
    f.show = true;
}

void BuildGif(tDisplayItem& item, tItemFrame& f)
{
    auto* gif = new tTransparentAnimatedGIF(f.parent, uint8_t(f.resizeMode), !f.form.Settings().LowQualityGifMode, &f.crop);
    gif->hide();
    gif->setGeometry(f.placed);
    gif->setProperty("tag", f.index);
    f.panel = gif;
    TVorlaneFrm* form = &f.form;
    const int index = f.index;
    gif->SetLoopHandler([form, index](tTransparentAnimatedGIF& control) {
        return form->GIFAnimationFinished(control, index);
    });
    QString reason;
    if (PathOnDisk(f).isEmpty() || !gif->LoadFromFile(PathOnDisk(f), &reason)) {
        f.form.SetLoadError(true);
        f.form.Log(885, ItemErrorLine(f.page, item, TriedOnDisk(f, item.GetMediaFileName()),
                                      reason.isEmpty() ? QStringLiteral("GIF") : QStringLiteral("GIF - ") + reason));
        return;
    }
    f.form.AddPlayedFile(item.GetMediaFileName());
    f.form.AddMediaControl(std::make_unique<tGifMedia>(gif, false));
    f.form.AddGif(gif);
    if (item.loopCount != 0)
        f.form.AddCountedMedia();
    f.show = true;
}

void BuildPlugin(tDisplayItem& item, tItemFrame& f)
{
    f.form.LogDebug(999, QStringLiteral("VLN: ") + f.mediaPath);
    auto* panel = new tVorlaneMediaFile(f.parent, f.form.Settings().Threadded);
    RoutePluginPanelInput(*panel, f.form);
    panel->hide();
    f.panel = panel;
    // Loaded at its design size; the placed rectangle given afterwards resizes the plug-in's media.
    panel->resize(item.w, item.h);
    panel->setProperty("tag", f.index);
    bool loaded = false;
    bool hiddenByPlugin = false;
    try {
        if (IsScreenSleepPlugin(f.mediaPath))
            f.form.SetScreenSleep(true);
        // Shown while the page is still being built off screen, so that a plug-in that hides its
        // host window (a show drawn by a window of its own over the page) is seen to do so: the
        // panel then stays hidden and the page shows through wherever that window lets it.
        panel->show();
        loaded = LoadPagePlugin(*panel, f.mediaPath, item.GetPluginParams(), f.mediaFolder);
        hiddenByPlugin = panel->isHidden();
        panel->hide();
        if (loaded && hiddenByPlugin) {
            // A hidden panel gets no resize events: the plug-in learns its placed size now.
            panel->setGeometry(f.placed);
            panel->PanelResize();
        }
        if (loaded) {
            // Never counted: a plug-in does not end its page by itself.
            f.form.AddPlayedFile(item.GetMediaFileName());
            f.form.AddMediaControl(MakePluginMedia(panel));
        }
    } catch (...) {
        loaded = false;
    }
    f.show = loaded && !hiddenByPlugin;
    if (!loaded) {
        f.form.SetLoadError(true);
        // A file that is there but may not be loaded (cut short, for another machine) says why.
        const QString refused = panel->LoadError();
        f.form.Log(885, ItemErrorLine(f.page, item, f.mediaPath,
                                      refused.isEmpty() ? QStringLiteral("VLN File") : QStringLiteral("VLN File - ") + refused));
    }
}

// A feed media item shows its story's picture or movie: the media path becomes the story's media
// file and the item's name "RSS Media\" + its file name, so that its kind is the story's. False
// (the page's load error) when the story has no media or names one that may not be played.
bool UseFeedMedia(tDisplayItem& item, tItemFrame& f)
{
    const tExternalSource external = item.GetExternalSource();
    const QString media = GetFeedFieldText(f, external.feedId, external.storySelector, 3);
    const QString helpers = f.form.Host().HelpersFolder ? f.form.Host().HelpersFolder() : QString();
    f.mediaPath = FeedMediaPath(media, f.mediaFolder, FeedHelperCacheFolders(helpers));
    if (f.mediaPath.isEmpty()) {
        f.form.SetLoadError(true);
        f.form.Log(885, ItemErrorLine(f.page, item, f.mediaPath, media.trimmed().isEmpty() ? QStringLiteral("Feed Media - no media in the story")
                                                                       : QStringLiteral("Feed Media - refused: ") + media));
        return false;
    }
    item.SetMediaFileName(FeedMediaItemName(media));
    return true;
}

void ProductFromDisplayItem(tDisplayItem& item, tItemFrame& f)
{
    if (IsResourceName(item.GetMediaFileName())) {
        BuildPicture(item, f);
        return;
    }
    const int type = item.GetItemType();
    if (type == itText || type == itTextFile || type == itTextSource) {
        BuildText(item, f);
        return;
    }
    if (item.IsRSSMedia() && f.form.FeedSource() && !UseFeedMedia(item, f))
        return;
    const int kind = item.GetMediaKind() & 0x7F;
    if (item.GetMediaFileName().trimmed().isEmpty() && kind != 8)
        return;
    switch (kind) {
    case 1:
        BuildPicture(item, f);
        break;
    case 6:
        BuildPlugin(item, f);
        break;
    case 8:
        BuildShape(item, f);
        break;
    case 9:
        BuildGif(item, f);
        break;
    case 2:
    case 3:
    case 5:
    case 10: {
        tMediaItemFrame media{f.page, f.index, f.form, f.parent, f.mediaPath, f.placed, f.crop};
        BuildMediaItem(kind, item, media);
        f.panel = media.panel;
        f.show = media.show;
        break;
    }
    case 4:
    case 7: {
        tMediaItemFrame media{f.page, f.index, f.form, f.parent, f.mediaPath, f.placed, f.crop};
        media.mediaFolder = f.mediaFolder;
        if (kind == 4)
            BuildFlashItem(item, media);
        else
            BuildWebItem(item, media);
        f.panel = media.panel;
        f.show = media.show;
        break;
    }
    default:
        // No kind of media has this file's extension: nothing can show it. The page plays on
        // without it, and the log says which item is missing and why.
        f.form.Log(885, ItemErrorLine(f.page, item, f.mediaPath, QStringLiteral("unknown file type")));
        break;
    }
}

// The page's error line names the first item that broke it, and its file.
void NameLoadErrorItem(TVorlaneFrm& form, const tVorlaneProduct& page, const tDisplayItem& item)
{
    const tItemErrorSubject subject = ItemErrorSubject(page, item, QString());
    form.SetLoadErrorItem(subject.itemName + (subject.file.isEmpty() ? QString() : QStringLiteral(" - File: ") + subject.file));
}

}  // namespace

QWidget* PreparePageItem(tVorlaneProduct& page, int index, TVorlaneFrm& form, int resizeMode,
                         const QString& mediaFolder, QWidget* parent)
{
    tDisplayItem* item = page.GetItem(index);
    if (!item)
        return nullptr;
    const QString ownName = item->filename;
    const QString ownParams = item->params;
    const QString ownClip = item->GetClipParams();
    const int kind = item->GetMediaKind() & 0x7F;
    tItemFrame f{page, index, form, parent ? parent : &form, platform::IncludeTrailingSlash(mediaFolder)};
    try {
        // A typed text keeps its variables: its builder expands it and keeps the raw text, so
        // that the text can be expanded again while the page runs (and is expanded only once).
        if (item->GetItemType() != itText)
            item->filename = form.Substitute(item->filename);
        const bool masked = kind == 1 || kind == 3 || kind == 4 || kind == 7 || kind == 10;
        if (masked)
            item->SetClipParams(form.Substitute(ownClip));
        f.hScale = page.width > 0 ? double(form.width()) / page.width : 1.0;
        f.vScale = page.height > 0 ? double(form.height()) / page.height : 1.0;
        const QString fileName = item->GetItemType() == itMedia ? item->GetMediaFileName() : QString();
        if (fileName.endsWith(QStringLiteral(".vln"), Qt::CaseInsensitive)) {
            // Pages made on other machines store the full path there ("C:\...\vln\name.vln"):
            // the plug-in is the program's own of that name.
            const QString own = PluginLibraryPath(fileName);
            f.mediaPath = !own.isEmpty() ? own : MediaPath(f.mediaFolder, fileName);
            // Found nowhere, it still goes by its name: a plug-in that fails is told by it.
            if (f.mediaPath.isEmpty())
                f.mediaPath = platform::ExeFolder() + QStringLiteral("vln/") +
                              QFileInfo(QString(fileName).replace(u'\\', u'/')).fileName();
        } else {
            f.mediaPath = MediaPath(f.mediaFolder, fileName);
            // A name the rule refused reaches the media builders as no path at all: the log names
            // it, and why (the picture and GIF builders name it in their own lines).
            const bool media = kind == 2 || kind == 3 || kind == 4 || kind == 5 || kind == 7 || kind == 10;
            if (media && f.mediaPath.isEmpty() && !fileName.trimmed().isEmpty() && !IsResourceName(fileName))
                form.Log(0, QStringLiteral("Media: ") + platform::TriedFileName(f.mediaFolder, fileName, true));
        }
        f.resizeMode = resizeMode;
        if (!PlaceInRange(f.hScale * item->x, f.vScale * item->y, item->w * f.hScale, item->h * f.vScale)) {
            // Beyond what a window can show (or a picture can be made for): the item is left out,
            // and the log says which and why, rather than the item vanishing without a word.
            form.Log(885, ItemErrorLine(page, *item, f.mediaPath, QStringLiteral("size or place out of range: %1,%2 %3 x %4")
                                                     .arg(item->x).arg(item->y).arg(item->w).arg(item->h)));
            item->filename = ownName;
            item->params = ownParams;
            return nullptr;
        }
        f.placed = QRect(RoundHalfEven(f.hScale * item->x), RoundHalfEven(f.vScale * item->y),
                         RoundHalfEven(item->w * f.hScale), RoundHalfEven(item->h * f.vScale));
        if (kind != 0 && kind != 2 && kind != 6 && kind != 8) {
            const tCrop c = item->GetCrop();
            f.crop = tCropRecord{c.left, c.top, c.right, c.bottom, c.applyToMask ? 1 : 0};
        }
        try {
            ProductFromDisplayItem(*item, f);
        } catch (...) {
        }
        if (f.panel) {
            f.panel->setGeometry(f.placed);
            f.panel->setVisible(f.show);
            if (f.show && !item->GetClipParams().isEmpty() && masked && item->GetItemType() == itMedia) {
                const int half = form.Settings().Percent50Allowed ? (form.Settings().TransQuality ? 2 : 1) : 0;
                // A mask is a picture read from disk: one that is not there (or an address) leaves
                // the item unshaped, and the log names the file that was tried.
                const QString mask = platform::ResolveFileName(f.mediaFolder, item->GetClipParams());
                if (mask.isEmpty() || !QFileInfo(mask).isFile())
                    form.Log(0, FeedLinePrefix(f) + QStringLiteral(" - Error loading the mask of ") + item->name +
                                      QStringLiteral(" - ") +
                                      (mask.isEmpty() ? platform::TriedFileName(f.mediaFolder, item->GetClipParams()) : mask));
                ApplyCutOutMask(*f.panel, item->GetClipParams(), uint32_t(item->GetClipNumber()), f.mediaFolder,
                                &f.crop, half);
            }
        }
    } catch (...) {
    }
    item->filename = ownName;
    // The stored text as it was: a plug-in item's parameters live in the same field as a mask.
    item->params = ownParams;
    return f.panel;
}

bool PreparePage(tVorlaneProduct& page, TVorlaneFrm& form, int resizeMode, const QString& mediaFolder, bool preview)
{
    const QString folder = platform::IncludeTrailingSlash(mediaFolder);
    form.LogDebug(999, QStringLiteral("Preparing Page [1]"));
    try {
        form.SetTransition(slidane::CreateTransitionEffect(unsigned(std::max(0, page.transin)), page.transtime,
                                                           form.Settings().HighQualityTransitions));
    } catch (...) {
        form.SetTransition(nullptr);
    }
    page.SortItemsByDepth();
    const QString pageTag = QString::number(page.id) + u'-' + page.pageId + u'-' + page.title;
    const QString background = form.Substitute(page.background).trimmed();
    QPalette palette = form.palette();
    palette.setColor(QPalette::Window, Qt::black);
    try {
        if (background.startsWith(QStringLiteral("COLOUR:"), Qt::CaseInsensitive)) {
            bool ok = false;
            const uint colour = background.mid(7).trimmed().toUInt(&ok);
            if (!ok) {
                form.Log(885, pageTag + QStringLiteral(" - Error setting background colour"));
                form.SetLoadError(true);
            } else {
                // Stored colours keep red in the low byte.
                palette.setColor(QPalette::Window, QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
            }
        } else if (!background.isEmpty()) {
            const QString path = IsResourceName(background) ? background : platform::ResolveFileName(folder, background);
            if (IsResourceName(background) || (!path.isEmpty() && QFileInfo::exists(path))) {
                auto temp = std::make_unique<tDisplayItem>();
                temp->SetMediaFileName(background);
                temp->x = 0;
                temp->y = 0;
                temp->w = page.width > 0 ? page.width : form.width();
                temp->h = page.height > 0 ? page.height : form.height();
                temp->depth = std::numeric_limits<qint32>::min();
                temp->name = QStringLiteral("page background");
                page.items.insert(page.items.begin(), std::move(temp));
                QWidget* panel = PreparePageItem(page, 0, form, resizeMode, folder, nullptr);
                if (panel)
                    panel->lower();
                if (form.LoadError() && form.LoadErrorItem().isEmpty())
                    NameLoadErrorItem(form, page, *page.GetItem(0));
                page.items.erase(page.items.begin());
            }
        }
    } catch (...) {
        form.Log(885, pageTag + QStringLiteral(" - Error loading background image."));
        form.SetLoadError(true);
    }
    form.setAutoFillBackground(true);
    form.setPalette(palette);
    for (int i = 0; i < page.ItemCount(); ++i) {
        const QString number = QString::number(i + 1);
        form.LogDebug(999, QStringLiteral("Preparing Page Item [") + number + u']');
        QWidget* panel = PreparePageItem(page, i, form, resizeMode, folder, nullptr);
        if (panel)
            panel->raise();
        page.GetItem(i)->panel = panel;
        form.LogDebug(999, QStringLiteral("Page Item [") + number + (form.LoadError() ? QStringLiteral("] ERROR Started") : QStringLiteral("] OK")));
        if (form.LoadError() && form.LoadErrorItem().isEmpty() && !page.GetPageErrors())
            NameLoadErrorItem(form, page, *page.GetItem(i));
        if (page.GetPageErrors())
            form.SetLoadError(false);
        if (form.LoadError() && !preview)
            break;
    }
    if (form.LoadError() && !preview) {
        auto* cover = new QWidget(&form);
        cover->setAutoFillBackground(true);
        QPalette black = cover->palette();
        black.setColor(QPalette::Window, Qt::black);
        cover->setPalette(black);
        cover->setGeometry(form.rect());
        cover->raise();
        cover->show();
        return false;
    }
    return true;
}
