// The real script editor on a virtual screen against a real vlndb: started with "SCRIPT" and a
// project id it lists the project's scripts; a preview of one starts the real player with
// "SCRIPTPREVIEW", which plays the script's first page; closing writes the groups file. Refused
// at its start, it says why.
#include "core/model/base/DatabaseSyncDBEngine.h"
#include "core/model/records/UserSettings.h"
#include "e2e/PlaynorRig.h"
#include "platform/win/WindowTable.h"
#include "testsupport/screen/VirtualDisplay.h"

#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

QStringList CommandLineOf(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList words;
    for (const QByteArray& word : file.readAll().split('\0'))
        words << QString::fromLocal8Bit(word);
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    return words;
}

// Starts the script editor with "SCRIPT" on the rig's project, from the rig's working folder (the
// project stored relative, as the demo's) and with the rig's environment, as a person's editor does.
bool StartScriptEditor(QProcess& editor, playnor_rig::tPlaynorRig& rig, int project)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QMap<QString, QString> playerEnv = rig.PlayerEnvironment();
    for (auto it = playerEnv.cbegin(); it != playerEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    env.insert("XDG_DATA_HOME", rig.home + "/xdg");
    env.insert("VORLANE_PASSWORD", "");
    editor.setProcessEnvironment(env);
    editor.setProcessChannelMode(QProcess::ForwardedChannels);
    editor.setWorkingDirectory(rig.workingFolder);
    editor.start(testsupport::BinFolder() + "/Scrivane", {"SCRIPT", QString::number(project), "someone", ""});
    return editor.waitForStarted(10000);
}

}  // namespace

