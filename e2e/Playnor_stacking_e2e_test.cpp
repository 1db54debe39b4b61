// The real player's windows that stand over its full-screen pages, read back from the screen of a
// desktop with a window manager and its panel (icewm with its task bar, openbox with the tint2
// panel, fluxbox with its toolbar) and of one without: the preview's Toolbox, the debug window,
// the engineer's settings and the password prompt over the "Please Wait..." cover. Each is found
// where the window system says it lies, and the screen there must show the window's own drawing
// (its known colours), not the page or the cover under it; new pages must not come over it, the
// clicks a person gives it must reach it, and the cover keeps the panel under it while its
// dialogs are open. Skipped where Xvfb, xdotool or the window manager is not installed.
#include "e2e/EngineerCover.h"
#include "e2e/PlaynorXvfbFixture.h"
#include "e2e/StageWatch.h"
#include "e2e/WaitingWindow.h"
#include "e2e/WindowManager.h"

#include "platform/process/Process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <cstring>
#include <functional>
#include <ostream>

namespace {

using playnor_rig::StageNear;
using playnor_rig::tPlaynorRig;
using playnor_rig::tWindowManager;
using playnor_rig::tWindowManagerKind;

enum class tDesktop { IceWM, Openbox, Fluxbox, None };

// What stands over the pages.
enum class tOver { ScriptPreviewToolbox, ProjectPreviewToolbox, DebugWindow, EngineerForm, PasswordPrompt };

struct tStackCase {
    const char* name;
    tDesktop desktop;
    tOver over;
};

// The items under icewm, a second window manager and none.
const tStackCase kCases[] = {
    {"ScriptPreviewToolboxUnderIceWM", tDesktop::IceWM, tOver::ScriptPreviewToolbox},
    {"ScriptPreviewToolboxUnderOpenbox", tDesktop::Openbox, tOver::ScriptPreviewToolbox},
    {"ScriptPreviewToolboxWithoutAWindowManager", tDesktop::None, tOver::ScriptPreviewToolbox},
    {"ProjectPreviewToolboxUnderIceWM", tDesktop::IceWM, tOver::ProjectPreviewToolbox},
    {"DebugWindowUnderIceWM", tDesktop::IceWM, tOver::DebugWindow},
    {"DebugWindowUnderFluxbox", tDesktop::Fluxbox, tOver::DebugWindow},
    {"DebugWindowUnderOpenbox", tDesktop::Openbox, tOver::DebugWindow},
    {"DebugWindowWithoutAWindowManager", tDesktop::None, tOver::DebugWindow},
    {"EngineerFormUnderFluxbox", tDesktop::Fluxbox, tOver::EngineerForm},
    {"EngineerFormUnderIceWM", tDesktop::IceWM, tOver::EngineerForm},
    {"EngineerFormWithoutAWindowManager", tDesktop::None, tOver::EngineerForm},
    {"PasswordPromptUnderIceWM", tDesktop::IceWM, tOver::PasswordPrompt},
    {"PasswordPromptUnderOpenbox", tDesktop::Openbox, tOver::PasswordPrompt},
    {"PasswordPromptWithoutAWindowManager", tDesktop::None, tOver::PasswordPrompt},
};

void PrintTo(const tStackCase& c, std::ostream* os)
{
    *os << c.name;
}

// The pages' colours, found nowhere in the windows over them: A magenta, B teal (as stored, red
// in the low byte).
const QRgb kPageA = qRgb(255, 0, 255), kPageB = qRgb(0, 160, 160);
constexpr quint32 kStoredA = 0xFF00FF, kStoredB = 0xA0A000;
// More rows than any of the panels takes.
constexpr int kBottomRows = 40;
// The prompt's fixed size tells it from the player's other windows.
const QSize kPromptSize(457, 203);
// Places a person clicks in the engineer settings, from their window's corner: the left part of
// the bottom bar (a double-click there shows the logging controls), then the "Debug" box among
// them; OK and Cancel from the window's bottom right corner.
const QPoint kLoggingBar(60, -17);
const QPoint kDebugBox(268, -22);
const QPoint kOkFromBottomRight(-132, -17);
const QPoint kCancelFromBottomRight(-46, -17);

bool LightGrey(QRgb p)
{
    return qRed(p) >= 200 && qGreen(p) >= 200 && qBlue(p) >= 200 && qAbs(qRed(p) - qBlue(p)) <= 16;
}

bool Dark(QRgb p)
{
    return qRed(p) <= 40 && qGreen(p) <= 40 && qBlue(p) <= 40;
}

class PlaynorStacking : public playnor_rig::tPlaynorXvfbFixture<::testing::TestWithParam<tStackCase>> {
protected:
    PlaynorStacking() : tPlaynorXvfbFixture(QSize(1366, 768)) {}

    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "xdotool is not installed";
        tPlaynorXvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const tDesktop desktop = GetParam().desktop;
        if (desktop == tDesktop::None)
            return;
        const tWindowManagerKind kind = desktop == tDesktop::Openbox   ? tWindowManagerKind::Openbox
                                        : desktop == tDesktop::Fluxbox ? tWindowManagerKind::Fluxbox
                                                                       : tWindowManagerKind::IceWM;
        if (!tWindowManager::Installed(kind))
            GTEST_SKIP() << playnor_rig::WindowManagerName(kind) << " is not installed";
        QString error;
        ASSERT_TRUE(windowManager.Start(kind, display.Display(), rig.home, rig.workingFolder, true, error)) << error.toStdString();
    }
    void TearDown() override
    {
        tPlaynorXvfbFixture::TearDown();
        windowManager.Stop();
    }

