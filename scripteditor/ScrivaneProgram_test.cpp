// The real script editor on a virtual screen against a real vlndb: started with "SCRIPT" and a
// project id it lists the project's scripts; a preview of one starts the real player with
// "SCRIPTPREVIEW", which plays the script's first page; closing writes the groups file. Refused
// at its start, it says why.
#include "core/model/base/DatabaseSyncDBEngine.h"
#include "core/model/records/UserSettings.h"
#include "e2e/PlaynorRig.h"
#include "e2e/WindowManager.h"
#include "platform/win/WindowTable.h"
#include "testsupport/screen/VirtualDisplay.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <zip.h>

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
// Its message boxes are answered by their default buttons and noted in the rig's file, unless
// boxesShown: then they show as a person sees them.
bool StartScriptEditor(QProcess& editor, playnor_rig::tPlaynorRig& rig, int project, bool boxesShown = false)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QMap<QString, QString> playerEnv = rig.PlayerEnvironment();
    for (auto it = playerEnv.cbegin(); it != playerEnv.cend(); ++it)
        env.insert(it.key(), it.value());
    if (boxesShown)
        env.remove("VORLANE_MESSAGEBOX_FILE");
    env.insert("XDG_DATA_HOME", rig.home + "/xdg");
    env.insert("VORLANE_PASSWORD", "");
    editor.setProcessEnvironment(env);
    editor.setProcessChannelMode(QProcess::ForwardedChannels);
    editor.setWorkingDirectory(rig.workingFolder);
    editor.start(testsupport::BinFolder() + "/Scrivane", {"SCRIPT", QString::number(project), "someone", ""});
    return editor.waitForStarted(10000);
}

// The road a person takes on the virtual screen: windows found by their title, clicks and keys
// through xdotool, and pictures of the screen.
struct tScrivaneScreen {
    testsupport::tVirtualDisplay& display;

    QString Xdo(const QStringList& arguments) const { return testsupport::XDoTool(display.Display(), arguments); }
    // The visible windows whose title matches name, newest last.
    QStringList Visible(const QString& name) const
    {
        return Xdo({"search", "--onlyvisible", "--name", name}).split(u'\n', Qt::SkipEmptyParts);
    }
    // A visible window of that title other than those in but, once one shows (empty when none did).
    QString Shown(const QString& name, const QStringList& but = {}) const
    {
        QString id;
        testsupport::WaitUntil(
            [&] {
                for (const QString& w : Visible(name))
                    if (!but.contains(w))
                        id = w;
                return !id.isEmpty();
            },
            60000, 100);
        return id;
    }
    bool Gone(const QString& name) const
    {
        return testsupport::WaitUntil([&] { return Visible(name).isEmpty(); }, 30000, 100);
    }
    // Settled: the screen stayed the same for a while.
    void Settle() const
    {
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
    }
    QRect Rect(const QString& id) const
    {
        const QString geometry = Xdo({"getwindowgeometry", "--shell", id});
        const auto value = [&](const char* key) { return geometry.section(QLatin1String(key), 1).section('\n', 0, 0).toInt(); };
        return QRect(value("X="), value("Y="), value("WIDTH="), value("HEIGHT="));
    }
    // A button of the script list's bottom bar, that many pixels from the window's left edge:
    // the bar keeps to the window's bottom, whatever the window's height.
    QPoint ButtonBar(const QString& window, int x) const
    {
        const QRect rect = Rect(window);
        return rect.topLeft() + QPoint(x, rect.height() - 20);
    }
    void Click(QPoint at, int button = 1) const
    {
        Xdo({"mousemove", QString::number(at.x()), QString::number(at.y()), "sleep", "0.2", "click", QString::number(button)});
        Settle();
    }
    void Shot(const QString& name) const
    {
        QDir().mkpath(testsupport::BinFolder() + "/../screenshots");
        display.Screen().save(testsupport::BinFolder() + "/../screenshots/" + name + ".png");
    }
};

// The script editor's road on a virtual screen: the rig with the editors' database, project 1 "A"
// with its scripts, a 1024x768 virtual display, and the script editors started on it, each ended
// when the run goes.
struct tScrivaneRun {
    playnor_rig::tPlaynorRig rig;
    testsupport::tVirtualDisplay display;
    int project = 0;
    std::vector<std::unique_ptr<QProcess>> editors;