TEST(ScrivaneProgram, ListsTheScriptsAndPreviewsOneInThePlayer)
{
    using playnor_rig::tPlaynorRig;
    if (!testsupport::tVirtualDisplay::Available() || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "no Xvfb or xdotool";
    // Started any other way than with "SCRIPT" it ends at once, without a window or a display.
    {
        QProcess lower;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.insert("QT_QPA_PLATFORM", "xcb");
        lower.setProcessEnvironment(env);
        lower.start(testsupport::BinFolder() + "/Scrivane", {"script", "1", "someone", ""});
        ASSERT_TRUE(lower.waitForFinished(10000));
        EXPECT_EQ(lower.exitCode(), 0);
    }

    tPlaynorRig rig;
    QString error;
    bool portTaken = false;
    const bool started = rig.StartEditorsDatabase(error, portTaken);
    if (portTaken)
        GTEST_SKIP() << error.toStdString();
    ASSERT_TRUE(started) << error.toStdString();
    rig.UseRunSettings();
    const int project = rig.MakeProject(1, "A");
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, "A", 0x0000FF, 30), 0);
    ASSERT_GT(rig.MakePage(project, "B", 0x00FF00, 30), 0);
    ASSERT_TRUE(rig.WriteScript("main.vls", "A B"));
    ASSERT_TRUE(rig.WriteScript("other.vls", "B"));
    rig.WriteSettings();
    // The player is found beside the editor.
    ASSERT_TRUE(QFile::link(rig.PlayerProgram(), rig.home + "/Playnor"));

    testsupport::tVirtualDisplay display;
    ASSERT_TRUE(display.Start(1024, 768));
    rig.display = display.Display();
    QProcess editor;
    ASSERT_TRUE(StartScriptEditor(editor, rig, project));
    struct EndEditor {
        QProcess& p;
        tPlaynorRig& rig;
        ~EndEditor()
        {
            rig.StopPlayers();
            p.kill();
            p.waitForFinished(5000);
        }
    } endEditor{editor, rig};

    QString window;
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            window = testsupport::XDoTool(display.Display(), {"search", "--onlyvisible", "--name", "Vorlane Script Editor: End to end"})
                         .section('\n', 0, 0);
            return !window.isEmpty();
        },
        60000));
    // A busy editor may take seconds to lay out, fill and paint its window after mapping it, and
    // to handle what it is sent: each step waits for the screen the next one needs rather than
    // for a fixed time. Settled: the screen stayed the same for a while.
    auto settle = [&] {
        QImage last = display.Screen();
        QElapsedTimer quiet, waited;
        quiet.start();
        waited.start();
        while (quiet.elapsed() < 700 && waited.elapsed() < 30000) {
            QThread::msleep(100);
            const QImage now = display.Screen();
            if (now != last) {
                last = now;
                quiet.restart();
            }
        }
        return last;
    };
    settle();
    QDir().mkpath(testsupport::BinFolder() + "/../screenshots");
    display.Screen().save(testsupport::BinFolder() + "/../screenshots/scrivane_program.png");

    // A click into the script list's empty part gives it the focus, Down and Up choose its first
    // script, and Alt+P previews it.
    const QString geometry = testsupport::XDoTool(display.Display(), {"getwindowgeometry", "--shell", window});
    const int left = geometry.section("X=", 1).section('\n', 0, 0).toInt();
    const int top = geometry.section("Y=", 1).section('\n', 0, 0).toInt();
    const int width = geometry.section("WIDTH=", 1).section('\n', 0, 0).toInt();
    const int height = geometry.section("HEIGHT=", 1).section('\n', 0, 0).toInt();
    ASSERT_GT(width, 400);
    testsupport::XDoTool(display.Display(), {"mousemove", QString::number(left + width * 3 / 4), QString::number(top + height - 120),
                                    "click", "1"});
    const QImage clicked = settle();
    testsupport::XDoTool(display.Display(), {"key", "Down"});
    // Down in a list without a current script marks the first one: the list has the focus.
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] {
            QThread::msleep(100);
            return display.Screen() != clicked;
        },
        30000))
        << "the script list did not take Down";
    settle();
    testsupport::XDoTool(display.Display(), {"key", "Up"});
    settle();
    testsupport::XDoTool(display.Display(), {"key", "alt+p"});

    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains("A"); }, 30000)) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(970).join(u'\n').contains("Loading script main.vls")) << rig.LogDump().toStdString();
    const QList<qint64> players = rig.RunningPlayers();
    ASSERT_EQ(players.size(), 1);
    // The player was told the waiting window's handle, and that window is the editor's.
    const QStringList words = CommandLineOf(players.first());
    ASSERT_EQ(words.size(), 5) << words.join(u' ').toStdString();
    EXPECT_EQ(words.mid(1, 3), (QStringList{"SCRIPTPREVIEW", QString::number(project), "main.vls"}));
    const win::HWND waiting = words[4].toUInt();
    EXPECT_EQ(win::FindWindow(QStringLiteral("TPrevPage"), QString()), waiting);
    display.Screen().save(testsupport::BinFolder() + "/../screenshots/scrivane_program_preview.png");

    // The player's engineer key ends the preview; the editor comes back and closes by Alt+C.
    const win::HWND control = tPlaynorRig::ControlOf(players.first());
    ASSERT_NE(control, 0u);
    ASSERT_TRUE(win::PostMessage(control, 0x0400 + 200, 0, 0));
    EXPECT_EQ(tPlaynorRig::WaitExit(players.first(), 10000), 0) << rig.LogDump().toStdString();
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return !testsupport::XDoTool(display.Display(), {"search", "--onlyvisible", "--name", "Vorlane Script Editor"}).isEmpty(); },
        20000));
    EXPECT_FALSE(win::IsWindow(waiting)) << "the waiting window went with the player";
    settle();
    testsupport::XDoTool(display.Display(), {"windowfocus", "--sync", window});
    testsupport::XDoTool(display.Display(), {"key", "alt+c"});
    ASSERT_TRUE(editor.waitForFinished(20000));
    EXPECT_EQ(editor.exitCode(), 0);

    QFile groups(rig.home + "/scripts/scripts.sfs");
    ASSERT_TRUE(groups.open(QIODevice::ReadOnly));
    const QByteArray text = groups.readAll();
    EXPECT_TRUE(text.contains("folder=\"-1\">main.vls</name>")) << text.toStdString();
    EXPECT_TRUE(text.contains("folder=\"-1\">other.vls</name>")) << text.toStdString();
    tVorlaneSession logins("127.0.0.1", "root", "", "vorlanelogins");
    auto trail = logins.GetSQLSession()->Query("select message from trail where section=\"SCRIPTED\"");
    ASSERT_NE(trail, nullptr);
    QStringList messages;
    for (qint64 i = 0; i < trail->RowCount(); ++i) {
        trail->SetRow(i);
        messages << trail->FieldByIndex(0);
    }
    EXPECT_TRUE(messages.contains("Script \"main.vls\" was previewed")) << messages.join(u'\n').toStdString();
    EXPECT_TRUE(rig.MessageBoxes().isEmpty()) << rig.MessageBoxes().toStdString();
    EXPECT_TRUE(rig.MadeInWorkingFolder().isEmpty()) << rig.MadeInWorkingFolder().join(u' ').toStdString();
}

