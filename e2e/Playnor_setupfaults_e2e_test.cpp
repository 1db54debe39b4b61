// The real player, offscreen against a real vlndb, on a program folder set up wrongly: a log folder
// that cannot be written, a disk that fills up under the log, settings files that cannot be read.
// The player plays on; what it cannot do it says once on standard error, and in its log when it
// can; and the files it could not read are left as they were.
#include "e2e/PlaynorRig.h"

#include "platform/process/Process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <csignal>

#include <sys/stat.h>

namespace {

using playnor_rig::AskAtom;
using playnor_rig::tPlaynorRig;

// A player whose standard error is kept, started as the rig starts one.
class tWatchedPlayer {
public:
    // program and arguments: the player's, or a command that ends by starting it.
    tWatchedPlayer(tPlaynorRig& rig, const QString& program, const QStringList& arguments,
                   const QMap<QString, QString>& environment = {})
    {
        rig.WriteSettings();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QMap<QString, QString> own = rig.PlayerEnvironment();
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            env.insert(it.key(), it.value());
        for (auto it = environment.cbegin(); it != environment.cend(); ++it)
            env.insert(it.key(), it.value());
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(rig.home);
        process_.start(program, arguments);
        process_.waitForStarted(5000);
    }
    ~tWatchedPlayer() { Stop(); }

    qint64 Pid() const { return process_.processId(); }
    bool Running() { return process_.state() == QProcess::Running && !process_.waitForFinished(0); }
    QString Said()
    {
        said_ += QString::fromLocal8Bit(process_.readAllStandardError());
        return said_;
    }
    // Asks the player to end, as a service stop does, and waits for it.
    void Stop()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(15000 * tPlaynorRig::kLoadAllowance)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
        Said();
    }

private:
    QProcess process_;
    QString said_;
};

class PlaynorSetupFaults : public ::testing::Test {
protected:
    // Two pages of one second, A and B, played by the project's script.
    void SetUp() override
    {
        QString error;
        const int project = rig.StartScriptProject(error);
        ASSERT_GT(project, 0) << error.toStdString();
        ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 1), 0);
        ASSERT_GT(rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 1), 0);
        ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A B")));
    }

    // Asks the player which page it shows until it has shown both pages and minMs have passed;
    // false when it stops answering first.
    static bool PlaysOn(qint64 pid, int minMs)
    {
        const win::HWND control = tPlaynorRig::ControlOf(pid);
        if (!control)
            return false;
        QSet<QString> seen;
        QElapsedTimer clock;
        clock.start();
        return tPlaynorRig::WaitFor(
            [&] {
                if (!win::IsWindow(control))
                    return false;
                seen.insert(AskAtom(control, 6));
                return seen.contains(QStringLiteral("A")) && seen.contains(QStringLiteral("B")) && clock.elapsed() >= minMs;
            },
            minMs + 20000, 100);
    }

    static QByteArray Bytes(const QString& path) { return playnor_rig::ReadWholeFile(path); }
    static bool Write(const QString& path, const QByteArray& bytes) { return playnor_rig::WriteWholeFile(path, bytes); }
    // Whether the file, or the copy it was kept as when a new one took its place, holds bytes.
    static bool Kept(const QString& path, const QByteArray& bytes)
    {
        const QFileInfo info(path);
        for (const QString& name : info.dir().entryList({info.fileName() + QStringLiteral("*")}, QDir::Files))
            if ((name == info.fileName() || name.endsWith(QLatin1String(".unreadable"))) && Bytes(info.dir().filePath(name)) == bytes)
                return true;
        return false;
    }

    tPlaynorRig rig;
};

TEST_F(PlaynorSetupFaults, ALogFolderThatCannotBeWrittenStopsNothingAndIsToldOnce)
{
    // A file where the log folder belongs: no log can be made there, whoever runs the test.
    ASSERT_TRUE(Write(rig.home + QStringLiteral("/logs"), "not a folder"));
    tWatchedPlayer player(rig, rig.PlayerProgram(), {QStringLiteral("-SILENTSTART")});
    ASSERT_NE(player.Pid(), 0);
    // Pages change for well past the moment a player without its log used to fail.
    EXPECT_TRUE(PlaysOn(player.Pid(), 10000)) << player.Said().toStdString();
    EXPECT_TRUE(player.Running()) << player.Said().toStdString();
    player.Stop();
    const QString said = player.Said();
    EXPECT_EQ(said.count(QStringLiteral("cannot be written")), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(rig.home + QStringLiteral("/logs/vorlane "))) << said.toStdString();
}

