// The designer's hover information: where its two controls go, when they show, and what they say.
#include "editor/designer/VorlaneInfoOverlay.h"

#include "core/controls/forms/MiniIcons.h"
#include "core/controls/items/TransparentImagePanel.h"
#include "core/controls/items/TransparentLabel.h"
#include "core/model/items/DisplayItem.h"
#include "editor/library/plugins/VLNMenu.h"
#include "testsupport/screen/DialogDriver.h"
#include "testsupport/screen/TextInk.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPainter>
#include <QThread>

#include <memory>

namespace {

// For itText the file argument becomes the item's text; for the other types it becomes the media
// file name, and an empty one is not set at all.
std::unique_ptr<tDisplayItem> OverlayItem(int type, const QString& name, const QString& file = QString())
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(type);
    item->name = name;
    if (type == itText)
        item->SetText(file);
    else if (!file.isEmpty())
        item->SetMediaFileName(file);
    return item;
}

// A surface with the item icons of the designer.
class InfoOverlayTest : public ::testing::Test {
protected:
    // The icons are loaded before the overlay is made, because its constructor reads their width
    // and height to size the icon panel.
    void SetUp() override
    {
        surface.resize(640, 400);
        LoadMiniIcons(icons, 0);
        overlay = std::make_unique<tInfoOverlay>(&icons, &surface);
    }