    // Pages A and B of the screen's size, seconds each, played in turn by script main.vls.
    int MakeProject(int seconds)
    {
        const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
        const auto whole = [](tVorlaneProduct& page) {
            page.width = 1366;
            page.height = 768;
        };
        if (project <= 0 || rig.MakePage(project, QStringLiteral("A"), kStoredA, seconds, whole) <= 0 ||
            rig.MakePage(project, QStringLiteral("B"), kStoredB, seconds, whole) <= 0 ||
            !rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A B")))
            return 0;
        return project;
    }

    bool Click(QPoint at, int times = 1)
    {
        return !Xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                     QStringLiteral("--repeat"), QString::number(times), QStringLiteral("1")})
                    .isNull();
    }

    // Where the window's own area lies on the screen, as the X server says (a window manager's
    // frame left out); null when it cannot say.
    QRect ClientRect(const QString& id) { return testsupport::XClientRect(display.Display(), id); }

    // The shown window titled so, waited for (a window manager may place it anew as it frames
    // it: the place must be the same twice over); null when it did not show.
    QRect Place(const QString& title, int timeoutMs = 15000)
    {
        QRect place, before;
        tPlaynorRig::WaitFor([&] {
            const QString id = Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                    u'^' + QRegularExpression::escape(title) + u'$'})
                                   .section(u'\n', 0, 0)
                                   .trimmed();
            before = place;
            place = id.isEmpty() ? QRect() : ClientRect(id);
            return !place.isNull() && place == before;
        }, timeoutMs, 200);
        return place;
    }

    // The shown window of the player of that size (the prompt has no title), waited for.
    QRect PlaceOfSize(qint64 pid, QSize size, int timeoutMs = 15000)
    {
        QRect found;
        tPlaynorRig::WaitFor([&] {
            const QStringList ids = Xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                         QString::number(pid)})
                                        .split(u'\n', Qt::SkipEmptyParts);
            for (const QString& id : ids) {
                const QRect place = ClientRect(id.trimmed());
                if (place.size() == size) {
                    found = place;
                    return true;
                }
            }
            return false;
        }, timeoutMs, 100);
        return found;
    }

    // Why the screen at place does not show the window standing there, empty when it does: at
    // most a few of its pixels may show what lies under it (the page's colours, or the cover,
    // the same colour all along each of its rows, taken near the screen's left edge), and at least
    // a part of them must be the window's own colour.
    QString NotShownAt(const QRect& place, const std::function<bool(QRgb)>& own, const char* what)
    {
        const QImage shot = display.Screen();
        if (shot.isNull())
            return QStringLiteral("no screen");
        const QRect inner = place.adjusted(2, 2, -2, -2).intersected(shot.rect());
        int under = 0, mine = 0;
        for (int y = inner.top(); y <= inner.bottom(); ++y) {
            const QRgb edge = shot.pixel(4, y);
            for (int x = inner.left(); x <= inner.right(); ++x) {
                const QRgb p = shot.pixel(x, y);
                if (StageNear(p, kPageA, 24) || StageNear(p, kPageB, 24) || StageNear(p, edge, 4))
                    ++under;
                if (own(p))
                    ++mine;
            }
        }
        const int all = inner.width() * inner.height();
        if (all <= 0)
            return QStringLiteral("no place");
        if (under * 20 > all || mine * 5 < all)
            return QStringLiteral("at %1,%2 %3x%4 the screen shows what lies under the %5 in %6% of its pixels, its own colour in %7%")
                .arg(place.x())
                .arg(place.y())
                .arg(place.width())
                .arg(place.height())
                .arg(QLatin1String(what))
                .arg(under * 100 / all)
                .arg(mine * 100 / all);
        return {};
    }

    // Waits until the window shows at its place; the reason it does not when it never does.
    QString AwaitShownAt(const QRect& place, const std::function<bool(QRgb)>& own, const char* what, int timeoutMs = 5000)
    {
        QString why;
        tPlaynorRig::WaitFor([&] { return (why = NotShownAt(place, own, what)).isEmpty(); }, timeoutMs, 100);
        return why;
    }

    // The first of the bottom rows' pixels that fails the check, as text; empty when none does.
    QString BottomRowsOtherThan(const std::function<bool(QRgb)>& ok)
    {
        const QImage shot = display.Screen();
        if (shot.isNull())
            return QStringLiteral("no screen");
        // The cover's bevel draws its outermost columns light.
        for (int y = shot.height() - kBottomRows; y < shot.height() - 2; ++y)
            for (int x = 2; x < shot.width() - 2; ++x)
                if (!ok(shot.pixel(x, y)))
                    return QStringLiteral("%1,%2 shows %3").arg(x).arg(y).arg(shot.pixel(x, y) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
        return {};
    }

    void Keep(const QString& name)
    {
        const QString shots = testsupport::BinFolder() + QStringLiteral("/../screenshots");
        QDir().mkpath(shots);
        display.Screen().save(shots + QStringLiteral("/stacking_%1_%2.png").arg(QLatin1String(GetParam().name), name));
    }

    int Shown() const { return int(rig.PagesShown().size()); }

    void PreviewToolbox(bool scriptPreview);
    // The player on a project of two pages, its first page shown, then Escape at the screen's
    // centre as an engineer presses it; the player's process id.
    qint64 StartAndPressEscape()
    {
        EXPECT_GT(MakeProject(2), 0);
        const qint64 pid = HasFailure() ? 0 : rig.Start({QStringLiteral("-SILENTSTART")});
        [&] {
            ASSERT_NE(pid, 0);
            ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() >= 1; }, 20000)) << LogDump().toStdString();
            ASSERT_FALSE(Xdo({QStringLiteral("mousemove"), QStringLiteral("683"), QStringLiteral("384"), QStringLiteral("key"),
                              QStringLiteral("Escape")})
                             .isNull());
        }();
        return pid;
    }
    void DebugWindow();
    void EngineerScreen(bool prompt);

    playnor_rig::tWindowManager windowManager;
};

