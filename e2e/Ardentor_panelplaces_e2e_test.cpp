// The page designer's floating Item and Media windows on a real X display as the designer opens
// and when a selection makes one of them grow: the designer's window with its title bar, and every
// tool window with its frame, stand whole inside the work area (the screen less a window manager's
// task bar), the tool windows clear of each other; the window that grows stays so too, and the
// settings file keeps the places the person chose, not the places the editor moved the windows to
// meanwhile, nor those a window manager that restarts moves them to as it frames them anew. Each case
// runs two sessions of the real editor (opened with EDITPAGE) on a virtual screen of the size a
// person had: without a window manager on fresh settings and with the Item window left low on the
// screen; under a window manager with the Media window dragged low by its title bar; under one with
// a task bar on fresh settings, and with the Media window dragged low and the window manager
// restarted. Skipped without Xvfb or xdotool (or icewm, for the framed cases), or when the editor's
// port 3307 is taken.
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

struct tPanelCase {
    const char* name;
    QSize screen;
    bool windowManager;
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
    // Once the window has grown, the window manager restarts (a new one takes over and frames
    // every window anew).
    bool restartWindowManager;
    // The Toolbox's top as the settings keep it where its default place has no room in the work
    // area (the default stands for a place chosen and is kept); 0: where the Toolbox opened.
    int toolboxKeptTop;
};

const tPanelCase kCases[] = {
    {"NoWindowManagerAt1280x720FreshSettings", {1280, 720}, false, false, "", kOfferAt, "Media", 0, false, 0},
    {"NoWindowManagerAt1366x768ItemLeftLow", {1366, 768}, false, false, "mediaposundocked=1\nmediaposy=635\n", kLandscapeAt, "Item", 0,
     false, 0},
    {"UnderAWindowManagerAt1366x768MediaDraggedLow", {1366, 768}, true, false, "", kOfferAt, "Media", 569, false, 0},
    {"UnderATaskBarAt1280x720FreshSettings", {1280, 720}, true, true, "", kOfferAt, "Media", 0, false, 100},
    {"UnderATaskBarAt1366x768MediaDraggedLowThenTheWindowManagerRestarts", {1366, 768}, true, true, "", kOfferAt, "Media", 520, true, 0},
};

void PrintTo(const tPanelCase& c, std::ostream* os)
{
    *os << c.name;
}

class PanelPlacesE2E : public playnor_rig::tArdentorXvfbFixture, public ::testing::WithParamInterface<tPanelCase> {
protected:
    PanelPlacesE2E()
    {
        screenSize = GetParam().screen;
        withWindowManager = GetParam().windowManager;
        withTaskBar = GetParam().taskBar;
    }