    ~tScrivaneRun()
    {
        for (const auto& p : editors) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    // Ready: empty. Else why not, with skip set where this machine cannot run the road at all.
    QString Prepare(bool& skip, const QStringList& scripts = {"main.vls"})
    {
        skip = true;
        if (!testsupport::tVirtualDisplay::Available() || QStandardPaths::findExecutable("xdotool").isEmpty())
            return "no Xvfb or xdotool";
        QString error;
        bool portTaken = false;
        const bool started = rig.StartEditorsDatabase(error, portTaken);
        if (portTaken)
            return error;
        skip = false;
        if (!started)
            return error;
        rig.UseRunSettings();
        project = rig.MakeProject(1, "A");
        if (project <= 0)
            return "the project was not made";
        for (const QString& script : scripts)
            if (!rig.WriteScript(script, "A"))
                return "the script " + script + " was not written";
        rig.WriteSettings();
        if (!display.Start(1024, 768))
            return "the virtual display did not start";
        rig.display = display.Display();
        return {};
    }
    // One more script editor on the project; null when it did not start.
    QProcess* StartEditor(bool boxesShown = false)
    {
        editors.push_back(std::make_unique<QProcess>());
        return StartScriptEditor(*editors.back(), rig, project, boxesShown) ? editors.back().get() : nullptr;
    }
};

// The names an archive holds, read from its central directory by libzip, independent of the
// program's packer; empty when it cannot be opened.
QStringList ArchiveNames(const QString& path)
{
    int code = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (!za)
        return {};
    QStringList names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        names << QString::fromUtf8(zip_get_name(za, zip_uint64_t(i), 0));
    zip_close(za);
    return names;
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
// gone fails and is not recorded in the trail, one that is made is; a pipe named like a script
// does not hold the snapshot (it is left out, and the log names it); "Add Script..." with a name
// typed after a blank makes the script under the name without it.
TEST(ScrivaneProgram, ASnapshotIsRecordedOnlyWhenMadeAndANewNameLosesItsBlanks)
{
    tScrivaneRun run;
    bool skip = false;
    const QString why = run.Prepare(skip);
    if (skip)
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    auto& rig = run.rig;

    ASSERT_TRUE(run.StartEditor());
    const tScrivaneScreen screen{run.display};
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

    const QString window = screen.Shown("Vorlane Script Editor: End to end");
    ASSERT_FALSE(window.isEmpty());
    screen.Settle();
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
            // Nobody ever writes to it.
            ASSERT_EQ(::mkfifo(QFile::encodeName(scripts + "/pipe.vls").constData(), 0600), 0);
        }
        const int boxes = rig.MessageBoxes().count(u'\n');
        screen.Click(screen.ButtonBar(window, 609));  // Snapshot
        // Its last word is the program's box, answered here by its default button, which ends it.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return rig.MessageBoxes().count(u'\n') > boxes; }, 30000, 100))
            << "the snapshot said nothing";
        EXPECT_TRUE(rig.MessageBoxes().section(u'\n', boxes, boxes)
                        .startsWith(r.folderThere ? "Snapshot|Snapshot created, but one file was left out: pipe.vls"
                                                  : "Snapshot|Snapshot failed: "))
            << rig.MessageBoxes().toStdString();
        ASSERT_TRUE(screen.Gone("^Snapshot$")) << "the snapshot window stayed";
        EXPECT_EQ(trailLines().count("Scripts snapshot generated"), r.lines) << trailLines().join(u'\n').toStdString();
    }
    const QStringList archives = QDir(scripts).entryList({"snapshot *.zip"}, QDir::Files);
    ASSERT_EQ(archives.size(), 1);
    const QStringList packed = ArchiveNames(scripts + "/" + archives[0]);
    EXPECT_TRUE(packed.contains("main.vls")) << packed.join(u' ').toStdString();
    EXPECT_FALSE(packed.contains("pipe.vls")) << packed.join(u' ').toStdString();
    // Nothing else was left in the folder (no temporary file of the archive).
    QStringList left = QDir(scripts).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.removeAll(archives[0]);
    EXPECT_EQ(left, (QStringList{"_scriptcachedata.dat", "main.vls", "pipe.vls"}));
    QFile log(rig.home + "/logs/Scrivane.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains("Snapshot: left out pipe.vls (not a regular file: a pipe)")) << logged.toStdString();
    // The box's last word, made or failed, is in the program's log as a message box's is, once,
    // with its answer.
    EXPECT_EQ(logged.count("Message box \"Snapshot\": Snapshot created, but one file was left out: pipe.vls (not a "
                           "regular file: a pipe). Press Close to continue. (answer: OK)"),
              1)
        << logged.toStdString();
    EXPECT_EQ(logged.count("Message box \"Snapshot\": Snapshot failed: "), 1) << logged.toStdString();
    EXPECT_FALSE(logged.contains("Snapshot created: ")) << logged.toStdString();
    QFile::remove(scripts + "/pipe.vls");

    // "Add Script...", a name typed after a blank, Enter: the script is made without the blank,
    // and opens for editing.
    screen.Click(screen.ButtonBar(window, 59));
    const QString naming = screen.Shown("Script Filename Editor");
    ASSERT_FALSE(naming.isEmpty()) << "the name dialog did not show";
    // Its text box blinks its caret: no waiting for a still screen from here on.
    screen.Xdo({"windowfocus", "--sync", naming});
    screen.Xdo({"type", "--delay", "40", " lead"});
    screen.Shot("scrivane_add_named");
    screen.Xdo({"key", "Return"});
    ASSERT_TRUE(screen.Gone("Script Filename Editor")) << "the name dialog did not close";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return QFileInfo(scripts + "/lead.vls").isFile(); }, 30000, 100));
    EXPECT_FALSE(QFileInfo::exists(scripts + "/ lead.vls"));
    screen.Shot("scrivane_add_editing");
    EXPECT_TRUE(trailLines().contains("Script with name \"lead.vls\" created")) << trailLines().join(u'\n').toStdString();
    EXPECT_TRUE(rig.MadeInWorkingFolder().isEmpty()) << rig.MadeInWorkingFolder().join(u' ').toStdString();
}

