#pragma once
// The fixture of the end-to-end tests that make a page in the real editor as a person does and
// play it in the real player: a virtual screen of 1024 x 768, the database server on the editor's
// port 3307 with both schemas, a project and an empty page, Ardentor opened on the page with
// EDITPAGE, and xdotool for the mouse and the keys. Skips the test without Xvfb or xdotool, or
// (outside CI) when another program holds port 3307.
#include "e2e/PlaynorRig.h"
#include "e2e/WindowManager.h"
#include "testsupport/env/ProgramWatch.h"
#include "testsupport/screen/VirtualDisplay.h"

#include "core/model/base/DatabaseSyncDBEngine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QImage>
#include <QMargins>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QThread>

#include <functional>

namespace playnor_rig {

// Asks a window to close as a window manager's close box does: the WM_DELETE_WINDOW message.
// (Defined in Ardentor_startscreen_e2e_test.cpp, which is compiled apart for its X headers.)
bool CloseAsTheCloseBoxDoes(const QString& display, unsigned long window);

class tArdentorXvfbFixture : public ::testing::Test {
protected:
    static constexpr int kScreenWidth = 1024;
    static constexpr int kScreenHeight = 768;
    // The page starts this far right of and below the designer window's corner, past the rulers.
    static constexpr int kRulers = 22;
    // The start screen's project list begins below its header; its two rows of commands fill the
    // bottom.
    static constexpr int kStartListTop = 204 + 6;
    static constexpr int kStartCommandsBar = 118;

    void SetUp() override
    {
        if (!testsupport::tVirtualDisplay::Available() || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        QString error;
        bool portTaken = false;
        const bool started = rig.StartEditorsDatabase(error, portTaken);
        if (portTaken)
            GTEST_SKIP() << error.toStdString();
        ASSERT_TRUE(started) << error.toStdString();
        rig.settings[QStringLiteral("logginglevel")] = QStringLiteral("3");
        rig.settings[QStringLiteral("MaxInstances")] = QStringLiteral("100");
        ASSERT_TRUE(display.Start(screenSize.width(), screenSize.height()));
        rig.display = display.Display();
        if (withWindowManager) {
            StartWindowManager();
            if (IsSkipped() || HasFatalFailure())
                return;
        }
        media = rig.home + QStringLiteral("/media/");
        QDir().mkpath(ScreenshotFolder());
    }
    void TearDown() override
    {
        StopEditor();
        windowManager.Stop();
        rig.StopPlayers();
        // The programs ran from elsewhere: nothing of the project may appear there.
        EXPECT_TRUE(rig.MadeInWorkingFolder().isEmpty()) << rig.MadeInWorkingFolder().join(u' ').toStdString();
    }

    // A project whose start-up script plays one page of the screen's size, made empty; its row.
    // setup may add items.
    int MakeEmptyPage(const QString& key, quint32 background, const std::function<void(tVorlaneProduct&)>& setup = {})
    {
        // The media folder stored relative, as the demo stores it ("media\\" of the rig's project).
        project = rig.MakeProject(2, QStringLiteral("main.vls"));
        if (project <= 0)
            return 0;
        const int row = rig.MakePage(project, key, background, 120, [&](tVorlaneProduct& p) {
            p.ClearItems();
            p.width = kScreenWidth;
            p.height = kScreenHeight;
            if (setup)
                setup(p);
        });
        return row > 0 && rig.WriteScript(QStringLiteral("main.vls"), key) ? row : 0;
    }

    // The Toolbox keeps all its panels as tabs: on this small screen the panels that float on a
    // first start would lie over the page where the test draws. more: further lines of the section.
    bool KeepToolboxDocked(const QByteArray& more = {})
    {
        QFile ini(rig.home + QStringLiteral("/vorlane_editor.ini"));
        return ini.open(QIODevice::WriteOnly) && ini.write("[editor]\nmediaposundocked=0\nmediaundocked=0\n" + more) > 0;
    }

    QProcessEnvironment EditorEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VORLANE_HOME"), rig.home);
        env.insert(QStringLiteral("VORLANE_REGISTRY"), rig.home + QStringLiteral("/registry"));
        env.insert(QStringLiteral("VORLANE_MESSAGEBOX_FILE"), rig.home + QStringLiteral("/editorboxes.txt"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), rig.home + QStringLiteral("/xdg"));
        env.insert(QStringLiteral("DISPLAY"), display.Display());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        for (auto it = programEnvironment.cbegin(); it != programEnvironment.cend(); ++it)
            env.insert(it.key(), it.value());
        return env;
    }