    // The window's frame round its client area (left, right, top, bottom), as the window manager
    // states it; none without one.
    QMargins FrameOf(const QString& id) const
    {
        const QString extents = XProp(id, QStringLiteral("_NET_FRAME_EXTENTS"));
        const QStringList values = extents.section(u'=', 1).split(u',');
        if (!extents.contains(u'=') || values.size() != 4)
            return {};
        return QMargins(values[0].trimmed().toInt(), values[2].trimmed().toInt(), values[1].trimmed().toInt(), values[3].trimmed().toInt());
    }
    // What the window takes on the screen, its frame included.
    QRect OuterRect(const QString& id) const { return WindowRect(id).marginsAdded(FrameOf(id)); }
    static QString Text(const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

    // Where windows may stand: the work area the window manager states (the screen less its task
    // bar), else the screen.
    QRect WorkArea() const
    {
        const QRect work = withWindowManager ? windowManager.WorkArea() : QRect();
        return work.isNull() ? QRect(QPoint(0, 0), screenSize) : work;
    }

    // The designer's window and the tool windows (names as the test calls them, their window ids)
    // with their frames whole inside the work area, and no tool window over another. A window
    // manager that restarts maximises the designer over the whole screen before its task bar is up
    // (its own doing): the designer is then checked against the screen.
    void ExpectWholeAndClear(const QString& designer, const QMap<QString, QString>& id, const char* when,
                             bool designerInWorkArea = true) const
    {
        SCOPED_TRACE(when);
        const QRect work = WorkArea();
        const QRect designerArea = designerInWorkArea ? work : QRect(QPoint(0, 0), screenSize);
        // The designer's client area and its title bar, with its caption and buttons (the frame
        // less the borders round it, which a window manager may put past the edges of a
        // maximised window), on the screen.
        const QRect client = WindowRect(designer);
        const QMargins frame = FrameOf(designer);
        const QRect titled = client.adjusted(0, -(frame.top() - frame.left()), 0, 0);
        EXPECT_TRUE(designerArea.contains(titled)) << "the designer's title bar and client area at " << Text(titled).toStdString()
                                                   << ", inside " << Text(designerArea).toStdString();
        QMap<QString, QRect> outer;
        for (auto it = id.cbegin(); it != id.cend(); ++it) {
            outer[it.key()] = OuterRect(it.value());
            EXPECT_TRUE(work.contains(outer[it.key()]))
                << it.key().toStdString() << " at " << Text(outer[it.key()]).toStdString() << ", work area " << Text(work).toStdString();
        }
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
        return {{QStringLiteral("Toolbox"), read(QStringLiteral("ctrlboxx"), QStringLiteral("ctrlboxy"))},
                {QStringLiteral("Item"), read(QStringLiteral("mediaposx"), QStringLiteral("mediaposy"))},
                {QStringLiteral("Media"), read(QStringLiteral("mediax"), QStringLiteral("mediay"))}};
    }
};

TEST_P(PanelPlacesE2E, AWindowThatGrowsStaysWholeAndClearAndTheChosenPlaceIsKept)
{
    const tPanelCase& c = GetParam();
    const int pageRow = MakeEmptyPage(QStringLiteral("PLACES"), 0x303030, [&](tVorlaneProduct& p) {
        p.width = c.screen.width();
        p.height = c.screen.height();
        p.AddItem(TextItem(QStringLiteral("Take a break: the terrace is open"), kOfferAt, QStringLiteral("Offer")));
        auto landscape = MediaItem(QStringLiteral("landscape.png"), kLandscapeAt, 2);
        landscape->name = QStringLiteral("Landscape");
        p.AddItem(std::move(landscape));
    });
    ASSERT_GT(pageRow, 0);
    QImage picture(kLandscapeAt.size(), QImage::Format_RGB32);
    picture.fill(QColor(60, 140, 220));
    QPainter(&picture).fillRect(0, picture.height() / 2, picture.width(), picture.height() / 2, QColor(40, 160, 60));
    ASSERT_TRUE(picture.save(media + QStringLiteral("landscape.png")));
    if (*c.settings) {
        QFile ini(rig.home + QStringLiteral("/vorlane_editor.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QByteArray("[editor]\n") + c.settings);
    }
    const QString names[] = {QStringLiteral("Toolbox"), QStringLiteral("Item"), QStringLiteral("Media")};

    QMap<QString, QPoint> opened, chosen;
    for (int session = 1; session <= 2; ++session) {
        SCOPED_TRACE(session);
        OpenDesigner(pageRow);
        if (HasFatalFailure())
            return;
        QMap<QString, QString> id;
        // Waited for: a window manager unmaps a window for a moment as it frames it.
        id[names[0]] = Window(QStringLiteral("Toolbox"));
        id[names[1]] = Window(QStringLiteral("^Item$"));
        id[names[2]] = Window(QStringLiteral("^Media$"));
        ASSERT_FALSE(id[names[1]].isEmpty() || id[names[2]].isEmpty()) << "the Item and Media panels do not float";
        const QString designer = Window(QStringLiteral("Vorlane Page Designer"));
        // As they open, with their frames (a window manager frames them after they are placed).
        SaveScreen(QStringLiteral("panelplaces_%1_opened%2").arg(QString::fromLatin1(c.name)).arg(session));
        ExpectWholeAndClear(designer, id, "as the designer opened");
        if (session == 1 && c.dragMediaTo > 0) {
            // By the title bar, as a person moves a window.
            const QRect at = WindowRect(id[names[2]]);
            const QPoint grip = at.topLeft() + QPoint(40, -FrameOf(id[names[2]]).top() / 2);
            DragOnScreen(grip, grip + QPoint(0, c.dragMediaTo - at.y()));
            SaveScreen(QStringLiteral("panelplaces_%1_dragged").arg(QString::fromLatin1(c.name)));
            ASSERT_LE(std::abs(WindowAt(id[names[2]]).y() - c.dragMediaTo), 3)
                << "the drag did not move the Media window from " << at.y() << " by its title bar at " << grip.y() << ", frame "
                << XProp(id[names[2]], QStringLiteral("_NET_FRAME_EXTENTS")).toStdString();
        }
        if (session == 1) {
            for (const QString& name : names)
                opened[name] = chosen[name] = WindowAt(id[name]);
            if (c.toolboxKeptTop > 0)
                chosen[names[0]].setY(c.toolboxKeptTop);
        } else {
            // The second session opens where the person left the windows.
            for (const QString& name : names) {
                const QPoint at = WindowAt(id[name]);
                EXPECT_LE((at - opened[name]).manhattanLength(), 4) << name.toStdString() << " opened at " << at.x() << "," << at.y();
            }
        }
        const int before = WindowRect(id[c.grows]).height();
        ClickOnScreen(page + c.select.center());
        SaveScreen(QStringLiteral("panelplaces_%1_%2").arg(QString::fromLatin1(c.name)).arg(session));
        const int after = WindowRect(id[c.grows]).height();
        ASSERT_GT(after, before + 100) << "the selection did not grow the " << c.grows << " window (" << before << " px)";

        // Whole on the screen, and no window over another.
        ExpectWholeAndClear(designer, id, "once a window grew");
        if (session == 1 && c.restartWindowManager) {
            const QMap<QString, QRect> before{{names[0], WindowRect(id[names[0]])}, {names[1], WindowRect(id[names[1]])},
                                              {names[2], WindowRect(id[names[2]])}};
            QString error;
            ASSERT_TRUE(windowManager.Restart(error)) << error.toStdString();
            // The new one has framed every window anew, and the editor has had its time to answer.
            ASSERT_TRUE(playnor_rig::tPlaynorRig::WaitFor([&] { return !VisibleWindow(QStringLiteral("Toolbox")).isEmpty(); }, 10000, 100));
            QThread::sleep(2);
            WaitForStillScreen();
            SaveScreen(QStringLiteral("panelplaces_%1_restarted").arg(QString::fromLatin1(c.name)));
            // Each window where it stood, and all still whole and clear.
            for (const QString& name : names) {
                const QRect now = WindowRect(id[name]);
                EXPECT_LE((now.topLeft() - before[name].topLeft()).manhattanLength(), 4)
                    << name.toStdString() << " stood at " << Text(before[name]).toStdString() << ", after the restart at "
                    << Text(now).toStdString();
            }
            ExpectWholeAndClear(designer, id, "after the window manager restarted", false);
        }

        // The Toolbox's Cancel closes the unchanged page; the places kept are those the person chose.
        ClickOnScreen(WindowAt(id[names[0]]) + QPoint(228, 145));
        ASSERT_TRUE(EditorEnded()) << "the designer did not close";
        EXPECT_EQ(editor.exitCode(), 0);
        const QMap<QString, QPoint> stored = StoredPlaces();
        for (const QString& name : names)
            EXPECT_LE((stored[name] - chosen[name]).manhattanLength(), 4)
                << name.toStdString() << " chosen at " << chosen[name].x() << "," << chosen[name].y() << ", kept as " << stored[name].x()
                << "," << stored[name].y();
    }
    EXPECT_EQ(EditorMessages(), QString());
}

INSTANTIATE_TEST_SUITE_P(Screens, PanelPlacesE2E, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<tPanelCase>& info) { return std::string(info.param.name); });

}  // namespace
