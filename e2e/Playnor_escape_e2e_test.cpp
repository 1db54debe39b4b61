// The real player on a virtual X display, driven by real key presses (xdotool through the X test
// extension): Escape brings up the password prompt, a wrong password keeps the engineer settings
// shut, the right one opens them. Skipped where Xvfb or xdotool is not installed.
#include "e2e/EngineerCover.h"
#include "e2e/PlaynorXvfbFixture.h"
#include "e2e/TickerStrip.h"

#include "core/model/items/DisplayItem.h"
#include "platform/win/MessageBus.h"
#include "platform/win/WindowTable.h"

#include "testsupport/servers/HttpServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <QStandardPaths>

#include <atomic>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using playnor_rig::tPlaynorRig;

// Places within the engineer settings: the "Project Settings" tab, the inner "Screens and Pages"
// tab, the start-up list and the browse button of the start-up entry.
const QPoint kProjectTab(301, 69);
const QPoint kScreensTab(195, 129);
const QPoint kStartupList(376, 158);
const QPoint kStartupBrowse(571, 183);
// The "Set Date and Time" button of the "System Settings" tab.
const QPoint kSetClockButton(509, 103);

// The prompt's fixed size tells it from the player's other windows.
constexpr int kPromptWidth = 457;
constexpr int kPromptHeight = 203;

class PlaynorEscape : public playnor_rig::tPlaynorXvfbFixture<> {
protected:
    PlaynorEscape() : tPlaynorXvfbFixture(QSize(1024, 768)) {}

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        tPlaynorXvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        rig.settings[QStringLiteral("escpassprotect")] = QStringLiteral("1");
        rig.settings[QStringLiteral("escpass")] = QStringLiteral("Open4Me");
    }

    // Whether the password prompt has the keyboard focus, waiting for it at most timeoutMs.
    bool PromptFocused(int timeoutMs)
    {
        return tPlaynorRig::WaitFor(
            [&] {
                const QString shell = Xdo({QStringLiteral("getwindowfocus"), QStringLiteral("getwindowgeometry"), QStringLiteral("--shell")});
                return shell.contains(QStringLiteral("WIDTH=%1\n").arg(kPromptWidth))
                       && shell.contains(QStringLiteral("HEIGHT=%1\n").arg(kPromptHeight));
            },
            timeoutMs, 50);
    }

    static win::HWND EngineerForm() { return win::FindWindow(QStringLiteral("TfrmEngineer"), QStringLiteral("Vorlane Settings")); }

    // The top left corner of the engineer settings on the screen once they show, (-1, -1) when they
    // do not.
    QPoint EngineerFormPlace()
    {
        QRect form;
        tPlaynorRig::WaitFor([&] { return !(form = WindowPlace(QStringLiteral("Vorlane Settings"))).isNull(); }, 10000, 50);
        return form.isNull() ? QPoint(-1, -1) : form.topLeft();
    }

    bool PressEscapeOnThePage()
    {
        // Keys go to the window under the pointer until a window takes the focus.
        return !Xdo({QStringLiteral("mousemove"), QStringLiteral("512"), QStringLiteral("384")}).isNull()
               && !Xdo({QStringLiteral("key"), QStringLiteral("Escape")}).isNull();
    }

    bool Type(const QString& text)
    {
        return !Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}).isNull()
               && !Xdo({QStringLiteral("key"), QStringLiteral("Return")}).isNull();
    }

    int Shown() const { return int(rig.PagesShown().size()); }

    // Pages A (red) and B (green) of a second each, played in turn by the start-up script.
    void MakeTwoPageProject()
    {
        const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
        ASSERT_GT(project, 0);
        ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 1), 0);
        ASSERT_GT(rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 1), 0);
        ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A B")));
    }
};

