/*
 * Builds the widgets of a page on its form: the transition, the background, then the items in
 * depth order. PreparePage calls PreparePageItem for each one, which expands the variables in its
 * names, scales its rectangle to the form and passes a tItemFrame to the builder for its type or
 * kind. Builders return nothing; they leave their widget and a show flag in the frame and report
 * trouble through the form's load error, which PreparePage looks at after each item. The picture
 * functions in the second half do the scaling and cropping, and further functions there work out
 * crop rectangles and cut-out masks.
 */
#include "player/VorlaneDisplay.h"

#include "player/text/ScrollingTransparentLabel.h"
#include "player/util/Int64List.h"
#include "core/controls/BitmapResources.h"
#include "core/controls/TransparentAnimatedGIF.h"
#include "core/controls/TransparentImagePanel.h"
#include "core/controls/TransparentLabel.h"
#include "core/controls/TransparentShapes.h"
#include "core/controls/WindowRegion.h"
#include "core/model/DisplayItem.h"
#include "core/model/VorlaneProduct.h"
#include "core/plugins/VorlaneMediaType.h"
#include "platform/Paths.h"
#include "platform/imaging/Jpeg.h"
#include "platform/imaging/Resampler.h"
#include "player/FlashWebItems.h"
#include "player/MediaItems.h"
#include "player/PluginItem.h"
#include "player/VorlaneForm.h"
#include "plugins/slidane/myTransitions.h"
#include "platform/transitions/TransitionEffect.h"
#include <QFileInfo>
#include <QPainter>
#include <cmath>
#include <exception>
#include <stdexcept>

// 2.5 gives 2 and 3.5 gives 4, where std::round would give 3 and 4.
int RoundHalfEven(double value)
{
    return int(std::nearbyint(value));  // the default rounding mode rounds halves to even
}

