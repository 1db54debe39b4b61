// The page designer's own windows on a real X display, as a person meets them. Without a window
// manager: the Toolbox and the floating Item and Media windows stand above the designer (nothing but
// the order in which windows were raised decides that here), and positions kept on a larger
// screen bring each window back whole on this one and clear of the Toolbox, whose Cancel then
// closes the designer. Under one: positions stay put and the title bars offer what the windows ask
// for, the page list, maximised, comes back so after the designer, and the Toolbox and its
// panels stay on the screen when a panel is docked or the manager ends, and the project's and the
// editor's settings opened from the frameless start screen lie whole on it. Ardentor is opened with
// EDITPAGE (or from its start screen, for the page list and the feed helper's window opened from
// the project's settings) on a virtual screen of 1366 x 768.
// Skipped without Xvfb or xdotool (or icewm, for the framed cases), or when the editor's port 3307
// is taken.
#include "e2e/ArdentorXvfbFixture.h"
#include "platform/settings/IniFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMargins>
#include <QRect>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

#include <cstdlib>

namespace {

using playnor_rig::tPlaynorRig;

class DesignerWindowsE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
    DesignerWindowsE2E() { screenSize = QSize(1366, 768); }

    // The window's Motif hints as xprop reads them: flags, functions, decorations, input, status.
    QStringList MotifHints(const QString& id) const
    {
        const QString line = XProp(id, QStringLiteral("_MOTIF_WM_HINTS"));
        QStringList values;
        for (const QString& v : line.section(u'=', 1).split(u','))
            values << v.trimmed();
        return line.contains(u'=') ? values : QStringList();
    }
    // The settings file as a person left it: the Toolbox's corner and the floating Item and Media
    // windows' corners.
    bool LeaveWindowsAt(int toolboxX, int toolboxY, QPoint item, QPoint media)
    {
        QFile ini(rig.home + QStringLiteral("/vorlane_editor.ini"));
        const QString text = QStringLiteral("[editor]\nctrlboxx=%1\nctrlboxy=%2\nmediaposundocked=1\nmediaposx=%3\nmediaposy=%4\n"
                                            "mediaundocked=1\nmediax=%5\nmediay=%6\n")
                                 .arg(toolboxX).arg(toolboxY).arg(item.x()).arg(item.y()).arg(media.x()).arg(media.y());
        return ini.open(QIODevice::WriteOnly) && ini.write(text.toLatin1()) > 0;
    }
    // The feed helper opened on its window as its configuration command opens it, from elsewhere;
    // the window's id, or empty when it did not show.
    QString StartFeedHelper(QProcess& helper)
    {
        helper.setProcessEnvironment(EditorEnvironment());
        helper.setWorkingDirectory(rig.workingFolder);
        helper.setProcessChannelMode(QProcess::ForwardedChannels);
        helper.start(testsupport::BinFolder() + QStringLiteral("/Feedorn"), {QStringLiteral("/CONFIG")});
        return helper.waitForStarted(10000) ? Window(QStringLiteral("^Feedorn$")) : QString();
    }
    // The root window's children from the top of the stack down, by window id (as xwininfo lists
    // them).
    QList<qulonglong> Stacking() const
    {
        QProcess tree;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.Display());
        tree.setProcessEnvironment(env);
        tree.start(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
        tree.waitForFinished(10000);
        QList<qulonglong> ids;
        for (const QString& line : QString::fromUtf8(tree.readAllStandardOutput()).split(u'\n')) {
            const QString word = line.trimmed().section(u' ', 0, 0);
            bool ok = false;
            const qulonglong id = word.toULongLong(&ok, 16);
            if (word.startsWith(QLatin1String("0x")) && ok)
                ids << id;
        }
        return ids;
    }
};

