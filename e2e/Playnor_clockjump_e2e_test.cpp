// The real player when the system's clock is set 400 days forward while it plays (its wall clock
// moved by a small library loaded into it, testsupport/tools/clockjump.cpp): its pruning of old logs
// deletes only its own logs that are really older than 90 days, names each one in its log, and
// leaves the logs it has written since it started and every other program's log alone.
#include "e2e/PlaynorRig.h"

#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using playnor_rig::tPlaynorRig;

bool WriteLog(const QString& path, int daysOld)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("250101|100000|305|Starting new UTC Logfile|\r\n") <= 0 ||
        !file.flush())
        return false;
    return file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-daysOld), QFileDevice::FileModificationTime);
}

TEST(PlaynorClockJump, AClockSetForwardDeletesOnlyThePlayersOwnLogsReallyOlderThanNinetyDays)
{
    const QString shim = QCoreApplication::applicationDirPath() + QStringLiteral("/libvln_clockjump.so");
    ASSERT_TRUE(QFileInfo::exists(shim)) << shim.toStdString();
    tPlaynorRig rig;
    QString error;
    const int project = rig.StartScriptProject(error);
    ASSERT_GT(project, 0) << error.toStdString();
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x400000, 2), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("B"), 0x004000, 2), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A B")));

    const QString logs = rig.home + QStringLiteral("/logs/");
    ASSERT_TRUE(QDir().mkpath(logs));
    const QString old = logs + QStringLiteral("vorlane 01-08-2025 10-00-00-1231.log");
    const QStringList kept = {
        logs + QStringLiteral("vorlane 15-12-2025 10-00-00-55.log"),  // the player's, two days old
        logs + QStringLiteral("vlndb_20251215_100000.log"),           // the database server's
        logs + QStringLiteral("feed-server.log"),                     // the demo's feed server's
        logs + QStringLiteral("Feedorn 15-12-2025 10-00-00-000.log"), // the feed helper's own
    };
    ASSERT_TRUE(WriteLog(old, 120));
    for (const QString& file : kept)
        ASSERT_TRUE(WriteLog(file, 2));
    const QStringList before = QDir(logs).entryList(QDir::Files);

    const QString jump = rig.home + QStringLiteral("/clockjump");
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")},
                        {{QStringLiteral("LD_PRELOAD"), shim}, {QStringLiteral("VLN_CLOCKJUMP_FILE"), jump}}),
              0);
    // The player's own first file, written since it started.
    QString first;
    ASSERT_TRUE(tPlaynorRig::WaitFor(
        [&] {
            for (const QString& name : QDir(logs).entryList({QStringLiteral("vorlane*.log")}, QDir::Files))
                if (!before.contains(name))
                    first = logs + name;
            return !first.isEmpty();
        },
        20000))
        << rig.LogDump().toStdString();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !rig.PagesShown().isEmpty(); }, 30000)) << rig.LogDump().toStdString();
    {
        QFile file(jump);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(400LL * 24 * 3600));
    }
    // The player's clock has jumped once its log begins a file of the new day (400 days on);
    // pages then change twice more, each change a chance to prune.
    const QString jumpedYear = QString::number(QDateTime::currentDateTimeUtc().addDays(400).date().year());
    int shownAtJump = -1;
    ASSERT_TRUE(tPlaynorRig::WaitFor(
        [&] {
            for (const QString& name : QDir(logs).entryList({QStringLiteral("vorlane*.log")}, QDir::Files))
                if (name.contains(jumpedYear) && !before.contains(name))
                    shownAtJump = int(rig.PagesShown().size());
            return shownAtJump >= 0;
        },
        20000))
        << rig.LogDump().toStdString();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().size() >= shownAtJump + 2; }, 30000))
        << rig.LogDump().toStdString();

    EXPECT_FALSE(QFile::exists(old));
    const QStringList deleted = rig.Texts(999).filter(QStringLiteral("Deleted the log file "));
    ASSERT_EQ(deleted.size(), 1) << deleted.join(u'\n').toStdString();
    EXPECT_TRUE(deleted.first().contains(QStringLiteral("vorlane 01-08-2025 10-00-00-1231.log"))) << deleted.first().toStdString();
    for (const QString& file : kept + QStringList{first})
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString() << "\n" << rig.LogDump().toStdString();
}

}  // namespace