namespace {

// The crop holds margins to cut off, not a rectangle: a picture 100 wide with left 10 and right 20
// gives x 10 and width 70. Margins larger than the picture give a size below 1, which callers must
// test; negative margins reach outside the picture.
QRect SourceRect(const QImage& picture, const tCropRecord* crop)
{
    if (!crop)
        return picture.rect();
    return QRect(crop->left, crop->top, picture.width() - crop->right - crop->left,
                 picture.height() - crop->bottom - crop->top);
}

// The part src of the picture over white, as a page would show a transparent picture. An opaque
// picture is shared, or copied only as far as the crop keeps it.
QImage OpaqueSource(const QImage& picture, const QRect& src)
{
    if (!picture.hasAlphaChannel())
        return src == picture.rect() ? picture : picture.copy(src);
    QImage source(src.size(), QImage::Format_RGB32);
    source.fill(Qt::white);
    QPainter p(&source);
    // Drawn shifted so that the corner of src lands at 0,0; what lies outside the new image is
    // clipped away.
    p.drawImage(-src.left(), -src.top(), picture);
    return source;
}

// Lets the page drive a GIF like its other media. Pause and Stop both just halt the animation and
// ignore their arguments. The widget belongs to its Qt parent and not to this object, so it must
// outlive the calls made here.
class tGifMedia final : public tPageMedia {
public:
    explicit tGifMedia(tTransparentAnimatedGIF* gif) : gif_(gif) {}
    void Play() override { gif_->SetAnimating(true); }
    void Pause(bool) override { gif_->SetAnimating(false); }
    void Stop(bool, bool) override { gif_->SetAnimating(false); }

private:
    tTransparentAnimatedGIF* gif_;
};

// Page 12 with page id "A1", title "Welcome" and an item "Logo" gives "12-A1-Welcome - Error
// showing control Logo (Graphic)".
QString ErrorLine(const tVorlaneProduct& page, const tDisplayItem& item, const QString& kindText)
{
    return QString::number(page.id) + u'-' + page.pageId + u'-' + page.title + QStringLiteral(" - Error showing control ") +
           item.name + QStringLiteral(" (") + kindText + u')';
}

// Resolves a file name from data under the media folder; an empty result when it would leave it.
QString MediaPath(const QString& mediaFolder, const QString& fileName)
{
    if (fileName.isEmpty())
        return {};
    return platform::ResolveUnder(mediaFolder, fileName);
}

// A picture of the program's own bitmaps rather than a file.
bool IsResourceName(const QString& fileName)
{
    return fileName.startsWith(QLatin1String("RESOURCE:"), Qt::CaseInsensitive);
}

// The working state of one item while it is built. The members up to mediaFolder are filled by
// position in PreparePageItem, so their order must stay. The builders answer through panel and
// show: a panel with show false stays hidden, and no panel means that nothing was built. It refers
// to the page and the form and is meant for the length of one call.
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

void BuildPicture(tDisplayItem& item, tItemFrame& f)
{
    f.form.LogDebug(999, QStringLiteral("Image: ") + f.mediaPath);
    try {
        const QString fileName = item.GetMediaFileName();
        // The 9 characters dropped are "RESOURCE:". A path that could not be resolved gives a null
        // picture and so ends as a load error below.
        const QImage picture = IsResourceName(fileName) ? LoadBitmapResource(fileName.mid(9))
                               : f.mediaPath.isEmpty()  ? QImage()
                                                        : platform::LoadPicture(f.mediaPath);
        // Thrown so that a picture that came back empty and a loader that threw end in the same
        // log line.
        if (picture.isNull())
            throw std::runtime_error("picture did not load");
        QImage target = ScalePicture(f.resizeMode, picture, f.placed.width(), f.placed.height(), &f.crop);
        // A rectangle scaled to less than a pixel, or an unknown resize mode, gives an empty
        // picture: no panel is made, and this is not reported as an error.
        if (target.width() >= 1 && target.height() >= 1) {
            auto* panel = new tTransparentImagePanel(f.parent, std::make_unique<QImage>(std::move(target)), true, false);
            panel->setProperty("tag", f.index);
            f.panel = panel;
            f.form.AddPlayedFile(item.GetMediaFileName());
            f.show = true;
        }
    } catch (const std::exception&) {
        f.form.SetLoadError(true);
        f.form.Log(885, ErrorLine(f.page, item, QStringLiteral("Graphic")));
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
    // The running helper is checked before the story count, so the log names the first cause.
    // Neither case raises the page's load error: the label is shown with empty text.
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
    // A form without a feed source counts as success, and the ticker stays empty.
    if (!source)
        return true;
    const tExternalSource external = item.GetExternalSource();
    // Directions 2 and 3 run vertically, 1 and 3 in reverse, so 3 is both and 0 is neither.
    const bool vertical = direction == 2 || direction == 3;
    const bool reverse = direction == 1 || direction == 3;
    // Fetched before the helper is checked, so whatever text the source still has is used even
    // when the helper is not running.
    text = source->FeedText(external.feedId, &offsets, vertical, reverse);
    const QString line = FeedLinePrefix(f) + QStringLiteral(" - Error showing rss feed data in ") + item.name;
    if (!source->HelperRunning())
        f.form.Log(885, line + QStringLiteral(" - Feedorn not running"));
    // For a cache, missing stories are logged but do not fail the page; the box is then set up
    // with the text as it is.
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

// Finds the raw text by item type, scales font and effects, then goes one of two ways. Moving text
// becomes a tTextBoxData handed to the form, with a plain panel as its host; still text becomes an
// overlay label. Where the text cannot be had, the method returns without a panel.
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
        const QString path = MediaPath(f.mediaFolder, name);
        // A missing file is a load error for still and moving text alike; the log line is written
        // for moving text.
        if (path.isEmpty() || !QFileInfo::exists(path)) {
            f.form.SetLoadError(true);
            if (movement.crawlOn)
                f.form.Log(885, FeedLinePrefix(f) + QStringLiteral(" - Error showing text file \"") + name
                                    + QStringLiteral("\" in ") + item.name);
            return;
        }
        raw = LoadTextFileWide(path);
        f.form.AddPlayedFile(name);
        break;
    }
    case itTextSource:
        // A moving feed text is left for FeedTickerText below, which also fills the story
        // positions of the box.
        if (!movement.crawlOn) {
            const tExternalSource external = item.GetExternalSource();
            raw = GetFeedFieldText(f, external.feedId, external.storySelector, external.option);
        }
        break;
    default:
        return;
    }
    QFont font;
    quint32 colour = 0;
    int hAlign = 0, vAlign = 0;
    bool rtl = false;
    tTextEffects effects;
    item.GetTextFormat(font, colour, hAlign, rtl, effects, vAlign);
    // QFont gives -1 for whichever of pixel and point size was not set, so the one in use is
    // scaled. The width factor alone is used: 24 pixels on a page 1920 wide become 16 on a form
    // 1280 wide.
    if (f.page.width > 0 && font.pixelSize() > 0)
        font.setPixelSize(std::max(1, RoundHalfEven(font.pixelSize() * f.hScale)));
    else if (f.page.width > 0 && font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * f.hScale);
    // Held to at least one pixel, so that scaling down cannot round an outline or a shadow
    // distance to nothing: 1 x 0.4 would give 0.
    effects.outlineWidth = std::max(1, RoundHalfEven(effects.outlineWidth * f.hScale));
    effects.shadowDistance = std::max(1, RoundHalfEven(effects.shadowDistance * f.hScale));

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
            // Done before the panel is made, so that a failed feed leaves no widget behind; the
            // box frees itself.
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
        // A bare pointer: the panel has to stay alive as long as the box uses it.
        box->parentWindow = panel;
        // Has to come before the box is moved to the form below, since box is null from then on.
        f.form.AddShownText(box->text);
        f.panel = panel;
        f.show = true;
        f.form.AddScrollingTextBox(std::move(box));
        return;
    }

    auto* label = new tTransparentOverlayLabel(f.parent);
    label->resize(f.placed.size());
    label->setFont(font);
    label->SetFontColour(colour);
    label->SetAlignment(uint8_t(hAlign));
    label->SetLayout(uint8_t(vAlign));
    label->SetRightToLeft(rtl ? 1 : 0);
    label->SetTextEffects(effects, f.mediaFolder);
    bool timeDependent = false;
    const QString expanded = f.form.Substitute(raw, timeDependent);
    // Registered for later updates when expanding changed the text, as text without variables has
    // nothing to refresh. The raw form is kept on the label because the expanded one no longer
    // holds the variable names.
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
    auto* shape = new tTransparentShape(f.parent);
    // Rebuilding stays off while the properties are set, so that the shape is built once at the
    // end from the complete set.
    shape->SetRebuildEnabled(false);
    shape->SetSmoothEdges(f.form.Settings().AntiAliasedShapes);
    shape->setGeometry(f.placed);
    shape->setProperty("tag", f.index);
    f.panel = shape;
    f.show = true;
    tShapeSettings settings;
    item.GetShape(settings);
    // Kind 8 is drawn from the item's own points, which are given to the shape apart from the
    // settings.
    if (settings.kind == 8)
        shape->SetCustomPoints(item.GetCustomShape());
    // Returns each value in the type it came in. The width factor serves for all of them, so
    // corners and lines keep their proportions: a radius of 20 at 0.375 is 7.5 and becomes 8.
    auto scaled = [&](auto v) { return decltype(v)(RoundHalfEven(v * f.hScale)); };
    settings.cornerRadius = scaled(settings.cornerRadius);
    settings.cornerCut = scaled(settings.cornerCut);
    settings.lineWidth = scaled(settings.lineWidth);
    settings.borderWidth = scaled(settings.borderWidth);
    settings.shadowDistance = scaled(settings.shadowDistance);
    shape->SetShapeSettings(settings);
    shape->SetRebuildEnabled(true);
    shape->Rebuild(false);
}