    // Opens the designer on the page as the script editor does, and waits for the designer and its
    // Toolbox to show; page and tools are then their corners on the screen.
    void OpenDesigner(int pageRow)
    {
        StartEditor(pageRow);
        if (HasFatalFailure())
            return;
        const QString designer = Window(QStringLiteral("Vorlane Page Designer"));
        ASSERT_FALSE(designer.isEmpty()) << "the designer did not show";
        const QString toolbox = Window(QStringLiteral("Toolbox"));
        ASSERT_FALSE(toolbox.isEmpty()) << "the Toolbox did not show";
        // Under a window manager, once the manager has framed it: it may map the window first.
        if (withWindowManager) {
            ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return XProp(toolbox, QStringLiteral("_NET_FRAME_EXTENTS")).contains(u'='); },
                                             10000, 50))
                << "the window manager did not frame the Toolbox";
        }
        page = WindowAt(designer) + QPoint(kRulers, kRulers);
        tools = WindowAt(toolbox);
        // Both drawn and still.
        ASSERT_TRUE(WaitForStillScreen()) << "the editor's screen did not settle";
    }

    // Starts Ardentor with EDITPAGE on the page, as the script editor does.
    void StartEditor(int pageRow)
    {
        editor.setProcessEnvironment(EditorEnvironment());
        editor.setWorkingDirectory(rig.workingFolder);
        editor.start(testsupport::BinFolder() + QStringLiteral("/Ardentor"),
                     {QStringLiteral("EDITPAGE"), QString::number(project), QString::number(pageRow), QString(), QString()});
        ASSERT_TRUE(editor.waitForStarted(10000));
        // From now on an editor that ends by itself (it cannot reach the display, it crashed)
        // ends the test's waits at once, with what it said.
        editorWatch.Arm();
    }

    // Straight to the start screen, as a person who has turned the welcome screen and the intro
    // off; editorSection: lines of the [editor] section (the Toolbox's layout).
    bool StraightToTheStartScreen(const QByteArray& editorSection = {})
    {
        QFile ini(rig.home + QStringLiteral("/vorlane_editor.ini"));
        return ini.open(QIODevice::WriteOnly) &&
               ini.write("[editing]\nShowWelcomeScreen=0\nNewStartupAnim=0\n[editor]\n" + editorSection) > 0;
    }

    // Starts Ardentor without arguments, as a person starts it.
    void StartEditorWithoutArguments()
    {
        editor.setProcessEnvironment(EditorEnvironment());
        editor.setWorkingDirectory(rig.workingFolder);
        editor.setProcessChannelMode(QProcess::ForwardedChannels);
        editor.start(testsupport::BinFolder() + QStringLiteral("/Ardentor"), {});
        ASSERT_TRUE(editor.waitForStarted(10000));
        editorWatch.Arm();
    }
    // The start screen shown, its run over (the list filled); its place, empty when it did not
    // show.
    QRect StartScreenShown()
    {
        const QString id = Window(QStringLiteral("Vorlane Database Editor"));
        if (id.isEmpty())
            return {};
        // The start-up run lists the projects after the window shows.
        QThread::sleep(2);
        WaitForStillScreen();
        return WindowRect(id);
    }
    // Ardentor started as a person starts it, and its start screen once it has listed the projects:
    // start is its place.
    void StartAtTheStartScreen(QRect& start)
    {
        StartEditorWithoutArguments();
        if (HasFatalFailure())
            return;
        start = StartScreenShown();
        ASSERT_FALSE(start.isEmpty()) << "the start screen did not show";
    }
    // Where a person clicks on the start screen, from its window's place: the first project of its
    // list, below the header, and a command button by its column (0 to 4) and row (0 or 1 of the
    // two rows at the bottom).
    static QPoint StartScreenProject(const QRect& start) { return start.topLeft() + QPoint(50, kStartListTop + 40); }
    static QPoint StartScreenCommand(const QRect& start, int column, int row)
    {
        return start.topLeft() + QPoint(12 + column * 136 + 64, start.height() - kStartCommandsBar + 8 + 24 + row * 54);
    }
    // On the start screen at start: the first project clicked, then "Pages...". The page list's
    // place, empty when it did not show.
    QRect OpenPageListOfFirstProject(const QRect& start)
    {
        ClickOnScreen(StartScreenProject(start));
        ClickOnScreen(StartScreenCommand(start, 0, 0));
        const QString list = Window(QStringLiteral("Page Selector"));
        if (list.isEmpty())
            return {};
        WaitForStillScreen();
        return WindowRect(list);
    }
    // Where a person clicks on the page list, from its window's place: the first page of its list,
    // and "Edit..." in its bottom bar.
    static QPoint PageListFirstPage(const QRect& list) { return list.topLeft() + QPoint(257, 79); }
    static QPoint PageListEdit(const QRect& list) { return list.topLeft() + QPoint(127, list.height() - 20); }
    // The road of one page edit from the start screen at start: the first project, "Pages...", its
    // first page and "Edit...". The designer and its Toolbox shown, page and tools are their corners
    // on the screen.
    void EditFirstPageFromTheStartScreen(const QRect& start)
    {
        const QRect list = OpenPageListOfFirstProject(start);
        ASSERT_FALSE(list.isEmpty()) << "the page list did not show";
        ClickOnScreen(PageListFirstPage(list));
        ClickOnScreen(PageListEdit(list));
        const QString designer = Window(QStringLiteral("Vorlane Page Designer"));
        ASSERT_FALSE(designer.isEmpty()) << "the designer did not show";
        const QString toolbox = Window(QStringLiteral("Toolbox"));
        ASSERT_FALSE(toolbox.isEmpty()) << "the Toolbox did not show";
        ASSERT_TRUE(WaitForStillScreen()) << "the editor's screen did not settle";
        page = WindowAt(designer) + QPoint(kRulers, kRulers);
        tools = WindowAt(toolbox);
    }
    // Waits until no window of that name is shown.
    bool Gone(const QString& name)
    {
        return tPlaynorRig::WaitFor([&] { return VisibleWindow(name).isEmpty(); }, 20000, 100);
    }

    QString XDo(const QStringList& arguments) const { return testsupport::XDoTool(display.Display(), arguments); }
    // A property of a window ("-root" for the root window) as xprop prints it, name and all.
    QString XProp(const QString& id, const QString& property) const { return XPropOf(display.Display(), id, property); }

    // A window manager on the virtual screen (see WindowManager.h) of the kind the test set, with
    // its task bar when the test set withTaskBar. Skips the test when it is not installed.
    void StartWindowManager()
    {
        if (!tWindowManager::Installed(windowManagerKind))
            GTEST_SKIP() << WindowManagerName(windowManagerKind) << " is not installed";
        QString error;
        ASSERT_TRUE(windowManager.Start(windowManagerKind, display.Display(), rig.home, rig.workingFolder, withTaskBar, error))
            << error.toStdString();
    }

    // The first visible window whose name matches now, or empty.
    QString VisibleWindow(const QString& name) const
    {
        return XDo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name}).section(u'\n', 0, 0);
    }
    // The same, waited for.
    QString Window(const QString& name)
    {
        QString id;
        tPlaynorRig::WaitFor([&] {
            id = VisibleWindow(name);
            return !id.isEmpty();
        }, 30000, 100);
        return id;
    }
    // The window's place and size on the screen: its client area as the X server has it (xdotool
    // counts a window manager's frame twice where the manager nests the client in it).
    QRect WindowRect(const QString& id) const { return testsupport::XClientRect(display.Display(), id); }
    QPoint WindowAt(const QString& id) const { return WindowRect(id).topLeft(); }
    // The window's frame round its client area (left, top, right, bottom), as the window manager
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
    // Where windows may stand: the work area the window manager states (the screen less its task
    // bar), else the screen.
    QRect WorkArea() const
    {
        const QRect work = withWindowManager ? windowManager.WorkArea() : QRect();
        return work.isNull() ? QRect(QPoint(0, 0), screenSize) : work;
    }
    static QString Text(const QRect& r) { return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

    // Waits until the screen has stopped changing: three grabs in a row, 150 ms apart, alike.
    bool WaitForStillScreen(int idleMs = 5000)
    {
        QImage last;
        int alike = 0;
        return tPlaynorRig::WaitFor([&] {
            const QImage now = display.Screen();
            alike = !now.isNull() && now == last ? alike + 1 : 0;
            last = now;
            return alike >= 2;
        }, idleMs, 150);
    }
    // Waits until the screen differs from before within area, then until it is still.
    bool WaitForChange(const QImage& before, const QRect& area = QRect(0, 0, kScreenWidth, kScreenHeight), int idleMs = 5000)
    {
        const bool changed = tPlaynorRig::WaitFor([&] {
            const QImage now = display.Screen();
            return !now.isNull() && now.copy(area) != before.copy(area);
        }, idleMs, 50);
        return changed && WaitForStillScreen();
    }

    // A press, moves in steps and a release, as a hand drags; then waits for the screen to settle.
    void DragOnScreen(QPoint from, QPoint to)
    {
        QStringList args{QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                         QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mousedown"), QStringLiteral("1")};
        for (int i = 1; i <= 8; ++i) {
            const QPoint p = from + (to - from) * i / 8;
            args << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove") << QString::number(p.x())
                 << QString::number(p.y());
        }
        args << QStringLiteral("sleep") << QStringLiteral("0.2") << QStringLiteral("mouseup") << QStringLiteral("1");
        XDo(args);
        WaitForStillScreen();
    }
    void DoubleClickOnScreen(QPoint at)
    {
        XDo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("sleep"),
             QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        WaitForStillScreen();
    }
    void ClickOnScreen(QPoint at)
    {
        XDo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("sleep"),
             QStringLiteral("0.2"), QStringLiteral("click"), QStringLiteral("1")});
        WaitForStillScreen();
    }
    // Keys as xdotool names them ("ctrl+a", "End", "Return").
    void Keys(const QStringList& keys)
    {
        XDo(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + keys);
        WaitForStillScreen();
    }
    void Type(const QString& text)
    {
        XDo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
        WaitForStillScreen();
    }

    // Waits for the editor to end; true when it has (it may have ended while the test waited for
    // the screen, which handles the process's events).
    bool EditorEnded(int idleMs = 30000)
    {
        editorWatch.Disarm();
        return editor.state() == QProcess::NotRunning || editor.waitForFinished(idleMs * tPlaynorRig::kLoadAllowance);
    }

    // Ends the editor at once, as the test means to.
    void StopEditor()
    {
        editorWatch.Disarm();
        editor.kill();
        editor.waitForFinished(5000);
    }

    // The message boxes the editor answered by their default button, one a line.
    QString EditorMessages() const
    {
        QFile file(rig.home + QStringLiteral("/editorboxes.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The page's items as "name file x,y wxh", in depth order.
    QStringList ItemRows(int pageRow)
    {
        QStringList rows;
        auto r = rig.session->GetSQLSession()->Query(QStringLiteral("select filename,x,y,w,h from dispitem where prodid=") +
                                                     QString::number(pageRow) + QStringLiteral(" order by depth"));
        for (qint64 row = 0; r && row < r->RowCount(); ++row) {
            r->SetRow(row);
            rows << QStringLiteral("%1 %2,%3 %4x%5")
                        .arg(r->FieldByIndex(0).section(u':', -1), r->FieldByIndex(1), r->FieldByIndex(2), r->FieldByIndex(3),
                             r->FieldByIndex(4));
        }
        return rows;
    }

    // Where the tests leave the screens they grab for a person to look at.
    static QString ScreenshotFolder() { return testsupport::BinFolder() + QStringLiteral("/../screenshots"); }
    QImage SaveScreen(const QString& name) const
    {
        const QImage shot = display.Screen();
        shot.save(ScreenshotFolder() + u'/' + name + QStringLiteral(".png"));
        return shot;
    }

    // Played by the player with what the test adds to both programs' environment.
    qint64 StartPlayer()
    {
        return rig.Start({QStringLiteral("-SILENTSTART")}, programEnvironment);
    }

    // The virtual screen's size; a test of another size sets it before SetUp.
    QSize screenSize{kScreenWidth, kScreenHeight};
    // Set before SetUp: the screen has a window manager.
    bool withWindowManager = false;
    // Set before SetUp: the window manager shows its task bar at the bottom of the screen.
    bool withTaskBar = false;
    // Set before SetUp: which window manager.
    tWindowManagerKind windowManagerKind = tWindowManagerKind::IceWM;
    tWindowManager windowManager;
    testsupport::tVirtualDisplay display;
    tPlaynorRig rig;
    // Added to the environment of the editor and the player.
    QMap<QString, QString> programEnvironment;
    QProcess editor;
    testsupport::tProgramWatch editorWatch{editor, QStringLiteral("Ardentor")};
    QString media;
    int project = 0;
    QPoint page, tools;
};

}  // namespace playnor_rig
