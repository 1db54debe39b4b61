// A page of every kind of item made through the designer's tool bar and Media panel as a person
// makes it: a typed text, a picture chosen in the media selector, a video by its file name, a
// shape, and a ticker fed by a local feed through the real feed helper. The real player then
// shows each where it was drawn:
// the picture's and the video's known colours, the shape's fill, the text's ink inside its box
// only, and the feed's stories moving in the ticker. Skipped without Xvfb or xdotool, or when the
// editor's port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"
#include "e2e/TickerStrip.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/items/TextEffects.h"
#include "core/model/records/VorlaneProduct.h"
#include "testsupport/servers/HttpServer.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/screen/TextInk.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>

namespace mediapanel_e2e {

using playnor_rig::tPlaynorRig;

constexpr int kFeed = 7;
// The page's ground (a colour value, red in the low byte) and as the screen shows it.
constexpr quint32 kGround = 0x402010;
const QColor kGroundOnScreen(0x10, 0x20, 0x40);

// Where each item is drawn, in page pixels (the page fills the screen).
const QRect kPictureAt(40, 40, 200, 150);
const QRect kVideoAt(300, 40, 160, 120);
const QRect kShapeAt(40, 260, 160, 100);
const QRect kTextAt(300, 260, 280, 100);
const QRect kTickerAt(40, 600, 540, 60);
constexpr int kTextPoints = 28;

// Where the Toolbox's controls lie from its corner, all its panels docked as tabs on this screen.
namespace toolbox {
const QPoint kTextTool(115, 43), kMediaTool(190, 43), kShapeTool(340, 43), kOk(36, 145);
// The Media panel's "Text" page.
const QPoint kSourceExternal(13, 321), kSourcePick(338, 322), kMemo(190, 250), kFontSize(185, 372);
const QPoint kCrawl(13, 577), kWrap(283, 577), kCrawlSpeed(190, 597);
// Its "Media File" page: the file name and its "...".
const QPoint kFileName(210, 206), kFilePick(361, 206);
}  // namespace toolbox
// The first file of the media selector's list and its OK, from the selector's corner.
const QPoint kSelectorFirstFile(51, 170), kSelectorOk(544, 357);

// A picture of four colours, one in each quarter.
const QColor kQuarters[4] = {QColor(230, 20, 20), QColor(20, 200, 40), QColor(30, 40, 220), QColor(240, 220, 30)};
QImage QuarteredPicture(QSize size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, kQuarters[(y * 2 / size.height()) * 2 + x * 2 / size.width()].rgb());
    return picture;
}

// Pixels of area that differ from colour by more than tolerance in any channel.
int Differing(const QImage& shot, const QRect& area, const QColor& colour, int tolerance = 24)
{
    int count = 0;
    const QRect within = area & shot.rect();
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            count += testsupport::CloseColour(QColor(shot.pixel(x, y)), colour, tolerance) ? 0 : 1;
    return count;
}

class MediaPanelE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
    void TearDown() override
    {
        tArdentorXvfbFixture::TearDown();
        for (qint64 pid : rig.RunningHere(QStringLiteral("Feedorn")))
            platform::StopProcess(pid, 3000);
    }

    // Clicks a tool and draws its box on the page; waits for the Toolbox to show the new item.
    void DrawItem(QPoint tool, const QRect& at, const QString& step)
    {
        ClickOnScreen(tools + tool);
        DragOnScreen(page + at.topLeft(), page + at.bottomRight() + QPoint(1, 1));
        SaveScreen(QStringLiteral("mediapanel_") + step);
    }
    // Types into the field at that point of the Toolbox, replacing what it held; a one-line field
    // is then left with Tab (a memo is left by the next click elsewhere).
    void Fill(QPoint field, const QString& text, bool oneLine = true)
    {
        ClickOnScreen(tools + field);
        Keys({QStringLiteral("ctrl+a")});
        Type(text);
        if (oneLine)
            Keys({QStringLiteral("Tab")});
    }

    testsupport::HttpServer web;
};