// The Toolbox of a script or project preview stands over each new page, and its buttons work
// where a person clicks them: "Skip Page" brings the next page, "OK, Done" ends the preview.
void PlaynorStacking::PreviewToolbox(bool scriptPreview)
{
    const int project = MakeProject(60);
    ASSERT_GT(project, 0);
    playnor_rig::tWaitingWindow waiting;
    const qint64 pid = rig.Start(scriptPreview ? QStringList{QStringLiteral("SCRIPTPREVIEW"), QString::number(project),
                                                             QStringLiteral("main.vls"), waiting.Handle()}
                                               : QStringList{QStringLiteral("PROJECT"), QString::number(project), waiting.Handle()});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() >= 1; }, 20000)) << LogDump().toStdString();
    const QRect toolbox = Place(scriptPreview ? QStringLiteral("Script Preview") : QStringLiteral("Project Preview"));
    ASSERT_FALSE(toolbox.isNull()) << "the Toolbox did not show\n" << LogDump().toStdString();
    QString why = AwaitShownAt(toolbox, LightGrey, "Toolbox");
    Keep(QStringLiteral("first"));
    EXPECT_EQ(why.toStdString(), "");
    // "Skip Page" fills a row above "Restart" and "OK, Done" at the Toolbox's bottom.
    const QPoint skip(toolbox.center().x(), toolbox.bottom() - 46);
    const QPoint done(toolbox.right() - 100, toolbox.bottom() - 16);
    for (int change = 1; change <= 2; ++change) {
        SCOPED_TRACE(change);
        const int before = Shown();
        ASSERT_TRUE(Click(skip));
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() > before; }, 10000))
            << "Skip Page at " << skip.x() << "," << skip.y() << " brought no page\n" << LogDump().toStdString();
        // The new page is up: it must not have come over the Toolbox.
        QThread::msleep(500);
        why = AwaitShownAt(toolbox, LightGrey, "Toolbox", 3000);
        Keep(QStringLiteral("page%1").arg(change));
        EXPECT_EQ(why.toStdString(), "");
        const QRgb page = change % 2 ? kPageB : kPageA;
        EXPECT_EQ(BottomRowsOtherThan([&](QRgb p) { return StageNear(p, page, 24); }).toStdString(), "")
            << "the panel shows over the page";
    }
    ASSERT_TRUE(Click(done));
    EXPECT_EQ(platform::WaitForProcess(pid, 15000 * tPlaynorRig::kLoadAllowance, false), 0)
        << "OK, Done did not end the preview\n" << LogDump().toStdString();
}

