// The page designer's Toolbox and floating Item and Media windows on a real X display as the
// designer opens and when a selection makes one of them grow: the designer's window with its title
// bar, and every tool window with its frame, stand whole inside the work area (the screen less a
// window manager's task bar), the tool windows at their first places clear of each other; a window
// that grows moves only when it would not stand whole, and then by the least (straight up, over
// whatever lies there, never aside over the page); the settings file keeps the places the person
// chose, not the places the editor moved the windows to meanwhile, nor those a window manager that
// restarts moves them to as it frames them anew; once the manager has restarted, every window stands
// where it stood and the designer is maximised in the work area again. Each case runs two sessions
// of the real editor (opened with EDITPAGE) on a virtual screen of the size a person had: without a
// window manager on fresh settings and with the Item window left low on the screen; under icewm
// with the Media window dragged low by its title bar; under icewm with its task bar on fresh
// settings, and with the Media window dragged low and icewm restarted; under openbox with the tint2
// panel, likewise, openbox restarted; under fluxbox with its toolbar, the Item window moved where
// the Media window grows to. A second test lets the Media window go below the screen's bottom, and
// closes it by its close box. Skipped without Xvfb or xdotool (or the window manager of the case),
// or when the editor's port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"

#include "core/model/testdata/DisplayItems.h"
#include "platform/settings/IniFile.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMargins>
#include <QPainter>
#include <QRect>
#include <QThread>

#include <cstdlib>
#include <iterator>