TEST_F(PlaynorSetupFaults, ALogDiskThatFillsUpStopsNothingAndIsToldOnce)
{
    // A disk of 16 KB under the log folder, in a mount namespace of the player's own.
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no user and mount namespaces here (unshare -rm) for a small disk";
    const QString logs = rig.home + QStringLiteral("/logs");
    ASSERT_TRUE(QDir().mkpath(logs));
    tWatchedPlayer player(rig, QStringLiteral("unshare"),
                          {QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                           QStringLiteral("mount -t tmpfs -o size=16k tmpfs \"$0\" && exec \"$1\" -SILENTSTART"), logs,
                           rig.PlayerProgram()});
    ASSERT_NE(player.Pid(), 0);
    // The disk fills with the log's lines (debug lines for every page) and the player says so.
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return player.Said().contains(QStringLiteral("cannot be written")); }, 30000))
        << player.Said().toStdString();
    EXPECT_TRUE(PlaysOn(player.Pid(), 5000)) << player.Said().toStdString();
    EXPECT_TRUE(player.Running());
    // What the full disk holds is whole lines, seen from the player's own mount namespace.
    const QDir seen(QStringLiteral("/proc/%1/root%2").arg(player.Pid()).arg(logs));
    const QStringList files = seen.entryList({QStringLiteral("vorlane*.log")}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << seen.path().toStdString();
    const QByteArray text = Bytes(seen.filePath(files.first()));
    EXPECT_GT(text.size(), 8 * 1024);
    EXPECT_TRUE(text.endsWith("|\r\n")) << text.right(200).toStdString();
    player.Stop();
    EXPECT_EQ(player.Said().count(QStringLiteral("cannot be written")), 1) << player.Said().toStdString();
}

// A settings file that holds no settings: binary data, a pipe nobody writes to (opened as a file
// it held the player in its start, deaf to a stop), a link to a device that never ends (read as a
// file it took the machine's memory). The player starts, says what it refused, and a stop ends it.
TEST_F(PlaynorSetupFaults, ASettingsFileThatCannotBeReadIsToldAndWhatItHeldIsKept)
{
    const QString ini = rig.home + QStringLiteral("/vorlane.ini");
    const QByteArray native = QFile::encodeName(ini);
    const QByteArray noise = testsupport::NoiseBytes(2048);
    const struct {
        const char* what;
        const char* problem;
    } cases[] = {
        {"binary data", "it holds binary data, not settings"},
        {"pipe", "not a regular file: a pipe"},
        {"device", "not a regular file: a device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray what(c.what);
        // vorlane.ini is written by the rig at the start: the damaged file is put in its place by
        // the settings it would write, so the player finds it.
        rig.WriteSettings();
        QFile::remove(ini);
        if (what == "pipe")
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        else if (what == "device")
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), ini));
        else
            ASSERT_TRUE(Write(ini, noise));
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QMap<QString, QString> own = rig.PlayerEnvironment();
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            env.insert(it.key(), it.value());
        player.setProcessEnvironment(env);
        player.setWorkingDirectory(rig.home);
        player.start(rig.PlayerProgram(), {QStringLiteral("-SILENTSTART")});
        ASSERT_TRUE(player.waitForStarted(5000));
        // Its defaults name the machine's port 3307, where this test runs no database (the test holds
        // that port's lock): the player cannot start, but it has said why.
        const QString told = QStringLiteral("The settings file \"%1\" could not be read (%2)").arg(ini, QString::fromLatin1(c.problem));
        EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.Texts(0).join(u'\n').contains(told); }, 20000)) << rig.LogDump().toStdString();
        ::kill(pid_t(player.processId()), SIGTERM);
        const bool ended = player.waitForFinished(15000 * tPlaynorRig::kLoadAllowance);
        EXPECT_TRUE(ended) << "a stop did not end the player";
        if (!ended)
            player.kill();
        player.waitForFinished(5000);
        const QString said = QString::fromLocal8Bit(player.readAllStandardError());
        EXPECT_EQ(said.count(told), 1) << said.toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(native.constData(), &st), 0);
        if (what == "pipe")
            EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe is left where it was";
        else if (what == "device")
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left where it was";
        else
            EXPECT_TRUE(Kept(ini, noise)) << "what the file held is not lost";
        QFile::remove(ini);
        for (const QString& kept : QDir(rig.home).entryList({QStringLiteral("vorlane.ini*.unreadable")}, QDir::Files))
            QFile::remove(rig.home + u'/' + kept);
    }
}

TEST_F(PlaynorSetupFaults, ARegistryFileThatCannotBeReadIsToldAndThePlayerPlaysOn)
{
    // The player's own registry, with its machine root damaged.
    const QString registry = testsupport::MakeTempFolder(QStringLiteral("registry"));
    const QString root = registry + QStringLiteral("/HKEY_LOCAL_MACHINE.reg");
    const QByteArray noise = testsupport::NoiseBytes(4096);
    ASSERT_TRUE(Write(root, noise));
    tWatchedPlayer player(rig, rig.PlayerProgram(), {QStringLiteral("-SILENTSTART")},
                          {{QStringLiteral("VORLANE_REGISTRY"), registry}});
    ASSERT_NE(player.Pid(), 0);
    EXPECT_TRUE(PlaysOn(player.Pid(), 3000)) << rig.LogDump().toStdString();
    const QString told = QStringLiteral("The settings file \"%1\" could not be read (it holds binary data, not settings)").arg(root);
    EXPECT_TRUE(rig.Texts(0).join(u'\n').contains(told)) << rig.LogDump().toStdString();
    player.Stop();
    EXPECT_EQ(player.Said().count(told), 1) << player.Said().toStdString();
    // The pages played saved the script's place in a new file; the damaged one was kept.
    EXPECT_EQ(Bytes(root + QStringLiteral(".unreadable")), noise);
    EXPECT_TRUE(player.Said().contains(QStringLiteral("is kept as \"%1.unreadable\"").arg(root))) << player.Said().toStdString();
}

