/*
 * Builds a demo project that a player can run: it writes the media, script and feed files, then
 * the project and page rows in the database, then the player's settings. MakeDemoProject drives
 * everything and stops at the first step that fails, with the reason in error. Pages come from the
 * kPages table, where each row names a build function that places items through a PageBuilder. The
 * script picks pages by their keys, so the keys in kPages and in WriteScript must match. The
 * player's settings come last, because they need the id of the saved project.
 */
#include "resources/demo/DemoProject.h"

#include "core/model/base/DatabaseSyncDBEngine.h"
#include "core/model/items/DisplayItem.h"
#include "core/model/items/ShapeSettings.h"
#include "core/model/items/TextEffects.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "core/plugins/PluginParams.h"
#include "platform/settings/IniFile.h"
#include "platform/files/Paths.h"
#include "platform/settings/SettingSecret.h"
#include "plugins/slidane/Slides.h"
#include "resources/demo/DemoMedia.h"
#include "scripts/VorlaneScriptEngine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QSaveFile>

#include <memory>
#include <vector>

namespace demo {
namespace {

// The page size is saved with the project and with each page. The build functions place their
// items with plain coordinates chosen for 1920 x 1080, so changing these two numbers alone does
// not move or scale any item.
constexpr int kPageWidth = 1920;
constexpr int kPageHeight = 1080;

// The project's folder in the program folder, and its three folders.
const QString kProjectFolder = QStringLiteral("demo");
const QString kMedia = QStringLiteral("media");
const QString kScripts = QStringLiteral("scripts");
const QString kHelpers = QStringLiteral("helpers");
// Holds the feed document. Unlike the media, scripts and helpers folders, it has no field in the
// project row.
const QString kFeed = QStringLiteral("feed");

// A project folder as the project row keeps it: relative to the program folder, in the stored
// form, so the program folder can move with its database.
QString StoredFolder(const QString& name)
{
    // StoredFolder("media") gives demo\media\, with backslashes and a closing one. MakeDemoProject
    // builds the paths for real file access separately, with forward slashes.
    return kProjectFolder + u'\\' + name + u'\\';
}

// Transition numbers of the player's list, by name.
enum Transition { Fade = 1, SlideUp = 2, SlideLeft = 3, PushLeft = 29, HorizontalBlinds = 35, CircleOut = 46 };

// A colour as stored in items: red in the low byte.
constexpr quint32 Colour(quint32 rgb)
{
    // Swaps the red and blue bytes and leaves green in place: 0xff9a5a becomes 0x5a9aff. Applying
    // it twice gives the first value back, so a colour must pass through it exactly once.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// The look of a text item, turned into a font and text effects by PageBuilder::Format. Colours
// here are 0xRRGGBB and are converted there, so do not pass them through Colour first. The
// constants below name their fields in the initialiser, which the language allows only in the
// order declared here.
struct TextStyle {
    int points = 40;
    bool bold = false;
    bool italic = false;
    quint32 rgb = 0xFFFFFF;
    int hAlign = 2;  // 0 left, 1 right, 2 centre
    int vAlign = 1;  // 0 top, 1 middle, 2 bottom
    bool outline = false;
    quint32 outlineRgb = 0x000000;
    int outlineWidth = 2;
    bool shadow = false;
    quint32 shadowRgb = 0x000000;
    int shadowDistance = 4;
};

// Adds items to a page from back to front: each call's item lies above those of the calls before.
class PageBuilder {
public:
    explicit PageBuilder(tVorlaneProduct& page) : page_(page) {}

    // A file of the media folder, shown as the kind its extension names: a picture, a video
    // played once, a Flash movie, a web page.
    void Media(const QString& file, QRect rect, const QString& name)
    {
        // NewItem takes the next depth, so the order of the calls in a build function decides what
        // covers what.
        auto item = NewItem(rect, name);
        item->SetMediaFileName(file);
        page_.AddItem(std::move(item));
    }

    // Animated pictures play for ever: the page's display time ends the page.
    void Gif(const QString& file, QRect rect, const QString& name)
    {
        auto item = NewItem(rect, name);
        item->SetMediaFileName(file);
        item->loopCount = item->initialLoopCount = 0;
        page_.AddItem(std::move(item));
    }

    void Text(const QString& text, QRect rect, const TextStyle& style, const QString& name)
    {
        auto item = NewItem(rect, name);
        // A text has no file: the prefix of its kind goes where a media item has its file name.
        // FeedTicker does the same with the prefix for a text source.
        item->SetFileName(tDisplayItem::DefaultPrefix(itText));
        item->SetText(text);
        Format(*item, style);
        page_.AddItem(std::move(item));
    }

    // A text that crawls in a direction (0 left, 1 right, 2 up, 3 down) at speed (ten thousandths of
    // a pixel a millisecond: 1000 is 100 pixels a second), starting again once it has passed.
    void MovingText(const QString& text, QRect rect, const TextStyle& style, int direction, int speed,
                    const QString& name)
    {
        auto item = NewItem(rect, name);
        item->SetFileName(tDisplayItem::DefaultPrefix(itText));
        item->SetText(text);
        Format(*item, style);
        // With speed 2500 the text moves 0.25 pixels a millisecond, or 250 a second, so a point on
        // it crosses a 1920 pixel box in about 7.7 seconds.
        item->SetTextMovement(Crawl(direction, speed));
        page_.AddItem(std::move(item));
    }

    // A ticker of a feed's stories, moving to the left.
    void FeedTicker(int feedId, QRect rect, const TextStyle& style, int speed, const QString& name)
    {
        auto item = NewItem(rect, name);
        item->SetFileName(tDisplayItem::DefaultPrefix(itTextSource));
        Format(*item, style);
        item->SetTextMovement(Crawl(0, speed));
        tExternalSource source;
        // The id is narrowed to 16 bits, so it has to lie between 0 and 65535. It must also be an
        // ID in the feed list, which WriteFeedList writes from the same constant.
        source.feedId = quint16(feedId);
        item->SetExternalSource(source);
        page_.AddItem(std::move(item));
    }

    // A media plug-in of the program folder's "vln" folder with the settings it keeps.
    void Plugin(const QString& file, const QByteArray& settings, QRect rect, const QString& name)
    {
        auto item = NewItem(rect, name);
        item->SetMediaFileName(file);
        // The settings arrive as the raw block the plug-in works with, such as the one from
        // SlideShow, and are encoded here. Callers must not encode them first.
        item->SetPluginParams(EncodePluginParams(settings));
        page_.AddItem(std::move(item));
    }

    void Shape(const tShapeSettings& shape, QRect rect, const QString& name)
    {
        auto item = NewItem(rect, name);
        item->SetShapeMode();
        item->SetShape(shape);
        page_.AddItem(std::move(item));
    }

private:
    // Shared by still texts, moving texts and the ticker, so all three read a TextStyle alike. It
    // starts from the default effects and replaces just the outline and shadow values that a
    // TextStyle holds; the other effects keep their defaults.
    static void Format(tDisplayItem& item, const TextStyle& style)
    {
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(style.points);
        font.setBold(style.bold);
        font.setItalic(style.italic);
        tTextEffects effects = DefaultTextEffects();
        effects.outlineOn = style.outline;
        effects.outlineColour = Colour(style.outlineRgb);
        effects.outlineWidth = style.outlineWidth;
        effects.shadowOn = style.shadow;
        effects.shadowColour = Colour(style.shadowRgb);
        effects.shadowDistance = style.shadowDistance;
        item.SetTextFormat(font, Colour(style.rgb), style.hAlign, false, effects, style.vAlign);
    }

    // Wrapping is what makes the text start again after it has passed. The direction and speed are
    // taken as given, in the units described at MovingText.
    static tTextMovement Crawl(int direction, int speed)
    {
        tTextMovement movement;
        movement.crawlOn = true;
        movement.wrap = true;
        movement.direction = quint8(direction);
        movement.speed = speed;
        return movement;
    }

    // Makes the item that each adding method starts from, with its box, name and depth set. The
    // caller owns it until it moves it into the page; an item that is not handed to AddItem is
    // destroyed, though its depth number stays used.
    std::unique_ptr<tDisplayItem> NewItem(QRect rect, const QString& name)
    {
        auto item = std::make_unique<tDisplayItem>();
        item->x = rect.x();
        item->y = rect.y();
        item->w = rect.width();
        item->h = rect.height();
        // Counted up before use: the first item of a page gets depth 1, the next 2, and so on.
        item->depth = ++depth_;
        item->name = name;
        return item;
    }

    // Borrowed, not owned: the page must outlive the builder. MakeDemoProject makes both in the
    // same pass of its loop, the page first.
    tVorlaneProduct& page_;
    int depth_ = 0;
};

// The base of each shape in the demo: a fill running from rgb1 to rgb2, with border and shadow
// left at their defaults. Giving the same colour twice makes a flat fill, as the stage frame and
// the ticker band do.
tShapeSettings Filled(uint8_t kind, quint32 rgb1, quint32 rgb2, int angle = 90)
{
    tShapeSettings s;
    s.kind = kind;
    s.fillOn = true;
    s.fillColour1 = Colour(rgb1);
    s.fillColour2 = Colour(rgb2);
    s.fillAngle = angle;
    return s;
}

// Takes the shape by value and returns the changed copy, so calls can be nested, as in
// WithShadow(WithBorder(Filled(...), ...)), and the caller's own shape stays as it was.
tShapeSettings WithBorder(tShapeSettings s, quint32 rgb, int width)
{
    s.borderOn = true;
    s.borderColour = Colour(rgb);
    s.borderWidth = width;
    return s;
}

// Gives each shape the same shadow, so that they look lit from one side. Works on a copy, like
// WithBorder.
tShapeSettings WithShadow(tShapeSettings s)
{
    s.shadowOn = true;
    s.shadowColour = Colour(0x101018);
    s.shadowDistance = 12;
    s.shadowAngle = 45;
    return s;
}

// The three base styles. Build functions that need a variation copy one and change the copy, so an
// edit here reaches each page that uses the style.
const TextStyle kHeadline{.points = 72, .bold = true, .shadow = true, .shadowRgb = 0x1a1a2a, .shadowDistance = 6};
const TextStyle kLine{.points = 34, .outline = true, .outlineRgb = 0x202040, .outlineWidth = 2};
const TextStyle kBar{.points = 26, .bold = true, .rgb = 0xFFFFFF, .hAlign = 0};

// The strip along the bottom of the time-of-day pages, with the rule that shows the page.
void InfoBar(PageBuilder& b, quint32 rgb1, quint32 rgb2, const QString& text)
{
    // Angle 0 instead of the default 90, so that the fill runs the other way from that of an
    // upright card.
    tShapeSettings bar = Filled(tShapeSettings::RoundedRectangle, rgb1, rgb2, 0);
    bar.cornerRadius = 36;
    b.Shape(WithShadow(bar), QRect(80, 930, 1760, 100), QStringLiteral("Info bar"));
    // The text box is 50 pixels narrower than the bar at each end (130 to 1790 inside 80 to 1840),
    // which keeps the left-aligned text clear of the rounded corners. It is added after the bar,
    // so it lies on top.
    b.Text(text, QRect(130, 930, 1660, 100), kBar, QStringLiteral("Info text"));
}

// One row of the kPages table. MakeDemoProject copies the plain values to the page and calls build
// to add the items. The key becomes the page's id, by which the script finds it. The display time
// is in seconds but the transition time in milliseconds. The strings are read as Latin-1, so keep
// them to plain characters.
struct PageSpec {
    const char* key;
    const char* title;
    const char* info;
    const char* background;
    int seconds;
    int transition;
    int transitionMs;
    void (*build)(PageBuilder&);
};

void BuildMorning(PageBuilder& b)
{
    b.Media(QStringLiteral("logo.png"), QRect(60, 50, 384, 120), QStringLiteral("Logo"));
    b.Gif(QStringLiteral("sun.gif"), QRect(1580, 60, 240, 240), QStringLiteral("Sun"));
    // The box spans the whole page width, so the centred text stands in the middle of the page
    // whatever its length.
    b.Text(QStringLiteral("Good morning"), QRect(0, 300, 1920, 200), kHeadline, QStringLiteral("Greeting"));
    b.Text(QStringLiteral("Fresh coffee and warm pastries until noon"), QRect(0, 500, 1920, 90), kLine,
           QStringLiteral("Offer"));
    InfoBar(b, 0xff9a5a, 0xd8553a, QStringLiteral("Shown on weekdays from 06:00 to 12:00"));
}

void BuildAfternoon(PageBuilder& b)
{
    b.Media(QStringLiteral("logo.png"), QRect(60, 50, 384, 120), QStringLiteral("Logo"));
    b.Media(QStringLiteral("landscape.jpg"), QRect(1060, 240, 720, 450), QStringLiteral("Landscape"));
    tShapeSettings star = WithBorder(Filled(tShapeSettings::Star, 0xffe14f, 0xff9a2a), 0xffffff, 4);
    star.starVariant = 7;  // six points
    // The star's box (860 to 1000 across, 300 to 440 down) lies inside the greeting's box, which
    // is added later. The text is therefore drawn over the star if the two meet.
    b.Shape(star, QRect(860, 300, 140, 140), QStringLiteral("Star"));
    // A copy of the headline style, aligned left. Its box ends at 1010, which leaves 50 pixels
    // before the picture at 1060.
    TextStyle left = kHeadline;
    left.hAlign = 0;
    b.Text(QStringLiteral("Good afternoon"), QRect(110, 280, 900, 180), left, QStringLiteral("Greeting"));
    TextStyle line = kLine;
    line.hAlign = 0;
    b.Text(QStringLiteral("Take a break: the terrace is open"), QRect(110, 470, 900, 90), line, QStringLiteral("Offer"));
    b.Gif(QStringLiteral("ball.gif"), QRect(560, 600, 200, 300), QStringLiteral("Ball"));
    InfoBar(b, 0x2a7fdb, 0x1a4f9b, QStringLiteral("Shown on weekdays from 12:00 to 18:00"));
}

void BuildEvening(PageBuilder& b)
{
    tShapeSettings halo = WithBorder(Filled(tShapeSettings::Ellipse, 0x3d1f5c, 0x0b1a3a, 90), 0xffd86b, 6);
    // Placed first, because both texts stand inside its box and would otherwise be covered.
    b.Shape(halo, QRect(560, 200, 800, 420), QStringLiteral("Halo"));
    TextStyle title = kHeadline;
    title.rgb = 0xffd86b;
    b.Text(QStringLiteral("Good evening"), QRect(560, 250, 800, 200), title, QStringLiteral("Greeting"));
    b.Text(QStringLiteral("Live music tonight from 20:00"), QRect(560, 450, 800, 100), kLine, QStringLiteral("Offer"));
    b.Gif(QStringLiteral("equalizer.gif"), QRect(830, 640, 260, 180), QStringLiteral("Equalizer"));
    InfoBar(b, 0x5c2f7c, 0x2b1640, QStringLiteral("Shown on weekdays from 18:00 to 06:00"));
}

void BuildWeekend(PageBuilder& b)
{
    tShapeSettings card = WithShadow(Filled(tShapeSettings::RoundedRectangle, 0xffffff, 0xe8f4ff, 90));
    card.cornerRadius = 60;
    // The card goes in before the texts, the sun and the ball. The sun overlaps its upper right
    // corner and the ball its lower left one, and both must lie above it.
    b.Shape(card, QRect(460, 220, 1000, 520), QStringLiteral("Card"));
    TextStyle title = kHeadline;
    title.rgb = 0x3a1c71;
    title.shadowRgb = 0xb0a0d0;
    b.Text(QStringLiteral("Happy weekend!"), QRect(460, 260, 1000, 200), title, QStringLiteral("Greeting"));
    TextStyle line = kLine;
    line.rgb = 0x1f6f68;
    line.outline = false;
    line.italic = true;
    b.Text(QStringLiteral("Brunch all day, Saturday and Sunday"), QRect(460, 470, 1000, 100), line,
           QStringLiteral("Offer"));
    b.Gif(QStringLiteral("sun.gif"), QRect(1380, 120, 240, 240), QStringLiteral("Sun"));
    b.Gif(QStringLiteral("ball.gif"), QRect(320, 640, 200, 300), QStringLiteral("Ball"));
    // Centred by hand: 768 plus half of 384 is 960, the middle of the page. The logo takes the
    // lower part of this page, which has no info bar.
    b.Media(QStringLiteral("logo.png"), QRect(768, 800, 384, 120), QStringLiteral("Logo"));
}

void BuildGallery(PageBuilder& b)
{
    TextStyle title = kHeadline;
    title.points = 54;
    b.Text(QStringLiteral("Shapes and motion"), QRect(0, 40, 1920, 140), title, QStringLiteral("Title"));
    const struct {
        uint8_t kind;
        quint32 from, to;
        const char* name;
    } shapes[] = {
        {tShapeSettings::Rectangle, 0xff5d73, 0xc2304a, "Rectangle"},
        {tShapeSettings::Triangle, 0xffd14f, 0xe09a1a, "Triangle"},
        {tShapeSettings::RightTriangle, 0xff9a5a, 0xd8553a, "Right triangle"},
        {tShapeSettings::Octagon, 0x7cffb2, 0x2fb36a, "Octagon"},
        {tShapeSettings::RoundedRectangle, 0x6ec6ff, 0x2a7fdb, "Rounded rectangle"},
        {tShapeSettings::Ellipse, 0xc58cff, 0x7a3fd0, "Ellipse"},
        {tShapeSettings::Star, 0xffffff, 0xffd14f, "Star"},
    };
    // Drives both the place and the fill angle: the seven shapes start at 130, 375 and so on up to
    // 1600, the last ending at 1800, while their angles go from 0 to 270 in steps of 45. An eighth
    // shape would start at 1845 and run off the page.
    int column = 0;
    for (const auto& s : shapes) {
        tShapeSettings shape = WithShadow(WithBorder(Filled(s.kind, s.from, s.to, 45 * column), 0xffffff, 3));
        shape.starVariant = 7;      // six points
        if (s.kind == tShapeSettings::Triangle)
            shape.rotation = 270;   // pointing up
        // The name is Latin-1 text from the table and serves as the item's name.
        b.Shape(shape, QRect(130 + column * 245, 300, 200, 200), QString::fromLatin1(s.name));
        ++column;
    }
    // A line is drawn upright, as long as its box's shorter side; turned to lie under the shapes.
    tShapeSettings line = Filled(tShapeSettings::Line, 0xffffff, 0xffffff);
    line.lineWidth = 6;
    // The square box has its middle at 560 down the page (160 plus half of 800), so the turned
    // line lies there, 60 pixels below the shapes, which end at 500. It runs from 560 to 1360
    // across.
    line.rotation = 90;
    b.Shape(line, QRect(560, 160, 800, 800), QStringLiteral("Line"));
    b.Gif(QStringLiteral("clock.gif"), QRect(300, 680, 220, 220), QStringLiteral("Clock"));
    b.Gif(QStringLiteral("equalizer.gif"), QRect(830, 700, 260, 180), QStringLiteral("Equalizer"));
    b.Gif(QStringLiteral("ball.gif"), QRect(1400, 640, 200, 300), QStringLiteral("Ball"));
}

// ---- pages of the other item kinds ----------------------------------------------------------

// The demo feed's number in the feed helper's list.
constexpr int kDemoFeedId = 1;

// Where the video, the web page, the movie and the slide show stand: 1280 x 720 in the middle.
const QRect kStage(320, 180, 1280, 720);

// The title's box ends at 170, just above the stage frame, which starts at 174. A taller title
// would run into the frame.
void PageTitle(PageBuilder& b, const QString& title)
{
    TextStyle style = kHeadline;
    style.points = 54;
    b.Text(title, QRect(0, 30, 1920, 140), style, QStringLiteral("Title"));
}

// A plain frame behind an item on the stage, so that the item stands out from the background.
void StageFrame(PageBuilder& b)
{
    const tShapeSettings frame = Filled(tShapeSettings::Rectangle, 0x0c0f15, 0x0c0f15);
    // The frame reaches 6 pixels beyond the stage on each side: 1292 x 732 from 314, 174. Its
    // lower edge at 906 stays above the info bar, which starts at 930. It must be added before the
    // item it frames, or it would cover it.
    b.Shape(WithBorder(frame, 0xf4f6ff, 4), kStage.adjusted(-6, -6, 6, 6), QStringLiteral("Frame"));
}

// A page whose item, a file of the media folder, stands framed in the middle.
void StagePage(PageBuilder& b, const char* title, const char* file, quint32 rgb1, quint32 rgb2, const char* info)
{
    PageTitle(b, QLatin1String(title));
    StageFrame(b);
    // The title also serves as the item's name.
    b.Media(QLatin1String(file), kStage, QLatin1String(title));
    InfoBar(b, rgb1, rgb2, QLatin1String(info));
}

void BuildVideo(PageBuilder& b)
{
    // This page has a display time of 0 in kPages, so the length of the clip, not the table,
    // decides how long it stays.
    StagePage(b, "Video", kDemoVideo, 0x2a7fdb, 0x1a4f9b, "A video item: the page ends when its clip has played");
}

void BuildWeb(PageBuilder& b)
{
    StagePage(b, "Web page", kDemoWebPage, 0x3b1d5e, 0x222f4f,
              "A web page item: an HTML file of the project's media folder");
}

void BuildFlash(PageBuilder& b)
{
    StagePage(b, "Flash movie", kDemoMovie, 0xc2304a, 0x6b1a2a,
              "A Flash item: a movie of the media folder, stretched to its box");
}

void BuildMoving(PageBuilder& b)
{
    PageTitle(b, QStringLiteral("Moving text"));
    tShapeSettings band = WithShadow(Filled(tShapeSettings::Rectangle, 0x222f4f, 0x3b1d5e, 0));
    // The band and the crawling text share one box, so a change to one rectangle must be made to
    // the other as well.
    b.Shape(band, QRect(0, 250, 1920, 160), QStringLiteral("Band"));
    TextStyle crawl = kHeadline;
    crawl.points = 60;
    crawl.shadow = false;
    crawl.rgb = 0xffd14f;
    b.MovingText(QStringLiteral("Moving text crawls across the page, and starts again once it has passed"),
                 QRect(0, 250, 1920, 160), crawl, 0, 2500, QStringLiteral("Crawl left"));
    tShapeSettings card = WithShadow(Filled(tShapeSettings::RoundedRectangle, 0xffffff, 0xe8f4ff, 90));
    card.cornerRadius = 40;
    b.Shape(card, QRect(560, 480, 800, 400), QStringLiteral("Card"));
    TextStyle lines = kLine;
    lines.rgb = 0x3a1c71;
    lines.outline = false;
    // The box lies inside the card by 40 pixels at the sides and 20 at the top and bottom, so the
    // lines appear and vanish within the card. Direction 2 is up, and speed 800 is 80 pixels a
    // second.
    b.MovingText(QStringLiteral("It can move up,\nor down,\nleft or right,\nat its own speed."),
                 QRect(600, 500, 720, 360), lines, 2, 800, QStringLiteral("Crawl up"));
    InfoBar(b, 0x1f6f68, 0x0f3f38, QStringLiteral("Moving text items: a direction and a speed of their own"));
}

void BuildTicker(PageBuilder& b)
{
    PageTitle(b, QStringLiteral("Feed ticker"));
    TextStyle caption = kLine;
    caption.points = 30;
    b.Text(QStringLiteral("The feed's current story, as a still text:"), QRect(0, 300, 1920, 80), caption,
           QStringLiteral("Caption"));
    TextStyle story = kHeadline;
    story.points = 44;
    story.rgb = 0xffd14f;
    // For feed 1 this gives $$_rss[1,0,title]. The number comes from kDemoFeedId, so this text and
    // the ticker below follow the same feed.
    b.Text(QStringLiteral("$$_rss[%1,0,title]").arg(kDemoFeedId), QRect(80, 400, 1760, 180), story,
           QStringLiteral("Story title"));
    tShapeSettings band = WithShadow(Filled(tShapeSettings::Rectangle, 0x101018, 0x101018));
    // Stands where other pages have their info bar. It spans the full width, so that the ticker's
    // text runs from edge to edge.
    b.Shape(band, QRect(0, 900, 1920, 110), QStringLiteral("Ticker band"));
    TextStyle ticker = kBar;
    ticker.points = 36;
    b.FeedTicker(kDemoFeedId, QRect(0, 900, 1920, 110), ticker, 2000, QStringLiteral("Ticker"));
}

// The slide show: every slide for two seconds with a transition of its own; one pass, then the
// show finishes its page.
QByteArray SlideShow()
{
    slidane::TSlideList slides;
    // One transition for each slide, indexed by n - 1 because slide numbers start at 1. If
    // kDemoSlideCount is raised, add entries here: the language fills missing ones with 0. If it
    // is lowered, the surplus entries do not compile.
    const quint8 transitions[kDemoSlideCount] = {Fade, SlideLeft, CircleOut, PushLeft};
    for (int n = 1; n <= kDemoSlideCount; ++n) {
        slidane::TSlide slide;
        slide.FileName = DemoSlideFile(n);
        slide.Schedule = 1;  // always
        slide.DisplayTime = 2;
        slide.TransitionNumber = transitions[n - 1];
        slide.TransitionTime = 600;
        slides.Add(slide);
    }
    slidane::TSlidaneParams block{};
    block.LoopCount = 1;
    // Four slides of two seconds take about 8 seconds plus transitions, so the show ends the page
    // well before the 20 seconds given for it in kPages.
    block.LoopEndAction = 2;  // "FINISH": the page ends with the show
    return slidane::WriteParameterData(block, slides);
}

void BuildSlides(PageBuilder& b)
{
    PageTitle(b, QStringLiteral("Slide show"));
    StageFrame(b);
    b.Plugin(QStringLiteral("Slidane.vln"), SlideShow(), kStage, QStringLiteral("Slides"));
    InfoBar(b, 0xff9a5a, 0xd8553a, QStringLiteral("A plug-in item: Slidane shows its slides, then ends the page"));
}

const PageSpec kPages[] = {
    {"morning", "Good morning", "Weekday mornings", "morning.jpg", 7, Fade, 1000, BuildMorning},
    {"afternoon", "Good afternoon", "Weekday afternoons", "afternoon.jpg", 6, PushLeft, 800, BuildAfternoon},
    {"evening", "Good evening", "Weekday evenings and nights", "evening.jpg", 8, CircleOut, 1000, BuildEvening},
    {"weekend", "Happy weekend", "Saturdays and Sundays", "weekend.jpg", 7, HorizontalBlinds, 900, BuildWeekend},
    {"gallery", "Shapes and motion", "Every day, between the others", "studio.jpg", 5, SlideLeft, 700, BuildGallery},
    // Every day, after the gallery: one page of each other kind of item.
    {"video", "Video", "Every day", "studio.jpg", 0, Fade, 800, BuildVideo},  // until the clip ends
    {"web", "Web page", "Every day", "evening.jpg", 8, PushLeft, 800, BuildWeb},
    {"flash", "Flash movie", "Every day", "studio.jpg", 8, CircleOut, 900, BuildFlash},
    {"moving", "Moving text", "Every day", "afternoon.jpg", 8, SlideUp, 700, BuildMoving},
    {"ticker", "Feed ticker", "Every day", "evening.jpg", 10, Fade, 800, BuildTicker},
    {"slides", "Slide show", "Every day", "weekend.jpg", 20, HorizontalBlinds, 900, BuildSlides},
};

// ---- the start-up script -------------------------------------------------------------------

enum Days : unsigned { kWeekdays = 0x3E, kWeekend = 0x41, kEveryDay = 0x7F };  // bit 0 Sunday .. bit 6 Saturday

// Makes a script line that shows one page on the given days and hours. Bit 0 of days goes to
// DaysOfWeek[1], Sunday, and bit 6 to DaysOfWeek[7], Saturday; entry 0 is not touched. Hours 0 to
// 24 mark the whole day, while two equal hours mark nothing.
std::unique_ptr<TVorlaneScriptLine> PageLine(const QString& key, unsigned days, int fromHour, int toHour)
{
    auto line = std::make_unique<TVorlaneScriptLine>();
    line->SetPageID(key);
    for (int day = 1; day <= 7; ++day)
        line->DaysOfWeek[size_t(day)] = (days >> (day - 1)) & 1;
    // Quarter hours from fromHour up to (not including) toHour, wrapping past midnight.
    for (int q = 0; q < 96; ++q) {
        // For 18 to 6, quarter 23 is hour 5 and is marked, quarter 24 is hour 6 and is not, and
        // marking resumes at quarter 72, hour 18.
        const int hour = q / 4;
        line->QuarterHours[size_t(q)] = fromHour <= toHour ? hour >= fromHour && hour < toHour
                                                            : hour >= fromHour || hour < toHour;
    }
    return line;
}

// Builds the whole script in memory and then saves it. Each key used here must be a key of kPages,
// since it is how the line refers to its page.
bool WriteScript(const QString& file, QString& error)
{
    tVorlaneScript script;
    script.Name = QStringLiteral("Vorlane Demo");
    script.Notes = QStringLiteral("A page for the time of day on weekdays, the weekend page on Saturdays and "
                                  "Sundays, and between them the gallery and a page of each other kind of item.");
    // At any moment one of the first four lines plays, so the pages of every day come between its pages.
    script.AddLine(PageLine(QStringLiteral("morning"), kWeekdays, 6, 12));
    script.AddLine(PageLine(QStringLiteral("afternoon"), kWeekdays, 12, 18));
    // Days and hours are marked separately, so the hours after midnight belong to the same
    // weekdays: this line covers Monday from 00:00 to 06:00, while the early hours of Saturday
    // fall to the weekend line.
    script.AddLine(PageLine(QStringLiteral("evening"), kWeekdays, 18, 6));
    script.AddLine(PageLine(QStringLiteral("weekend"), kWeekend, 0, 24));
    // These lines carry all days and all hours. A new page in kPages needs its key in this list,
    // or a line of its own, to be shown by the script.
    for (const char* key : {"gallery", "video", "web", "flash", "moving", "ticker", "slides"})
        script.AddLine(PageLine(QLatin1String(key), kEveryDay, 0, 24));
    if (!script.SaveToFile(file)) {
        error = QStringLiteral("Cannot write the script %1").arg(file);
        return false;
    }
    return true;
}

// ---- database rows -------------------------------------------------------------------------

// The demo project's row: the first project of that name, others of that name deleted, or a new one.
tVorlaneProject* DemoProjectRow(tVorlaneSession& session)
{
    // The list serves to find the id to keep; the row returned is a separate object, loaded afresh
    // below.
    const auto projects = session.TakeOver(session.GetProjectList());
    int keep = 0;
    for (int i = 0; i < projects->Count(); ++i) {
        tVorlaneProject* project = projects->GetItem(i);
        // The comparison is exact, including upper and lower case, so projects with merely similar
        // names are left alone.
        if (project->name != QLatin1String(kDemoProjectName))
            continue;
        if (keep == 0)
            keep = project->id;
        else
            project->Delete();
    }
    // With keep still 0 this stays an unsaved project, and the caller's Save gives it an id. With
    // an id found, the row is loaded first, so the fields that the caller does not set keep their
    // stored values. Null means that the load failed.
    auto* project = new tVorlaneProject(&session);  // registered: the session owns it
    if (keep != 0 && !project->Load(keep))
        return nullptr;
    return project;
}

// Stops at the first page that cannot be deleted; the ones deleted before it are not put back. A
// project without pages counts as success.
bool ClearPages(tVorlaneSession& session, int projectId)
{
    const auto pages = session.TakeOver(session.GetProductList(projectId));
    for (int i = 0; i < pages->Count(); ++i)
        if (!pages->GetItem(i)->Delete())
            return false;
    return true;
}

// Adds the database's own message to what, or returns what alone when there is no SQL session.
// Callers use it straight after the failing step, as the message is the session's last error.
QString SqlError(tVorlaneSession& session, const QString& what)
{
    tSQLSession* sql = session.GetSQLSession();
    return what + (sql ? QStringLiteral(": ") + sql->LastError() : QString());
}

// The feed helper's list, beside the programs: the one demo feed, at the address the demo serves it.
bool WriteFeedList(const QString& programFolder, const QString& feedUrl, QString& error)
{
    const QString file = platform::IncludeTrailingSlash(programFolder) + QStringLiteral("RSSMediaList.ini");
    // Starts from an empty list, so sections left by earlier feeds do not remain beside item_0.
    QFile::remove(file);
    platform::IniFile ini(file);
    ini.BeginUpdate();
    const QString section = QStringLiteral("item_0");
    // The same number that the ticker page uses to name its feed; the two must agree.
    ini.WriteInteger(section, QStringLiteral("ID"), kDemoFeedId);
    ini.WriteString(section, QStringLiteral("Name"), QStringLiteral("Vorlane Demo headlines"));
    ini.WriteString(section, QStringLiteral("URL"), feedUrl);
    ini.WriteInteger(section, QStringLiteral("Frequency"), 5);
    if (!ini.EndUpdate()) {
        error = QStringLiteral("Cannot write the feed list: %1").arg(ini.LastError());
        return false;
    }
    return true;
}

// The feed helper goes into the project's helpers folder, where the player starts what it finds.
// A copy, not a link: the player starts only the programs that are files of the folder.
bool PlaceFeedHelper(const QString& program, const QString& helpersFolder, QString& error)
{
    const QString target = helpersFolder + QFileInfo(program).fileName();
    // QFile::copy does not overwrite, so a copy from an earlier run has to go first.
    QFile::remove(target);
    // The canonical path follows links to the real program, so a link given as the program still
    // ends up as a copy. It is empty when the file does not exist, but the check before it has
    // failed by then.
    if (!QFileInfo(program).isExecutable() || !QFile::copy(QFileInfo(program).canonicalFilePath(), target)) {
        error = QStringLiteral("Cannot place the feed helper %1 in %2").arg(program, helpersFolder);
        return false;
    }
    return true;
}

// QSaveFile writes to a temporary file and puts it in place on commit. If opening, writing or
// committing fails, a feed file from an earlier run stays as it was. A short write counts as a
// failure too.
bool WriteFeedFile(const QString& file, QString& error)
{
    QSaveFile out(file);
    const QByteArray doc = DemoFeedDocument();
    if (!out.open(QIODevice::WriteOnly) || out.write(doc) != doc.size() || !out.commit()) {
        error = QStringLiteral("Cannot write the feed %1").arg(file);
        return false;
    }
    return true;
}

// Points the player at the demo project and its database. Unlike WriteFeedList it does not remove
// the file first, as the player's other settings live there too.
bool WritePlayerSettings(const DemoSettings& settings, int projectId, QString& error)
{
    const QString file = platform::IncludeTrailingSlash(settings.programFolder) + QStringLiteral("vorlane.ini");
    platform::IniFile ini(file);
    // All keys in one write, which either reaches the disk whole or is reported.
    ini.BeginUpdate();
    const QString section = QStringLiteral("Settings");
    ini.WriteInteger(section, QStringLiteral("project"), projectId);
    // The server and port share one setting, in the form ServerText gives.
    ini.WriteString(section, QStringLiteral("mysqlserver"), ServerText(settings.host, settings.port));
    ini.WriteString(section, QStringLiteral("mysqluser"), settings.user);
    // The player reads the password sealed as its own saves write it; a password that cannot be
    // sealed is not written at all, so the file never holds it in plain text.
    QString sealError;
    if (!platform::WriteSecretSetting(ini, section, QStringLiteral("mysqlpass"), settings.password, sealError)) {
        error = QStringLiteral("Cannot store the database password in %1: %2").arg(file, sealError);
        return false;
    }
    // A project switch waiting from an update would take the player elsewhere.
    ini.WriteInteger(QStringLiteral("vlnupdate"), QStringLiteral("newprojectid"), 0);
    if (!ini.EndUpdate()) {
        error = QStringLiteral("Cannot write vorlane.ini: %1").arg(ini.LastError());
        return false;
    }
    return true;
}

}  // namespace

// Port 3307 is left out and any other is appended: host db gives db with port 3307 and db:3306
// with port 3306. Used for the player's setting and for the error message about the server.
QString ServerText(const QString& host, quint16 port)
{
    return port == 3307 ? host : host + u':' + QString::number(port);
}

// Works in a fixed order: files, schemas, project row, pages, player settings. A failure returns
// at once without undoing the earlier steps, and made may then be partly filled. The player's
// settings are reached only when all pages are saved, so a failed run does not switch the player
// to an unfinished project.
bool MakeDemoProject(const DemoSettings& settings, DemoProject& made, QString& error)
{
    const QString root = platform::IncludeTrailingSlash(settings.programFolder) + kProjectFolder + u'/';
    made.mediaFolder = root + kMedia + u'/';
    made.scriptsFolder = root + kScripts + u'/';
    made.scriptFile = made.scriptsFolder + QLatin1String(kDemoScriptName);
    const QString helpersFolder = root + kHelpers + u'/';
    made.feedFile = root + kFeed + QStringLiteral("/headlines.xml");
    // The media folder is not in this list because WriteDemoMedia makes its own. Folders that
    // already exist are fine, as mkpath succeeds for them.
    for (const QString& folder : {made.scriptsFolder, helpersFolder, root + kFeed})
        if (!QDir().mkpath(folder)) {
            error = QStringLiteral("Cannot make the folder %1").arg(folder);
            return false;
        }
    if (!WriteDemoMedia(made.mediaFolder, error) || !WriteScript(made.scriptFile, error) ||
        !WriteFeedFile(made.feedFile, error))
        return false;
    // Without a feed address both the feed list and the helper are skipped. The ticker page and
    // its script line are still made.
    if (!settings.feedUrl.isEmpty() && (!WriteFeedList(settings.programFolder, settings.feedUrl, error) ||
                                        !PlaceFeedHelper(settings.feedHelper, helpersFolder, error)))
        return false;

    // Must come before the schema installs and the session, as those are given the host but no
    // port.
    tSQLSession::SetDefaultPort(settings.port);
    QString reason;
    if (!InstallMainSchema(settings.host, settings.user, settings.password, reason) ||
        !InstallLoginsSchema(settings.host, settings.user, settings.password, reason)) {
        error = QStringLiteral("Cannot install the database schemas: ") + reason;
        return false;
    }
    tVorlaneSession session(settings.host, settings.user, settings.password);
    if (!session.GetSQLSession()) {
        error = QStringLiteral("Cannot reach the database server at %1").arg(ServerText(settings.host, settings.port));
        return false;
    }
    // Owned by the session, so it is not deleted here and must not be used after the session ends.
    tVorlaneProject* project = DemoProjectRow(session);
    if (!project) {
        error = SqlError(session, QStringLiteral("Cannot read the demo project"));
        return false;
    }
    project->name = QLatin1String(kDemoProjectName);
    project->media = StoredFolder(kMedia);
    project->scripts = StoredFolder(kScripts);
    project->helpers = StoredFolder(kHelpers);
    project->startmode = 2;  // play a script
    project->startstr = QLatin1String(kDemoScriptName);
    project->nopagemode = 0;
    project->stilltheremode = 0;
    project->pagenotfoundtime = 5;
    project->stilltheretime = 10;
    project->transtime = 800;
    project->productwidth = kPageWidth;
    project->productheight = kPageHeight;
    project->notes = QStringLiteral("Made by vln_mkdemo; running it again replaces this project.");
    // The id is checked as well, because the pages and the player's settings refer to the project
    // by it.
    if (!project->Save() || project->id <= 0) {
        error = SqlError(session, QStringLiteral("Cannot save the demo project"));
        return false;
    }
    made.projectId = project->id;
    // Runs before the new pages are saved, or it would delete them too. It matters when an
    // existing project is used again; a new one has no pages yet.
    if (!ClearPages(session, project->id)) {
        error = SqlError(session, QStringLiteral("Cannot remove the old demo pages"));
        return false;
    }

    // The caller may pass the same object again, so keys from an earlier run are dropped first.
    made.pageKeys.clear();
    for (const PageSpec& spec : kPages) {
        const auto owned = session.TakeOver(new tVorlaneProduct(&session));
        tVorlaneProduct& page = *owned;
        page.project = project->id;
        page.pageId = QLatin1String(spec.key);
        page.title = QLatin1String(spec.title);
        page.info = QLatin1String(spec.info);
        page.background = QLatin1String(spec.background);
        page.time = spec.seconds;
        page.width = kPageWidth;
        page.height = kPageHeight;
        page.transin = spec.transition;
        page.transtime = spec.transitionMs;
        page.ontimeout = QStringLiteral("0");
        // A new builder for each page, so depths start at 1 again.
        PageBuilder builder(page);
        // The items are added before Save, which then stores the page as built.
        spec.build(builder);
        if (!page.Save()) {
            error = SqlError(session, QStringLiteral("Cannot save the page %1").arg(page.pageId));
            return false;
        }
        // A key is listed only once its page is saved, so after a failure pageKeys holds just the
        // pages that were written, in table order.
        made.pageKeys << page.pageId;
    }

    return WritePlayerSettings(settings, project->id, error);
}

}  // namespace demo
