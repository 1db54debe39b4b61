// The user service units shipped for the player and the database server: the service manager
// starts them again whenever they end, which the player relies on when it ends itself on a fault.
// The run under a real user service manager is skipped where none can be reached.
#include "e2e/PlaynorRig.h"

#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <functional>

namespace {

using playnor_rig::tPlaynorRig;

// The "key=value" lines of one section of a unit file.
QMap<QString, QString> UnitSection(const QString& path, const QString& section)
{
    QMap<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    QString current;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            current = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (current == section && eq > 0)
            values.insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return values;
}

QString UnitFile(const QString& name)
{
    return testsupport::SourceFolder() + QStringLiteral("/resources/systemd/") + name;
}

// Runs a program to its end (bounded); answers its exit code, -1 when it did not run or end.
int RunProgram(const QString& program, const QStringList& arguments, QString* output = nullptr, int timeoutMs = 15000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return -1;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Whether this user has a service manager that systemd-run reaches; why not in reason.
bool UserManagerAvailable(QString& reason)
{
    if (QStandardPaths::findExecutable(QStringLiteral("systemd-run")).isEmpty()) {
        reason = QStringLiteral("systemd-run is not installed");
        return false;
    }
    QString output;
    if (RunProgram(QStringLiteral("systemd-run"), {QStringLiteral("--user"), QStringLiteral("--quiet"), QStringLiteral("--wait"),
                                            QStringLiteral("--collect"), QStringLiteral("true")},
            &output) != 0) {
        reason = QStringLiteral("systemd-run --user reaches no user service manager: ") + output;
        return false;
    }
    return true;
}

QString MainPid(const QString& unit)
{
    QString pid;
    RunProgram(QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("show"), QStringLiteral("-p"),
                                      QStringLiteral("MainPID"), QStringLiteral("--value"), unit},
        &pid);
    return pid == QLatin1String("0") ? QString() : pid;
}

// Pages A and B of one second in turn, under the smallest memory limit the player applies, which
// every player passes by its first page changes; answers the project's id.
int MakeTwoPageProject(tPlaynorRig& rig)
{
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    EXPECT_GT(project, 0);
    EXPECT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 1), 0);
    EXPECT_GT(rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 1), 0);
    EXPECT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A B")));
    rig.settings[QStringLiteral("MaxMem")] = QStringLiteral("20");
    return project;
}

// Stops the unit whatever way the test leaves.
struct tUnitStop {
    QString unit;
    ~tUnitStop()
    {
        if (!unit.isEmpty())
            RunProgram(QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("stop"), unit});
    }
};

}  // namespace

// The player with NoRestart on (its default) ends with exit code 0 and leaves its restart to the
// watchdog: only a unit that restarts on every end brings it back. The same for the server.
TEST(PlaynorService, TheShippedUnitsStartTheirProgramAgainWheneverItEnds)
{
    const struct {
        const char* file;
        const char* program;
    } units[] = {{"Playnor.service", "/Playnor"}, {"vlndb.service", "/vlndb"}};
    for (const auto& u : units) {
        SCOPED_TRACE(u.file);
        const QString path = UnitFile(QString::fromLatin1(u.file));
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        const QMap<QString, QString> service = UnitSection(path, QStringLiteral("Service"));
        EXPECT_EQ(service.value(QStringLiteral("Restart")), QStringLiteral("always"));
        bool ok = false;
        const int seconds = service.value(QStringLiteral("RestartSec")).toInt(&ok);
        EXPECT_TRUE(ok && seconds >= 1 && seconds <= 5) << service.value(QStringLiteral("RestartSec")).toStdString();
        EXPECT_TRUE(service.value(QStringLiteral("ExecStart")).endsWith(QLatin1String(u.program)));
        // Starts are never refused for coming too often.
        EXPECT_EQ(UnitSection(path, QStringLiteral("Unit")).value(QStringLiteral("StartLimitIntervalSec")), QStringLiteral("0"));
    }
}