// Standard error is the player's own: the web engine that shows a page's web item does not
// announce there, at every start, that it runs without its sandbox.
TEST_F(PlaynorSetupFaults, AWebPageOnScreenLeavesNoSandboxNoteOnStandardError)
{
    ASSERT_TRUE(Write(rig.home + QStringLiteral("/media/page.html"), "<html><body style='background:#00a000'></body></html>"));
    const int project = rig.settings.value(QStringLiteral("project")).toInt();
    ASSERT_GT(rig.MakePage(project, QStringLiteral("W"), 0x0000FF, 2,
                           [](tVorlaneProduct& page) { page.AddItem(MediaItem(QStringLiteral("page.html"), 100, 200, 400, 300, 2)); }),
              0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A W")));
    tWatchedPlayer player(rig, rig.PlayerProgram(), {QStringLiteral("-SILENTSTART")});
    ASSERT_NE(player.Pid(), 0);
    // The web page has been on screen, and the page after it.
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().join(u' ').contains(QStringLiteral("W A")); }, 30000))
        << rig.LogDump().toStdString();
    player.Stop();
    const QString said = player.Said();
    EXPECT_FALSE(said.contains(QStringLiteral("Sandbox"), Qt::CaseInsensitive)) << said.toStdString();
}

TEST(PlaynorDamagedServerSettings, AServerWhoseSettingsFileCannotBeReadStillServesThePlayer)
{
    // vlndb.ini full of garbage: the server says so in its log and keeps the account it documents,
    // so the player logs in and plays instead of going out of order.
    tPlaynorRig rig;
    {
        QFile file(rig.server.IniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(testsupport::NoiseBytes(4096));
    }
    QString error;
    const int project = rig.StartScriptProject(error);
    ASSERT_GT(project, 0) << error.toStdString() << rig.server.LogText().toStdString();
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 1), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() >= 2; }, 15000)) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.server.LogText().contains(
        QStringLiteral("The settings file \"%1\" could not be read (it holds binary data, not settings)").arg(rig.server.IniPath())))
        << rig.server.LogText().toStdString();
}

}  // namespace

// A settings file that is a pipe nobody writes to, or a link to a device that never ends, with
// the database where the player's built-in defaults look for it: the player starts on those
// defaults and plays, its log names the file it refused, and a stop ends it as at any other time.
TEST(PlaynorSettingsNoFile, APipeOrADeviceAsTheSettingsFileIsRefusedAndAStopEndsThePlayer)
{
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "device");
        tPlaynorRig rig;
        QString error;
        bool portTaken = false;
        const bool started = rig.StartEditorsDatabase(error, portTaken);
        if (portTaken)
            GTEST_SKIP() << error.toStdString();
        ASSERT_TRUE(started) << error.toStdString();
        const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
        ASSERT_GT(project, 0);
        ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 1), 0);
        ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));
        rig.WriteSettings();
        const QString ini = rig.home + QStringLiteral("/vorlane.ini");
        const QByteArray native = QFile::encodeName(ini);
        ASSERT_TRUE(QFile::remove(ini));
        if (pipe)
            ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        else
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), ini));

        const qint64 pid = rig.StartThrough({}, {QStringLiteral("-SILENTSTART")});
        ASSERT_NE(pid, 0);
        const QString told = QStringLiteral("The settings file \"%1\" could not be read (not a regular file: %2); its built-in "
                                            "defaults are used")
                                 .arg(ini, pipe ? QStringLiteral("a pipe") : QStringLiteral("a device"));
        EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.Texts(0).contains(told); }, 20000)) << rig.LogDump().toStdString();
        // Up and playing on its defaults: its control window answers that it shows the page.
        const win::HWND control = tPlaynorRig::ControlOf(pid);
        ASSERT_NE(control, 0u) << rig.LogDump().toStdString();
        EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return AskAtom(control, 6) == QStringLiteral("A"); }, 20000, 100))
            << rig.LogDump().toStdString();
        ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
        EXPECT_NE(tPlaynorRig::WaitExit(pid, 15000), -1) << "a stop did not end the player\n" << rig.LogDump().toStdString();
        rig.StopPlayers();
        struct stat st {};
        ASSERT_EQ(::lstat(native.constData(), &st), 0);
        EXPECT_TRUE(pipe ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode)) << "what stands there is left alone";
    }
}
