// The real player interrupted in the middle of a page change, on a virtual X display: the engineer
// screen asked for while a page with a Flash movie and a web page comes in through a transition, a
// stop signal while the first such page is built, and a page preview closed while its web page
// cannot be drawn. An unattended screen must serve each at once, whatever the page is doing.
#include "e2e/EngineerCover.h"
#include "e2e/FlashWebMedia.h"
#include "e2e/PlaynorXvfbFixture.h"
#include "e2e/WaitingWindow.h"

#include "core/model/items/DisplayItem.h"
#include "core/model/testdata/DisplayItems.h"
#include "e2e/TickerStrip.h"
#include "player/feeds/VorlaneRSSInterface.h"
#include "platform/process/Process.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowTable.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <csignal>

namespace playnor_interrupt {

using playnor_rig::CoverAtTop;
using playnor_rig::tPlaynorRig;
using playnor_rig::tWaitingWindow;

constexpr win::UINT kMsgEngineerScreen = 0x0400 + 200;  // 1224
constexpr const char* kPageWatchdogTimeout = "PageMonitor: Timeout";
// The middle of the engineer settings' Cancel button, from the form's bottom right corner.
constexpr int kCancelFromRight = 47;
constexpr int kCancelFromBottom = 18;

// A moment of a page change: delayMs after the player logged the line (code 999 at debug level)
// that the pattern finds.
struct tChangeMoment {
    const char* name;
    const char* pattern;
    int delayMs;
    // The engineer screen asked for by message 1224 (as another program asks) instead of Escape.
    bool byMessage = false;
    // The web engine cannot start a renderer: the page's movie and web page never draw.
    bool noRenderer = false;
    // The first page change after the start-up (the splash leaving over it, the movie's page
    // starting cold) rather than a later one.
    bool firstChange = false;
    // A feed helper runs but has no feeds yet, and the page shows a feed's text: the first page
    // waits for the helper's feeds.
    bool feedHelperWithoutFeeds = false;
};

// What makes the web engine fail to start its renderers: their command fails at once.
const QMap<QString, QString> kNoRendererEnvironment{
    {QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--renderer-cmd-prefix=/bin/false")}};

std::ostream& operator<<(std::ostream& out, const tChangeMoment& m)
{
    return out << m.name;
}

// The engineer settings form, 0 while it is not open.
win::HWND EngineerForm()
{
    return win::FindWindow(QStringLiteral("TfrmEngineer"), QStringLiteral("Vorlane Settings"));
}

template <class Base>
class tInterruptFixture : public playnor_rig::tPlaynorXvfbFixture<Base> {
protected:
    tInterruptFixture() : playnor_rig::tPlaynorXvfbFixture<Base>(QSize(1024, 768)) {}

    void TearDown() override
    {
        playnor_rig::tPlaynorXvfbFixture<Base>::TearDown();
        if (helper && platform::IsProcessRunning(helper))
            platform::StopProcess(helper, 3000);
    }

    tPlaynorRig& Rig() { return this->rig; }

    // The real feed helper on the program folder with no feed list: it runs, and has no feeds.
    void StartFeedHelperWithoutFeeds()
    {
        QFile::remove(Rig().home + QStringLiteral("/RSSMediaList.ini"));
        helper = playnor_rig::StartFeedHelper(Rig().home);
        ASSERT_NE(helper, 0);
        ASSERT_TRUE(tPlaynorRig::WaitFor([] { return tRSSInterface::HelperRunning(); }, 10000, 50))
            << "the feed helper's window did not come";
    }

    // A text of feed 5's stories, which the helper does not have.
    static std::unique_ptr<tDisplayItem> FeedTextItem()
    {
        auto item = std::make_unique<tDisplayItem>();
        item->SetItemType(itTextSource);
        tExternalSource source;
        source.feedId = 5;
        item->SetExternalSource(source);
        item->x = 50;
        item->y = 600;
        item->w = 700;
        item->h = 60;
        item->depth = 4;
        item->name = QStringLiteral("headlines");
        return item;
    }

    // Clicks the engineer settings' Cancel button as a user does: the pointer moved onto it and
    // pressed there. The button stands at the form's bottom right corner.
    bool ClickEngineerCancel()
    {
        const QRect form = this->WindowPlace(QStringLiteral("Vorlane Settings"));
        if (form.isNull())
            return false;
        const QPoint button(form.x() + form.width() - kCancelFromRight, form.y() + form.height() - kCancelFromBottom);
        return !this->Xdo({QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()),
                           QStringLiteral("click"), QStringLiteral("1")})
                    .isNull();
    }

    // SIGTERM to the player, as a service stops it: it ends with status 0 and its closing line
    // within boundMs (a loaded machine's allowance aside, which only bounds the wait).
    void StopAndExpectItEndsWithin(qint64 pid, qint64 boundMs, qint64& tookMs)
    {
        ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
        QElapsedTimer clock;
        clock.start();
        const int code = platform::WaitForProcess(pid, 30000 * tPlaynorRig::kLoadAllowance, false);
        tookMs = clock.elapsed();
        EXPECT_EQ(code, 0) << this->LogDump().toStdString();
        EXPECT_LE(tookMs, boundMs) << this->LogDump().toStdString();
        EXPECT_TRUE(Rig().Texts(306).contains(QStringLiteral("LogFile Destroy Method Called. Shutting down log file")))
            << this->LogDump().toStdString();
    }

    qint64 helper = 0;

    // A moving Flash movie and a local web page in the media folder.
    void WriteFlashAndWebMedia()
    {
        ASSERT_TRUE(QFileInfo::exists(testsupport::BinFolder() + QStringLiteral("/ruffle/ruffle.js")))
            << "Ruffle is not in the program folder";
        ASSERT_TRUE(playnor_rig::WriteStageMovieAndWebPage(Rig().home + QStringLiteral("/media")));
    }

    // The page "F": a Flash movie and a web page (and a feed's text where asked), coming in
    // through a transition.
    int MakeFlashAndWebPage(int project, int transitionMs, bool feedText = false)
    {
        return Rig().MakePage(project, QStringLiteral("F"), 0x0000FF, 3, [transitionMs, feedText](tVorlaneProduct& page) {
            page.transin = 1;
            page.transtime = transitionMs;
            page.AddItem(MediaItem(QStringLiteral("stage.swf"), QRect(50, 200, 400, 225), 2));
            page.AddItem(MediaItem(QStringLiteral("green.html"), QRect(450, 200, 300, 225), 3));
            if (feedText)
                page.AddItem(FeedTextItem());
        });
    }

    // Where in the log the first line of that code in which the pattern finds a match lies at or
    // after from; -1 while there is none.
    int LineAt(int from, int code, const QString& pattern) const
    {
        const QRegularExpression expression(pattern);
        const QList<playnor_rig::LogLine> lines = this->rig.Log();
        for (int i = std::max(0, from); i < lines.size(); ++i)
            if (lines[i].code == code && expression.match(lines[i].text).hasMatch())
                return i;
        return -1;
    }
    // Waits for such a line; its place, or -1 when none came.
    int AwaitLine(int from, int code, const QString& pattern, int timeoutMs)
    {
        int at = -1;
        tPlaynorRig::WaitFor([&] { return (at = LineAt(from, code, pattern)) >= 0; }, timeoutMs, 2);
        return at;
    }
};

// ---- the engineer screen during a page change ----

class PlaynorEngineerDuringChange : public tInterruptFixture<::testing::TestWithParam<tChangeMoment>> {};

// Escape (or message 1224) at a moment of the change to a page with a Flash movie and a web page
// and a transition of 3 s: the engineer settings come up over the "Please Wait..." cover, and
// while they are open (over twice the page watchdog's time) the player runs on, no watchdog of
// the player counts that time, and no page plays behind them. Cancel brings the pages back.
TEST_P(PlaynorEngineerDuringChange, TheSettingsComeUpAndThePlayerWaitsForThemWhateverThePageWasDoing)
{
    const tChangeMoment& moment = GetParam();
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    constexpr int kWatchdogMs = 6000;
    rig.settings[QStringLiteral("escpassprotect")] = QStringLiteral("0");
    rig.settings[QStringLiteral("PageErrorTimeout")] = QString::number(kWatchdogMs);
    ASSERT_NO_FATAL_FAILURE(WriteFlashAndWebMedia());
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x000080, 2), 0);
    ASSERT_GT(MakeFlashAndWebPage(project, 3000), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), moment.firstChange ? QStringLiteral("F A") : QStringLiteral("A F")));
    // The first change comes after the start-up as an unattended player makes it, with its splash.
    const qint64 pid = rig.Start(moment.firstChange ? QStringList() : QStringList{QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);

    // The first change, or the change from A to F once the movie's page is warm (F showed once
    // already).
    int from = 0;
    if (!moment.firstChange) {
        const int firstF = AwaitLine(0, 951, QStringLiteral("Barcode=F "), 30000);
        ASSERT_GE(firstF, 0) << LogDump().toStdString();
        from = AwaitLine(firstF, 951, QStringLiteral("Barcode=A "), 20000);
        ASSERT_GE(from, 0) << LogDump().toStdString();
    }
    ASSERT_GE(AwaitLine(from, 999, QString::fromLatin1(moment.pattern), 30000), 0) << LogDump().toStdString();
    QThread::msleep(moment.delayMs);
    if (moment.byMessage) {
        const win::HWND control = tPlaynorRig::ControlOf(pid);
        ASSERT_NE(control, 0u);
        ASSERT_TRUE(win::PostMessage(control, kMsgEngineerScreen, 0, 0));
    } else {
        // Keys go to the window under the pointer until a window takes the focus.
        ASSERT_FALSE(Xdo({QStringLiteral("mousemove"), QStringLiteral("512"), QStringLiteral("384")}).isNull());
        ASSERT_FALSE(Xdo({QStringLiteral("key"), QStringLiteral("Escape")}).isNull());
    }
    win::HWND form = 0;
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return (form = EngineerForm()) != 0; }, 8000)) << LogDump().toStdString();
    const int opened = int(rig.Log().size());

    // The form stays open well past the page watchdog's time.
    EXPECT_FALSE(tPlaynorRig::WaitFor([&] { return !platform::IsProcessRunning(pid); }, 5 * kWatchdogMs / 2 / tPlaynorRig::kLoadAllowance, 50))
        << LogDump().toStdString();
    ASSERT_TRUE(platform::IsProcessRunning(pid)) << LogDump().toStdString();
    EXPECT_EQ(EngineerForm(), form);
    EXPECT_EQ(LineAt(0, 0, QString::fromLatin1(kPageWatchdogTimeout)), -1) << LogDump().toStdString();
    // Nothing of a page ran on behind the form: no page's end watch fired, no web page was taken
    // for a busy one, and from the screen's first line on no page came up.
    const int shown = LineAt(0, 480, QString());
    ASSERT_GE(shown, 0) << LogDump().toStdString();
    EXPECT_EQ(LineAt(opened, 699, QString()), -1) << LogDump().toStdString();
    EXPECT_EQ(LineAt(opened, 885, QStringLiteral("busy")), -1) << LogDump().toStdString();
    EXPECT_EQ(LineAt(shown, 951, QString()), -1) << LogDump().toStdString();
    // Around the form the display shows the cover, as when the screen opens between changes.
    const QImage screen = display.Screen();
    ASSERT_FALSE(screen.isNull());
    const QString folder = testsupport::BinFolder() + QStringLiteral("/../screenshots/");
    QDir().mkpath(folder);
    const QString png = folder + QStringLiteral("engineer_during_change_%1.png").arg(QString::fromLatin1(moment.name));
    screen.save(png);
    EXPECT_TRUE(CoverAtTop(screen.pixel(512, 8)) && CoverAtTop(screen.pixel(8, 8)))
        << "no cover around the settings (see " << png.toStdString() << ")";

    // Cancel, clicked: the form goes, the settings are not written (as OK writes them), and the
    // pages play on.
    const QString settingsFile = rig.home + QStringLiteral("/vorlane.ini");
    const QDateTime settingsWritten = QFileInfo(settingsFile).lastModified();
    ASSERT_TRUE(ClickEngineerCancel()) << "the settings' place was not found";
    EXPECT_TRUE(tPlaynorRig::WaitFor([] { return EngineerForm() == 0; }, 8000)) << LogDump().toStdString();
    EXPECT_GE(AwaitLine(opened, 951, QString(), 15000), 0) << LogDump().toStdString();
    EXPECT_GE(AwaitLine(opened, 999, QStringLiteral("Show Page Complete"), 15000), 0) << LogDump().toStdString();
    EXPECT_TRUE(platform::IsProcessRunning(pid)) << LogDump().toStdString();
    EXPECT_EQ(rig.Texts(480).size(), 1) << LogDump().toStdString();
    EXPECT_EQ(QFileInfo(settingsFile).lastModified(), settingsWritten) << "the settings were saved: OK was pressed, not Cancel";
}