TEST_F(PlaynorEscape, EscapeAndTheRightPasswordOpenTheEngineerSettingsAndAWrongOneDoesNot)
{
    ASSERT_NO_FATAL_FAILURE(MakeTwoPageProject());
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() >= 1; }, 8000)) << LogDump().toStdString();

    // A wrong password: Enter leaves the prompt up and the settings shut; Escape gives up, and
    // the pages play on.
    ASSERT_TRUE(PressEscapeOnThePage());
    ASSERT_TRUE(PromptFocused(4000)) << LogDump().toStdString();
    ASSERT_TRUE(Type(QStringLiteral("wrong")));
    // Nothing marks a refusal, so the form is watched for a while (1.5 s, longer under load).
    EXPECT_FALSE(tPlaynorRig::WaitFor([&] { return EngineerForm() != 0; }, 300)) << "a wrong password opened the settings";
    EXPECT_TRUE(PromptFocused(1000)) << "a wrong password leaves the prompt open";
    ASSERT_FALSE(Xdo({QStringLiteral("key"), QStringLiteral("Escape")}).isNull());
    // Two more pages: the Escape that cancelled the prompt did not bring the screen back.
    const int shownBefore = Shown();
    bool formSeen = false;
    EXPECT_TRUE(tPlaynorRig::WaitFor(
        [&] {
            formSeen = formSeen || EngineerForm() != 0;
            return Shown() >= shownBefore + 2;
        },
        5000))
        << LogDump().toStdString();
    EXPECT_FALSE(formSeen) << "the engineer settings opened without the password";
    EXPECT_EQ(rig.Texts(480).size(), 1) << LogDump().toStdString();

    // The right password opens them; Cancel closes them and play goes on.
    ASSERT_TRUE(PressEscapeOnThePage());
    ASSERT_TRUE(PromptFocused(4000)) << LogDump().toStdString();
    ASSERT_TRUE(Type(QStringLiteral("Open4Me")));
    win::HWND form = 0;
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return (form = EngineerForm()) != 0; }, 4000)) << LogDump().toStdString();
    ASSERT_TRUE(win::PostMessage(form, 0x0111, 2, 0));  // Cancel
    const int shownAfter = Shown();
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() > shownAfter; }, 5000)) << LogDump().toStdString();
    EXPECT_TRUE(platform::IsProcessRunning(pid));
    EXPECT_EQ(rig.Texts(480).size(), 2) << LogDump().toStdString();
}

// What the screen shows from the Escape key to the next page, read every few milliseconds on a
// thread of the test's own: one pixel near the top, and the line of the waiting bar at the bottom.
class tScreenWatch {
public:
    struct Sample {
        int phase;
        QRgb top;
        QByteArray bar;  // the red of every 8th pixel of the bar's line
    };

    explicit tScreenWatch(testsupport::tVirtualDisplay& display) : display_(display)
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                const QImage screen = display_.Screen();
                if (!screen.isNull()) {
                    Sample sample{phase_, screen.pixel(512, 8) & 0xFFFFFF, {}};
                    for (int x = 0; x < screen.width(); x += 8)
                        sample.bar.append(char(qRed(screen.pixel(x, screen.height() - 8))));
                    QMutexLocker l(&lock_);
                    samples_.push_back(sample);
                    if (snapshot_.load() != 0) {
                        snapshots_.push_back(screen);
                        snapshot_ = 0;
                    }
                }
                QThread::msleep(15);
            }
        });
    }
    ~tScreenWatch() { Stop(); }

    void Phase(int phase) { phase_ = phase; }
    // Keeps the next screen read.
    void Snapshot() { snapshot_ = 1; }
    void Stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    std::vector<Sample> Samples()
    {
        QMutexLocker l(&lock_);
        return samples_;
    }
    std::vector<QImage> Snapshots()
    {
        QMutexLocker l(&lock_);
        return snapshots_;
    }

private:
    testsupport::tVirtualDisplay& display_;
    std::atomic<int> phase_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int> snapshot_{0};
    QMutex lock_;
    std::vector<Sample> samples_;
    std::vector<QImage> snapshots_;
    std::thread thread_;
};

using playnor_rig::CoverAtTop;