TEST_F(DesignerWindowsE2E, TheToolboxAndItsPanelsStandAboveTheDesignerWholeOnTheScreen)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty())
        GTEST_SKIP() << "xwininfo is not installed";
    const int pageRow = MakeEmptyPage(QStringLiteral("WINDOWS"), 0x404040);
    ASSERT_GT(pageRow, 0);
    // Kept on a 1920 x 1080 screen: the Media window's corner lies on this screen but its body
    // does not, and the Item window stands where the Toolbox stands here.
    ASSERT_TRUE(LeaveWindowsAt(1600, 100, {1150, 120}, {1250, 310}));
    OpenDesigner(pageRow);
    if (HasFatalFailure())
        return;
    SaveScreen(QStringLiteral("designer_windows_1366"));
    const QString designer = VisibleWindow(QStringLiteral("Vorlane Page Designer"));
    const QString toolbox = VisibleWindow(QStringLiteral("Toolbox"));
    const QString item = VisibleWindow(QStringLiteral("^Item$"));
    const QString media = VisibleWindow(QStringLiteral("^Media$"));
    ASSERT_FALSE(item.isEmpty() || media.isEmpty()) << "the Item and Media panels do not float";

    const QRect screen(QPoint(0, 0), screenSize);
    const QRect tools = WindowRect(toolbox);
    EXPECT_TRUE(screen.contains(tools)) << tools.x() << "," << tools.y() << " " << tools.width() << "x" << tools.height();
    for (const QString& id : {item, media}) {
        const QRect at = WindowRect(id);
        SCOPED_TRACE(id == item ? "Item" : "Media");
        EXPECT_TRUE(screen.contains(at)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
        EXPECT_FALSE(at.intersects(tools)) << at.x() << "," << at.y() << " " << at.width() << "x" << at.height();
    }

    // The floating windows ask for a close box alone: neither minimise nor maximise, as a
    // function or on the frame.
    for (const QString& id : {item, media}) {
        const QStringList hints = MotifHints(id);
        ASSERT_EQ(hints.size(), 5) << hints.join(u',').toStdString();
        const uint flags = hints[0].toUInt(nullptr, 0), functions = hints[1].toUInt(nullptr, 0), frame = hints[2].toUInt(nullptr, 0);
        EXPECT_EQ(flags & 3u, 3u) << "functions and decorations both given";
        EXPECT_EQ(functions & (1u | 8u | 16u), 0u) << "all, minimise or maximise offered";
        EXPECT_NE(functions & 32u, 0u) << "no close";
        EXPECT_EQ(frame & (1u | 32u | 64u), 0u) << "minimise or maximise on the frame";
    }

    // The stack: each tool window above the designer's window.
    const QList<qulonglong> stack = Stacking();
    const qsizetype under = stack.indexOf(designer.toULongLong());
    ASSERT_GE(under, 0) << "the designer's window is not a child of the root";
    for (const QString& id : {toolbox, item, media}) {
        const qsizetype at = stack.indexOf(id.toULongLong());
        EXPECT_TRUE(at >= 0 && at < under) << id.toStdString() << " is under the designer";
    }

    // The Toolbox's Cancel, where a person sees it, closes the unchanged page.
    ClickOnScreen(tools.topLeft() + QPoint(228, 145));
    ASSERT_TRUE(EditorEnded());
    EXPECT_EQ(editor.exitCode(), 0);
    EXPECT_EQ(EditorMessages(), QString());
}

// The feed helper's window has a title bar without any button: no minimise, no maximise.
TEST_F(DesignerWindowsE2E, TheFeedHelpersWindowHasNoTitleBarButtons)
{
    QProcess helper;
    const QString window = StartFeedHelper(helper);
    const QStringList hints = window.isEmpty() ? QStringList() : MotifHints(window);
    helper.kill();
    helper.waitForFinished(5000);
    ASSERT_FALSE(window.isEmpty()) << "the feed helper's window did not show";
    ASSERT_EQ(hints.size(), 5) << hints.join(u',').toStdString();
    const uint flags = hints[0].toUInt(nullptr, 0), functions = hints[1].toUInt(nullptr, 0), frame = hints[2].toUInt(nullptr, 0);
    EXPECT_EQ(flags & 3u, 3u) << "functions and decorations both given";
    EXPECT_EQ(functions & (1u | 8u | 16u | 32u), 0u) << "all, minimise, maximise or close offered";
    EXPECT_EQ(frame & (1u | 16u | 32u | 64u), 0u) << "a button or the window menu on the frame";
    EXPECT_NE(frame & 8u, 0u) << "no title bar";
}