const tChangeMoment kEngineerMoments[] = {
    {"EscapeAsThePageIsBuilt", "Page Change Step 7a$", 0},
    {"EscapeAsTheMovieIsMade", "Flash: ", 0},
    {"MessageAsThePageShows", "Page Change Step 10: NormalPlay$", 0, true},
    {"EscapeEarlyInTheTransition", "Page Change Step 10: NormalPlay$", 400},
    {"EscapeLateInTheTransition", "Page Change Step 10: NormalPlay$", 2200},
    // Between changes, as the page on screen (A, of 2 s) ends while the cover comes up.
    {"EscapeJustBeforeAPageEnds", "Page Change Step 10: NormalPlay Ok$", 1700},
    {"EscapeAsTheFirstPagesMovieStartsCold", "Flash: ", 0, false, false, true},
    {"MessageInTheFirstPagesTransition", "FormShow\\(\\) Exited$", 300, true, false, true},
};
INSTANTIATE_TEST_SUITE_P(Moments, PlaynorEngineerDuringChange, ::testing::ValuesIn(kEngineerMoments),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a stop during the first page change ----

class PlaynorStopDuringFirstChange : public tInterruptFixture<::testing::TestWithParam<tChangeMoment>> {};

// SIGTERM at a moment of the first page change, the page a Flash movie and a web page behind a
// transition: the player ends within 3 s (a bound for a loaded machine: an idle one takes a
// fraction of it), with exit code 0 and its log's closing line.
TEST_P(PlaynorStopDuringFirstChange, ThePlayerEndsWithinAFewSecondsWithItsClosingLine)
{
    const tChangeMoment& moment = GetParam();
    constexpr qint64 kStopBoundMs = 3000;
    ASSERT_NO_FATAL_FAILURE(WriteFlashAndWebMedia());
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(MakeFlashAndWebPage(project, 1500, moment.feedHelperWithoutFeeds), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 3), 0);
    if (moment.feedHelperWithoutFeeds) {
        ASSERT_NO_FATAL_FAILURE(StartFeedHelperWithoutFeeds());
    }
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("F B")));
    // As an unattended player starts: the splash, its fades and its sound.
    const qint64 pid = rig.Start({}, moment.noRenderer ? kNoRendererEnvironment : QMap<QString, QString>());
    ASSERT_NE(pid, 0);
    ASSERT_GE(AwaitLine(0, 999, QString::fromLatin1(moment.pattern), 30000), 0) << LogDump().toStdString();
    QThread::msleep(moment.delayMs);
    qint64 tookMs = 0;
    StopAndExpectItEndsWithin(pid, kStopBoundMs, tookMs);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(LineAt(0, 759, QString()), -1) << "out of order\n" << LogDump().toStdString();
    std::printf("stop %s: the player ended %lld ms after the signal\n", moment.name, static_cast<long long>(tookMs));
}