// The boxes a person meets, each the program's own box (an icon, the programs' style) and each in
// the log with its answer: a groups file that cannot be read is told as the program opens; a
// snapshot that left a file out says so, and the log says which and why (a link to a private file
// of another folder, which the archive does not carry); an "Advanced" tool that is not installed
// says so. A stop signal that comes while a box is up closes it unanswered, and the log says so.
TEST(ScrivaneProgram, ItsBoxesSayWhatWentWrongAndTheLogKeepsTheirAnswers)
{
    tScrivaneRun run;
    bool skip = false;
    const QString why = run.Prepare(skip);
    if (skip)
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    auto& rig = run.rig;
    const QString scripts = rig.home + "/scripts";
    // Nobody ever writes to it.
    ASSERT_EQ(::mkfifo(QFile::encodeName(scripts + "/scripts.sfs").constData(), 0600), 0);
    const QString privateFolder = testsupport::MakeTempFolder("private");
    {
        QFile secret(privateFolder + "/notes.vls");
        ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
        secret.write("private words");
        ASSERT_TRUE(secret.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    ASSERT_TRUE(QFile::link(privateFolder + "/notes.vls", scripts + "/secret.vls"));
    const auto logged = [&] {
        QFile log(rig.home + "/logs/Scrivane.log");
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
    };

    const tScrivaneScreen screen{run.display};
    QProcess* const editor = run.StartEditor(true);
    ASSERT_TRUE(editor);
    // The groups file is told at once, over the window.
    const QString told = screen.Shown("^Error$");
    ASSERT_FALSE(told.isEmpty()) << "the unreadable groups file was not told as the program opened";
    const QString window = screen.Shown("Vorlane Script Editor: End to end");
    ASSERT_FALSE(window.isEmpty());
    screen.Settle();
    screen.Shot("scrivane_groups_unreadable");
    screen.Xdo({"windowfocus", "--sync", told});
    screen.Xdo({"key", "Return"});
    ASSERT_TRUE(screen.Gone("^Error$"));
    const QString groupsLine = "Message box \"Error\": The script groups cannot be read from " + scripts + "/scripts.sfs (";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return logged().contains(groupsLine); }, 10000, 100)) << logged().toStdString();
    EXPECT_TRUE(logged().contains(QRegularExpression("The script groups cannot be read from [^\n]*\\(answer: Close\\)")))
        << logged().toStdString();
    screen.Settle();

    // "Advanced", then its first tool: no tool is installed beside the program, which a box says.
    screen.Click(screen.ButtonBar(window, 719));
    screen.Shot("scrivane_advanced_menu");
    screen.Xdo({"key", "Down", "Return"});
    const QString merger = screen.Shown("^Vorlane Script Merger$");
    ASSERT_FALSE(merger.isEmpty()) << "the Script Merger that is not installed said nothing";
    screen.Settle();
    screen.Shot("scrivane_advanced_not_installed");
    screen.Xdo({"windowfocus", "--sync", merger});
    screen.Xdo({"key", "Return"});
    ASSERT_TRUE(screen.Gone("^Vorlane Script Merger$"));
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            return logged().contains("Message box \"Vorlane Script Merger\": The Script Merger (Tolvenar) is not installed in the "
                                     "program folder. (answer: Close)");
        },
        10000, 100))
        << logged().toStdString();
    screen.Settle();

    // "Snapshot": the last word is the program's box, over the window.
    screen.Click(screen.ButtonBar(window, 609));
    ASSERT_FALSE(screen.Shown("^Snapshot$").isEmpty()) << "the snapshot said nothing";
    screen.Settle();
    const QStringList snapshot = screen.Visible("^Snapshot$");
    ASSERT_EQ(snapshot.size(), 1);
    screen.Shot("scrivane_snapshot_left_out");
    screen.Xdo({"windowfocus", "--sync", snapshot.front()});
    screen.Xdo({"key", "Return"});
    ASSERT_TRUE(screen.Gone("^Snapshot$"));
    const QString target = QFileInfo(privateFolder + "/notes.vls").canonicalFilePath();
    EXPECT_TRUE(testsupport::WaitUntil(
        [&] {
            return logged().contains("Message box \"Snapshot\": Snapshot created, but 2 files were left out; the log names them "
                                     "and says why. Press Close to continue. (answer: Close)");
        },
        10000, 100))
        << logged().toStdString();
    EXPECT_TRUE(logged().contains("Snapshot: left out secret.vls (a link that leads out of the folder, to " + target + ")"))
        << logged().toStdString();
    EXPECT_TRUE(logged().contains("Snapshot: left out scripts.sfs (not a regular file: a pipe)")) << logged().toStdString();
    const QStringList archives = QDir(scripts).entryList({"snapshot *.zip"}, QDir::Files);
    ASSERT_EQ(archives.size(), 1);
    const QStringList packed = ArchiveNames(scripts + "/" + archives[0]);
    EXPECT_TRUE(packed.contains("main.vls")) << packed.join(u' ').toStdString();
    EXPECT_FALSE(packed.contains("secret.vls")) << packed.join(u' ').toStdString();

    // "Close": the groups cannot be saved over the file that cannot be read, which a box says;
    // a stop signal while it is up ends the program with the box unanswered.
    screen.Click(screen.ButtonBar(window, 963));
    const QString notSaved = screen.Shown("^Error$");
    ASSERT_FALSE(notSaved.isEmpty()) << "the close did not tell that the groups were not saved";
    screen.Settle();
    ASSERT_EQ(::kill(pid_t(editor->processId()), SIGTERM), 0);
    ASSERT_TRUE(editor->waitForFinished(20000 * playnor_rig::tPlaynorRig::kLoadAllowance));
    EXPECT_TRUE(logged().contains(QRegularExpression("Message box \"Error\": The script groups were not saved: [^\n]*\\(unanswered\\)")))
        << logged().toStdString();
}