TEST_F(MediaPanelE2E, EveryKindOfItemMadeInTheMediaPanelPlaysWhereItWasDrawn)
{
    QElapsedTimer took;
    took.start();
    const int pageRow = MakeEmptyPage(QStringLiteral("MEDIAPANEL"), kGround);
    ASSERT_GT(pageRow, 0);
    ASSERT_TRUE(QuarteredPicture(kPictureAt.size()).save(media + QStringLiteral("quarters.png")));
    testsupport::TestMediaSpec clip;
    clip.seconds = 8;
    clip.sound = false;
    ASSERT_FALSE(testsupport::MakeTestMedia(media, QStringLiteral("clip.webm"), clip).isEmpty());
    // The feed on a local web server, and the feed helper in the project's helpers folder, where the
    // editor starts it and the player finds it running.
    const QStringList titles{QStringLiteral("Harbour reopens"), QStringLiteral("Rain at noon")};
    playnor_rig::ServeFeed(web, "/headlines.xml", rig.home, kFeed, titles);
    QDir().mkpath(rig.home + QStringLiteral("/helpers"));
    ASSERT_TRUE(QFile::copy(testsupport::BinFolder() + QStringLiteral("/Feedorn"), rig.home + QStringLiteral("/helpers/Feedorn")));
    ASSERT_TRUE(KeepToolboxDocked());
    OpenDesigner(pageRow);
    if (HasFatalFailure())
        return;
    SaveScreen(QStringLiteral("mediapanel_0_opened"));

    // The text: typed into the panel's memo, at a size typed into its size field.
    DrawItem(toolbox::kTextTool, kTextAt, QStringLiteral("1_text_drawn"));
    Fill(toolbox::kMemo, QStringLiteral("HILL"), false);
    Fill(toolbox::kFontSize, QString::number(kTextPoints));
    SaveScreen(QStringLiteral("mediapanel_2_text"));
    // The picture through the panel's "...": the media selector lists the media folder; its
    // picture is clicked and taken with OK.
    DrawItem(toolbox::kMediaTool, kPictureAt, QStringLiteral("3_picture_drawn"));
    ClickOnScreen(tools + toolbox::kFilePick);
    const QString selectorCaption = QStringLiteral("Please select a media file");
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !VisibleWindow(selectorCaption).isEmpty(); }, 5000, 100))
        << "the media selector did not open";
    ASSERT_TRUE(WaitForStillScreen());
    SaveScreen(QStringLiteral("mediapanel_3b_selector"));
    const QPoint selector = WindowAt(VisibleWindow(selectorCaption));
    ClickOnScreen(selector + kSelectorFirstFile);
    SaveScreen(QStringLiteral("mediapanel_3c_chosen"));
    ClickOnScreen(selector + kSelectorOk);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return VisibleWindow(selectorCaption).isEmpty(); }, 5000, 100))
        << "the media selector did not close: " << EditorMessages().toStdString();
    ASSERT_TRUE(WaitForStillScreen());
    // The video by its name: the selector does not list this kind of file.
    DrawItem(toolbox::kMediaTool, kVideoAt, QStringLiteral("4_video_drawn"));
    Fill(toolbox::kFileName, QStringLiteral("clip.webm"));
    // The shape as the tool makes it: a white rectangle.
    DrawItem(toolbox::kShapeTool, kShapeAt, QStringLiteral("5_shape"));
    // The ticker: a text box from an external source, crawling fast and wrapping, on the feed.
    DrawItem(toolbox::kTextTool, kTickerAt, QStringLiteral("6_ticker_drawn"));
    ClickOnScreen(tools + toolbox::kSourceExternal);
    ClickOnScreen(tools + toolbox::kCrawl);
    ClickOnScreen(tools + toolbox::kWrap);
    ClickOnScreen(tools + toolbox::kCrawlSpeed);
    Keys({QStringLiteral("End")});
    SaveScreen(QStringLiteral("mediapanel_7_ticker_set"));
    ClickOnScreen(tools + toolbox::kSourcePick);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !VisibleWindow(QStringLiteral("External Source Configuration")).isEmpty(); }, 5000, 100))
        << "the feed source dialog did not open";
    ASSERT_TRUE(WaitForStillScreen());
    SaveScreen(QStringLiteral("mediapanel_8_feed_dialog"));
    Keys({QStringLiteral("Return")});
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return VisibleWindow(QStringLiteral("External Source Configuration")).isEmpty(); }, 5000, 100));
    SaveScreen(QStringLiteral("mediapanel_9_designed"));

    // OK saves the page and ends the editor.
    ClickOnScreen(tools + toolbox::kOk);
    ASSERT_TRUE(EditorEnded());
    EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(editor.exitCode(), 0);
    tVorlaneProduct saved(rig.session.get());
    ASSERT_TRUE(saved.Load(pageRow));
    ASSERT_EQ(saved.ItemCount(), 5) << ItemRows(pageRow).join(u'\n').toStdString();
    const tDisplayItem& text = *saved.GetItem(0);
    EXPECT_EQ(text.GetText(), QStringLiteral("HILL"));
    EXPECT_EQ(QRect(text.x, text.y, text.w, text.h), kTextAt);
    EXPECT_EQ(saved.GetItem(1)->GetMediaFileName(), QStringLiteral("quarters.png"));
    EXPECT_EQ(saved.GetItem(2)->GetMediaFileName(), QStringLiteral("clip.webm"));
    EXPECT_TRUE(saved.GetItem(3)->IsShape());
    const tDisplayItem& ticker = *saved.GetItem(4);
    EXPECT_EQ(ticker.GetItemType(), itTextSource);
    EXPECT_EQ(ticker.GetExternalSource().feedId, kFeed);
    EXPECT_TRUE(ticker.GetTextMovement().crawlOn);
    EXPECT_TRUE(ticker.GetTextMovement().wrap);

    // The player plays the page. The editor's feed helper ended with the editor: the player starts
    // the project's own.
    ASSERT_NE(StartPlayer(), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("MEDIAPANEL")); }, 30000, 100))
        << rig.LogDump().toStdString();
    // The ticker's text as the helper hands it out, and the label's drawing of it.
    QString feedText;
    tPlaynorRig::WaitFor(
        [&] {
            feedText = playnor_rig::FeedTickerText(kFeed);
            for (const QString& title : titles)
                if (!feedText.contains(title))
                    return false;
            return true;
        },
        30000, 200);
    for (const QString& title : titles)
        ASSERT_TRUE(feedText.contains(title)) << feedText.toStdString();
    int period = 0;
    const QImage strip = playnor_rig::TickerStrip(ticker, kTickerAt.size(), feedText, period);
    // The video is up once its rectangle shows one of the clip's colours.
    QImage frame;
    auto videoShows = [&](const QImage& shot) {
        const QColor centre(shot.pixel(kVideoAt.center()));
        for (int second = 0; second < clip.seconds; ++second)
            if (testsupport::CloseColour(centre, testsupport::TestMediaColour(second)))
                return true;
        return false;
    };
    // The page may still come in by its transition when the video is up: the frame checked is
    // one that stays as it is, but for the video and the ticker, over a few grabs.
    QImage before;
    auto steady = [&](const QImage& shot) {
        bool same = before.size() == shot.size();
        for (int y = 0; same && y < shot.height(); ++y)
            for (int x = 0; same && x < shot.width(); ++x)
                if (!kVideoAt.contains(x, y) && !kTickerAt.contains(x, y) && shot.pixel(x, y) != before.pixel(x, y))
                    same = false;
        before = shot;
        return same;
    };
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] {
        frame = display.Screen();
        return !frame.isNull() && videoShows(frame) && steady(frame);
    }, 15000, 300)) << "the video's colours did not show, or the page did not come to rest";
    frame.save(ScreenshotFolder() + QStringLiteral("/mediapanel_played.png"));

    // The picture: each quarter's colour at its quarter's middle.
    for (int q = 0; q < 4; ++q) {
        const QPoint middle = kPictureAt.topLeft() + QPoint(kPictureAt.width() * (1 + 2 * (q % 2)) / 4,
                                                            kPictureAt.height() * (1 + 2 * (q / 2)) / 4);
        EXPECT_TRUE(testsupport::CloseColour(QColor(frame.pixel(middle)), kQuarters[q])) << "quarter " << q;
    }
    // The shape: white inside its edge.
    EXPECT_EQ(Differing(frame, kShapeAt.adjusted(3, 3, -3, -3), Qt::white), 0);
    // The text: its letters in its box at the height of its capitals on a screen of 96 dots per
    // inch, and nothing of it in a band around the box.
    {
        QFont font;
        quint32 colour = 0;
        int hAlign = 0, vAlign = 0;
        bool rightToLeft = false;
        tTextEffects effects;
        text.GetTextFormat(font, colour, hAlign, rightToLeft, effects, vAlign);
        EXPECT_EQ(font.pointSize(), kTextPoints);
        const QRect letters = testsupport::LightInk(frame, kTextAt);
        EXPECT_NEAR(letters.height(), testsupport::CapitalInkHeight(font, kTextPoints * 96 / 72.0), 2.0);
        EXPECT_TRUE(kTextAt.contains(letters)) << "letters outside the text's box";
    }
    const QRect around = kTextAt.adjusted(-30, -30, 30, 30);
    int outside = 0;
    for (const QRect& band : {QRect(around.left(), around.top(), around.width(), 28),
                              QRect(around.left(), kTextAt.bottom() + 3, around.width(), 28),
                              QRect(around.left(), kTextAt.top(), 28, kTextAt.height()),
                              QRect(kTextAt.right() + 3, kTextAt.top(), 28, kTextAt.height())})
        outside += Differing(frame, band, kGroundOnScreen);
    EXPECT_EQ(outside, 0) << "ink outside the text's box";
    // Nothing failed to play.
    EXPECT_TRUE(rig.Texts(885).isEmpty()) << rig.LogDump().toStdString();

    // The ticker: grabs of its rectangle while it moves, each the label's drawing of the feed's
    // text at some position; a grab taken while the player drew may mix two frames.
    const int pixels = kTickerAt.width() * kTickerAt.height();
    QList<int> positions;
    const QImage lastGrab = playnor_rig::WatchTicker([&] { return display.Screen(); }, kTickerAt, strip, 10000,
                                                     [&](int at, int differing) {
                                                         if (at >= 0 && differing <= pixels / 500 && !positions.contains(at))
                                                             positions << at;
                                                         return positions.size() >= 3;
                                                     });
    lastGrab.save(ScreenshotFolder() + QStringLiteral("/mediapanel_ticker.png"));
    EXPECT_GE(positions.size(), 3) << "the ticker did not show the feed's stories moving";
    RecordProperty("seconds", int(took.elapsed() / 1000));
}

}  // namespace mediapanel_e2e