namespace {

// Where the page's two items lie (page pixels): a line of text and a landscape picture, both left
// of where the floating windows stand.
const QRect kOfferAt(40, 70, 420, 70);
const QRect kLandscapeAt(40, 200, 360, 220);

using playnor_rig::tPlaynorRig;
using playnor_rig::tWindowManagerKind;

struct tPanelCase {
    const char* name;
    QSize screen;
    bool windowManager;
    tWindowManagerKind kind;
    // The window manager shows its task bar at the bottom of the screen.
    bool taskBar;
    // The settings file's [editor] section as the person left it; empty: a first start.
    const char* settings;
    // The item clicked, and the floating window that grows with it ("Item" or "Media").
    QRect select;
    const char* grows;
    // Under a window manager, the person first drags the Media window by its title bar until its
    // client area's top stands here; 0: no drag.
    int dragMediaTo;
    // The person first moves the Item window until its client area's corner stands here, where the
    // Media window grows to; null: no move.
    QPoint moveItemTo;
    // Once the window has grown, the window manager restarts (a new one takes over, or it restarts
    // itself, and frames every window anew).
    bool restartWindowManager;
};

const tPanelCase kPanelCases[] = {
    {"NoWindowManagerAt1280x720FreshSettings", {1280, 720}, false, tWindowManagerKind::IceWM, false, "", kOfferAt, "Media", 0, {}, false},
    {"NoWindowManagerAt1366x768ItemLeftLow", {1366, 768}, false, tWindowManagerKind::IceWM, false, "mediaposundocked=1\nmediaposy=635\n",
     kLandscapeAt, "Item", 0, {}, false},
    {"UnderAWindowManagerAt1366x768MediaDraggedLow", {1366, 768}, true, tWindowManagerKind::IceWM, false, "", kOfferAt, "Media", 569, {}, false},
    {"UnderATaskBarAt1280x720FreshSettings", {1280, 720}, true, tWindowManagerKind::IceWM, true, "", kOfferAt, "Media", 0, {}, false},
    {"UnderATaskBarAt1366x768MediaDraggedLowThenTheWindowManagerRestarts", {1366, 768}, true, tWindowManagerKind::IceWM, true, "", kOfferAt,
     "Media", 520, {}, true},
    {"UnderOpenboxWithTint2At1366x768MediaDraggedLowThenOpenboxRestarts", {1366, 768}, true, tWindowManagerKind::Openbox, true, "", kOfferAt,
     "Media", 520, {}, true},
    {"UnderFluxboxWithItsToolbarAt1280x720ItemMovedBelowMedia", {1280, 720}, true, tWindowManagerKind::Fluxbox, true, "", kOfferAt, "Media", 0,
     {520, 540}, false},
};

void PrintTo(const tPanelCase& c, std::ostream* os)
{
    *os << c.name;
}

// The panel tests' windows: their names as the tests call them and the window titles they show.
const QString kPanelNames[] = {QStringLiteral("Toolbox"), QStringLiteral("Item"), QStringLiteral("Media")};

class PanelPlacesFixture : public playnor_rig::tArdentorXvfbFixture {
protected:
    // The page of the tests: a line of text and a landscape picture; its row.
    int MakePanelPage()
    {
        const int pageRow = MakeEmptyPage(QStringLiteral("PLACES"), 0x303030, [&](tVorlaneProduct& p) {
            p.width = screenSize.width();
            p.height = screenSize.height();
            p.AddItem(TextItem(QStringLiteral("Take a break: the terrace is open"), kOfferAt, QStringLiteral("Offer")));
            auto landscape = MediaItem(QStringLiteral("landscape.png"), kLandscapeAt, 2);
            landscape->name = QStringLiteral("Landscape");
            p.AddItem(std::move(landscape));
        });
        QImage picture(kLandscapeAt.size(), QImage::Format_RGB32);
        picture.fill(QColor(60, 140, 220));
        QPainter(&picture).fillRect(0, picture.height() / 2, picture.width(), picture.height() / 2, QColor(40, 160, 60));
        return pageRow > 0 && picture.save(media + QStringLiteral("landscape.png")) ? pageRow : 0;
    }
    // The Toolbox and the floating windows by the names the tests call them; waited for: a window
    // manager unmaps a window for a moment as it frames it.
    QMap<QString, QString> ToolWindows()
    {
        return {{kPanelNames[0], Window(QStringLiteral("Toolbox"))}, {kPanelNames[1], Window(QStringLiteral("^Item$"))},
                {kPanelNames[2], Window(QStringLiteral("^Media$"))}};
    }
    // The window moved as a person moves it until its client area's corner stands at to: dragged
    // by its title bar under a window manager; under fluxbox, whose title-bar mouse bindings do not
    // load on this virtual display, and without a window manager, moved by xdotool as a window
    // manager moves it on the person's behalf.
    void MoveAsAPersonDoes(const QString& id, QPoint to)
    {
        const QRect at = WindowRect(id);
        if (withWindowManager && windowManagerKind != tWindowManagerKind::Fluxbox) {
            const QPoint grip = at.topLeft() + QPoint(40, -FrameOf(id).top() / 2);
            DragOnScreen(grip, grip + (to - at.topLeft()));
        } else {
            XDo({QStringLiteral("windowmove"), id, QString::number(to.x()), QString::number(to.y())});
            WaitForStillScreen();
        }
    }
    // The window stood still for a while (the editor fits a window once the window manager has
    // framed it, or once it has been let go).
    void Settled(const QMap<QString, QString>& id)
    {
        QList<QRect> last;
        int alike = 0;
        tPlaynorRig::WaitFor([&] {
            QList<QRect> now;
            for (const QString& w : id)
                now << WindowRect(w);
            alike = now == last ? alike + 1 : 0;
            last = now;
            return alike >= 6;
        }, 10000 * tPlaynorRig::kLoadAllowance, 150);
        WaitForStillScreen();
    }

    // The designer's window and the tool windows (names as the test calls them, their window ids)
    // with their frames whole inside the work area.
    void ExpectWhole(const QString& designer, const QMap<QString, QString>& id, const char* when) const
    {
        SCOPED_TRACE(when);
        const QRect work = WorkArea();
        // The designer's client area and its title bar, with its caption and buttons (the frame
        // less the borders round it, which a window manager may put past the edges of a
        // maximised window), on the screen.
        const QRect client = WindowRect(designer);
        const QMargins frame = FrameOf(designer);
        const QRect titled = client.adjusted(0, -(frame.top() - frame.left()), 0, 0);
        EXPECT_TRUE(work.contains(titled)) << "the designer's title bar and client area at " << Text(titled).toStdString() << ", inside "
                                           << Text(work).toStdString();
        for (auto it = id.cbegin(); it != id.cend(); ++it) {
            const QRect outer = OuterRect(it.value());
            EXPECT_TRUE(work.contains(outer)) << it.key().toStdString() << " at " << Text(outer).toStdString() << ", work area "
                                              << Text(work).toStdString();
        }
    }
    // No tool window over another.
    void ExpectClear(const QMap<QString, QString>& id, const char* when) const
    {
        SCOPED_TRACE(when);
        QMap<QString, QRect> outer;
        for (auto it = id.cbegin(); it != id.cend(); ++it)
            outer[it.key()] = OuterRect(it.value());
        for (auto a = outer.cbegin(); a != outer.cend(); ++a)
            for (auto b = std::next(a); b != outer.cend(); ++b)
                EXPECT_FALSE(a.value().intersects(b.value()))
                    << a.key().toStdString() << " at " << Text(a.value()).toStdString() << " over " << b.key().toStdString() << " at "
                    << Text(b.value()).toStdString();
    }