// Under a window manager, which frames each window with a title bar: the Toolbox and the floating
// panels come back where they were left at every opening of the designer (the client area stored
// and restored, never the frame's corner for the one and the client's for the other), and the
// manager offers neither minimise nor maximise on the panels or the feed helper.
class DesignerWindowsUnderAWindowManagerE2E : public DesignerWindowsE2E {
protected:
    DesignerWindowsUnderAWindowManagerE2E() { withWindowManager = true; }

    // What the window manager lets a person do with the window (_NET_WM_ALLOWED_ACTIONS).
    QString AllowedActions(const QString& id) const { return XProp(id, QStringLiteral("_NET_WM_ALLOWED_ACTIONS")); }
    // The window's frame on the screen once the manager has framed it: its client area, as the
    // X server places it, grown by the frame the manager states (none round a frameless window);
    // empty when it did not frame it.
    QRect FramedRect(const QString& id)
    {
        if (!tPlaynorRig::WaitFor([&] { return XProp(id, QStringLiteral("_NET_FRAME_EXTENTS")).contains(u'='); }, 10000, 100))
            return {};
        return OuterRect(id);
    }
    static void ExpectNoMinimiseOrMaximise(const QString& actions)
    {
        EXPECT_TRUE(actions.contains(QLatin1String("_NET_WM_ACTION_MOVE"))) << "the manager names no actions: " << actions.toStdString();
        for (const char* action : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT"})
            EXPECT_FALSE(actions.contains(QLatin1String(action))) << action << " in " << actions.toStdString();
    }
};

TEST_F(DesignerWindowsUnderAWindowManagerE2E, TheToolboxAndFloatingPanelsStayPutAcrossThreeOpenings)
{
    const int pageRow = MakeEmptyPage(QStringLiteral("FRAMED"), 0x404040);
    ASSERT_GT(pageRow, 0);
    // Clear of one another on this screen, as a person left them.
    ASSERT_TRUE(LeaveWindowsAt(900, 100, {420, 120}, {60, 310}));
    const QStringList keys{QStringLiteral("ctrlboxx"), QStringLiteral("ctrlboxy"), QStringLiteral("mediaposx"),
                           QStringLiteral("mediaposy"), QStringLiteral("mediax"), QStringLiteral("mediay")};
    auto positions = [&] {
        // Read afresh: the editor wrote the file since.
        const platform::IniFile stored(rig.home + QStringLiteral("/vorlane_editor.ini"));
        QList<int> values;
        for (const QString& key : keys)
            values << stored.ReadInteger(QStringLiteral("editor"), key, -1);
        return values;
    };
    const QList<int> left = positions();
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        OpenDesigner(pageRow);
        if (HasFatalFailure())
            return;
        // Waited for: the window manager unmaps a window for a moment as it frames it.
        const QString toolbox = Window(QStringLiteral("Toolbox"));
        const QString item = Window(QStringLiteral("^Item$"));
        const QString media = Window(QStringLiteral("^Media$"));
        ASSERT_FALSE(item.isEmpty() || media.isEmpty()) << "the Item and Media panels do not float";
        if (opening == 1) {
            SaveScreen(QStringLiteral("designer_windows_framed"));
            // Framed indeed: the manager puts a title bar above each client.
            // Waited for: the manager may set the extents a moment after it maps the window.
            QString extents;
            ASSERT_TRUE(tPlaynorRig::WaitFor([&] {
                extents = XProp(toolbox, QStringLiteral("_NET_FRAME_EXTENTS"));
                return extents.contains(u'=');
            }, 10000, 50)) << extents.toStdString();
            EXPECT_GT(extents.section(u'=', 1).section(u',', 2, 2).trimmed().toInt(), 0) << extents.toStdString();
            for (const QString& id : {item, media}) {
                SCOPED_TRACE(id == item ? "Item" : "Media");
                ExpectNoMinimiseOrMaximise(AllowedActions(id));
                EXPECT_TRUE(AllowedActions(id).contains(QLatin1String("_NET_WM_ACTION_CLOSE")));
            }
        }
        // Each client area on the screen where the settings file says it was left, the manager
        // told that the place was chosen, not left to it.
        const QList<std::pair<QString, int>> windows{{toolbox, 0}, {item, 2}, {media, 4}};
        for (const auto& [id, key] : windows) {
            EXPECT_TRUE(XProp(id, QStringLiteral("WM_NORMAL_HINTS")).contains(QLatin1String("specified location")))
                << keys[key].toStdString() << ": " << XProp(id, QStringLiteral("WM_NORMAL_HINTS")).toStdString();
            const QPoint at = WindowAt(id);
            EXPECT_LE(std::abs(at.x() - left[key]), 2) << keys[key].toStdString() << " shown at x " << at.x();
            EXPECT_LE(std::abs(at.y() - left[key + 1]), 2) << keys[key + 1].toStdString() << " shown at y " << at.y() << "\n"
                                                          << XProp(id, QStringLiteral("WM_NORMAL_HINTS")).toStdString();
        }
        // The Toolbox's Cancel, where a person sees it, closes the unchanged page and the editor.
        ClickOnScreen(WindowAt(toolbox) + QPoint(228, 145));
        ASSERT_TRUE(EditorEnded());
        EXPECT_EQ(editor.exitCode(), 0);
        const QList<int> now = positions();
        for (int k = 0; k < keys.size(); ++k)
            EXPECT_LE(std::abs(now[k] - left[k]), 2) << keys[k].toStdString() << " " << left[k] << " became " << now[k];
    }
    EXPECT_EQ(EditorMessages(), QString());
}

