// The real player on a virtual X display shows a ticker fed by the real feed helper, which reads
// its feed from a local web server. The ticker's rectangle on the screen must be the feed's text
// exactly as the scrolling label draws it on its own, at whatever position the text has reached.
// Skipped where no Xvfb is installed.
#include "e2e/PlaynorXvfbFixture.h"
#include "e2e/TickerStrip.h"

#include "core/model/items/DisplayItem.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "testsupport/servers/HttpServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>

namespace {

using playnor_rig::tPlaynorRig;

constexpr int kTickerFeed = 5;
const QRect kTickerAt(60, 900, 1800, 60);

// A moving feed text that loops, 600 pixels a second to the left. With a background picture it
// is stepped on the timer thread (and swapped on the blank where asked).
std::unique_ptr<tDisplayItem> TickerScreenItem(bool picture)
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itTextSource);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(14);
    tTextEffects effects;
    effects.pictureOn = picture;
    effects.backgroundColour = 0x300000;
    item->SetTextFormat(font, 0xFFFFFF, 0, false, effects, 1);
    tTextMovement movement;
    movement.crawlOn = true;
    movement.direction = 0;
    movement.speed = 6000;
    movement.wrap = true;
    item->SetTextMovement(movement);
    tExternalSource source;
    source.feedId = kTickerFeed;
    item->SetExternalSource(source);
    item->x = kTickerAt.x();
    item->y = kTickerAt.y();
    item->w = kTickerAt.width();
    item->h = kTickerAt.height();
    item->depth = 2;
    item->name = QStringLiteral("ticker");
    return item;
}

QImage TickerStrip(const QString& text, bool picture, int& period)
{
    return playnor_rig::TickerStrip(*TickerScreenItem(picture), kTickerAt.size(), text, period);
}

struct TickerCase {
    bool picture;
    bool verticalSync;
    const char* swapLine; // the debug line that tells how the frames are shown, or null
};

class PlaynorTicker : public playnor_rig::tPlaynorXvfbFixture<::testing::TestWithParam<TickerCase>> {
protected:
    void TearDown() override
    {
        tPlaynorXvfbFixture::TearDown();
        if (helper && platform::IsProcessRunning(helper))
            platform::StopProcess(helper, 3000);
    }

    // The helper's feed list names one feed on the local web server; the helper is started and
    // waited for until a client of its own reads every story.
    void StartFeedHelper(const QStringList& titles)
    {
        playnor_rig::ServeFeed(web, "/headlines.xml", rig.home, kTickerFeed, titles);
        helper = playnor_rig::StartFeedHelper(rig.home);
        ASSERT_NE(helper, 0);
        ASSERT_TRUE(tPlaynorRig::WaitFor(
            [&] {
                tRSSInterface probe;
                return probe.LoadFeeds(true) && probe.GetStoryCount(kTickerFeed) == int(titles.size());
            },
            6000, 50))
            << "the feed helper did not read the feed";
    }

    testsupport::HttpServer web;
    qint64 helper = 0;
};

TEST_P(PlaynorTicker, AFeedTickerShowsTheFeedsTitlesAsTheLabelDrawsThem)
{
    const TickerCase c = GetParam();
    const QStringList titles{QStringLiteral("Harbour reopens"), QStringLiteral("Rain at noon"),
                             QStringLiteral("Trains on time")};
    StartFeedHelper(titles);
    if (HasFatalFailure())
        return;
    // The text the player's ticker gets: the helper's stories before anything moved them on.
    const QString text = playnor_rig::FeedTickerText(kTickerFeed);
    for (const QString& title : titles)
        ASSERT_TRUE(text.contains(title)) << text.toStdString();
    int period = 0;
    const QImage strip = TickerStrip(text, c.picture, period);
    ASSERT_GT(period, 100);
    ASSERT_LE(2 * period, kTickerAt.width()) << "a whole loop of the text must fit the ticker: \"" << text.toStdString() << "\"";
    const QRgb background = strip.pixel(0, 0);

    const int project = rig.MakeProject(1, QStringLiteral("T"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("T"), qRed(background) | (qGreen(background) << 8) | (qBlue(background) << 16), -1,
                           [&c](tVorlaneProduct& page) {
                               page.width = 1920;
                               page.height = 1080;
                               page.AddItem(TickerScreenItem(c.picture));
                           }),
              0);
    rig.settings[QStringLiteral("UseVSYNC")] = c.verticalSync ? QStringLiteral("1") : QStringLiteral("0");
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    // Grabs of the ticker's rectangle while it moves: each must be the label's own frame at
    // some position. One taken while the player was drawing may mix two frames, so a few
    // mismatching grabs are tolerated; the matching ones must show the text in motion with a
    // whole loop of it (every title) in view.
    // Matching grabs are also asked for after the first seconds: where OpenGL swaps do not wait
    // for the display (a virtual one), the player gives its OpenGL surface up after about a
    // second and the label must go on showing the text by itself.
    const int pixels = kTickerAt.width() * kTickerAt.height();
    QList<int> positions;
    int grabs = 0;
    int lateMatches = 0;
    QElapsedTimer moving;
    moving.start();
    const QImage lastGrab = playnor_rig::WatchTicker([&] { return display.Screen(); }, kTickerAt, strip, 20000,
                                                     [&](int at, int differing) {
                                                         ++grabs;
                                                         if (at >= period && differing <= pixels / 500) {
                                                             if (!positions.contains(at))
                                                                 positions << at;
                                                             if (moving.elapsed() > 2500)
                                                                 ++lateMatches;
                                                         }
                                                         return positions.size() >= 3 && lateMatches >= 2;
                                                     });
    const QString png = rig.home + QStringLiteral("/ticker.png");
    lastGrab.save(png);
    strip.save(rig.home + QStringLiteral("/ticker-strip.png"));
    EXPECT_GE(positions.size(), 3) << grabs << " grabs, " << positions.size()
                                   << " matched the label's drawing with the text in view (see " << png.toStdString()
                                   << ")\n" << LogDump().toStdString();
    EXPECT_GE(lateMatches, 2) << "the ticker stopped showing its text after the first seconds (see " << png.toStdString() << ")";
    if (c.swapLine) {
        EXPECT_TRUE(rig.Texts(999).contains(QLatin1String(c.swapLine))) << LogDump().toStdString();
    }
}

// A plain ticker is shaped by its letters and stepped on the GUI thread; one with a picture is a
// full frame stepped on the timer thread, which under X swaps on the blank through OpenGL.
INSTANTIATE_TEST_SUITE_P(Tickers, PlaynorTicker,
                         ::testing::Values(TickerCase{false, false, nullptr},
                                           TickerCase{true, true, "DEBUG: Scrolling text swaps on the vertical blank"}),
                         [](const ::testing::TestParamInfo<TickerCase>& info) {
                             return std::string(info.param.picture ? "PictureSwappedOnTheBlank" : "Plain");
                         });

}  // namespace