// The debug window, ticked in the engineer settings, stands over the pages that follow, and the
// panel stays under them.
void PlaynorStacking::DebugWindow()
{
    StartAndPressEscape();
    if (HasFatalFailure())
        return;
    const QRect form = Place(QStringLiteral("Vorlane Settings"));
    ASSERT_FALSE(form.isNull()) << "the engineer settings did not show\n" << LogDump().toStdString();
    ASSERT_TRUE(Click(QPoint(form.left(), form.bottom()) + kLoggingBar, 2));
    QThread::msleep(300);
    ASSERT_TRUE(Click(QPoint(form.left(), form.bottom()) + kDebugBox));
    QThread::msleep(300);
    Keep(QStringLiteral("ticked"));
    ASSERT_TRUE(Click(form.bottomRight() + kOkFromBottomRight));
    const QRect debug = Place(QStringLiteral("Vorlane Debug Window"));
    ASSERT_FALSE(debug.isNull()) << "the debug window did not show\n" << LogDump().toStdString();
    const int before = Shown();
    for (int change = 1; change <= 2; ++change) {
        SCOPED_TRACE(change);
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() >= before + change; }, 15000)) << LogDump().toStdString();
        QThread::msleep(500);
        const QString why = AwaitShownAt(debug, Dark, "debug window", 3000);
        Keep(QStringLiteral("page%1").arg(change));
        EXPECT_EQ(why.toStdString(), "");
        EXPECT_EQ(BottomRowsOtherThan([](QRgb p) { return StageNear(p, kPageA, 24) || StageNear(p, kPageB, 24); }).toStdString(), "")
            << "the panel shows over the page";
    }
    // A person clicks into it: the pages go on, and the panel still stays under them.
    ASSERT_TRUE(Click(debug.center()));
    const int clicked = Shown();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() > clicked; }, 15000)) << LogDump().toStdString();
    QThread::msleep(500);
    EXPECT_EQ(AwaitShownAt(debug, Dark, "debug window", 3000).toStdString(), "");
    Keep(QStringLiteral("clicked"));
    EXPECT_EQ(BottomRowsOtherThan([](QRgb p) { return StageNear(p, kPageA, 24) || StageNear(p, kPageB, 24); }).toStdString(), "")
        << "the panel shows over the page while the debug window has the focus";
}