// Once an account exists, the script editor started by hand as the README shows, without a name,
// opens no window: it ends with status 1 and says why on standard error and in its log, which
// notes its start and its end too.
TEST(ScrivaneProgram, ARefusedStartByHandSaysWhyAndLogsIt)
{
    using playnor_rig::tPlaynorRig;
    tPlaynorRig rig;
    QString error;
    bool portTaken = false;
    const bool started = rig.StartEditorsDatabase(error, portTaken);
    if (portTaken)
        GTEST_SKIP() << error.toStdString();
    ASSERT_TRUE(started) << error.toStdString();
    rig.UseRunSettings();
    const int project = rig.MakeProject(1, "A");
    ASSERT_GT(project, 0);
    rig.WriteSettings();
    {
        tVorlaneSession logins("127.0.0.1", "root", "", "vorlanelogins");
        tUserSettings account(logins.GetSQLSession());
        account.Name = "anna";
        account.GrantAllRights();
        account.SetPassword("her word");
        ASSERT_TRUE(account.Save()) << account.LastError().toStdString();
    }
    QProcess editor;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QMap<QString, QString> playerEnv = rig.PlayerEnvironment();
    for (auto it = playerEnv.cbegin(); it != playerEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VORLANE_PASSWORD", "");
    editor.setProcessEnvironment(env);
    editor.setWorkingDirectory(rig.workingFolder);
    editor.start(testsupport::BinFolder() + "/Scrivane", {"SCRIPT", QString::number(project), "", ""});
    ASSERT_TRUE(editor.waitForFinished(60000));
    EXPECT_EQ(editor.exitCode(), 1);
    const QString said = QString::fromLocal8Bit(editor.readAllStandardError());
    EXPECT_TRUE(said.contains("Scrivane cannot open project \"" + QString::number(project) + "\": the user name or the password was refused"))
        << said.toStdString();
    QFile log(rig.home + "/logs/Scrivane.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "no log";
    const QStringList lines = QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
    auto lineWith = [&](const QString& text) {
        for (int i = 0; i < lines.size(); ++i)
            if (lines[i].contains(text))
                return i;
        return -1;
    };
    const int start = lineWith("Scrivane started"), refusal = lineWith("the user name or the password was refused"),
              end = lineWith("Scrivane ended");
    EXPECT_GE(start, 0) << lines.join(u'\n').toStdString();
    EXPECT_GT(refusal, start) << lines.join(u'\n').toStdString();
    EXPECT_GT(end, refusal) << lines.join(u'\n').toStdString();
    EXPECT_FALSE(lines.join(u'\n').contains("her word"));
    EXPECT_TRUE(rig.MadeInWorkingFolder().isEmpty()) << rig.MadeInWorkingFolder().join(u' ').toStdString();
}

// The script editor as a person uses it on a virtual screen: "Snapshot" with the scripts folder
// gone fails and is not recorded in the trail, one that is made is; "Add Script..." with a name
// typed after a blank makes the script under the name without it.
TEST(ScrivaneProgram, ASnapshotIsRecordedOnlyWhenMadeAndANewNameLosesItsBlanks)
{
    using playnor_rig::tPlaynorRig;
    if (!testsupport::tVirtualDisplay::Available() || QStandardPaths::findExecutable("xdotool").isEmpty())
        GTEST_SKIP() << "no Xvfb or xdotool";
    tPlaynorRig rig;
    QString error;
    bool portTaken = false;
    const bool started = rig.StartEditorsDatabase(error, portTaken);
    if (portTaken)
        GTEST_SKIP() << error.toStdString();
    ASSERT_TRUE(started) << error.toStdString();
    rig.UseRunSettings();
    const int project = rig.MakeProject(1, "A");
    ASSERT_GT(project, 0);
    ASSERT_TRUE(rig.WriteScript("main.vls", "A"));
    rig.WriteSettings();

    testsupport::tVirtualDisplay display;
    ASSERT_TRUE(display.Start(1024, 768));
    rig.display = display.Display();
    QProcess editor;
    ASSERT_TRUE(StartScriptEditor(editor, rig, project));
    struct EndEditor {
        QProcess& p;
        ~EndEditor()
        {
            p.kill();
            p.waitForFinished(5000);
        }
    } endEditor{editor};
    const auto xdo = [&](const QStringList& arguments) { return testsupport::XDoTool(display.Display(), arguments); };
    const auto visible = [&](const QString& name) {
        return xdo({"search", "--onlyvisible", "--name", name}).section('\n', 0, 0);
    };
    const auto shown = [&](const QString& name) {
        QString id;
        testsupport::WaitUntil([&] { return !(id = visible(name)).isEmpty(); }, 60000, 100);
        return id;
    };
    const auto gone = [&](const QString& name) { return testsupport::WaitUntil([&] { return visible(name).isEmpty(); }, 30000, 100); };
    // Settled: the screen stayed the same for a while.
    const auto settle = [&] {
        QImage last = display.Screen();
        QElapsedTimer quiet, waited;
        quiet.start();
        waited.start();
        while (quiet.elapsed() < 700 && waited.elapsed() < 30000) {
            QThread::msleep(100);
            const QImage now = display.Screen();
            if (now != last) {
                last = now;
                quiet.restart();
            }
        }
    };
    const auto rect = [&](const QString& id) {
        const QString geometry = xdo({"getwindowgeometry", "--shell", id});
        const auto value = [&](const char* key) { return geometry.section(QLatin1String(key), 1).section('\n', 0, 0).toInt(); };
        return QRect(value("X="), value("Y="), value("WIDTH="), value("HEIGHT="));
    };
    const auto corner = [&](const QString& id) { return rect(id).topLeft(); };
    const auto click = [&](QPoint at) {
        xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.2", "click", "1"});
        settle();
    };
    const auto shot = [&](const QString& name) {
        QDir().mkpath(testsupport::BinFolder() + "/../screenshots");
        display.Screen().save(testsupport::BinFolder() + "/../screenshots/" + name + ".png");
    };
    const auto trailLines = [&] {
        tVorlaneSession logins("127.0.0.1", "root", "", "vorlanelogins");
        auto trail = logins.GetSQLSession()->Query("select message from trail where section=\"SCRIPTED\"");
        QStringList messages;
        for (qint64 i = 0; trail && i < trail->RowCount(); ++i) {
            trail->SetRow(i);
            messages << trail->FieldByIndex(0);
        }
        return messages;
    };

    const QString window = shown("Vorlane Script Editor: End to end");
    ASSERT_FALSE(window.isEmpty());
    settle();
    const QPoint at = corner(window);
    const QString scripts = rig.home + "/scripts";
    const QString moved = rig.home + "/scripts-away";
    const struct {
        bool folderThere;
        int lines;
    } rounds[] = {{false, 0}, {true, 1}};
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.folderThere ? "folder there" : "folder gone");
        if (!r.folderThere) {
            ASSERT_TRUE(QDir().rename(scripts, moved));
        } else {
            ASSERT_TRUE(QDir().rename(moved, scripts));
        }
        click(at + QPoint(609, 680));  // Snapshot
        const QString snapshot = shown("^Snapshot$");
        ASSERT_FALSE(snapshot.isEmpty()) << "the snapshot window did not show";
        QThread::sleep(1);
        settle();
        shot(r.folderThere ? "scrivane_snapshot_made" : "scrivane_snapshot_failed");
        // "Close", in the middle below the message.
        const QRect box = rect(snapshot);
        click(box.topLeft() + QPoint(box.width() / 2, box.height() - 24));
        ASSERT_TRUE(gone("^Snapshot$")) << "Close did not close the snapshot window";
        EXPECT_EQ(trailLines().count("Scripts snapshot generated"), r.lines) << trailLines().join(u'\n').toStdString();
    }
    EXPECT_EQ(QDir(scripts).entryList({"snapshot *.zip"}, QDir::Files).size(), 1);
    // The box's last word, made or failed, is in the program's log as a message box's is.
    {
        QFile log(rig.home + "/logs/Scrivane.log");
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(log.readAll());
        EXPECT_TRUE(text.contains("Message box \"Snapshot\": Snapshot created. Press Close to continue.")) << text.toStdString();
        EXPECT_TRUE(text.contains("Message box \"Snapshot\": Snapshot failed: ")) << text.toStdString();
    }

    // "Add Script...", a name typed after a blank, Enter: the script is made without the blank,
    // and opens for editing.
    click(at + QPoint(59, 680));
    const QString naming = shown("Script Filename Editor");
    ASSERT_FALSE(naming.isEmpty()) << "the name dialog did not show";
    // Its text box blinks its caret: no waiting for a still screen from here on.
    xdo({"windowfocus", "--sync", naming});
    xdo({"type", "--delay", "40", " lead"});
    shot("scrivane_add_named");
    xdo({"key", "Return"});
    ASSERT_TRUE(gone("Script Filename Editor")) << "the name dialog did not close";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return QFileInfo(scripts + "/lead.vls").isFile(); }, 30000, 100));
    EXPECT_FALSE(QFileInfo::exists(scripts + "/ lead.vls"));
    shot("scrivane_add_editing");
    EXPECT_TRUE(trailLines().contains("Script with name \"lead.vls\" created")) << trailLines().join(u'\n').toStdString();
    EXPECT_TRUE(rig.MadeInWorkingFolder().isEmpty()) << rig.MadeInWorkingFolder().join(u' ').toStdString();
}