// What the unit relies on: past its memory limit, with NoRestart on (the default), the player logs
// why and ends by itself with exit code 0 (a clean end, which only "Restart=always" restarts).
TEST(PlaynorService, APlayerPastItsMemoryLimitEndsCleanlyForItsWatchdog)
{
    tPlaynorRig rig;
    QString error;
    ASSERT_TRUE(rig.StartDatabase(error)) << error.toStdString();
    MakeTwoPageProject(rig);
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    EXPECT_EQ(tPlaynorRig::WaitExit(pid, 20000), 0) << rig.LogDump().toStdString();
    const QStringList lines = rig.Texts(156);
    ASSERT_EQ(lines.size(), 1) << rig.LogDump().toStdString();
    EXPECT_TRUE(lines.first().startsWith(QLatin1String("Memory Usage too great ("))) << lines.first().toStdString();
    EXPECT_TRUE(lines.first().endsWith(QLatin1String("M) - 20M allowed"))) << lines.first().toStdString();
}

// A player that passes its memory limit ends, and runs again within seconds under a unit with
// the shipped unit's restart settings.
TEST(PlaynorService, APlayerEndedByItsMemoryLimitRunsAgainUnderItsUnit)
{
    QString reason;
    if (!UserManagerAvailable(reason))
        GTEST_SKIP() << reason.toStdString();
    tPlaynorRig rig;
    QString error;
    ASSERT_TRUE(rig.StartDatabase(error)) << error.toStdString();
    const int project = MakeTwoPageProject(rig);
    rig.WriteSettings();

    const QMap<QString, QString> shipped = UnitSection(UnitFile(QStringLiteral("Playnor.service")), QStringLiteral("Service"));
    tUnitStop stop{QStringLiteral("vorlane-e2e-%1-%2.service").arg(QCoreApplication::applicationPid()).arg(project)};
    QStringList arguments{QStringLiteral("--user"), QStringLiteral("--quiet"), QStringLiteral("--collect"),
                          QStringLiteral("--unit=") + stop.unit,
                          QStringLiteral("--property=Restart=") + shipped.value(QStringLiteral("Restart")),
                          QStringLiteral("--property=RestartSec=") + shipped.value(QStringLiteral("RestartSec")),
                          QStringLiteral("--working-directory=") + rig.home};
    // The service manager starts the player with nothing of this test's environment but what is given.
    QMap<QString, QString> environment = rig.PlayerEnvironment();
    for (const char* name : {"VORLANE_DESKTOP", "VORLANE_REGISTRY", "LC_ALL", "LANG", "TZ"})
        if (qEnvironmentVariableIsSet(name))
            environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        arguments << QStringLiteral("--setenv=%1=%2").arg(it.key(), it.value());
    arguments << rig.PlayerProgram() << QStringLiteral("-SILENTSTART");
    QString output;
    ASSERT_EQ(RunProgram(QStringLiteral("systemd-run"), arguments, &output), 0) << output.toStdString();

    // The limit ends the first player at a page change...
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !rig.Texts(156).isEmpty(); }, 20000)) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(156).first().startsWith(QLatin1String("Memory Usage too great ("))) << rig.Texts(156).first().toStdString();
    const QString firstPid = MainPid(stop.unit);
    // ... and the unit starts another, which begins a log of its own.
    auto startsAfterTheLimit = [&] {
        const QList<playnor_rig::LogLine> log = rig.Log();
        qsizetype limit = -1;
        for (qsizetype i = 0; i < log.size(); ++i) {
            if (log[i].code == 156 && limit < 0)
                limit = i;
            else if (limit >= 0 && log[i].code == 308)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(tPlaynorRig::WaitFor(startsAfterTheLimit, 10000)) << rig.LogDump().toStdString();
    const QString secondPid = MainPid(stop.unit);
    EXPECT_FALSE(secondPid.isEmpty());
    EXPECT_NE(secondPid, firstPid);
}