    // The kept places as the settings file holds them now.
    QMap<QString, QPoint> StoredPlaces() const
    {
        const platform::IniFile ini(rig.home + QStringLiteral("/vorlane_editor.ini"));
        const auto read = [&](const QString& x, const QString& y) {
            return QPoint(ini.ReadInteger(QStringLiteral("editor"), x, -1), ini.ReadInteger(QStringLiteral("editor"), y, -1));
        };
        return {{kPanelNames[0], read(QStringLiteral("ctrlboxx"), QStringLiteral("ctrlboxy"))},
                {kPanelNames[1], read(QStringLiteral("mediaposx"), QStringLiteral("mediaposy"))},
                {kPanelNames[2], read(QStringLiteral("mediax"), QStringLiteral("mediay"))}};
    }
};

class PanelPlacesE2E : public PanelPlacesFixture, public ::testing::WithParamInterface<tPanelCase> {
protected:
    PanelPlacesE2E()
    {
        screenSize = GetParam().screen;
        withWindowManager = GetParam().windowManager;
        withTaskBar = GetParam().taskBar;
        windowManagerKind = GetParam().kind;
    }
};

TEST_P(PanelPlacesE2E, AWindowThatGrowsMovesOnlyToStandWholeAndTheChosenPlaceIsKept)
{
    const tPanelCase& c = GetParam();
    const int pageRow = MakePanelPage();
    ASSERT_GT(pageRow, 0);
    if (*c.settings) {
        QFile ini(rig.home + QStringLiteral("/vorlane_editor.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[editor]\n") + c.settings);
    }

    QMap<QString, QPoint> opened, chosen;
    for (int session = 1; session <= 2; ++session) {
        SCOPED_TRACE(session);
        OpenDesigner(pageRow);
        if (HasFatalFailure())
            return;
        const QMap<QString, QString> id = ToolWindows();
        ASSERT_FALSE(id[kPanelNames[1]].isEmpty() || id[kPanelNames[2]].isEmpty()) << "the Item and Media panels do not float";
        const QString designer = Window(QStringLiteral("Vorlane Page Designer"));
        // As they open, with their frames (a window manager frames them after they are placed).
        Settled(id);
        SaveScreen(QStringLiteral("panelplaces_%1_opened%2").arg(QString::fromLatin1(c.name)).arg(session));
        ExpectWhole(designer, id, "as the designer opened");
        // At their first places, chosen by the editor, clear of one another.
        if (session == 1 && !*c.settings)
            ExpectClear(id, "as the designer opened");
        if (session == 1 && c.dragMediaTo > 0) {
            // By the title bar, as a person moves a window.
            const QRect at = WindowRect(id[kPanelNames[2]]);
            MoveAsAPersonDoes(id[kPanelNames[2]], QPoint(at.x(), c.dragMediaTo));
            Settled(id);
            SaveScreen(QStringLiteral("panelplaces_%1_dragged").arg(QString::fromLatin1(c.name)));
            ASSERT_LE(std::abs(WindowAt(id[kPanelNames[2]]).y() - c.dragMediaTo), 3)
                << "the drag did not move the Media window from " << at.y() << ", frame "
                << XProp(id[kPanelNames[2]], QStringLiteral("_NET_FRAME_EXTENTS")).toStdString();
        }
        if (session == 1 && !c.moveItemTo.isNull()) {
            MoveAsAPersonDoes(id[kPanelNames[1]], c.moveItemTo);
            Settled(id);
            ASSERT_LE((WindowAt(id[kPanelNames[1]]) - c.moveItemTo).manhattanLength(), 3) << "the Item window did not move";
        }
        if (session == 1) {
            // Where each window stands now is its place, chosen by the person or given by the editor.
            for (const QString& name : kPanelNames)
                opened[name] = chosen[name] = WindowAt(id[name]);
        } else {
            // The second session opens where the person left the windows.
            for (const QString& name : kPanelNames) {
                const QPoint at = WindowAt(id[name]);
                EXPECT_LE((at - opened[name]).manhattanLength(), 1) << name.toStdString() << " opened at " << at.x() << "," << at.y();
            }
        }
        QMap<QString, QRect> before;
        for (const QString& name : kPanelNames)
            before[name] = WindowRect(id[name]);
        ClickOnScreen(page + c.select.center());
        Settled(id);
        SaveScreen(QStringLiteral("panelplaces_%1_%2").arg(QString::fromLatin1(c.name)).arg(session));
        const QRect grown = WindowRect(id[c.grows]);
        ASSERT_GT(grown.height(), before[c.grows].height() + 100)
            << "the selection did not grow the " << c.grows << " window (" << before[c.grows].height() << " px)";

        // Whole on the screen; each window (the one that grew, and any other whose size the
        // selection changed) where it stood, or straight up to the work area's bottom when it no
        // longer fits there: never aside, over the page.
        ExpectWhole(designer, id, "once a window grew");
        const QRect work = WorkArea();
        for (const QString& name : kPanelNames) {
            const QRect now = WindowRect(id[name]);
            const int outerBottom = before[name].top() + now.height() + FrameOf(id[name]).bottom() - 1;
            const int top = outerBottom <= work.bottom() ? before[name].top() : before[name].top() - (outerBottom - work.bottom());
            EXPECT_EQ(now.topLeft(), QPoint(before[name].left(), top))
                << name.toStdString() << " stood at " << Text(before[name]).toStdString() << ", now at " << Text(now).toStdString();
        }
        if (session == 1 && c.restartWindowManager) {
            QMap<QString, QRect> standing;
            for (const QString& name : kPanelNames)
                standing[name] = WindowRect(id[name]);
            QString error;
            ASSERT_TRUE(windowManager.Restart(error)) << error.toStdString();
            // The new one has framed every window anew, and the editor has had its time to answer.
            ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !VisibleWindow(QStringLiteral("Toolbox")).isEmpty(); }, 10000, 100));
            QThread::sleep(2);
            Settled(id);
            SaveScreen(QStringLiteral("panelplaces_%1_restarted").arg(QString::fromLatin1(c.name)));
            // Each window where it stood, and all still whole, the designer maximised in the work
            // area again.
            for (const QString& name : kPanelNames) {
                const QRect now = WindowRect(id[name]);
                EXPECT_LE((now.topLeft() - standing[name].topLeft()).manhattanLength(), 1)
                    << name.toStdString() << " stood at " << Text(standing[name]).toStdString() << ", after the restart at "
                    << Text(now).toStdString();
            }
            ExpectWhole(designer, id, "after the window manager restarted");
        }

        // The Toolbox's Cancel closes the unchanged page; the places kept are those the person chose.
        ClickOnScreen(WindowAt(id[kPanelNames[0]]) + QPoint(228, 145));
        ASSERT_TRUE(EditorEnded()) << "the designer did not close";
        EXPECT_EQ(editor.exitCode(), 0);
        const QMap<QString, QPoint> stored = StoredPlaces();
        for (const QString& name : kPanelNames)
            EXPECT_LE((stored[name] - chosen[name]).manhattanLength(), 1)
                << name.toStdString() << " chosen at " << chosen[name].x() << "," << chosen[name].y() << ", kept as " << stored[name].x()
                << "," << stored[name].y();
    }
    EXPECT_EQ(EditorMessages(), QString());
}