TEST_F(DesignerWindowsUnderAWindowManagerE2E, TheFeedHelperOffersNeitherMinimiseNorMaximise)
{
    QProcess helper;
    const QString window = StartFeedHelper(helper);
    QString actions;
    // The manager states the actions once it has managed the window.
    tPlaynorRig::WaitFor([&] {
        actions = window.isEmpty() ? QString() : AllowedActions(window);
        return actions.contains(QLatin1String("_NET_WM_ACTION_MOVE"));
    }, 10000, 100);
    if (!window.isEmpty())
        SaveScreen(QStringLiteral("feedhelper_framed"));
    helper.kill();
    helper.waitForFinished(5000);
    ASSERT_FALSE(window.isEmpty()) << "the feed helper's window did not show";
    ExpectNoMinimiseOrMaximise(actions);
}

// Under a window manager the page list opens maximised; after a round in the designer, which hides
// it, it comes back as it was: maximised, in the same place, whole on the screen.
TEST_F(DesignerWindowsUnderAWindowManagerE2E, ThePageListComesBackMaximisedAfterTheDesigner)
{
    const int pageRow = MakeEmptyPage(QStringLiteral("BACK"), 0x404040);
    ASSERT_GT(pageRow, 0);
    ASSERT_TRUE(StraightToTheStartScreen("mediaposundocked=0\nmediaundocked=0\n"));
    QRect start;
    StartAtTheStartScreen(start);
    if (HasFatalFailure())
        return;
    const QRect list = OpenPageListOfFirstProject(start);
    ASSERT_FALSE(list.isEmpty()) << "the page list did not show";
    const QString listId = VisibleWindow(QStringLiteral("Page Selector"));
    auto maximised = [&](const QString& id) {
        const QString state = XProp(id, QStringLiteral("_NET_WM_STATE"));
        return state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_VERT")) && state.contains(QLatin1String("_NET_WM_STATE_MAXIMIZED_HORZ"));
    };
    ASSERT_TRUE(maximised(listId)) << XProp(listId, QStringLiteral("_NET_WM_STATE")).toStdString();
    SaveScreen(QStringLiteral("pagelist_maximised_before"));
    ClickOnScreen(list.topLeft() + QPoint(257, 79));
    ClickOnScreen(list.topLeft() + QPoint(127, list.height() - 20));
    const QString toolbox = Window(QStringLiteral("Toolbox"));
    ASSERT_FALSE(toolbox.isEmpty()) << "the designer did not show";
    WaitForStillScreen();
    ClickOnScreen(WindowAt(toolbox) + QPoint(228, 145));
    ASSERT_TRUE(Gone(QStringLiteral("Vorlane Page Designer"))) << "the designer did not close";
    const QString back = Window(QStringLiteral("Page Selector"));
    ASSERT_FALSE(back.isEmpty()) << "the page list did not come back";
    WaitForStillScreen();
    SaveScreen(QStringLiteral("pagelist_maximised_after"));
    EXPECT_TRUE(maximised(back)) << XProp(back, QStringLiteral("_NET_WM_STATE")).toStdString();
    const QRect now = WindowRect(back);
    EXPECT_EQ(now, list) << now.x() << "," << now.y() << " " << now.width() << "x" << now.height();
    EXPECT_TRUE(QRect(QPoint(0, 0), screenSize).contains(now));
}

