// The real player on a virtual X display shows a ticker fed by the real feed helper, which reads
// its feed from a local web server. The ticker's rectangle on the screen must be the feed's text
// exactly as the scrolling label draws it on its own, at whatever position the text has reached.
// Moving texts whose font lacks their letters, or that run over a picture, are checked against
// what does not come from the label: a still text drawn by the painter, and the picture's known
// colours. Skipped where no Xvfb is installed.
#include "e2e/PlaynorXvfbFixture.h"
#include "e2e/TickerStrip.h"

#include "core/model/items/DisplayItem.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "testsupport/servers/HttpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <limits>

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
};

template <typename Param>
class PlaynorFeedTicker : public playnor_rig::tPlaynorXvfbFixture<::testing::TestWithParam<Param>> {
protected:
    void TearDown() override
    {
        playnor_rig::tPlaynorXvfbFixture<::testing::TestWithParam<Param>>::TearDown();
        if (helper && platform::IsProcessRunning(helper))
            platform::StopProcess(helper, 3000);
    }

    // The helper's feed list names one feed on the local web server; the helper is started and
    // waited for until a client of its own reads every story.
    // The helper started on a feed of these titles, once it has read them; text: what the
    // player's ticker gets of them, before anything moved them on.
    void StartFeedHelper(const QStringList& titles, QString& text)
    {
        playnor_rig::ServeFeed(web, "/headlines.xml", this->rig.home, kTickerFeed, titles);
        helper = playnor_rig::StartFeedHelper(this->rig.home);
        ASSERT_NE(helper, 0);
        ASSERT_TRUE(tPlaynorRig::WaitFor(
            [&] {
                tRSSInterface probe;
                return probe.LoadFeeds(true) && probe.GetStoryCount(kTickerFeed) == int(titles.size());
            },
            6000, 50))
            << "the feed helper did not read the feed";
        text = playnor_rig::FeedTickerText(kTickerFeed);
        for (const QString& title : titles)
            ASSERT_TRUE(text.contains(title)) << text.toStdString();
    }

    testsupport::HttpServer web;
    qint64 helper = 0;
};

class PlaynorTicker : public PlaynorFeedTicker<TickerCase> {};

TEST_P(PlaynorTicker, AFeedTickerShowsTheFeedsTitlesAsTheLabelDrawsThem)
{
    const TickerCase c = GetParam();
    const QStringList titles{QStringLiteral("Harbour reopens"), QStringLiteral("Rain at noon"),
                             QStringLiteral("Trains on time")};
    QString text;
    StartFeedHelper(titles, text);
    if (HasFatalFailure())
        return;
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
    // Matching grabs are also asked for after the first seconds: the frames must keep coming,
    // with a picture from the timer thread, which puts them into the window itself where
    // OpenGL draws in software (as on a virtual display) and so has no blank to swap on.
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
    if (c.picture && c.verticalSync) {
        // The log says how the frames reach this display: here the timer thread puts them into the
        // window at the blank, whether or not OpenGL surfaces were tried first.
        QStringList said;
        const bool told = tPlaynorRig::WaitFor(
            [&] {
                said.clear();
                for (const QString& line : rig.Texts(999))
                    if (line.contains(QLatin1String("Scrolling text")))
                        said << line;
                return !said.isEmpty() &&
                       said.last().endsWith(QLatin1String("Scrolling text put on the display at the vertical blank by its timer thread"));
            },
            10000, 100);
        EXPECT_TRUE(told) << said.join(u'\n').toStdString() << "\n" << LogDump().toStdString();
    }
}

// A text that moves to the left across the rectangle, typed on the page rather than fed; a
// looping one starts again right after its end.
std::unique_ptr<tDisplayItem> MovingText(const QString& family, const QString& text, const QRect& at, int speed,
                                         bool loop, const tTextEffects& effects, bool rightToLeft)
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itText);
    QFont font(family);
    font.setPointSize(28);
    item->SetTextFormat(font, 0xFFFFFF, 0, rightToLeft, effects, 1);
    item->SetText(text);
    tTextMovement movement;
    movement.crawlOn = true;
    movement.direction = 0;
    movement.speed = speed;
    movement.wrap = loop;
    item->SetTextMovement(movement);
    item->x = at.x();
    item->y = at.y();
    item->w = at.width();
    item->h = at.height();
    item->depth = 2;
    return item;
}