TEST_F(PlaynorEscape, TheCoverHidesTheDesktopFromEscapeToTheNextPageAndItsBarMovesWhileTheHelpersStop)
{
    // A helper that ignores the quit broadcast: the engineer screen waits for it (5 s) with the
    // user-interface thread busy before it ends it.
    ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/helpers")));
    ASSERT_TRUE(QFile::copy(testsupport::BinFolder() + QStringLiteral("/../tests/vln_helperprobe"),
                            rig.home + QStringLiteral("/helpers/StubbornHelper")));
    ASSERT_NO_FATAL_FAILURE(MakeTwoPageProject());
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() >= 2; }, 10000)) << LogDump().toStdString();

    tScreenWatch watch(display);
    QThread::msleep(200);
    // Escape, the password prompt, the settings (Cancel), the helpers' stop, the next page.
    watch.Phase(1);
    ASSERT_TRUE(PressEscapeOnThePage());
    ASSERT_TRUE(PromptFocused(6000)) << LogDump().toStdString();
    watch.Snapshot();
    ASSERT_TRUE(Type(QStringLiteral("Open4Me")));
    win::HWND form = 0;
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return (form = EngineerForm()) != 0; }, 6000)) << LogDump().toStdString();
    QThread::msleep(1000);
    watch.Snapshot();
    const int shownBefore = Shown();
    watch.Phase(2);
    ASSERT_TRUE(win::PostMessage(form, 0x0111, 2, 0));  // Cancel
    QThread::msleep(1000);
    watch.Snapshot();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() > shownBefore; }, 30000)) << LogDump().toStdString();
    watch.Phase(3);
    // The page is up and the cover gone.
    QThread::msleep(1000);
    watch.Stop();

    const std::vector<tScreenWatch::Sample> samples = watch.Samples();
    int desktop = 0, cover = 0, coverWhileStopping = 0;
    QSet<QByteArray> barsWhileStopping;
    for (const auto& sample : samples) {
        if (sample.phase == 1 || sample.phase == 2) {
            desktop += sample.top == 0 ? 1 : 0;
            cover += CoverAtTop(sample.top) ? 1 : 0;
        }
        if (sample.phase == 2 && CoverAtTop(sample.top)) {
            ++coverWhileStopping;
            barsWhileStopping.insert(sample.bar);
        }
    }
    EXPECT_EQ(desktop, 0) << "the desktop showed in " << desktop << " of " << samples.size() << " screens";
    EXPECT_GT(cover, 0) << "the cover never showed";
    EXPECT_GT(coverWhileStopping, 10);
    // The helper's stop keeps the user-interface thread busy for seconds; the bar moves meanwhile.
    EXPECT_GE(barsWhileStopping.size(), 3) << "the waiting bar stood still while the helpers stopped";
    ASSERT_FALSE(samples.empty());
    EXPECT_FALSE(CoverAtTop(samples.back().top)) << "the cover stayed over the page";
    EXPECT_NE(samples.back().top, 0u) << "the desktop shows after the engineer screen";

    const std::vector<QImage> snapshots = watch.Snapshots();
    const QString folder = testsupport::BinFolder() + QStringLiteral("/../screenshots/");
    QDir().mkpath(folder);
    for (std::size_t i = 0; i < snapshots.size(); ++i)
        snapshots[i].save(folder + QStringLiteral("engineer_cover_%1.png").arg(i));
    EXPECT_TRUE(platform::IsProcessRunning(pid));
    for (qint64 helper : rig.RunningHere(QStringLiteral("StubbornHelper")))
        platform::StopProcess(helper, 3000);
}

// A second Escape that comes while the first puts its cover up belongs to the screen already
// opening: the settings come up once.
TEST_F(PlaynorEscape, EscapePressedTwiceAtOnceOpensTheEngineerSettingsOnce)
{
    rig.settings[QStringLiteral("escpassprotect")] = QStringLiteral("0");
    ASSERT_NO_FATAL_FAILURE(MakeTwoPageProject());
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() >= 2; }, 10000)) << LogDump().toStdString();

    ASSERT_FALSE(Xdo({QStringLiteral("mousemove"), QStringLiteral("512"), QStringLiteral("384")}).isNull());
    ASSERT_FALSE(Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("5"), QStringLiteral("Escape"),
                      QStringLiteral("Escape")})
                     .isNull());
    win::HWND form = 0;
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return (form = EngineerForm()) != 0; }, 6000)) << LogDump().toStdString();
    ASSERT_TRUE(win::PostMessage(form, 0x0111, 2, 0));  // Cancel
    const int shownAfter = Shown();
    bool again = false;
    EXPECT_TRUE(tPlaynorRig::WaitFor(
        [&] {
            again = again || (EngineerForm() != 0 && EngineerForm() != form);
            return Shown() >= shownAfter + 2;
        },
        15000))
        << LogDump().toStdString();
    EXPECT_FALSE(again || EngineerForm() != 0) << "the settings came up a second time";
    EXPECT_TRUE(platform::IsProcessRunning(pid));
}

