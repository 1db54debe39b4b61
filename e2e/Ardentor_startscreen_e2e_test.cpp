// The editor's start screen on a real X display, as a person meets it: the page list opened from
// it and closed again, with or without a round in the page designer between, brings the start
// screen back and leaves the editor running; "Scripts..." runs the script editor on the project;
// closing the start screen ends the editor. Ardentor is started
// without arguments from a working folder that is not its program folder, on a virtual screen.
// Skipped without Xvfb or xdotool, or when the editor's port 3307 is taken.
#include "e2e/ArdentorXvfbFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>

// Last: the X headers define short macro names.
#include <X11/Xlib.h>

namespace playnor_rig {

bool CloseAsTheCloseBoxDoes(const QString& display, unsigned long window)
{
    ::Display* x = XOpenDisplay(display.toLocal8Bit().constData());
    if (!x)
        return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x, window, False, NoEventMask, &event) != 0;
    XFlush(x);
    XCloseDisplay(x);
    return sent;
}

}  // namespace playnor_rig

namespace {

using playnor_rig::CloseAsTheCloseBoxDoes;
using playnor_rig::tPlaynorRig;

class StartScreenE2E : public playnor_rig::tArdentorXvfbFixture {
protected:
};

TEST_F(StartScreenE2E, ClosingThePageListBringsTheStartScreenBackEvenAfterTheDesigner)
{
    const int pageRow = MakeEmptyPage(QStringLiteral("LIST"), 0x303030);
    ASSERT_GT(pageRow, 0);
    // Straight to the start screen; the Toolbox keeps its panels as tabs.
    ASSERT_TRUE(StraightToTheStartScreen("mediaposundocked=0\nmediaundocked=0\n"));
    QRect start;
    StartAtTheStartScreen(start);
    if (HasFatalFailure())
        return;
    SaveScreen(QStringLiteral("startscreen_first"));

    for (const bool throughTheDesigner : {false, true, true}) {
        SCOPED_TRACE(throughTheDesigner ? "through the designer" : "page list only");
        // The project, first in the list: a double-click opens its page list.
        DoubleClickOnScreen(StartScreenProject(start));
        const QString list = Window(QStringLiteral("Page Selector"));
        ASSERT_FALSE(list.isEmpty()) << "the page list did not show";
        WaitForStillScreen();
        const QRect listAt = WindowRect(list);
        if (throughTheDesigner) {
            // The page, selected, then "Edit..."; the designer's Cancel closes it unchanged.
            ClickOnScreen(PageListFirstPage(listAt));
            ClickOnScreen(PageListEdit(listAt));
            const QString designer = Window(QStringLiteral("Vorlane Page Designer"));
            ASSERT_FALSE(designer.isEmpty()) << "the designer did not show";
            const QString toolbox = Window(QStringLiteral("Toolbox"));
            ASSERT_FALSE(toolbox.isEmpty()) << "the Toolbox did not show";
            WaitForStillScreen();
            SaveScreen(QStringLiteral("startscreen_designer"));
            // The wallpaper's chooser from the Page tab, left with Escape.
            ClickOnScreen(WindowAt(toolbox) + QPoint(348, 289));
            const QString chooser = Window(QStringLiteral("Please select"));
            ASSERT_FALSE(chooser.isEmpty()) << "the wallpaper chooser did not show";
            SaveScreen(QStringLiteral("startscreen_wallpaper"));
            XDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), chooser});
            Keys({QStringLiteral("Escape")});
            ASSERT_TRUE(Gone(QStringLiteral("Please select"))) << "the wallpaper chooser did not close";
            ClickOnScreen(WindowAt(toolbox) + QPoint(228, 145));
            ASSERT_TRUE(Gone(QStringLiteral("Vorlane Page Designer"))) << "the designer did not close";
            ASSERT_FALSE(Window(QStringLiteral("Page Selector")).isEmpty()) << "the page list did not come back";
            WaitForStillScreen();
        }
        SaveScreen(QStringLiteral("startscreen_pagelist"));
        // "Close", at the right end of the page list's button bar.
        ClickOnScreen(QPoint(listAt.right() - 48, listAt.top() + listAt.height() - 20));
        ASSERT_TRUE(Gone(QStringLiteral("Page Selector"))) << "the page list did not close";
        start = StartScreenShown();
        EXPECT_FALSE(start.isEmpty()) << "the start screen did not come back";
        ASSERT_EQ(editor.state(), QProcess::Running) << "the editor ended";
    }

    // The user ends the editor by closing the start screen.
    const QString startWindow = VisibleWindow(QStringLiteral("Vorlane Database Editor"));
    ASSERT_FALSE(startWindow.isEmpty());
    ASSERT_TRUE(CloseAsTheCloseBoxDoes(display.Display(), startWindow.toULong()));
    ASSERT_TRUE(EditorEnded()) << "closing the start screen did not end the editor";
    EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(editor.exitCode(), 0);
}