void BuildGif(tDisplayItem& item, tItemFrame& f)
{
    auto* gif = new tTransparentAnimatedGIF(f.parent, uint8_t(f.resizeMode), !f.form.Settings().LowQualityGifMode, &f.crop);
    gif->hide();
    gif->setGeometry(f.placed);
    gif->setProperty("tag", f.index);
    // Set before loading, so a GIF that fails still leaves its widget in the frame, where it stays
    // hidden because show is false.
    f.panel = gif;
    // The handler runs long after the frame is gone, so it captures the form's address and a copy
    // of the index instead of f.
    TVorlaneFrm* form = &f.form;
    const int index = f.index;
    gif->SetLoopHandler([form, index](tTransparentAnimatedGIF& control) {
        return form->GIFAnimationFinished(control, index);
    });
    if (f.mediaPath.isEmpty() || !gif->LoadFromFile(f.mediaPath)) {
        f.form.SetLoadError(true);
        f.form.Log(885, ErrorLine(f.page, item, QStringLiteral("GIF")));
        return;
    }
    f.form.AddPlayedFile(item.GetMediaFileName());
    f.form.AddMediaControl(std::make_unique<tGifMedia>(gif));
    f.form.AddGif(gif);
    // A loop count of 0 leaves the GIF out of the counted media.
    if (item.loopCount != 0)
        f.form.AddCountedMedia();
    f.show = true;
}