const tChangeMoment kStopMoments[] = {
    {"AsTheChangeBegins", "Page Change Step 1$", 0},
    {"AsTheMovieIsMade", "Flash: ", 0},
    {"AsTheWebPageIsMade", "Web Browser: ", 0},
    {"AsThePageShows", "Page Change Step 10: NormalPlay$", 0},
    {"WhileThePageWaitsForItsItems", "Page Change Step 10: NormalPlay$", 600},
    {"InTheTransition", "FormShow\\(\\) Exited$", 300},
    {"WhileThePageWaitsForItemsThatNeverDraw", "Page Change Step 10: NormalPlay$", 1000, false, true},
    // Well inside the first page's wait (up to 5 s) for the helper's feeds.
    {"WhileTheFirstPageWaitsForTheHelpersFeeds", "Page Change Step 7a$", 500, false, false, false, true},
};
INSTANTIATE_TEST_SUITE_P(Moments, PlaynorStopDuringFirstChange, ::testing::ValuesIn(kStopMoments),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop while the engineer settings are open (between changes) ends the player as promptly, with
// its closing line, and starts no helper or page again on the way out.
class PlaynorStopWhileEngineerOpen : public tInterruptFixture<::testing::Test> {};

TEST_F(PlaynorStopWhileEngineerOpen, ThePlayerEndsWithinAFewSecondsWithItsClosingLine)
{
    constexpr qint64 kStopBoundMs = 3000;
    rig.settings[QStringLiteral("escpassprotect")] = QStringLiteral("0");
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x000080, 2), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 2), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A B")));
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    ASSERT_GE(AwaitLine(0, 951, QString(), 20000), 0) << LogDump().toStdString();
    const win::HWND control = tPlaynorRig::ControlOf(pid);
    ASSERT_NE(control, 0u);
    ASSERT_TRUE(win::PostMessage(control, kMsgEngineerScreen, 0, 0));
    ASSERT_TRUE(tPlaynorRig::WaitFor([] { return EngineerForm() != 0; }, 8000)) << LogDump().toStdString();
    const int shown = LineAt(0, 480, QString());
    ASSERT_GE(shown, 0);

    qint64 tookMs = 0;
    StopAndExpectItEndsWithin(pid, kStopBoundMs, tookMs);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(LineAt(shown, 951, QString()), -1) << LogDump().toStdString();
}

