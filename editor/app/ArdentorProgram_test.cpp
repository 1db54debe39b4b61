// The real editor on a fresh program folder against a real vlndb with the demo project, on a
// virtual screen: it builds the folder layout, installs the schemas, shows the start screen with
// the demo project, and a project added from the start screen gets its row and folders.
#include "core/model/testdata/QueryColumn.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/screen/VirtualDisplay.h"
#include "testsupport/servers/VlndbServer.h"
#include "testsupport/env/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

QStringList Column(tVorlaneSession& session, const QString& statement)
{
    return QueryColumn(session.GetSQLSession(), statement);
}

}  // namespace

TEST(ArdentorProgram, FreshFolderShowsTheDemoProjectAndAddsAProject)
{
    if (!testsupport::tVirtualDisplay::Available())
        GTEST_SKIP() << "no Xvfb";
    // The editor's database login is fixed to this machine's standard port.
    testsupport::VlndbServer server;
    QString whyNot;
    bool mayPassOver = false;
    if (!server.StartOnStandardPort(whyNot, mayPassOver)) {
        if (mayPassOver)
            GTEST_SKIP() << whyNot.toStdString();
        FAIL() << whyNot.toStdString();
    }
    const QString demoHome = testsupport::MakeTempFolder("demo");
    QProcess mkdemo;
    QProcessEnvironment demoEnv = QProcessEnvironment::systemEnvironment();
    demoEnv.insert("VORLANE_HOME", demoHome);
    mkdemo.setProcessEnvironment(demoEnv);
    mkdemo.start(testsupport::BinFolder() + "/vln_mkdemo", {demoHome, "127.0.0.1:3307"});
    ASSERT_TRUE(mkdemo.waitForFinished(120000));
    ASSERT_EQ(mkdemo.exitCode(), 0) << mkdemo.readAllStandardError().toStdString();

    testsupport::tVirtualDisplay display;
    ASSERT_TRUE(display.Start(1024, 768));
    const QString home = testsupport::MakeTempFolder("fresh");
    {
        // Straight to the start screen and its list (the welcome screen and the intro have tests of
        // their own).
        QFile ini(home + "/vorlane_editor.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[editing]\nShowWelcomeScreen=0\nNewStartupAnim=0\n");
    }
    QProcess editor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VORLANE_HOME", home);
    env.insert("VORLANE_REGISTRY", home + "/registry");
    env.insert("VORLANE_MESSAGEBOX_FILE", home + "/boxes.txt");
    env.insert("XDG_DATA_HOME", home + "/xdg");
    env.insert("DISPLAY", display.Display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    editor.setProcessEnvironment(env);
    editor.setProcessChannelMode(QProcess::ForwardedChannels);
    // Started from elsewhere, as the editor command starts it from the checkout.
    const QString elsewhere = testsupport::MakeTempFolder("elsewhere");
    editor.setWorkingDirectory(elsewhere);
    editor.start(testsupport::BinFolder() + "/Ardentor", {});
    ASSERT_TRUE(editor.waitForStarted(10000));
    struct EndEditor {
        QProcess& p;
        ~EndEditor()
        {
            p.kill();
            p.waitForFinished(5000);
        }
    } endEditor{editor};

    tSQLSession::SetDefaultPort(3307);
    tVorlaneSession main("127.0.0.1", "root", "", "");
    tVorlaneSession logins("127.0.0.1", "root", "", "vorlanelogins");
    ASSERT_EQ(Column(main, "select name from projects"), QStringList{"Vorlane Demo"});
    // The window is up and the run has listed the projects once the header is drawn and the
    // busy panel gone: wait for the window, then give the run its time.
    ASSERT_TRUE(testsupport::WaitUnderLoad(
        [&] { return !testsupport::XDoTool(display.Display(), {"search", "--name", "Vorlane Database Editor"}).isEmpty(); }, 15000));
    QThread::sleep(3);
    EXPECT_EQ(editor.state(), QProcess::Running);
    for (const char* folder : {"logs", "Variables", "Thumbnails", "Scripts", "Plugins", "Media", "LargeImageCache",
                               "Helpers", "Gfx", "VLN"})
        EXPECT_TRUE(QDir(home + "/" + folder).exists()) << folder;
    EXPECT_FALSE(QFile::exists(home + "/boxes.txt")) << "the editor said something";
    const QImage screen = display.Screen();
    ASSERT_FALSE(screen.isNull());
    QDir().mkpath(testsupport::BinFolder() + "/../screenshots");
    screen.save(testsupport::BinFolder() + "/../screenshots/ardentor_program.png");

    // A click on "&Add...", then "&Ok" in the project editor by its key.
    const QString window = testsupport::XDoTool(display.Display(), {"search", "--name", "Vorlane Database Editor"}).section('\n', 0, 0);
    const QString geometry = testsupport::XDoTool(display.Display(), {"getwindowgeometry", "--shell", window});
    const int left = geometry.section("X=", 1).section('\n', 0, 0).toInt();
    const int top = geometry.section("Y=", 1).section('\n', 0, 0).toInt();
    testsupport::XDoTool(display.Display(), {"mousemove", QString::number(left + 76), QString::number(top + 575), "click", "1"});
    QString dialog;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            dialog = testsupport::XDoTool(display.Display(), {"search", "--onlyvisible", "--name", "Project Editor"}).section('\n', 0, 0);
            return !dialog.isEmpty();
        },
        20000));
    QThread::sleep(1);
    display.Screen().save(testsupport::BinFolder() + "/../screenshots/ardentor_program_add.png");
    testsupport::XDoTool(display.Display(), {"windowfocus", "--sync", dialog});
    testsupport::XDoTool(display.Display(), {"key", "--window", dialog, "alt+o"});
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Column(main, "select count(*) from projects").value(0) == "2"; }, 20000));
    const QString guid = Column(main, "select guid from projects where name=\"New Project\"").value(0);
    ASSERT_EQ(guid.size(), 26);
    for (const char* folder : {"media", "scripts", "helpers"})
        EXPECT_TRUE(testsupport::WaitUntil([&] { return QDir(home + "/" + guid + "/" + folder).exists(); }, 5000)) << folder;
    EXPECT_TRUE(Column(logins, "select message from trail").contains("Project added with name New Project"));
    QThread::sleep(2);
    display.Screen().save(testsupport::BinFolder() + "/../screenshots/ardentor_program_added.png");
    EXPECT_TRUE(QDir(elsewhere).isEmpty()) << QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    tSQLSession::SetDefaultPort(3307);
}