// The welcome screen closed with its close box ends the editor, and quietly: the web page warming
// up behind it for the start screen's intro goes before the web engine's profile, which the
// engine otherwise names on the way out ("Release of profile requested but WebEnginePage still not
// deleted"), a teardown that can take the ending program down.
TEST_F(StartScreenE2E, ClosingTheWelcomeScreenEndsTheEditorWithItsWebPagesFreed)
{
    {
        // A first start: the welcome screen shows and the intro movie is wanted.
        QFile ini(rig.home + QStringLiteral("/vorlane_editor.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[editing]\nShowWelcomeScreen=1\nNewStartupAnim=1\n");
    }
    editor.setProcessEnvironment(EditorEnvironment());
    editor.setWorkingDirectory(rig.workingFolder);
    editor.start(testsupport::BinFolder() + QStringLiteral("/Ardentor"), {});
    ASSERT_TRUE(editor.waitForStarted(10000));
    editorWatch.Arm();
    const QString welcome = Window(QStringLiteral("^Welcome$"));
    ASSERT_FALSE(welcome.isEmpty()) << "the welcome screen did not show";
    // Faded in and still, as a person sees it before closing it.
    WaitForStillScreen();
    SaveScreen(QStringLiteral("welcome_before_close"));
    // The close box at the top right of its client area, inside its 4-pixel border.
    ClickOnScreen(WindowAt(welcome) + QPoint(4 + 445 - 10, 4 + 9));
    ASSERT_TRUE(EditorEnded()) << "closing the welcome screen did not end the editor";
    EXPECT_EQ(editor.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(editor.exitCode(), 0);
    const QString error = editorWatch.StandardErrorTail();
    EXPECT_FALSE(error.contains(QLatin1String("still not deleted"))) << error.toStdString();
}

// Enter, pressed as soon as the welcome screen shows, goes on with "Use Vorlane" (the button that
// holds the focus from the first moment) to the start screen.
TEST_F(StartScreenE2E, EnterAsTheWelcomeScreenShowsGoesOnToTheStartScreen)
{
    {
        QFile ini(rig.home + QStringLiteral("/vorlane_editor.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[editing]\nShowWelcomeScreen=1\nNewStartupAnim=0\n");
    }
    StartEditorWithoutArguments();
    if (HasFatalFailure())
        return;
    const QString welcome = Window(QStringLiteral("^Welcome$"));
    ASSERT_FALSE(welcome.isEmpty()) << "the welcome screen did not show";
    // At once, still fading in, where a person's keys go: the window that has the keyboard.
    XDo({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_FALSE(StartScreenShown().isEmpty()) << "Enter did not lead on to the start screen";
    SaveScreen(QStringLiteral("welcome_enter_startscreen"));
}

// "Scripts..." on the start screen runs the script editor on the project, the start screen stepping
// aside: its script list shows the project's start-up script, a double-click opens it, its
// "Add..." menu's "Media..." leads through the media selector to "New Page...", Escape leaves it,
// and closing the list brings the start screen back.
TEST_F(StartScreenE2E, ScriptsOpensTheScriptEditorOnTheProjectAndTheStartScreenComesBack)
{
    ASSERT_GT(MakeEmptyPage(QStringLiteral("SCRIPTED"), 0x303030), 0);
    // A picture in the project's media folder to make a page from.
    QDir().mkpath(media);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    ASSERT_TRUE(picture.save(media + QStringLiteral("red.png")));
    // The script editor beside the editor in the program folder, as installed.
    ASSERT_TRUE(QFile::link(testsupport::BinFolder() + QStringLiteral("/Scrivane"), rig.home + QStringLiteral("/Scrivane")));
    ASSERT_TRUE(StraightToTheStartScreen());
    QRect start;
    StartAtTheStartScreen(start);
    if (HasFatalFailure())
        return;
    // The project, then "Scripts...", second in the first row of commands.
    ClickOnScreen(StartScreenProject(start));
    ClickOnScreen(StartScreenCommand(start, 1, 0));
    const QString scripts = Window(QStringLiteral("Script Editor"));
    ASSERT_FALSE(scripts.isEmpty()) << "the script editor did not show";
    ASSERT_TRUE(Gone(QStringLiteral("Vorlane Database Editor"))) << "the start screen did not step aside";
    WaitForStillScreen();
    SaveScreen(QStringLiteral("startscreen_scripts"));
    const QRect list = WindowRect(scripts);
    // The start-up script, first of "All Scripts" on the right, opens by a double-click.
    DoubleClickOnScreen(list.topLeft() + QPoint(list.width() / 2 + 73, 103));
    const QString script = Window(QStringLiteral("^Script Editor - Project"));
    ASSERT_FALSE(script.isEmpty()) << "the script did not open";
    WaitForStillScreen();
    SaveScreen(QStringLiteral("startscreen_script_opened"));
    // "Add..."'s menu, "Media...": with no layout stored the media selector asks for the page's
    // file, then "New Page..." asks for its name and time; Escape there makes no page.
    // "Add..." is in the bar that keeps to the form's bottom, whatever the form's height.
    const QRect scriptAt = WindowRect(script);
    ClickOnScreen(scriptAt.topLeft() + QPoint(87, scriptAt.height() - 60));
    WaitForStillScreen();
    Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    const QString selectorCaption = QStringLiteral("^Select media to make a page from");
    const QString selector = Window(selectorCaption);
    EXPECT_FALSE(selector.isEmpty()) << "the media selector did not open";
    if (!selector.isEmpty()) {
        WaitForStillScreen();
        SaveScreen(QStringLiteral("startscreen_script_media"));
        const QRect selectorAt = WindowRect(selector);
        // Its one picture, first in the file list, then OK.
        ClickOnScreen(selectorAt.topLeft() + QPoint(50, 175));
        ClickOnScreen(selectorAt.bottomRight() - QPoint(137, 27));
        EXPECT_TRUE(Gone(selectorCaption)) << "the media selector did not close";
        const QString newPage = Window(QStringLiteral("^New Page\\.\\.\\.$"));
        EXPECT_FALSE(newPage.isEmpty()) << "New Page... did not open";
        if (!newPage.isEmpty()) {
            WaitForStillScreen();
            SaveScreen(QStringLiteral("startscreen_script_new_page"));
            EXPECT_TRUE(QRect(0, 0, kScreenWidth, kScreenHeight).contains(WindowRect(newPage))) << "New Page... is not whole on the screen";
            Keys({QStringLiteral("Escape")});
            EXPECT_TRUE(Gone(QStringLiteral("^New Page\\.\\.\\.$"))) << "Escape did not close New Page...";
            auto pages = rig.session->GetSQLSession()->Query(QStringLiteral("select id from products where project=") +
                                                            QString::number(project));
            EXPECT_TRUE(pages && pages->RowCount() == 1) << "a cancelled new page was kept";
        }
        WaitForStillScreen();
    }
    Keys({QStringLiteral("Escape")});
    ASSERT_TRUE(Gone(QStringLiteral("^Script Editor - Project"))) << "Escape did not close the script";
    WaitForStillScreen();
    // The list's Close, at the right end of its bottom bar.
    ClickOnScreen(list.bottomRight() - QPoint(60, 19));
    ASSERT_TRUE(Gone(QStringLiteral("Script Editor"))) << "the script editor did not close";
    EXPECT_FALSE(StartScreenShown().isEmpty()) << "the start screen did not come back";
    EXPECT_EQ(editor.state(), QProcess::Running) << "the editor ended";
}

}  // namespace