void BuildPlugin(tDisplayItem& item, tItemFrame& f)
{
    f.form.LogDebug(999, QStringLiteral("VLN: ") + f.mediaPath);
    auto* panel = new tVorlaneMediaFile(f.parent, f.form.Settings().Threadded);
    panel->hide();
    f.panel = panel;
    // Loaded at its design size; the placed rectangle given afterwards resizes the plug-in's media.
    panel->resize(item.w, item.h);
    panel->setProperty("tag", f.index);
    bool loaded = false;
    // Whatever a plug-in throws while loading counts as not loaded and ends in the load error
    // below, so that the rest of the page can be dealt with.
    try {
        if (IsScreenSleepPlugin(f.mediaPath))
            f.form.SetScreenSleep(true);
        loaded = LoadPagePlugin(*panel, f.mediaPath, item.GetPluginParams(), f.mediaFolder);
        if (loaded) {
            // Never counted: a plug-in does not end its page by itself.
            f.form.AddPlayedFile(item.GetMediaFileName());
            f.form.AddMediaControl(MakePluginMedia(panel));
        }
    } catch (...) {
        loaded = false;
    }
    f.show = loaded;
    if (!loaded) {
        f.form.SetLoadError(true);
        f.form.Log(885, ErrorLine(f.page, item, QStringLiteral("VLN File")));
    }
}

// Chooses the builder, and the order of the tests matters: a resource name is drawn as a picture
// whatever the item's kind, then the text types are taken out, and then the media kind decides.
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
    // The top bit is masked off, so that kind 0x81 is handled like kind 1.
    const int kind = item.GetMediaKind() & 0x7F;
    // An item without a file name is passed over without an error. Shapes, kind 8, have no file
    // and go on.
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
        // These builders work on a frame of their own, filled by position. Its panel and show flag
        // have to be copied back, because PreparePageItem reads them from f.
        tMediaItemFrame media{f.page, f.index, f.form, f.parent, f.mediaPath, f.placed, f.crop};
        BuildMediaItem(kind, item, media);
        f.panel = media.panel;
        f.show = media.show;
        break;
    }
    case 4:
    case 7: {
        tMediaItemFrame media{f.page, f.index, f.form, f.parent, f.mediaPath, f.placed, f.crop};
        if (kind == 4) {
            BuildFlashItem(item, media);
        } else {
            // Web items take their path from WebItemPath, in place of the one resolved as a file
            // under the media folder.
            media.mediaPath = WebItemPath(f.mediaFolder, item.GetMediaFileName());
            BuildWebItem(item, media);
        }
        f.panel = media.panel;
        f.show = media.show;
        break;
    }
    // An unknown kind leaves the frame without a panel and raises no error.
    default:
        break;
    }
}

}  // namespace

