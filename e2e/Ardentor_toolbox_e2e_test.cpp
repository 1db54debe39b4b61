// The page designer's Toolbox on a real X display, as a person meets it: it and its floating panels
// hide while another program's window has the focus and come back with the designer, also right
// after a change in the Toolbox, with and without a window manager; and its tool bar's buttons fade
// to their warm face under the pointer and back after it, as the screen shows them over time.
// Ardentor is opened with EDITPAGE on a virtual screen; the other program is a small window of the
// tests' own. Skipped without Xvfb or xdotool (or icewm, for the framed case), or when the editor's
// port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"

#include "core/model/testdata/DisplayItems.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QThread>

namespace {

using playnor_rig::tPlaynorRig;

class ToolboxE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
    void TearDown() override
    {
        other.kill();
        other.waitForFinished(3000);
        tArdentorXvfbFixture::TearDown();
    }

    // Another program with a window of its own, away from the designer's Toolbox.
    void StartOtherProgram()
    {
        other.setProcessEnvironment(EditorEnvironment());
        other.start(testsupport::BinFolder() + QStringLiteral("/../tests/vln_dragsource"),
                    {QStringLiteral("40"), QStringLiteral("600"), QStringLiteral("/nothing")});
        ASSERT_TRUE(other.waitForStarted(10000));
        otherWindow = Window(QStringLiteral("Drag Source"));
        ASSERT_FALSE(otherWindow.isEmpty());
    }
    bool Shown(const QString& name) const { return !VisibleWindow(name).isEmpty(); }
    // A first start on an empty page: the Item and Media panels float in windows of their own;
    // then another program starts. Each window is waited for, the designer's too: a window manager
    // unmaps a window for a moment as it frames it.
    void OpenDesignerBesideAnotherProgram(QString& designer)
    {
        const int pageRow = MakeEmptyPage(QStringLiteral("TOOLBOX"), 0xFFFFFF);
        ASSERT_GT(pageRow, 0);
        OpenDesigner(pageRow);
        if (HasFatalFailure())
            return;
        toolbox = Window(QStringLiteral("Toolbox"));
        ASSERT_FALSE(toolbox.isEmpty());
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shown(QStringLiteral("^Item$")) && Shown(QStringLiteral("^Media$")); }, 10000, 100))
            << "the panels did not float";
        designer = Window(QStringLiteral("Vorlane Page Designer"));
        ASSERT_FALSE(designer.isEmpty());
        StartOtherProgram();
    }
    void ExpectTheWindowsBack()
    {
        EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return Shown(QStringLiteral("Toolbox")); }, 5000, 50)) << "the Toolbox did not come back";
        EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return Shown(QStringLiteral("^Item$")) && Shown(QStringLiteral("^Media$")); }, 5000, 50))
            << "the floating panels did not come back";
    }
    // The middle of a tool bar button by its row (0 the tools, 1 arranging, 2 view toggles) and
    // column (0 to 4): five buttons share the Toolbox's width below the two heading strips.
    QPoint ToolButton(int row, int column) const
    {
        const int width = XDo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), toolbox})
                              .section(QStringLiteral("WIDTH="), 1)
                              .section(u'\n', 0, 0)
                              .toInt();
        const int cell = (width - 8 - 4 * 2) / 5;
        return tools + QPoint(4 + column * (cell + 2) + cell / 2, 28 + row * 34 + 16);
    }

    QProcess other;
    QString otherWindow, toolbox;
};

TEST_F(ToolboxE2E, TheToolboxComesBackAfterAnotherProgramWasInFrontEvenRightAfterAChange)
{
    QString designer;
    OpenDesignerBesideAnotherProgram(designer);
    if (HasFatalFailure())
        return;
    XDo({QStringLiteral("windowfocus"), designer});
    WaitForStillScreen();
    SaveScreen(QStringLiteral("toolbox_before_switch"));

    struct Round {
        const char* name;
        bool changeFirst;
    };
    for (const Round& round : {Round{"a plain switch", false}, Round{"a switch right after a change", true}}) {
        SCOPED_TRACE(round.name);
        if (round.changeFirst) {
            // "Toggle Grid", then at once the other program's window.
            const QPoint grid = ToolButton(2, 2);
            XDo({QStringLiteral("mousemove"), QString::number(grid.x()), QString::number(grid.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
        }
        XDo({QStringLiteral("windowfocus"), otherWindow});
        EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return !Shown(QStringLiteral("Toolbox")); }, 5000, 50))
            << "the Toolbox stayed in front of the other program";
        EXPECT_FALSE(Shown(QStringLiteral("^Item$")));
        EXPECT_FALSE(Shown(QStringLiteral("^Media$")));
        // Longer than every wait of the Toolbox, so that whatever it had pending has run meanwhile.
        QThread::msleep(1500);
        SaveScreen(QStringLiteral("toolbox_while_away"));
        XDo({QStringLiteral("windowfocus"), designer});
        ExpectTheWindowsBack();
        WaitForStillScreen();
        SaveScreen(QStringLiteral("toolbox_back"));
    }
}