    // Handles events until the label shows; the milliseconds since start, or -1 after 5 s.
    qint64 MsUntilShown(const QElapsedTimer& start) const
    {
        // isVisibleTo asks whether the label would show if the surface did; isVisible would stay
        // false while the surface itself is not shown. Handling events in each pass is what lets
        // the timer fire.
        while (!overlay->Label()->isVisibleTo(&surface)) {
            if (start.elapsed() > 5000)
                return -1;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return start.elapsed();
    }

    // The order matters: members die in reverse, so the overlay goes first, while the surface that
    // parents its controls and the icon list it points to still exist.
    QWidget surface;
    TImageList icons;
    std::unique_ptr<tInfoOverlay> overlay;
};

TEST_F(InfoOverlayTest, StartsHiddenWithAnOutlinedWhiteStripThatLetsTheMouseThrough)
{
    tTransparentOverlayLabel* label = overlay->Label();
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->isVisibleTo(&surface));
    EXPECT_FALSE(overlay->IconPanel()->isVisibleTo(&surface));
    EXPECT_FALSE(label->isEnabled());
    EXPECT_FALSE(overlay->IconPanel()->isEnabled());
    EXPECT_TRUE(label->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(label->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(label->font().pointSize(), 10);
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(overlay->IconPanel()->size(), QSize(icons.Width, icons.Height));
    EXPECT_EQ(overlay->Timer().interval(), 400);
    EXPECT_FALSE(overlay->Timer().isActive());
}

// Follows one overlay through resting, showing, changing item and stopping. The clock starts just
// before ShowAt arms the timer, so the measured time can't be shorter than the delay.
TEST_F(InfoOverlayTest, RestingOnOneItemShowsItOnceAfterTheDelayAndAnotherItemStartsAgain)
{
    QElapsedTimer clock;
    clock.start();
    overlay->ShowAt(10, 20, 210, 120, true, "A");
    EXPECT_FALSE(overlay->Label()->isVisibleTo(&surface));
    // The pointer moves within the item: the delay runs on from where it was.
    QThread::msleep(200);
    // The sleep handles no events, so the timer can't fire during it; it only uses up about 200 of
    // the 400 ms. The limit of 330 lies between the 200 or so left by a running delay and the 400
    // of a fresh one.
    overlay->ShowAt(10, 20, 210, 120, true, "A");
    EXPECT_TRUE(overlay->Timer().isActive());
    // A restarted delay would have about 400 ms left.
    EXPECT_LE(overlay->Timer().remainingTime(), 330) << "moving within the item restarted the delay";
    const qint64 shown = MsUntilShown(clock);
    EXPECT_GE(shown, 400);
    EXPECT_TRUE(overlay->IconPanel()->isVisibleTo(&surface));
    EXPECT_FALSE(overlay->Timer().isActive());
    // Still on the item: it stays.
    overlay->ShowAt(10, 20, 210, 120, true, "A");
    EXPECT_TRUE(overlay->Label()->isVisibleTo(&surface));

    // Onto another item: hidden at once, shown again a whole delay later.
    clock.restart();
    // The repeated call for A armed the timer again after Reveal had stopped it, so ShowAt must
    // drop that delay through Hide before it starts the one for B.
    overlay->ShowAt(300, 20, 500, 120, true, "B");
    EXPECT_GT(overlay->Timer().remainingTime(), 330);
    EXPECT_FALSE(overlay->Label()->isVisibleTo(&surface));
    EXPECT_FALSE(overlay->IconPanel()->isVisibleTo(&surface));
    EXPECT_GE(MsUntilShown(clock), 400);
    EXPECT_EQ(overlay->Label()->Text(), "B");

    // The same place with another text counts as another item too.
    overlay->ShowAt(300, 20, 500, 120, true, "C");
    EXPECT_FALSE(overlay->Label()->isVisibleTo(&surface));
    // start off: hidden, no delay armed.
    overlay->ShowAt(300, 20, 500, 120, false, "C");
    // Place and text are the same as in the call before, so start alone makes ShowAt hide the
    // overlay and drop the delay.
    EXPECT_FALSE(overlay->Timer().isActive());
    EXPECT_FALSE(overlay->Label()->isVisibleTo(&surface));
}

// The strip's top is the bottom edge less 20, whatever the item's top: for -30, 5, 70, 65 it is 65
// - 20 = 45, and the width is 70 + 30 = 100. Negative coordinates pass through unchanged.
TEST_F(InfoOverlayTest, TheStripRunsAlongTheBottomEdgeAndAboveTheTopOfALowItem)
{
    struct Case {
        int left, top, right, bottom;
        QRect strip;
    } cases[] = {
        {10, 20, 210, 120, QRect(10, 100, 200, 20)},
        {-30, 5, 70, 65, QRect(-30, 45, 100, 20)},
        {10, 50, 110, 60, QRect(10, 40, 100, 20)},  // 10 high: starts 10 pixels above the item
    };
    for (const Case& c : cases) {
        overlay->ShowAt(c.left, c.top, c.right, c.bottom, true, "x");
        EXPECT_EQ(overlay->Label()->geometry(), c.strip) << c.left << "," << c.top;
        EXPECT_EQ(overlay->IconPanel()->pos(), QPoint(c.left, c.top));
    }
}

// A blank name still leaves the space before the bracket, because that space belongs to the file
// part. For itText the third column is the typed text, which must not turn up in the strip;
// itTextFile has a file set, but only media items show one.
TEST(InfoOverlayTexts, NameAndMediaFile)
{
    struct Case {
        int type;
        const char* name;
        const char* file;
        const char* text;
    } cases[] = {
        {itMedia, "Logo", "pics\\logo.png", "Logo [pics\\logo.png]"},
        {itMedia, "   ", "pics\\logo.png", " [pics\\logo.png]"},
        {itMedia, "", "", ""},
        {itMedia, "Logo", "  ", "Logo"},
        {itText, "Headline", "Hello", "Headline"},
        {itText, "  ", "Hello", ""},
        {itTextFile, "News", "news.txt", "News"},
        {itMedia, " Clip ", "clip.mpg", " Clip  [clip.mpg]"},
    };
    for (const Case& c : cases) {
        const auto item = OverlayItem(c.type, c.name, c.file);
        EXPECT_EQ(ItemOverlayText(*item), QString::fromUtf8(c.text)) << c.name << "|" << c.file;
    }
}

// The media rows rely on SetMediaFileName deriving the kind from the file extension; a.xyz matches
// no case and falls to 9.
TEST(InfoOverlayTexts, IconIndexByKind)
{
    struct Case {
        int type;
        const char* file;
        int index;
    } cases[] = {
        {itText, "", 0},          {itTextFile, "a.txt", 1}, {itTextSource, "", 1},   {itMedia, "a.jpg", 2},
        {itMedia, "a.gif", 2},    {itMedia, "a.wav", 3},    {itMedia, "a.avi", 4},   {itMedia, "a.flv", 4},
        {itMedia, "a.swf", 5},    {itMedia, "a.mov", 6},    {itMedia, "a.vln", 7},   {itMedia, "a.html", 8},
        {itMedia, "a.xyz", 9},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemIconIndex(*OverlayItem(c.type, "i", c.file)), c.index) << c.file;
    auto shape = OverlayItem(itMedia, "s");
    shape->SetShapeMode();
    EXPECT_EQ(ItemIconIndex(*shape), 10);
}

// ShowItem can add an entry to the plug-in list, which is shared beyond this test, so the list is
// cleared at both ends. The first clear also makes sure that the entry found later was added here.
TEST_F(InfoOverlayTest, ItemsShowTheirListIconAndAMissingPlugInThePlaceholder)
{
    ClearPluginInfoList();
    auto picture = OverlayItem(itMedia, "Logo", "logo.png");
    picture->x = 40;
    picture->y = 30;
    picture->w = 200;
    picture->h = 100;
    overlay->ShowItem(*picture);
    EXPECT_EQ(overlay->IconPanel()->size(), QSize(16, 16));
    // The list's picture icon, drawn on white.
    QImage expected(16, 16, QImage::Format_RGB32);
    expected.fill(Qt::white);
    {
        QPainter p(&expected);
        p.drawPixmap(0, 0, icons.Images.at(2));
    }
    // QImage compares the format as well as the pixels, so the panel's picture is converted to the
    // expected one's format first.
    EXPECT_EQ(overlay->IconPanel()->Picture().convertToFormat(QImage::Format_RGB32), expected);
    EXPECT_EQ(overlay->Label()->Text(), "Logo [logo.png]");
    // The item ends at 30 + 100 = 130, so the 20 high strip starts at 110.
    EXPECT_EQ(overlay->Label()->geometry(), QRect(40, 110, 200, 20));

    // An index past the list leaves the icon as it was.
    overlay->ShowListIcon(icons.Count());
    EXPECT_EQ(overlay->IconPanel()->Picture().convertToFormat(QImage::Format_RGB32), expected);

    auto plugin = OverlayItem(itMedia, "Slides", "NotInstalled.vln");
    plugin->w = 120;
    plugin->h = 90;
    overlay->ShowItem(*plugin);
    const int entry = FindPluginInfo("NotInstalled.vln");
    ASSERT_GE(entry, 0) << "the list got a placeholder";
    EXPECT_EQ(PluginInfoAt(entry)->VersionText, "unknown");
    ASSERT_FALSE(PluginInfoAt(entry)->IconHandle.isNull());
    EXPECT_EQ(overlay->IconPanel()->size(), QSize(32, 32));
    const QImage shown = overlay->IconPanel()->Picture().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(32, 32));
    // Not the list's icon, and not left blank: the placeholder's own pixels.
    int coloured = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            coloured += shown.pixel(x, y) != qRgb(255, 255, 255);
    // More than 50 of the 32 x 32 = 1024 pixels must differ from white; a null icon would give 0,
    // since ShowIconHandle would leave only its white fill.
    EXPECT_GT(coloured, 50);
    ClearPluginInfoList();
}

// Renders a surface and reads its pixels. Reveal is called directly, so nothing waits for the
// delay.
TEST_F(InfoOverlayTest, OnScreenTheIconSitsInTheCornerAndTheNameAlongTheBottomEdge)
{
    const QColor back(40, 90, 140), itemColour(230, 180, 60);
    surface.setAutoFillBackground(true);
    QPalette palette = surface.palette();
    palette.setColor(QPalette::Window, back);
    surface.setPalette(palette);
    // Created after the overlay's controls, this widget is stacked above them and would cover them
    // without the BringToFront call below. The surface owns it.
    auto* itemControl = new QWidget(&surface);
    itemControl->setAutoFillBackground(true);
    QPalette itemPalette = itemControl->palette();
    itemPalette.setColor(QPalette::Window, itemColour);
    itemControl->setPalette(itemPalette);
    itemControl->setGeometry(60, 50, 360, 220);
    auto item = OverlayItem(itMedia, "Opening hours", "pictures\\hours.png");
    item->x = 60;
    item->y = 50;
    item->w = 360;
    item->h = 220;
    overlay->ShowItem(*item);
    overlay->BringToFront();
    overlay->Reveal();
    surface.show();
    QCoreApplication::processEvents();
    // Kept for a person to look at; the checks below read the same picture.
    testsupport::SaveScreenshot(&surface, "designer_info_overlay");
    const QImage shot = surface.grab().toImage().convertToFormat(QImage::Format_RGB32);

    // The picture kind's list icon on white in the item's top-left corner.
    QImage icon(16, 16, QImage::Format_RGB32);
    icon.fill(Qt::white);
    {
        QPainter p(&icon);
        p.drawPixmap(0, 0, icons.Images.at(2));
    }
    EXPECT_EQ(shot.copy(60, 50, 16, 16), icon);
    EXPECT_EQ(shot.pixelColor(200, 150), itemColour) << "the item itself is not covered";
    EXPECT_EQ(shot.pixelColor(30, 30), back);

    // The name: white letters outlined in black, right-aligned on the item's bottom edge, with the
    // item showing through around them.
    const QRect strip(60, 250, 360, 20);
    const QRect ink = testsupport::LightInk(shot, strip, 230);
    ASSERT_FALSE(ink.isEmpty()) << "no text in the strip";
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(10);
    font.setBold(true);
    const int expectedWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("Opening hours [pictures\\hours.png]"));
    EXPECT_NEAR(ink.width(), expectedWidth, expectedWidth / 8) << ink.width();
    // QRect's right is left + width - 1, here 419, so the ink must reach at least 411; the bottom
    // is 269 in the same way, and the ink must reach 262.
    EXPECT_GE(ink.right(), strip.right() - 8) << "right-aligned";
    EXPECT_GE(ink.bottom(), strip.bottom() - 7) << "at the bottom edge";
    // The item colour 230, 180, 60 has a qGray of 178, far above the limit of 40, so the
    // background is not counted as outline. The total must exceed one dark pixel per column on
    // average, which a few stray ones can't reach.
    int outline = 0;
    for (int y = strip.top(); y <= strip.bottom(); ++y)
        for (int x = ink.left(); x <= ink.right(); ++x)
            outline += qGray(shot.pixel(x, y)) < 40;
    EXPECT_GT(outline, ink.width()) << "the letters have no dark outline";
    EXPECT_EQ(shot.pixelColor(strip.left() + 3, strip.center().y()), itemColour) << "the strip is see-through";
}

}  // namespace