// Stretches the cropped part of the picture to the given size, with smoothing when halftone is set
// and by nearest pixel otherwise. Returns an empty image for a null picture, a size below 1 or
// margins that leave nothing.
QImage NoResamplePicture(const QImage& picture, int width, int height, const tCropRecord* crop, bool halftone)
{
    if (width < 1 || height < 1 || picture.isNull())
        return {};
    const QRect src = SourceRect(picture, crop);
    if (src.width() < 1 || src.height() < 1)
        return {};
    const QImage source = OpaqueSource(picture, src);
    // No scaling is needed when the cropped part already fits: 120 wide less margins of 10 and 10
    // is 100. The result may then keep the picture's own format instead of RGB32.
    if (src.width() == width && src.height() == height)
        return source;
    QImage target(width, height, QImage::Format_RGB32);
    // Margins that reach past the picture leave black where nothing is drawn; otherwise the
    // picture covers every pixel and the fill would be wasted.
    if (!picture.rect().contains(src))
        target.fill(Qt::black);
    QPainter p(&target);
    p.setRenderHint(QPainter::SmoothPixmapTransform, halftone);
    p.drawImage(QRect(0, 0, width, height), source, source.rect());
    return target;
}

QImage ResamplePicture(const QImage& picture, int width, int height, const tCropRecord* crop)
{
    // When both sides change by less than 16 pixels the filter is skipped. 800 x 600 to 810 x 605
    // takes the plain way, to 816 x 600 the filter. The whole picture is compared, not the cropped
    // part.
    if (std::abs(width - picture.width()) < 16 && std::abs(height - picture.height()) < 16)
        return NoResamplePicture(picture, width, height, crop, false);
    if (width < 1 || height < 1 || picture.isNull())
        return {};
    const QRect src = SourceRect(picture, crop);
    if (src.width() < 1 || src.height() < 1)
        return {};
    return platform::Resample(OpaqueSource(picture, src), width, height, platform::ResampleFilter::Bell)
        .convertToFormat(QImage::Format_RGB32);
}

// Mode 0 is a plain stretch, 1 a smoothed one and 2 the filter. Another mode gives an empty image,
// which callers have to expect.
QImage ScalePicture(int mode, const QImage& picture, int width, int height, const tCropRecord* crop)
{
    switch (mode) {
    case 0:
        return NoResamplePicture(picture, width, height, crop, false);
    case 1:
        return NoResamplePicture(picture, width, height, crop, true);
    case 2:
        return ResamplePicture(picture, width, height, crop);
    default:
        return {};
    }
}

// Finds where a control showing the whole medium must lie behind a panel so that the margins fall
// outside it. For a medium 200 wide, margins of 50 and 50 and a panel of 100, the visible part is
// 100 and the factor 2. The control then runs from -50 to 150, and the panel shows the source from
// 50 to 150.
QRect ComputeCropRect(const tCropRecord& crop, const QSize& media, const QSize& panel)
{
    auto axis = [](int low, int high, int mediaSize, int panelSize, int& from, int& to) {
        if (low + high <= 0) {
            from = 0;
            to = panelSize;
            return;
        }
        // At least 1, so that margins covering the whole medium do not lead to a division by zero.
        const int visible = std::max(1, mediaSize - low - high);
        const double factor = double(mediaSize) / visible;
        // The inner control is stretched to panel x factor, so one source pixel spans
        // panelSize / visible of it: the cut-off margin is moved out by that much.
        from = -RoundHalfEven(low * double(panelSize) / visible);
        to = RoundHalfEven(panelSize * factor) + from;
    };
    int l, r, t, b;
    axis(crop.left, crop.right, media.width(), panel.width(), l, r);
    axis(crop.top, crop.bottom, media.height(), panel.height(), t, b);
    // QRect takes its bottom right corner as inside the rectangle, hence the - 1: the width comes
    // out as r - l.
    return QRect(QPoint(l, t), QPoint(r - 1, b - 1));
}