// Under a window manager the same holds with the manager's own activation: another program made
// active hides the Toolbox and its floating windows, the designer made active brings them back.
class ToolboxUnderAWindowManagerE2E : public ToolboxE2E {
protected:
    ToolboxUnderAWindowManagerE2E() { withWindowManager = true; }
};

TEST_F(ToolboxUnderAWindowManagerE2E, AnotherProgramMadeActiveHidesTheToolboxAndTheDesignerBringsItBack)
{
    QString designer;
    OpenDesignerBesideAnotherProgram(designer);
    if (HasFatalFailure())
        return;
    XDo({QStringLiteral("windowactivate"), otherWindow});
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return !Shown(QStringLiteral("Toolbox")); }, 5000, 50))
        << "the Toolbox stayed in front of the other program";
    EXPECT_FALSE(Shown(QStringLiteral("^Item$")));
    EXPECT_FALSE(Shown(QStringLiteral("^Media$")));
    XDo({QStringLiteral("windowactivate"), designer});
    ExpectTheWindowsBack();
    WaitForStillScreen();
    SaveScreen(QStringLiteral("toolbox_back_framed"));
}

TEST_F(ToolboxE2E, AToolBarButtonFadesToItsWarmFaceUnderThePointerAndBackAfterIt)
{
    const int pageRow = MakeEmptyPage(QStringLiteral("TOOLBOX"), 0xFFFFFF);
    ASSERT_GT(pageRow, 0);
    ASSERT_TRUE(KeepToolboxDocked());
    OpenDesigner(pageRow);
    if (HasFatalFailure())
        return;
    toolbox = VisibleWindow(QStringLiteral("Toolbox"));
    ASSERT_FALSE(toolbox.isEmpty());
    // "Bring to Front": the pointer rests on its right half; the probe is its face's left edge,
    // clear of the pictogram and of the pointer.
    const QPoint middle = ToolButton(1, 0);
    const int half = (middle.x() - tools.x() - 4);
    const QPoint probe(middle.x() - half + 2, middle.y());
    const QPoint rest = middle + QPoint(half - 6, 0);
    const QColor resting(236, 240, 246), warm(255, 233, 168);
    auto hotShare = [&](quint32 pixel) { return double(qBlue(pixel) - resting.blue()) / (warm.blue() - resting.blue()); };
    ASSERT_EQ(QColor(display.Pixel(probe.x(), probe.y())), resting) << "the face at rest";
    const QRect button(probe.x() - 2, middle.y() - 15, 2 * half, 30);
    const QImage before = display.Screen().copy(button);

    // The screen is read every few milliseconds while the pointer moves on and, later, off.
    struct Sample {
        qint64 ms;
        double share;
    };
    auto watch = [&](const QPoint& to, int forMs) {
        QList<Sample> samples;
        QElapsedTimer clock;
        XDo({QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y())});
        clock.start();
        while (clock.elapsed() < forMs) {
            samples.append({clock.elapsed(), hotShare(display.Pixel(probe.x(), probe.y()))});
            QThread::msleep(3);
        }
        return samples;
    };
    auto reached = [](const QList<Sample>& samples, auto test) {
        for (const Sample& s : samples)
            if (test(s.share))
                return s.ms;
        return qint64(-1);
    };
    auto between = [](const QList<Sample>& samples) {
        int n = 0;
        for (const Sample& s : samples)
            n += s.share > 0.1 && s.share < 0.9;
        return n;
    };

    const QList<Sample> in = watch(rest, 1000);
    const qint64 warmAt = reached(in, [](double share) { return share > 0.97; });
    EXPECT_GE(warmAt, 0) << "the face never turned warm";
    EXPECT_GE(between(in), 3) << "it jumped to the warm face instead of fading";
    // A quarter of a second, as the tool bar's fade-in is set, give or take what the load adds.
    EXPECT_GT(warmAt, 120);
    EXPECT_LT(warmAt, 250 * tPlaynorRig::kLoadAllowance + 150);
    // The share only rises on the way in (a little noise from the 20 ms steps allowed).
    for (int i = 1; i < in.size(); ++i)
        EXPECT_GE(in[i].share, in[i - 1].share - 0.02) << in[i].ms << " ms";

    const QList<Sample> out = watch(tools + QPoint(-40, 300), 1400);
    const qint64 restAt = reached(out, [](double share) { return share < 0.03; });
    EXPECT_GE(restAt, 0) << "the face never came back to rest";
    EXPECT_GE(between(out), 3) << "it jumped back instead of fading";
    // Half a second on the way out.
    EXPECT_GT(restAt, 300);
    EXPECT_LT(restAt, 500 * tPlaynorRig::kLoadAllowance + 200);
    for (int i = 1; i < out.size(); ++i)
        EXPECT_LE(out[i].share, out[i - 1].share + 0.02) << out[i].ms << " ms";
    // Nothing of the warm face is left behind: the button looks as it did, pixel for pixel.
    WaitForStillScreen();
    EXPECT_EQ(display.Screen().copy(button), before);
    SaveScreen(QStringLiteral("toolbox_after_fade"));
}