bool IsLetterPixel(QRgb c)
{
    return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200;
}

// The letters' pixels of a picture, and how many runs of columns with letters it has between
// blank columns (a box per letter makes one run each; joined letters share one).
struct Ink {
    int pixels = 0;
    int runs = 0;
    bool atEdge = false; // letters in the two outermost columns of either side
};

Ink InkOf(const QImage& image)
{
    Ink ink;
    bool inside = false;
    for (int x = 0; x < image.width(); ++x) {
        int column = 0;
        for (int y = 0; y < image.height(); ++y)
            column += IsLetterPixel(image.pixel(x, y));
        ink.pixels += column;
        ink.runs += column > 0 && !inside;
        ink.atEdge = ink.atEdge || (column > 0 && (x < 2 || x >= image.width() - 2));
        inside = column > 0;
    }
    return ink;
}

// Vertical stripes 50 pixels wide, blue and green in turn.
QRgb StripeAt(int x)
{
    return (x / 50) % 2 ? qRgb(0, 255, 0) : qRgb(0, 0, 255);
}

// How many pixels beside the letters differ from the stripes moved by the phase that fits best.
int PictureMismatch(const QImage& grab)
{
    int best = std::numeric_limits<int>::max();
    for (int phase = 0; phase < 100; ++phase) {
        int wrong = 0;
        for (int y = 0; y < grab.height() && wrong < best; ++y)
            for (int x = 0; x < grab.width(); ++x) {
                const QRgb c = grab.pixel(x, y);
                wrong += !IsLetterPixel(c) && (c & 0xFFFFFF) != (StripeAt(x + phase) & 0xFFFFFF);
            }
        best = std::min(best, wrong);
    }
    return best;
}

class PlaynorTickerDrawing : public playnor_rig::tPlaynorXvfbFixture<::testing::TestWithParam<bool>> {};

// One page, two moving texts: an Arabic greeting in a font that has no Arabic letters, which must
// show as a still text of it does (the painter falls back to a font that has them), and a ticker
// over a striped picture, which must show the stripes between its letters as they are, whether
// the GUI thread shows its frames or (with vertical sync) the timer thread puts them on screen.
TEST_P(PlaynorTickerDrawing, ForeignLettersAndABackgroundPictureShowAsTheyShould)
{
    const QRect arabicAt(60, 300, 1800, 90), pictureAt(60, 600, 1800, 60);
    const QString greeting = QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645");
    QImage stripes(pictureAt.size(), QImage::Format_RGB32);
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, StripeAt(x));
    ASSERT_TRUE(stripes.save(rig.home + QStringLiteral("/media/stripes.png")));
    tTextEffects picture;
    picture.pictureOn = true;
    picture.pictureFile = QStringLiteral("stripes.png");
    auto arabic = MovingText(QStringLiteral("Liberation Sans"), greeting, arabicAt, 2000, false, tTextEffects(), true);
    auto ticker = MovingText(QStringLiteral("DejaVu Sans"), QStringLiteral("Wide letters WM over stripes - "), pictureAt,
                             3000, true, picture, false);

    // The greeting as a still text draws it: the item's own font, no smoothing, white on black.
    QImage still(arabicAt.size(), QImage::Format_RGB32);
    still.fill(Qt::black);
    {
        QFont font = ReadItemTextFormat(*arabic, 1.0).font;
        font.setStyleStrategy(QFont::NoAntialias);
        QPainter p(&still);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(still.rect(), Qt::AlignCenter, greeting);
    }
    const Ink stillInk = InkOf(still);
    ASSERT_GT(stillInk.pixels, 500);
    ASSERT_LT(stillInk.runs, 6) << "the greeting's letters are joined";

    const int project = rig.MakeProject(1, QStringLiteral("T"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("T"), 0x000000, -1,
                           [&](tVorlaneProduct& page) {
                               page.width = 1920;
                               page.height = 1080;
                               page.AddItem(std::move(arabic));
                               page.AddItem(std::move(ticker));
                           }),
              0);
    rig.settings[QStringLiteral("UseVSYNC")] = GetParam() ? QStringLiteral("1") : QStringLiteral("0");
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    // Grabs until both look right: the greeting whole in view (clear of both edges) with the
    // still text's ink and its joined letters, and the stripes beside the ticker's letters. A
    // grab taken while the player was drawing may mix two frames, so one good grab of each is
    // enough.
    Ink greetingInk;
    int pictureWrong = -1;
    bool greetingRight = false, pictureRight = false;
    QImage screen;
    tPlaynorRig::WaitFor(
        [&] {
            screen = display.Screen();
            if (screen.isNull())
                return false;
            if (!greetingRight) {
                const Ink ink = InkOf(screen.copy(arabicAt));
                if (ink.pixels > 0 && !ink.atEdge) {
                    greetingInk = ink;
                    greetingRight = std::abs(ink.pixels - stillInk.pixels) <= stillInk.pixels / 10 && ink.runs == stillInk.runs;
                }
            }
            if (!pictureRight) {
                pictureWrong = PictureMismatch(screen.copy(pictureAt));
                pictureRight = pictureWrong == 0;
            }
            return greetingRight && pictureRight;
        },
        20000, 50);
    const QString png = rig.home + QStringLiteral("/ticker-drawing.png");
    screen.save(png);
    EXPECT_TRUE(greetingRight) << "the greeting covers " << greetingInk.pixels << " pixels in " << greetingInk.runs
                               << " runs of columns where the still text covers " << stillInk.pixels << " in " << stillInk.runs
                               << " (see " << png.toStdString() << ")\n" << LogDump().toStdString();
    EXPECT_TRUE(pictureRight) << pictureWrong << " pixels beside the ticker's letters are not the picture's (see "
                              << png.toStdString() << ")";
}