// The window manager ends under the designer (killed, or replaced): no other program has the focus,
// so the Toolbox and its floating windows, which hold OK and Cancel, stay on the screen without the
// person clicking the designer first.
TEST_F(DesignerWindowsUnderAWindowManagerE2E, TheToolboxAndItsPanelsStayWhenTheWindowManagerEnds)
{
    const int pageRow = MakeEmptyPage(QStringLiteral("NOWM"), 0x404040);
    ASSERT_GT(pageRow, 0);
    ASSERT_TRUE(LeaveWindowsAt(900, 100, {420, 120}, {60, 310}));
    OpenDesigner(pageRow);
    if (HasFatalFailure())
        return;
    const QStringList windows{QStringLiteral("Toolbox"), QStringLiteral("^Item$"), QStringLiteral("^Media$")};
    auto allShown = [&] {
        for (const QString& name : windows)
            if (VisibleWindow(name).isEmpty())
                return false;
        return true;
    };
    // Waited for: the window manager unmaps a window for a moment as it frames it.
    ASSERT_TRUE(tPlaynorRig::WaitFor(allShown, 10000, 100)) << "the Item and Media panels do not float";
    windowManager.Stop();
    // Longer than the Toolbox waits before it hides for another program.
    QThread::msleep(1500);
    WaitForStillScreen();
    SaveScreen(QStringLiteral("designer_windows_manager_gone"));
    // Each mapped, and above the designer's window.
    const QList<qulonglong> stack = Stacking();
    const qsizetype under = stack.indexOf(VisibleWindow(QStringLiteral("Vorlane Page Designer")).toULongLong());
    ASSERT_GE(under, 0) << "the designer's window is not a child of the root";
    for (const QString& name : windows) {
        const QString id = VisibleWindow(name);
        EXPECT_FALSE(id.isEmpty()) << name.toStdString() << " is not mapped";
        const qsizetype at = stack.indexOf(id.toULongLong());
        EXPECT_TRUE(at >= 0 && at < under) << name.toStdString() << " is under the designer";
    }
    // OK and Cancel are there to be clicked: Cancel closes the unchanged page.
    ClickOnScreen(WindowAt(VisibleWindow(QStringLiteral("Toolbox"))) + QPoint(228, 145));
    EXPECT_TRUE(EditorEnded()) << "Cancel did not close the designer";
}

// A floating panel dragged by its title bar onto the Toolbox's tabs docks there; the Toolbox and
// the other floating window stay on the screen meanwhile and after, whichever window the manager
// gives the focus to once the dropped one has gone.
TEST_F(DesignerWindowsUnderAWindowManagerE2E, TheToolboxAndTheOtherPanelStayWhenAPanelIsDocked)
{
    const int pageRow = MakeEmptyPage(QStringLiteral("DOCK"), 0x404040);
    ASSERT_GT(pageRow, 0);
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(LeaveWindowsAt(900, 100, {420, 120}, {60, 310}));
        OpenDesigner(pageRow);
        if (HasFatalFailure())
            return;
        const QString item = Window(QStringLiteral("^Item$"));
        ASSERT_FALSE(item.isEmpty()) << "the Item panel does not float";
        WaitForStillScreen();
        const QRect itemAt = WindowRect(item);
        // By the title bar the manager draws above the client, onto the tabs below the tools.
        DragOnScreen(itemAt.topLeft() + QPoint(itemAt.width() / 2, -8), tools + QPoint(180, 320));
        EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return VisibleWindow(QStringLiteral("^Item$")).isEmpty(); }, 5000, 50))
            << "the Item panel did not dock";
        QThread::msleep(1500);
        SaveScreen(QStringLiteral("designer_windows_docked"));
        EXPECT_FALSE(VisibleWindow(QStringLiteral("Toolbox")).isEmpty()) << "the Toolbox is not mapped";
        EXPECT_FALSE(VisibleWindow(QStringLiteral("^Media$")).isEmpty()) << "the Media panel is not mapped";
        StopEditor();
    }
}