INSTANTIATE_TEST_SUITE_P(Screens, PanelPlacesE2E, ::testing::ValuesIn(kPanelCases),
                         [](const ::testing::TestParamInfo<tPanelCase>& info) { return std::string(info.param.name); });

// A floating window let go below the screen's bottom, then closed by its close box: under icewm
// with its task bar, under fluxbox with its toolbar (moved by xdotool, see MoveAsAPersonDoes) and
// without a window manager, on a screen 720 rows high.
struct tLetGoCase {
    const char* name;
    bool windowManager;
    tWindowManagerKind kind;
};

const tLetGoCase kLetGoCases[] = {
    {"UnderIceWMWithItsTaskBar", true, tWindowManagerKind::IceWM},
    {"UnderFluxboxWithItsToolbar", true, tWindowManagerKind::Fluxbox},
    {"WithoutAWindowManager", false, tWindowManagerKind::IceWM},
};

void PrintTo(const tLetGoCase& c, std::ostream* os)
{
    *os << c.name;
}

class PanelLetGoE2E : public PanelPlacesFixture, public ::testing::WithParamInterface<tLetGoCase> {
protected:
    PanelLetGoE2E()
    {
        screenSize = QSize(1280, 720);
        withWindowManager = withTaskBar = GetParam().windowManager;
        windowManagerKind = GetParam().kind;
    }
};