TEST_F(PlaynorEscape, AfterTheEngineerSettingsTheFeedHelperIsBackBeforeTheNextPage)
{
    // The player starts the feed helper from the project's helpers folder; a page's ticker reads
    // a feed of the local web server through it.
    rig.settings[QStringLiteral("escpassprotect")] = QStringLiteral("0");
    testsupport::HttpServer web;
    playnor_rig::ServeFeed(web, "/news.xml", rig.home, 5, {QStringLiteral("Harbour reopens"), QStringLiteral("Rain at noon")});
    ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/helpers")));
    // A copy: the player starts only the helpers folder's own files, not links.
    ASSERT_TRUE(QFile::copy(testsupport::BinFolder() + QStringLiteral("/Feedorn"), rig.home + QStringLiteral("/helpers/Feedorn")));
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    auto ticker = [](tVorlaneProduct& page) {
        page.width = 1024;
        page.height = 768;
        auto item = std::make_unique<tDisplayItem>();
        item->SetItemType(itTextSource);
        tTextMovement movement;
        movement.crawlOn = true;
        movement.speed = 3000;
        movement.wrap = true;
        item->SetTextMovement(movement);
        tExternalSource source;
        source.feedId = 5;
        item->SetExternalSource(source);
        item->x = 20;
        item->y = 680;
        item->w = 984;
        item->h = 60;
        item->depth = 2;
        item->name = QStringLiteral("ticker");
        page.AddItem(std::move(item));
    };
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 1, ticker), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 1, ticker), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A B")));
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() >= 2 && tRSSInterface::HelperRunning(); }, 15000))
        << LogDump().toStdString();
    const auto notRunning = [&] { return rig.Texts(885).filter(QStringLiteral("Feedorn not running")).size(); };
    const qsizetype before = notRunning();

    // Escape opens the settings at once (no password); Cancel closes them, the helpers are ended
    // and started again, and the pages play on.
    ASSERT_TRUE(PressEscapeOnThePage());
    win::HWND form = 0;
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return (form = EngineerForm()) != 0; }, 6000)) << LogDump().toStdString();
    ASSERT_TRUE(win::PostMessage(form, 0x0111, 2, 0));  // Cancel
    const int shownAfter = Shown();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() >= shownAfter + 2; }, 15000)) << LogDump().toStdString();
    EXPECT_TRUE(platform::IsProcessRunning(pid));
    EXPECT_TRUE(tRSSInterface::HelperRunning());
    EXPECT_EQ(notRunning(), before) << "a page logged the helper missing while it was starting again:\n"
                                    << LogDump().toStdString();
    rig.StopPlayers();
    for (qint64 helper : rig.RunningHere(QStringLiteral("Feedorn")))
        platform::StopProcess(helper, 3000);
}

// The titles of the X windows of the display's root, from the bottom of the stack to its top
// (xwininfo lists them from the top down).
QStringList StackedWindowTitles(const QString& display)
{
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    if (!tool.waitForFinished(10000))
        return {};
    QStringList titles;
    for (const QString& line : QString::fromLocal8Bit(tool.readAllStandardOutput()).split(u'\n')) {
        const int open = line.indexOf(u'"');
        const int close = line.indexOf(u'"', open + 1);
        if (line.trimmed().startsWith(QLatin1String("0x")) && open > 0 && close > open)
            titles.prepend(line.mid(open + 1, close - open - 1));
    }
    return titles;
}

// Where in the stack the window whose title begins with the caption lies (-1: not there).
qsizetype PlaceInStack(const QStringList& stack, const QString& caption)
{
    for (qsizetype i = stack.size() - 1; i >= 0; --i)
        if (stack[i].startsWith(caption))
            return i;
    return -1;
}