// Cuts the panel to the shape of a mask picture. The mask is loaded at the panel's current size,
// so the panel must have its final geometry first. A mask that cannot be resolved or loaded, or
// that gives an empty region, leaves the panel as a full rectangle.
void ApplyCutOutMask(QWidget& panel, const QString& maskFile, uint32_t keyColour, const QString& folder,
                     const tCropRecord* crop, int halfTransparencyMode)
{
    const QString path = MediaPath(folder, maskFile);
    if (path.isEmpty())
        return;
    const QImage mask = LoadShapeImage(path, halfTransparencyMode, panel.width(), panel.height(), crop, keyColour);
    if (mask.isNull())
        return;
    const QRegion region = BitmapToRegion(mask, keyColour);
    if (!region.isEmpty())
        ApplyWindowRegion(panel, region);
}

// Builds one item and returns its panel, or null when there is no such item or nothing was built.
// The panel may be hidden, after a failed load for example. The item's file name and clip
// parameters hold expanded text during the call and are put back at the end, so that the page can
// be prepared again with other variable values.
QWidget* PreparePageItem(tVorlaneProduct& page, int index, TVorlaneFrm& form, int resizeMode,
                         const QString& mediaFolder, QWidget* parent)
{
    tDisplayItem* item = page.GetItem(index);
    if (!item)
        return nullptr;
    const QString ownName = item->filename;
    const QString ownClip = item->GetClipParams();
    const int kind = item->GetMediaKind() & 0x7F;
    tItemFrame f{page, index, form, parent ? parent : &form, platform::IncludeTrailingSlash(mediaFolder)};
    try {
        // A typed text keeps its variables: its builder expands it and keeps the raw text, so
        // that the text can be expanded again while the page runs (and is expanded only once).
        if (item->GetItemType() != itText)
            item->filename = form.Substitute(item->filename);
        // The kinds whose panel may be cut to a mask; for others the clip parameters are neither
        // expanded nor applied.
        const bool masked = kind == 1 || kind == 3 || kind == 4 || kind == 7 || kind == 10;
        if (masked)
            item->SetClipParams(form.Substitute(ownClip));
        f.hScale = page.width > 0 ? double(form.width()) / page.width : 1.0;
        f.vScale = page.height > 0 ? double(form.height()) / page.height : 1.0;
        // Text items get no path here; a text file's path is worked out by its own builder.
        const QString fileName = item->GetItemType() == itMedia ? item->GetMediaFileName() : QString();
        if (fileName.endsWith(QStringLiteral(".vln"), Qt::CaseInsensitive)) {
            // A plug-in in the program's own vln folder goes before one in the media folder. Just
            // the last part of the name is looked up there, so "tools/clock.vln" is first sought
            // as "clock.vln".
            const QString own = platform::ResolveUnder(platform::ExeFolder() + QStringLiteral("vln"), QFileInfo(fileName).fileName());
            f.mediaPath = !own.isEmpty() && QFileInfo::exists(own) ? own : MediaPath(f.mediaFolder, fileName);
        } else {
            f.mediaPath = MediaPath(f.mediaFolder, fileName);
        }
        f.resizeMode = resizeMode;
        // On a form of 1280 x 720 a page of 1920 x 1080 has the factor 2/3, so an item at x 300
        // with width 600 lands at 200 with width 400. Position and size are rounded separately.
        f.placed = QRect(RoundHalfEven(f.hScale * item->x), RoundHalfEven(f.vScale * item->y),
                         RoundHalfEven(item->w * f.hScale), RoundHalfEven(item->h * f.vScale));
        // Kinds 0, 2, 6 and 8 take no crop, and their margins stay zero.
        if (kind != 0 && kind != 2 && kind != 6 && kind != 8) {
            const tCrop c = item->GetCrop();
            f.crop = tCropRecord{c.left, c.top, c.right, c.bottom, c.applyToMask ? 1 : 0};
        }
        // Caught here as well, so that a panel made before the exception is still placed and shown
        // or hidden below.
        try {
            ProductFromDisplayItem(*item, f);
        } catch (...) {
        }
        if (f.panel) {
            // Has to come before the mask, which is made for the size the panel has then.
            f.panel->setGeometry(f.placed);
            f.panel->setVisible(f.show);
            if (f.show && !item->GetClipParams().isEmpty() && masked && item->GetItemType() == itMedia) {
                // 0 when half transparency is not allowed, otherwise 2 or 1 according to the
                // quality setting.
                const int half = form.Settings().Percent50Allowed ? (form.Settings().TransQuality ? 2 : 1) : 0;
                ApplyCutOutMask(*f.panel, item->GetClipParams(), uint32_t(item->GetClipNumber()), f.mediaFolder,
                                &f.crop, half);
            }
        }
    } catch (...) {
    }
    // Placed after the catch, so that an exception cannot leave expanded names in the page.
    item->filename = ownName;
    item->SetClipParams(ownClip);
    return f.panel;
}