// The feed helper's window as a person opens it: the start screen, the project's Edit, the Helper
// Configuration tab, the helper, Settings...; the project's settings open framed whole on the
// screen, and the manager offers neither minimise nor maximise on the helper's window.
TEST_F(DesignerWindowsUnderAWindowManagerE2E, TheProjectSettingsOpenFramedWholeAndTheFeedHelperFromThemOffersNeitherMinimiseNorMaximise)
{
    ASSERT_GT(MakeEmptyPage(QStringLiteral("HELPER"), 0x404040), 0);
    // The project's helpers folder holds the feed helper, as the demo places it.
    ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/helpers")));
    ASSERT_TRUE(QFile::link(testsupport::BinFolder() + QStringLiteral("/Feedorn"), rig.home + QStringLiteral("/helpers/Feedorn")));
    const auto endHelpers = qScopeGuard([this] {
        for (const qint64 pid : rig.RunningHere(QStringLiteral("Feedorn")))
            platform::StopProcess(pid, 3000);
    });
    ASSERT_TRUE(StraightToTheStartScreen());
    QRect start;
    StartAtTheStartScreen(start);
    if (HasFatalFailure())
        return;
    // The project, then "Edit", the last command of the first row.
    ClickOnScreen(StartScreenProject(start));
    ClickOnScreen(StartScreenCommand(start, 3, 0));
    const QString settings = Window(QStringLiteral("^Project Editor"));
    ASSERT_FALSE(settings.isEmpty()) << "the project's settings did not open";
    WaitForStillScreen();
    // Framed whole on the screen, its title bar and all, where the person can grab it.
    const QRect framed = FramedRect(settings);
    EXPECT_TRUE(QRect(QPoint(0, 0), screenSize).contains(framed))
        << "the project's settings framed at " << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
    const QPoint at = WindowAt(settings);
    // The last tab, the helper first in its list, then Settings... below the list.
    ClickOnScreen(at + QPoint(449, 72));
    ClickOnScreen(at + QPoint(86, 105));
    ClickOnScreen(at + QPoint(559, 441));
    const QString window = Window(QStringLiteral("^Feedorn$"));
    ASSERT_FALSE(window.isEmpty()) << "the feed helper's window did not show";
    QString actions;
    // The manager states the actions once it has managed the window.
    tPlaynorRig::WaitFor([&] {
        actions = AllowedActions(window);
        return actions.contains(QLatin1String("_NET_WM_ACTION_MOVE"));
    }, 10000, 100);
    SaveScreen(QStringLiteral("feedhelper_from_project_settings"));
    ExpectNoMinimiseOrMaximise(actions);
}

// The editor's settings opened by "Settings..." on the start screen, a window without a frame of
// its own: framed whole on the screen, and its Cancel closes it.
TEST_F(DesignerWindowsUnderAWindowManagerE2E, TheEditorSettingsOpenFramedWholeFromTheStartScreen)
{
    ASSERT_GT(MakeEmptyPage(QStringLiteral("SETTINGS"), 0x404040), 0);
    ASSERT_TRUE(StraightToTheStartScreen());
    QRect start;
    StartAtTheStartScreen(start);
    if (HasFatalFailure())
        return;
    // "Settings...", third in the second row of commands.
    ClickOnScreen(StartScreenCommand(start, 2, 1));
    const QString settings = Window(QStringLiteral("^Vorlane Editor Settings"));
    ASSERT_FALSE(settings.isEmpty()) << "the editor's settings did not open";
    WaitForStillScreen();
    const QRect framed = FramedRect(settings);
    SaveScreen(QStringLiteral("editor_settings_framed"));
    EXPECT_TRUE(QRect(QPoint(0, 0), screenSize).contains(framed))
        << "the editor's settings framed at " << framed.x() << "," << framed.y() << " " << framed.width() << "x" << framed.height();
    // Its Cancel, at the right end of its bottom bar, leaves the start screen as it was.
    ClickOnScreen(framed.bottomRight() - QPoint(69, 28));
    EXPECT_TRUE(Gone(QStringLiteral("^Vorlane Editor Settings"))) << "Cancel did not close the editor's settings";
    EXPECT_FALSE(StartScreenShown().isEmpty()) << "the start screen went";
    EXPECT_EQ(editor.state(), QProcess::Running) << "the editor ended";
}

}  // namespace