// The engineer settings, or the password prompt before them, stand over the "Please Wait..."
// cover, which keeps the panel under it, and take the clicks and keys meant for them.
void PlaynorStacking::EngineerScreen(bool prompt)
{
    if (prompt) {
        rig.settings[QStringLiteral("escpassprotect")] = QStringLiteral("1");
        rig.settings[QStringLiteral("escpass")] = QStringLiteral("Open4Me");
    }
    const qint64 pid = StartAndPressEscape();
    if (HasFatalFailure())
        return;
    // The cover runs from silver to black: its bottom rows are all but black, not a panel.
    const auto coverBottom = [](QRgb p) { return Dark(p); };
    if (prompt) {
        const QRect place = PlaceOfSize(pid, kPromptSize);
        ASSERT_FALSE(place.isNull()) << "the password prompt did not show\n" << LogDump().toStdString();
        // Its light middle, away from the cover's grey.
        const auto middle = [](QRgb p) { return qRed(p) >= 220 && qGreen(p) >= 220 && qBlue(p) >= 220; };
        const QString why = AwaitShownAt(QRect(place.center() - QPoint(40, 20), QSize(80, 40)), middle, "password prompt");
        QThread::msleep(500);
        Keep(QStringLiteral("prompt"));
        EXPECT_EQ(why.toStdString(), "");
        EXPECT_EQ(BottomRowsOtherThan(coverBottom).toStdString(), "") << "the panel shows over the cover";
        // The keys reach it: the password opens the settings.
        ASSERT_FALSE(Xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Open4Me")}).isNull());
        ASSERT_FALSE(Xdo({QStringLiteral("key"), QStringLiteral("Return")}).isNull());
    }
    const QRect form = Place(QStringLiteral("Vorlane Settings"));
    ASSERT_FALSE(form.isNull()) << "the engineer settings did not show\n" << LogDump().toStdString();
    if (!prompt) {
        const QString why = AwaitShownAt(form, LightGrey, "engineer settings");
        QThread::msleep(500);
        Keep(QStringLiteral("form"));
        EXPECT_EQ(why.toStdString(), "");
        EXPECT_EQ(BottomRowsOtherThan(coverBottom).toStdString(), "") << "the panel shows over the cover";
    }
    // Cancel, where a person clicks it, closes the settings: the pages play again.
    const int before = Shown();
    ASSERT_TRUE(Click(form.bottomRight() + kCancelFromBottomRight));
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return Shown() > before; }, 15000))
        << "the pages did not come back: the click did not reach the settings\n" << LogDump().toStdString();
}

TEST_P(PlaynorStacking, TheWindowOverThePagesShowsOnTheScreen)
{
    switch (GetParam().over) {
    case tOver::ScriptPreviewToolbox:
        PreviewToolbox(true);
        break;
    case tOver::ProjectPreviewToolbox:
        PreviewToolbox(false);
        break;
    case tOver::DebugWindow:
        DebugWindow();
        break;
    case tOver::EngineerForm:
        EngineerScreen(false);
        break;
    case tOver::PasswordPrompt:
        EngineerScreen(true);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, PlaynorStacking, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<tStackCase>& info) { return std::string(info.param.name); });

}  // namespace