// The player's first page is a feed ticker, and the feed helper has not answered yet: it is slow
// to start (the player starts it from the project's helpers folder, and it comes up only after
// the page has begun) or it is absent. The stories it cached at its last run (its feed list and
// "RSSdata" as it leaves them) move across the ticker from the page's start, as the label draws
// them, and the page never says the feed had no stories.
class PlaynorFirstPageTicker : public PlaynorFeedTicker<bool> {
protected:
    void TearDown() override
    {
        PlaynorFeedTicker<bool>::TearDown();
        // A slow helper still waiting to come up when the player ended: this test's own, found
        // by the folder it runs in.
        const QString folder = QDir(HelpersFolder()).canonicalPath();
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (pid.toLongLong() > 0 && !folder.isEmpty() &&
                QFileInfo(QStringLiteral("/proc/%1/cwd").arg(pid)).symLinkTarget() == folder)
                platform::StopProcess(pid.toLongLong(), 1000);
    }
    QString HelpersFolder() const { return rig.home + QStringLiteral("/helpers"); }
};

TEST_P(PlaynorFirstPageTicker, ShowsTheStoriesTheHelperCachedWhileTheHelperHasNotAnswered)
{
    const bool slow = GetParam();
    const QStringList titles{QStringLiteral("Ferry delayed"), QStringLiteral("Market open"), QStringLiteral("Fog by dusk")};
    // An earlier run of the helper read the feed and cached it, and ended with the player.
    QString text;
    StartFeedHelper(titles, text);
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(platform::StopProcess(helper, 5000));
    helper = 0;
    ASSERT_TRUE(tPlaynorRig::WaitFor([] { return !tRSSInterface::HelperRunning(); }, 5000));
    ASSERT_FALSE(QDir(rig.home + QStringLiteral("/RSSdata")).entryList({QStringLiteral("5 - *.xml")}, QDir::Files).isEmpty())
        << "the helper left no cache";
    if (slow) {
        // The player starts every program of the helpers folder; this one comes up a minute later.
        ASSERT_TRUE(QDir().mkpath(HelpersFolder()));
        QFile script(HelpersFolder() + QStringLiteral("/Feedorn"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nsleep 60\nexec \"" + QFile::encodeName(testsupport::BinFolder()) + "/Feedorn\" \"$@\"\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    }

    int period = 0;
    const QImage strip = TickerStrip(text, false, period);
    ASSERT_GT(period, 100);
    const QRgb background = strip.pixel(0, 0);
    const int project = rig.MakeProject(1, QStringLiteral("T"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("T"), qRed(background) | (qGreen(background) << 8) | (qBlue(background) << 16), -1,
                           [](tVorlaneProduct& page) {
                               page.width = 1920;
                               page.height = 1080;
                               page.AddItem(TickerScreenItem(false));
                           }),
              0);
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    const int pixels = kTickerAt.width() * kTickerAt.height();
    QList<int> positions;
    const QImage lastGrab = playnor_rig::WatchTicker([&] { return display.Screen(); }, kTickerAt, strip, 12000,
                                                     [&](int at, int differing) {
                                                         if (at >= period && differing <= pixels / 500 && !positions.contains(at))
                                                             positions << at;
                                                         return positions.size() >= 3;
                                                     });
    const QString png = rig.home + QStringLiteral("/first-ticker.png");
    lastGrab.save(png);
    EXPECT_GE(positions.size(), 3) << "the ticker did not show the cached stories (see " << png.toStdString() << ")\n"
                                   << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(885).filter(QStringLiteral("No stories for Feed ID")).isEmpty()) << LogDump().toStdString();
    if (slow) {
        EXPECT_FALSE(tRSSInterface::HelperRunning()) << "the helper came up before the ticker was checked";
    }
}

// A feed whose one story has a title of 10 MB, and one of 100,000 stories, each on a ticker of the
// player's first page, with the player's own memory limit (500 MB): with the feed helper running
// (which downloads them) or absent (the player reads the helper's cache files, written here
// whole), they are held to the bounds of one feed, so the player plays on within its limit, the
// first ticker shows the title as far as it goes, as the label draws it, the second shows its
// stories, and no log line carries the title whole.
class PlaynorHugeFeeds : public PlaynorFeedTicker<bool> {};

TEST_P(PlaynorHugeFeeds, TheTickersShowWhatFitsAndThePlayerPlaysOn)
{
    const bool helperRuns = GetParam();
    constexpr int kManyFeed = 6;
    const QRect manyAt(60, 780, 1800, 60);
    QByteArray title;
    while (title.size() < 10 * 1024 * 1024)
        title += "Breaking news ";
    const QByteArray huge = "<rss version=\"2.0\"><channel><item><title>" + title + "</title></item></channel></rss>";
    QByteArray many = "<rss version=\"2.0\"><channel>";
    for (int i = 0; i < 100000; ++i)
        many += "<item><title>Story " + QByteArray::number(i) + "</title></item>";
    many += "</channel></rss>";
    const struct {
        int id;
        const char* name;
        const char* path;
        const QByteArray& document;
    } feeds[] = {{kTickerFeed, "Huge", "/huge.xml", huge}, {kManyFeed, "Many", "/many.xml", many}};
    platform::IniFile ini(rig.home + QStringLiteral("/RSSMediaList.ini"));
    for (int i = 0; i < 2; ++i) {
        const QString section = QStringLiteral("item_%1").arg(i);
        ini.WriteInteger(section, QStringLiteral("ID"), feeds[i].id);
        ini.WriteString(section, QStringLiteral("Name"), QString::fromLatin1(feeds[i].name));
        ini.WriteString(section, QStringLiteral("URL"), web.Url(feeds[i].path));
        ini.WriteInteger(section, QStringLiteral("Frequency"), 600);
        web.Serve(feeds[i].path, feeds[i].document, "application/rss+xml");
        if (!helperRuns) {
            // The helper's cache, as a helper without bounds would have left it.
            ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/RSSdata")));
            ASSERT_TRUE(playnor_rig::WriteWholeFile(
                rig.home + QStringLiteral("/RSSdata/%1 - %2.xml").arg(feeds[i].id).arg(QLatin1String(feeds[i].name)),
                feeds[i].document));
        }
    }
    // The title as far as a feed brings it in, and the ticker's text of it.
    const QString text = QStringLiteral(" ") + QString::fromLatin1(title.left(999)) + QChar(0x2026) + QStringLiteral(" - ")
                         + QString(10, QLatin1Char(' '));
    if (helperRuns) {
        helper = playnor_rig::StartFeedHelper(rig.home);
        ASSERT_NE(helper, 0);
        ASSERT_TRUE(tPlaynorRig::WaitFor(
            [&] {
                tRSSInterface probe;
                return probe.LoadFeeds(true) && probe.GetStoryCount(kTickerFeed) == 1 && probe.GetStoryCount(kManyFeed) > 0;
            },
            60000, 200))
            << "the feed helper did not read the feeds";
        tRSSInterface probe;
        ASSERT_TRUE(probe.LoadFeeds(true));
        EXPECT_EQ(probe.GetStoryCount(kManyFeed), 1000);
        EXPECT_EQ(playnor_rig::FeedTickerText(kTickerFeed), text);
    }
    int period = 0;
    const QImage strip = TickerStrip(text, false, period);
    ASSERT_GT(period, kTickerAt.width());
    const QRgb background = strip.pixel(0, 0);

    const int project = rig.MakeProject(1, QStringLiteral("T"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("T"), qRed(background) | (qGreen(background) << 8) | (qBlue(background) << 16), -1,
                           [&](tVorlaneProduct& page) {
                               page.width = 1920;
                               page.height = 1080;
                               page.AddItem(TickerScreenItem(false));
                               auto stories = TickerScreenItem(false);
                               tExternalSource source = stories->GetExternalSource();
                               source.feedId = kManyFeed;
                               stories->SetExternalSource(source);
                               stories->y = manyAt.y();
                               stories->name = QStringLiteral("stories");
                               page.AddItem(std::move(stories));
                           }),
              0);
    // The memory limit a player has unless its settings say otherwise.
    rig.settings[QStringLiteral("MaxMem")] = QStringLiteral("500");
    const qint64 player = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(player, 0);

    const int pixels = kTickerAt.width() * kTickerAt.height();
    QList<int> positions;
    QImage screen;
    playnor_rig::WatchTicker([&] { return screen = display.Screen(); }, kTickerAt, strip, 20000, [&](int at, int differing) {
        if (differing <= pixels / 500 && !positions.contains(at))
            positions << at;
        return positions.size() >= 3;
    });
    const QString png = rig.home + QStringLiteral("/huge-ticker.png");
    screen.save(png);
    EXPECT_GE(positions.size(), 3) << "the ticker did not show the title as the label draws it (see " << png.toStdString()
                                   << ")\n" << LogDump().left(20000).toStdString();
    // The stories' ticker has letters on it (white, the text's colour).
    int letters = 0;
    const QImage storiesGrab = screen.copy(manyAt);
    for (int y = 0; y < storiesGrab.height(); ++y)
        for (int x = 0; x < storiesGrab.width(); ++x)
            letters += qRed(storiesGrab.pixel(x, y)) > 200 && qGreen(storiesGrab.pixel(x, y)) > 200;
    EXPECT_GT(letters, 100) << "the stories' ticker shows nothing (see " << png.toStdString() << ")";

    // Long enough for the memory to run out, were the feeds taken in whole.
    QThread::msleep(25000);
    EXPECT_TRUE(platform::IsProcessRunning(player)) << LogDump().left(20000).toStdString();
    EXPECT_TRUE(rig.Texts(156).isEmpty()) << rig.Texts(156).join(u'\n').toStdString();
    for (const auto& line : rig.Log())
        EXPECT_LT(line.text.size(), 5000) << line.code << ' ' << line.text.left(200).toStdString();
    // The texts shown are logged as far as a title goes, with their length.
    const QStringList shown = rig.Texts(715);
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const QString& line) {
        return line.startsWith(QStringLiteral(" Story 0 -           Story 1 - ")) && line.endsWith(QStringLiteral(" characters)"));
    })) << shown.join(u'\n').left(3000).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Tickers, PlaynorHugeFeeds, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "HelperRunning" : "HelperAbsent");
});

INSTANTIATE_TEST_SUITE_P(Tickers, PlaynorFirstPageTicker, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "HelperSlow" : "HelperAbsent");
                         });

INSTANTIATE_TEST_SUITE_P(Tickers, PlaynorTickerDrawing, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "VerticalSync" : "NoVerticalSync");
                         });

// A plain ticker is shaped by its letters and stepped on the GUI thread; one with a picture is a
// full frame stepped on the timer thread, paced to the display's refresh with vertical sync.
INSTANTIATE_TEST_SUITE_P(Tickers, PlaynorTicker,
                         ::testing::Values(TickerCase{false, false}, TickerCase{true, true}),
                         [](const ::testing::TestParamInfo<TickerCase>& info) {
                             return std::string(info.param.picture ? "PicturePacedToTheRefresh" : "Plain");
                         });

}  // namespace
