// The page designer's own windows on a real X display without a window manager, as a person meets
// them: the Toolbox and the floating Item and Media windows stand above the designer (nothing but
// the order in which windows were raised decides that here), and positions kept on a larger
// screen bring each window back whole on this one and clear of the Toolbox, whose Cancel then
// closes the designer. Ardentor is opened with EDITPAGE on a virtual screen of 1366 x 768. Skipped
// without Xvfb or xdotool, or when the editor's port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRect>
#include <QStandardPaths>

namespace {

using playnor_rig::tPlaynorRig;

class DesignerWindowsE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
    DesignerWindowsE2E() { screenSize = QSize(1366, 768); }

    // The window's Motif hints as xprop reads them: flags, functions, decorations, input, status.
    QStringList MotifHints(const QString& id) const
    {
        QProcess prop;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.Display());
        prop.setProcessEnvironment(env);
        prop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_MOTIF_WM_HINTS")});
        prop.waitForFinished(10000);
        const QString line = QString::fromUtf8(prop.readAllStandardOutput()).trimmed();
        QStringList values;
        for (const QString& v : line.section(u'=', 1).split(u','))
            values << v.trimmed();
        return line.contains(u'=') ? values : QStringList();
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
    {
        QFile ini(rig.home + QStringLiteral("/vorlane_editor.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[editor]\nctrlboxx=1600\nctrlboxy=100\nmediaposundocked=1\nmediaposx=1150\nmediaposy=120\n"
                  "mediaundocked=1\nmediax=1250\nmediay=310\n");
    }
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
    helper.setProcessEnvironment(EditorEnvironment());
    helper.setWorkingDirectory(rig.workingFolder);
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start(testsupport::BinFolder() + QStringLiteral("/Feedorn"), {QStringLiteral("/CONFIG")});
    ASSERT_TRUE(helper.waitForStarted(10000));
    const QString window = Window(QStringLiteral("^Feedorn$"));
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

}  // namespace