// On a first start on a 1920 x 1080 screen the Item and Media panels float one above the other,
// left of the Toolbox; with nothing selected each is as high as its notice, and once an item is
// selected each grows to hold its controls, the Item panel still above the Media panel and both on
// the screen; a picture's options take less height than a text's. Both float above the designer.
// The screen is saved at each step for a person to look at.
class FullHdToolboxE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
    FullHdToolboxE2E() { screenSize = QSize(1920, 1080); }
    QRect Geometry(const QString& id) const
    {
        const QString shell = XDo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id});
        auto value = [&](const char* name) {
            return shell.section(QString::fromLatin1(name) + u'=', 1).section(u'\n', 0, 0).toInt();
        };
        return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    }
    // Dark pixels (text) inside a window's rectangle on the screen.
    static int TextPixels(const QImage& screen, const QRect& r)
    {
        int dark = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                dark += qGray(screen.pixel(x, y)) < 100 ? 1 : 0;
        return dark;
    }
};

TEST_F(FullHdToolboxE2E, TheFloatingPanelsFirstStandLeftOfTheToolboxAndHoldWhatTheyShow)
{
    QDir().mkpath(media);
    QImage still(120, 60, QImage::Format_RGB32);
    still.fill(Qt::darkGreen);
    ASSERT_TRUE(still.save(media + QStringLiteral("still.png")));
    const int pageRow = MakeEmptyPage(QStringLiteral("FULLHD"), 0xFFFFFF, [](tVorlaneProduct& p) {
        p.AddItem(TextItem(QStringLiteral("Hello"), QRect(100, 100, 300, 100), QStringLiteral("T1")));
        auto picture = std::make_unique<tDisplayItem>();
        picture->SetItemType(itMedia);
        picture->SetMediaFileName(QStringLiteral("still.png"));
        picture->x = 500;
        picture->y = 350;
        picture->w = 120;
        picture->h = 60;
        picture->name = QStringLiteral("P1");
        p.AddItem(std::move(picture));
    });
    ASSERT_GT(pageRow, 0);
    OpenDesigner(pageRow);
    if (HasFatalFailure())
        return;
    const QRect toolbox = Geometry(VisibleWindow(QStringLiteral("Toolbox")));
    const QString itemId = VisibleWindow(QStringLiteral("^Item$"));
    const QString mediaId = VisibleWindow(QStringLiteral("^Media$"));
    ASSERT_FALSE(itemId.isEmpty() || mediaId.isEmpty()) << "the panels did not float";
    // No window manager keeps them over the designer here.
    for (const QString& id : {itemId, mediaId})
        XDo({QStringLiteral("windowraise"), id});
    WaitForStillScreen();
    const QImage first = SaveScreen(QStringLiteral("toolbox_fullhd_first"));
    QRect item = Geometry(itemId), media = Geometry(mediaId);
    EXPECT_EQ(item.topLeft(), QPoint(1920 - 2 * toolbox.width() - 30, 100));
    EXPECT_EQ(media.topLeft(), QPoint(1920 - 2 * toolbox.width() - 30, 310));
    for (const QRect& r : {item, media}) {
        EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(r)) << r.x() << "," << r.y();
        EXPECT_GT(TextPixels(first, r), 50) << "the notice's text shows";
    }

    // Both ask to stay above the designer, as the Toolbox does: under a window manager a maximised
    // designer would otherwise cover them.
    for (const QString& id : {itemId, mediaId}) {
        QProcess xprop;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.Display());
        xprop.setProcessEnvironment(env);
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
        ASSERT_TRUE(xprop.waitForFinished(10000));
        EXPECT_TRUE(xprop.readAllStandardOutput().contains("_NET_WM_STATE_ABOVE")) << id.toStdString();
    }

    // An item selected: each grows to hold its controls, one above the other.
    ClickOnScreen(page + QPoint(200, 150));
    for (const QString& id : {itemId, mediaId})
        XDo({QStringLiteral("windowraise"), id});
    WaitForStillScreen();
    const QImage selected = SaveScreen(QStringLiteral("toolbox_fullhd_item"));
    const QRect itemNow = Geometry(itemId), mediaNow = Geometry(mediaId);
    EXPECT_GT(itemNow.height(), item.height());
    EXPECT_GT(mediaNow.height(), media.height());
    EXPECT_LE(itemNow.bottom(), mediaNow.top()) << "the Item panel lies over the Media panel";
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(mediaNow));
    EXPECT_GT(TextPixels(selected, itemNow), TextPixels(first, item)) << "the controls show";

    // A picture selected: the Media panel takes the height of a picture's options, less than a
    // text's, and stays clear of the Item panel.
    ClickOnScreen(page + QPoint(560, 380));
    for (const QString& id : {itemId, mediaId})
        XDo({QStringLiteral("windowraise"), id});
    WaitForStillScreen();
    SaveScreen(QStringLiteral("toolbox_fullhd_picture"));
    const QRect mediaPicture = Geometry(mediaId);
    EXPECT_LT(mediaPicture.height(), mediaNow.height()) << "the Media panel keeps the text's height";
    EXPECT_LE(Geometry(itemId).bottom(), mediaPicture.top());
}

}  // namespace