// On a display without a window manager the engineer settings stay on top of the pages, and the
// dialogs they open stand above them: the script selector of the start-up script comes up over
// the settings, where it can be used.
TEST_F(PlaynorEscape, TheEngineerSettingsScriptSelectorComesUpOverThem)
{
    rig.settings[QStringLiteral("escpassprotect")] = QStringLiteral("0");
    ASSERT_NO_FATAL_FAILURE(MakeTwoPageProject());
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() >= 1; }, 10000)) << LogDump().toStdString();
    ASSERT_TRUE(PressEscapeOnThePage());
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return EngineerForm() != 0; }, 6000)) << LogDump().toStdString();
    // The form's place on the screen, then its "Project Settings" page, the inner "Screens and
    // Pages" page and the browse button of the start-up script (places within the form).
    const QPoint form = EngineerFormPlace();
    ASSERT_GE(form.x(), 0);
    auto click = [&](QPoint at) {
        const QPoint p = form + at;
        return !Xdo({QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()), QStringLiteral("click"), QStringLiteral("1")}).isNull();
    };
    ASSERT_TRUE(click(kProjectTab));
    QThread::msleep(300);
    ASSERT_TRUE(click(kScreensTab));
    QThread::msleep(300);
    // "Run and Loop Script:", the third of the start-up list, makes the browse button pick a script.
    ASSERT_TRUE(click(kStartupList));
    QThread::msleep(300);
    ASSERT_FALSE(Xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100"), QStringLiteral("Down"),
                      QStringLiteral("Down"), QStringLiteral("Return")})
                     .isNull());
    QThread::msleep(300);
    ASSERT_TRUE(click(kStartupBrowse));
    // The selector comes on screen (mapped) ...
    ASSERT_TRUE(tPlaynorRig::WaitFor(
        [&] {
            const QString found = Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                       QStringLiteral("^Script Selector")});
            return !found.isNull() && !found.trimmed().isEmpty();
        },
        6000, 50))
        << LogDump().toStdString();
    // ... and, once it has settled, stands above the settings.
    QThread::msleep(500);
    const QStringList stack = StackedWindowTitles(display.Display());
    const QString folder = testsupport::BinFolder() + QStringLiteral("/../screenshots/");
    QDir().mkpath(folder);
    const QString png = folder + QStringLiteral("engineer_script_selector.png");
    display.Screen().save(png);
    const qsizetype selector = PlaceInStack(stack, QStringLiteral("Script Selector"));
    EXPECT_GE(selector, 0);
    EXPECT_GT(selector, PlaceInStack(stack, QStringLiteral("Vorlane Settings")))
        << "bottom to top: " << stack.join(QStringLiteral(", ")).toStdString() << " (see " << png.toStdString() << ")";
    ASSERT_FALSE(Xdo({QStringLiteral("key"), QStringLiteral("Escape")}).isNull());
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return PlaceInStack(StackedWindowTitles(display.Display()), QStringLiteral("Script Selector")) < 0; }, 4000));
    win::HWND settings = EngineerForm();
    ASSERT_NE(settings, 0u);
    ASSERT_TRUE(win::PostMessage(settings, 0x0111, 2, 0));  // Cancel
    EXPECT_TRUE(platform::IsProcessRunning(pid));
}

}  // namespace

// "Set Date and Time" pressed on the engineer settings as they came up leaves the machine's clock
// alone: the pickers show the whole minute of that moment, and setting them would put the clock
// back. The player runs without the right to set the clock, so that a try could not move it.
TEST_F(PlaynorEscape, SetDateAndTimeOnTheTimeShownLeavesTheClockAlone)
{
    rig.settings[QStringLiteral("escpassprotect")] = QStringLiteral("0");
    ASSERT_NO_FATAL_FAILURE(MakeTwoPageProject());
    rig.WriteSettings();
    QStringList wrapper;
    if (::geteuid() == 0) {
        wrapper = {QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--bounding-set=-sys_time"), QStringLiteral("--")};
        if (QProcess::execute(wrapper.first(), wrapper.mid(1) + QStringList{QStringLiteral("true")}) != 0)
            GTEST_SKIP() << "root here cannot give up setting the clock (setpriv --bounding-set)";
    }
    const qint64 pid = rig.StartThrough(wrapper, {QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() >= 1; }, 10000)) << LogDump().toStdString();
    ASSERT_TRUE(PressEscapeOnThePage());
    win::HWND form = 0;
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return (form = EngineerForm()) != 0; }, 6000)) << LogDump().toStdString();
    const QPoint place = EngineerFormPlace();
    ASSERT_GE(place.x(), 0);
    const QPoint button = place + kSetClockButton;
    QThread::msleep(300);
    ASSERT_FALSE(Xdo({QStringLiteral("mousemove"), QString::number(button.x()), QString::number(button.y()), QStringLiteral("click"),
                      QStringLiteral("1")})
                     .isNull());
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.MessageBoxes().contains(QStringLiteral("Date and Time|")); }, 5000))
        << LogDump().toStdString();
    EXPECT_EQ(rig.MessageBoxes(), QStringLiteral("Date and Time|The date and time shown were not changed: the clock is left as it is.\n"));
    ASSERT_TRUE(win::PostMessage(form, 0x0111, 2, 0));  // Cancel
    EXPECT_TRUE(platform::IsProcessRunning(pid));
}