// Returns false when a load error ends the preparation; the form is then covered in black. With
// preview set, errors do not stop the loop and the result is true, while the form's load error may
// remain set.
bool PreparePage(tVorlaneProduct& page, TVorlaneFrm& form, int resizeMode, const QString& mediaFolder, bool preview)
{
    const QString folder = platform::IncludeTrailingSlash(mediaFolder);
    form.LogDebug(999, QStringLiteral("Preparing Page [1]"));
    try {
        // A negative number would turn into a huge one as unsigned, so it is raised to 0 first. A
        // transition that cannot be created is dropped and does not count as a load error.
        form.SetTransition(slidane::CreateTransitionEffect(unsigned(std::max(0, page.transin)), page.transtime,
                                                           form.Settings().HighQualityTransitions));
    } catch (...) {
        form.SetTransition(nullptr);
    }
    // Sorted before indexes are used, as the loop below raises each panel over the ones before it.
    page.SortItemsByDepth();
    const QString pageTag = QString::number(page.id) + u'-' + page.pageId + u'-' + page.title;
    const QString background = form.Substitute(page.background).trimmed();
    QPalette palette = form.palette();
    // Black stays in place when no colour is given or the background picture is not found.
    palette.setColor(QPalette::Window, Qt::black);
    try {
        if (background.startsWith(QStringLiteral("COLOUR:"), Qt::CaseInsensitive)) {
            bool ok = false;
            // A decimal number after the 7 characters of "COLOUR:"; 16711680 has 255 in its third
            // byte and gives pure blue.
            const uint colour = background.mid(7).trimmed().toUInt(&ok);
            if (!ok) {
                form.Log(885, pageTag + QStringLiteral(" - Error setting background colour"));
                form.SetLoadError(true);
            } else {
                // Stored colours keep red in the low byte.
                palette.setColor(QPalette::Window, QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF));
            }
        } else if (!background.isEmpty()) {
            const QString path = IsResourceName(background) ? background : MediaPath(folder, background);
            // A background file that does not exist is passed over without a load error.
            if (IsResourceName(background) || (!path.isEmpty() && QFileInfo::exists(path))) {
                // The background is built as a temporary item covering the page in page units, so
                // PreparePageItem scales it to the form like the others. Without a page size the
                // form's own is used, where the factor is 1.
                auto temp = std::make_unique<tDisplayItem>();
                temp->SetMediaFileName(background);
                temp->x = 0;
                temp->y = 0;
                temp->w = page.width > 0 ? page.width : form.width();
                temp->h = page.height > 0 ? page.height : form.height();
                temp->depth = std::numeric_limits<qint32>::min();
                page.items.insert(page.items.begin(), std::move(temp));
                QWidget* panel = PreparePageItem(page, 0, form, resizeMode, folder, nullptr);
                if (panel)
                    panel->lower();
                // Taken out again before the loop below, which would otherwise build the
                // background twice and find the items' indexes moved by one.
                page.items.erase(page.items.begin());
            }
        }
    } catch (...) {
        form.Log(885, pageTag + QStringLiteral(" - Error loading background image."));
        form.SetLoadError(true);
    }
    // Without this the form would not paint the palette's background colour.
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
        // When this is set, an item's load error is logged and then cleared, and the page goes on
        // with the next item. An error left by the background is cleared here too.
        if (page.GetPageErrors())
            form.SetLoadError(false);
        // Later items are not built, as the page will not be shown.
        if (form.LoadError() && !preview)
            break;
    }
    if (form.LoadError() && !preview) {
        // Hides the panels built so far. The form is its parent and so deletes it.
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