// Two script editors on one project, as two people open it: the second adds a group and closes,
// then the first adds its own and closes. The groups file keeps both groups, in its own format,
// rather than the first editor's close writing the second's group away.
TEST(ScrivaneProgram, TwoEditorsOnOneProjectKeepEachOthersGroups)
{
    tScrivaneRun run;
    bool skip = false;
    const QString why = run.Prepare(skip);
    if (skip)
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    auto& rig = run.rig;

    const tScrivaneScreen screen{run.display};
    const QString title = "Vorlane Script Editor: End to end";
    QProcess* const first = run.StartEditor();
    ASSERT_TRUE(first);
    const QString firstWindow = screen.Shown(title);
    ASSERT_FALSE(firstWindow.isEmpty());
    screen.Settle();
    QProcess* const second = run.StartEditor();
    ASSERT_TRUE(second);
    const QString secondWindow = screen.Shown(title, {firstWindow});
    ASSERT_FALSE(secondWindow.isEmpty());
    screen.Settle();

    // "Add Group" from the group tree's menu (its second item), a name, Enter.
    const auto addGroup = [&](const QString& window, const QString& name) {
        screen.Xdo({"windowraise", window});
        screen.Xdo({"windowfocus", "--sync", window});
        screen.Settle();
        const QPoint at = screen.Rect(window).topLeft();
        screen.Click(at + QPoint(200, 500), 3);
        screen.Shot("scrivane_two_editors_menu_" + name);
        screen.Xdo({"key", "Down", "Down", "Return"});
        const QString editor = screen.Shown("Add new tree node");
        ASSERT_FALSE(editor.isEmpty()) << "the group editor did not show";
        screen.Xdo({"windowfocus", "--sync", editor});
        screen.Xdo({"type", "--delay", "40", name});
        screen.Xdo({"key", "Return"});
        ASSERT_TRUE(screen.Gone("Add new tree node"));
        screen.Settle();
        screen.Shot("scrivane_two_editors_" + name);
    };
    const auto closeEditor = [&](const QString& window, QProcess& editor) {
        screen.Xdo({"windowfocus", "--sync", window});
        screen.Xdo({"key", "alt+c"});
        ASSERT_TRUE(editor.waitForFinished(30000));
        EXPECT_EQ(editor.exitCode(), 0);
    };
    const QString groupsFile = rig.home + "/scripts/scripts.sfs";
    const auto groupsText = [&] {
        QFile file(groupsFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    addGroup(secondWindow, "Evening");
    closeEditor(secondWindow, *second);
    ASSERT_TRUE(groupsText().contains(" <node><name parent=\"\" image=\"0\" folder=\"0\">Evening</name></node>\r\n"))
        << groupsText().toStdString();

    addGroup(firstWindow, "Morning");
    closeEditor(firstWindow, *first);
    const QByteArray text = groupsText();
    EXPECT_TRUE(text.startsWith("<xml>\r\n") && text.endsWith("</xml>\r\n")) << text.toStdString();
    for (const char* group : {"Evening", "Morning"})
        EXPECT_TRUE(text.contains(QByteArray(" <node><name parent=\"\" image=\"0\" folder=\"0\">") + group
                                  + "</name></node>\r\n"))
            << group << "\n" << text.toStdString();
    EXPECT_EQ(text.count("folder=\"-1\">main.vls<"), 1) << text.toStdString();
    EXPECT_TRUE(rig.MessageBoxes().isEmpty()) << rig.MessageBoxes().toStdString();
    EXPECT_TRUE(rig.MadeInWorkingFolder().isEmpty()) << rig.MadeInWorkingFolder().join(u' ').toStdString();
}

// A line naming a sub-script, typed as a person types it: " main.vls" while main.vls is being
// edited is refused as a loop, as "main.vls" is; "SUB.vls" names sub.vls, which plays main.vls, as
// the player finds it whatever the letter case, and is refused as a loop too; " other.vls " is
// taken, and stored without its blanks.
TEST(ScrivaneProgram, ASubScriptNameIsTrimmedBeforeTheLoopCheckAndTheSave)
{
    tScrivaneRun run;
    bool skip = false;
    const QString why = run.Prepare(skip, {"main.vls", "other.vls"});
    if (skip)
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    auto& rig = run.rig;
    ASSERT_TRUE(rig.WriteScript("sub.vls", "Smain.vls"));

    const tScrivaneScreen screen{run.display};
    ASSERT_TRUE(run.StartEditor());
    const QString window = screen.Shown("Vorlane Script Editor: End to end");
    ASSERT_FALSE(window.isEmpty());
    screen.Settle();
    const QRect main = screen.Rect(window);
    // A click on the script list's first row (main.vls, the lists sort by name), then "Edit Script...".
    screen.Click(main.topLeft() + QPoint(585, 103));
    screen.Shot("scrivane_subscript_chosen");
    screen.Click(screen.ButtonBar(window, 279));
    const QString form = screen.Shown("^Script Editor");
    ASSERT_FALSE(form.isEmpty()) << "the script edit form did not show";
    screen.Settle();
    screen.Shot("scrivane_subscript_form");

    // "&Add..." (named "&Insert..." while a line is chosen) opens the line editor with "Show:" in
    // focus.
    screen.Xdo({"windowfocus", "--sync", form});
    screen.Xdo({"key", "alt+a"});
    if (!testsupport::WaitUntil([&] { return !screen.Visible("^Script Line Editor").isEmpty(); }, 10000, 100))
        screen.Xdo({"key", "alt+i"});
    const QString line = screen.Shown("^Script Line Editor");
    ASSERT_FALSE(line.isEmpty()) << "the line editor did not show";
    screen.Settle();
    screen.Xdo({"windowfocus", "--sync", line});
    // "Script", then the name in the box beside it, then Enter for "OK".
    screen.Xdo({"key", "Down", "Tab"});
    const auto enterName = [&](const char* name) {
        screen.Xdo({"windowfocus", "--sync", line});
        screen.Xdo({"key", "ctrl+a"});
        screen.Xdo({"type", "--delay", "40", name});
        screen.Xdo({"key", "Return"});
    };
    // A refused name is told in its box, and the line editor stays open.
    const auto refused = [&](const char* name, const QString& box) {
        enterName(name);
        EXPECT_TRUE(testsupport::WaitUntil([&] { return rig.MessageBoxes().contains(box); }, 30000, 100))
            << name << ": " << rig.MessageBoxes().toStdString();
        screen.Settle();
        return !screen.Visible("^Script Line Editor").isEmpty();
    };
    ASSERT_TRUE(refused(" main.vls", "Error|The specified script cannot be used because it would cause an infinite "
                                     "script loop to occur with previous scripts."))
        << "the refused line was taken";
    // The sub-script in another letter case is the same file.
    ASSERT_TRUE(refused("SUB.vls", "Infinite Script Error|The specified script cannot be used because it would cause an "
                                   "infinite script loop to occur with this script."))
        << "the line that loops through SUB.vls was taken";
    // Another name, with blanks around it, is taken.
    enterName(" other.vls ");
    ASSERT_TRUE(screen.Gone("^Script Line Editor")) << rig.MessageBoxes().toStdString();
    screen.Settle();
    screen.Shot("scrivane_subscript_added");
    // "Save" writes the script; the line names other.vls without the blanks.
    screen.Xdo({"windowfocus", "--sync", form});
    screen.Xdo({"key", "alt+s"});
    ASSERT_TRUE(screen.Gone("^Script Editor"));
    tVorlaneScript saved;
    ASSERT_TRUE(saved.LoadFromFile(rig.home + "/scripts/main.vls"));
    QStringList actions;
    for (int i = 0; i < saved.Count(); ++i)
        actions << saved.GetLine(i)->Action;
    EXPECT_EQ(actions, (QStringList{"JA", "Sother.vls"}));
    EXPECT_TRUE(rig.MadeInWorkingFolder().isEmpty()) << rig.MadeInWorkingFolder().join(u' ').toStdString();
}

// Under a window manager with its task bar, which minimises only what lets itself be minimised:
// the line editor's minimise (the manager's key for it) takes the whole program down, the script
// edit form under it included, and the form's button on the task bar brings both back, the form
// maximised as it was and the line editor over it. The form's own minimise, with the line editor
// open, takes both as well.
TEST(ScrivaneProgram, MinimisingTheLineEditorMinimisesTheWholeProgram)
{
    if (!playnor_rig::tWindowManager::Installed())
        GTEST_SKIP() << "icewm is not installed";
    tScrivaneRun run;
    bool skip = false;
    const QString why = run.Prepare(skip);
    if (skip)
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    auto& rig = run.rig;
    playnor_rig::tWindowManager manager;
    QString error;
    ASSERT_TRUE(manager.Start(run.display.Display(), rig.home, rig.workingFolder, true, error)) << error.toStdString();

    const tScrivaneScreen screen{run.display};
    ASSERT_TRUE(run.StartEditor());
    const QString window = screen.Shown("Vorlane Script Editor: End to end");
    ASSERT_FALSE(window.isEmpty());
    screen.Settle();
    // A double-click on the script list's first row edits main.vls; "&Add..." opens the line editor.
    const QPoint row = screen.Rect(window).topLeft() + QPoint(585, 103);
    screen.Xdo({"mousemove", QString::number(row.x()), QString::number(row.y()), "sleep", "0.2", "click", "--repeat", "2",
                "--delay", "80", "1"});
    const QString form = screen.Shown("^Script Editor");
    ASSERT_FALSE(form.isEmpty()) << "the script edit form did not show";
    screen.Settle();
    screen.Xdo({"windowfocus", "--sync", form});
    screen.Xdo({"key", "alt+a"});
    const QString line = screen.Shown("^Script Line Editor");
    ASSERT_FALSE(line.isEmpty()) << "the line editor did not show";
    screen.Settle();

    const auto property = [&](const QString& id, const char* name) {
        return playnor_rig::XPropOf(run.display.Display(), id, QString::fromLatin1(name));
    };
    const auto minimised = [&](const QString& id) { return property(id, "WM_STATE").contains("Iconic"); };
    const auto shown = [&](const QString& id) { return property(id, "WM_STATE").contains("Normal"); };
    const auto bothBack = [&] {
        return testsupport::WaitUntil([&] { return shown(form) && shown(line); }, 20000, 100);
    };
    const auto frontWindow = [&] { return screen.Xdo({"getactivewindow"}); };

    screen.Xdo({"windowfocus", "--sync", line});
    screen.Xdo({"key", "alt+F9"});
    EXPECT_TRUE(testsupport::WaitUntil([&] { return minimised(line) && minimised(form); }, 20000, 100))
        << "line editor: " << property(line, "WM_STATE").toStdString() << "\nform: " << property(form, "WM_STATE").toStdString();
    screen.Settle();
    screen.Shot("scrivane_minimised");
    // The task bar asks the manager to bring the form back, as a click on its button does.
    screen.Xdo({"windowactivate", form});
    EXPECT_TRUE(bothBack()) << "line editor: " << property(line, "WM_STATE").toStdString();
    EXPECT_TRUE(property(form, "_NET_WM_STATE").contains("_NET_WM_STATE_MAXIMIZED_VERT")) << property(form, "_NET_WM_STATE").toStdString();
    EXPECT_TRUE(testsupport::WaitUntil([&] { return frontWindow() == line; }, 10000, 100)) << "the line editor is not in front";
    screen.Settle();
    screen.Shot("scrivane_restored");

    // The form's own minimise, with the line editor open over it.
    screen.Xdo({"windowminimize", form});
    EXPECT_TRUE(testsupport::WaitUntil([&] { return minimised(line) && minimised(form); }, 20000, 100))
        << "the form could not be minimised: " << property(form, "WM_STATE").toStdString();
    screen.Xdo({"windowactivate", form});
    EXPECT_TRUE(bothBack());
    EXPECT_TRUE(property(form, "_NET_WM_STATE").contains("_NET_WM_STATE_MAXIMIZED_VERT")) << property(form, "_NET_WM_STATE").toStdString();
}

// The list editor's file choosers, reached as a person reaches them (a line of a script, "Auto
// Line", "...", "Set Variable:", "Edit List..."), open in the project's media folder, not in the
// working folder the program was started from: a name typed into them alone is found there, and
// a list saved there lands there.
TEST(ScrivaneProgram, TheListEditorsChoosersOpenInTheMediaFolder)
{
    tScrivaneRun run;
    bool skip = false;
    const QString why = run.Prepare(skip);
    if (skip)
        GTEST_SKIP() << why.toStdString();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    auto& rig = run.rig;
    // The same name in the media folder and in the working folder, with different values.
    for (const auto& [folder, value] : {std::pair{rig.home + "/media", "FROMMEDIA"}, std::pair{rig.workingFolder, "FROMWORK"}}) {
        QFile file(folder + "/values.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(value) + "\r\n");
    }

    const tScrivaneScreen screen{run.display};
    ASSERT_TRUE(run.StartEditor());
    const QString window = screen.Shown("Vorlane Script Editor: End to end");
    ASSERT_FALSE(window.isEmpty());
    screen.Settle();
    const QPoint at = screen.Rect(window).topLeft();
    screen.Click(at + QPoint(585, 103));  // main.vls
    screen.Click(screen.ButtonBar(window, 279));  // "Edit Script..."
    const QString form = screen.Shown("^Script Editor");
    ASSERT_FALSE(form.isEmpty()) << "the script edit form did not show";
    screen.Settle();
    screen.Xdo({"windowfocus", "--sync", form});
    screen.Xdo({"key", "alt+a"});
    if (!testsupport::WaitUntil([&] { return !screen.Visible("^Script Line Editor").isEmpty(); }, 10000, 100))
        screen.Xdo({"key", "alt+i"});
    const QString line = screen.Shown("^Script Line Editor");
    ASSERT_FALSE(line.isEmpty()) << "the line editor did not show";
    screen.Settle();
    // "Auto Line" in "Show:", then its "..." (the box between is off for an automatic line).
    screen.Xdo({"windowfocus", "--sync", line});
    screen.Xdo({"key", "Down", "Down", "Tab", "space"});
    const QString autoLine = screen.Shown("^Auto Line Configuration");
    ASSERT_FALSE(autoLine.isEmpty()) << "the auto line dialog did not show";
    screen.Settle();
    screen.Shot("scrivane_listchooser_autoline");
    // "Set Variable:", then "Edit List...".
    const QPoint corner = screen.Rect(autoLine).topLeft();
    screen.Click(corner + QPoint(30, 300));
    screen.Click(corner + QPoint(394, 328));
    const QString lists = screen.Shown("^List Editor$");
    ASSERT_FALSE(lists.isEmpty()) << "the list editor did not show";
    // Its text box blinks its caret, as the choosers' name boxes do: no waiting for a still
    // screen from here on.
    const auto choose = [&](const char* keys, const QString& title, const char* name) {
        screen.Xdo({"windowfocus", "--sync", lists});
        screen.Xdo({"key", keys});
        const QString chooser = screen.Shown("^" + title + "$");
        ASSERT_FALSE(chooser.isEmpty()) << title.toStdString() << " did not show";
        QThread::sleep(2);
        screen.Shot("scrivane_listchooser_" + QString(name).section('.', 0, 0));
        screen.Xdo({"windowfocus", "--sync", chooser});
        screen.Xdo({"type", "--delay", "40", name});
        screen.Xdo({"key", "Return"});
        ASSERT_TRUE(screen.Gone("^" + title + "$")) << title.toStdString() << " did not close";
    };
    choose("alt+l", "Select List to Load", "values.txt");
    choose("alt+s", "Select File to Save To", "saved.txt");
    // "OK" of the list editor, of the auto line dialog, of the line editor; "Save" of the form.
    screen.Xdo({"windowfocus", "--sync", lists});
    screen.Xdo({"key", "alt+o"});
    ASSERT_TRUE(screen.Gone("^List Editor$"));
    screen.Xdo({"windowfocus", "--sync", autoLine});
    screen.Xdo({"key", "alt+o"});
    ASSERT_TRUE(screen.Gone("^Auto Line Configuration$"));
    screen.Xdo({"windowfocus", "--sync", line});
    screen.Xdo({"key", "alt+o"});
    ASSERT_TRUE(screen.Gone("^Script Line Editor"));
    screen.Xdo({"windowfocus", "--sync", form});
    screen.Xdo({"key", "alt+s"});
    ASSERT_TRUE(screen.Gone("^Script Editor"));

    tVorlaneScript saved;
    ASSERT_TRUE(saved.LoadFromFile(rig.home + "/scripts/main.vls"));
    ASSERT_EQ(saved.Count(), 2);
    EXPECT_EQ(saved.GetLine(1)->VariableList, QStringList{"FROMMEDIA"});
    QFile list(rig.home + "/media/saved.txt");
    ASSERT_TRUE(list.open(QIODevice::ReadOnly)) << "the list was not saved in the media folder";
    EXPECT_EQ(list.readAll(), QByteArray("FROMMEDIA\r\n"));
    EXPECT_EQ(rig.MadeInWorkingFolder(), QStringList{"values.txt"});
    EXPECT_TRUE(rig.MessageBoxes().isEmpty()) << rig.MessageBoxes().toStdString();
}