// ---- a page preview whose web page cannot be drawn ----

class PlaynorPreviewWithoutRenderer : public tInterruptFixture<::testing::Test> {};

// The web engine cannot start a renderer for the page's web item (the renderer's command fails):
// the page preview still comes up, and "Close Preview Window" on its Toolbox, clicked as a user
// clicks it, ends the player, with its log's closing line.
TEST_F(PlaynorPreviewWithoutRenderer, ClosingThePreviewEndsThePlayer)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "xdotool is not installed";
    ASSERT_NO_FATAL_FAILURE(WriteFlashAndWebMedia());
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    const int page = rig.MakePage(project, QStringLiteral("W"), 0x0000FF, 30, [](tVorlaneProduct& p) {
        p.AddItem(MediaItem(QStringLiteral("green.html"), QRect(100, 200, 400, 225), 2));
    });
    ASSERT_GT(page, 0);
    tWaitingWindow waiting;
    const qint64 pid = rig.Start({QStringLiteral("PREVIEW"), QString::number(page), QStringLiteral("media\\"), waiting.Handle()},
                                 kNoRendererEnvironment);
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return waiting.answers > 0; }, 15000)) << LogDump().toStdString();
    // The web page's green never shows: its renderer did not start.
    QThread::msleep(1000);
    const QImage screen = display.Screen();
    ASSERT_FALSE(screen.isNull());
    int green = 0;
    for (int y = 0; y < screen.height(); y += 4)
        for (int x = 0; x < screen.width(); x += 4)
            green += (screen.pixel(x, y) & 0xFFFFFF) == 0x00A000 ? 1 : 0;
    ASSERT_EQ(green, 0) << "the web page drew: its renderer started";

    // The Toolbox's close button fills the bottom of its window.
    QRect toolbox;
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !(toolbox = WindowPlace(QStringLiteral("Toolbox"))).isNull(); }, 6000, 50));
    const QPoint button(toolbox.x() + toolbox.width() / 2, toolbox.y() + toolbox.height() - 16);
    QThread::msleep(500);
    ASSERT_FALSE(Xdo({QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()), QStringLiteral("click"),
                      QStringLiteral("1")})
                     .isNull());
    EXPECT_EQ(platform::WaitForProcess(pid, 10000 * tPlaynorRig::kLoadAllowance, false), 0) << LogDump().toStdString();
    EXPECT_FALSE(rig.Texts(306).isEmpty()) << LogDump().toStdString();
}

}  // namespace playnor_interrupt