TEST_P(PanelLetGoE2E, AWindowLetGoBelowTheScreenIsFittedAtOnceAndOneClosedDocksOnlyOnItsOwnTab)
{
    const tLetGoCase& c = GetParam();
    const int pageRow = MakePanelPage();
    ASSERT_GT(pageRow, 0);
    OpenDesigner(pageRow);
    if (HasFatalFailure())
        return;
    const QMap<QString, QString> id = ToolWindows();
    ASSERT_FALSE(id[kPanelNames[1]].isEmpty() || id[kPanelNames[2]].isEmpty()) << "the Item and Media panels do not float";
    Settled(id);
    const QRect before = WindowRect(id[kPanelNames[2]]);

    // Let go with its client area's top four rows below the screen: whole in the work area again
    // without waiting for anything else to change, straight up, and kept there.
    MoveAsAPersonDoes(id[kPanelNames[2]], QPoint(before.x(), screenSize.height() + 4));
    Settled(id);
    SaveScreen(QStringLiteral("panelletgo_%1_let_go").arg(QString::fromLatin1(c.name)));
    const QRect work = WorkArea();
    const QRect outer = OuterRect(id[kPanelNames[2]]);
    EXPECT_TRUE(work.contains(outer)) << "the Media window at " << Text(outer).toStdString() << ", work area " << Text(work).toStdString();
    EXPECT_EQ(outer.bottom(), work.bottom());
    EXPECT_EQ(WindowAt(id[kPanelNames[2]]).x(), before.x());

    // The Toolbox as it shows its current tab (the Page tab) before the Media window is closed.
    const QRect toolbox = WindowRect(id[kPanelNames[0]]);
    const QImage tabBefore = display.Screen().copy(toolbox);
    // Closed by its close box: docked back as the Toolbox's last tab, it shows on that tab only;
    // the Page tab stays as it was (the tab bar, which gains the Media tab, left out).
    ASSERT_TRUE(playnor_rig::CloseAsTheCloseBoxDoes(display.Display(), id[kPanelNames[2]].toULong()));
    ASSERT_TRUE(Gone(QStringLiteral("^Media$"))) << "the Media window did not close";
    Settled({{kPanelNames[0], id[kPanelNames[0]]}});
    const QImage tabAfter = display.Screen().copy(toolbox);
    SaveScreen(QStringLiteral("panelletgo_%1_docked").arg(QString::fromLatin1(c.name)));
    ASSERT_EQ(WindowRect(id[kPanelNames[0]]), toolbox) << "the Toolbox changed its size with its current tab unchanged";
    // Below the tool bar and the tab bar: the Page tab's fields, as they were.
    const int sheetTop = toolbox.height() / 3;
    int differing = 0;
    for (int y = sheetTop; y < tabBefore.height(); ++y)
        for (int x = 0; x < tabBefore.width(); ++x)
            differing += tabBefore.pixel(x, y) != tabAfter.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0) << "the Page tab's fields are drawn over";

    // The Toolbox's Cancel closes the unchanged page.
    ClickOnScreen(WindowAt(id[kPanelNames[0]]) + QPoint(228, 145));
    ASSERT_TRUE(EditorEnded()) << "the designer did not close";
    EXPECT_EQ(EditorMessages(), QString());
}

INSTANTIATE_TEST_SUITE_P(Screens, PanelLetGoE2E, ::testing::ValuesIn(kLetGoCases),
                         [](const ::testing::TestParamInfo<tLetGoCase>& info) { return std::string(info.param.name); });

}  // namespace
