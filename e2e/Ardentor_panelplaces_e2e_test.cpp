// The page designer's floating Item and Media windows on a real X display when a selection makes
// one of them grow: the window that grows stays whole on its screen and clear of the Toolbox and of
// the other floating window, and the settings file keeps the places the person chose, not the
// places the editor moved the windows to meanwhile. Each case runs two sessions of the real editor
// (opened with EDITPAGE) on a virtual screen of the size a person had: without a window manager on
// fresh settings and with the Item window left low on the screen, and under a window manager with
// the Media window dragged low by its title bar. Skipped without Xvfb or xdotool (or icewm, for
// the framed case), or when the editor's port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"

#include "core/model/testdata/DisplayItems.h"
#include "platform/settings/IniFile.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMargins>
#include <QPainter>
#include <QRect>

#include <cstdlib>

namespace {

// Where the page's two items lie (page pixels): a line of text and a landscape picture, both left
// of where the floating windows stand.
const QRect kOfferAt(40, 70, 420, 70);
const QRect kLandscapeAt(40, 200, 360, 220);

struct tPanelCase {
    const char* name;
    QSize screen;
    bool windowManager;
    // The settings file's [editor] section as the person left it; empty: a first start.
    const char* settings;
    // The item clicked, and the floating window that grows with it ("Item" or "Media").
    QRect select;
    const char* grows;
    // Under a window manager, the person first drags the Media window by its title bar until its
    // client area's top stands here; 0: no drag.
    int dragMediaTo;
};

const tPanelCase kCases[] = {
    {"NoWindowManagerAt1280x720FreshSettings", {1280, 720}, false, "", kOfferAt, "Media", 0},
    {"NoWindowManagerAt1366x768ItemLeftLow", {1366, 768}, false, "mediaposundocked=1\nmediaposy=635\n", kLandscapeAt, "Item", 0},
    {"UnderAWindowManagerAt1366x768MediaDraggedLow", {1366, 768}, true, "", kOfferAt, "Media", 569},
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
    const QRect screen(QPoint(0, 0), c.screen);
    const QString names[] = {QStringLiteral("Toolbox"), QStringLiteral("Item"), QStringLiteral("Media")};

    QMap<QString, QPoint> chosen;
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
                chosen[name] = WindowAt(id[name]);
        } else {
            // The second session opens where the person left the windows.
            for (const QString& name : names) {
                const QPoint at = WindowAt(id[name]);
                EXPECT_LE((at - chosen[name]).manhattanLength(), 4) << name.toStdString() << " opened at " << at.x() << "," << at.y();
            }
        }
        const int before = WindowRect(id[c.grows]).height();
        ClickOnScreen(page + c.select.center());
        SaveScreen(QStringLiteral("panelplaces_%1_%2").arg(QString::fromLatin1(c.name)).arg(session));
        const int after = WindowRect(id[c.grows]).height();
        ASSERT_GT(after, before + 100) << "the selection did not grow the " << c.grows << " window (" << before << " px)";

        // Whole on the screen, and no window over another.
        QMap<QString, QRect> outer;
        for (const QString& name : names) {
            outer[name] = OuterRect(id[name]);
            EXPECT_TRUE(screen.contains(outer[name])) << name.toStdString() << " at " << Text(outer[name]).toStdString();
        }
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b)
                EXPECT_FALSE(outer[names[a]].intersects(outer[names[b]]))
                    << names[a].toStdString() << " at " << Text(outer[names[a]]).toStdString() << " over " << names[b].toStdString()
                    << " at " << Text(outer[names[b]]).toStdString();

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
