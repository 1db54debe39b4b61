#include "player/app/control/OldLogFiles.h"

#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// A log folder of the player's own logs and other programs' logs, last written days ago (by the
// real clock), pruned by players whose wall clock is right, set forward or set back since they
// started: only the player's own logs really older than 90 days go, and never one it has written
// since it started.
TEST(OldLogFiles, OnlyThePlayersOwnLogsReallyOlderThanNinetyDaysGoWhateverTheClockSays)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const struct {
        const char* name;
        int daysOld;
    } files[] = {
        {"vorlane 01-02-2025 10-00-00-0770.log", 120},  // the player's, old
        {"VORLANE 03-02-2025 10-00-00.log", 100},       // the player's, as an older version named them
        {"vorlane 09-12-2025 08-00-00-1231.log", 10},   // the player's, recent
        {"vorlane 17-12-2025 08-00-00-55.log", 200},    // the player's current file: written since it started
        {"vorlane.log", 150},                            // the player's, a single file
        {"vorlane notes.log", 150},                      // someone's notes beside them
        {"vlndb_20250101_100000.log", 300},              // the database server's
        {"feed-server.log", 300},                        // the demo feed server's
        {"Feedorn 01-01-2025 10-00-00-000.log", 300},    // the feed helper's own
        {"vorlane 01-01-2025 10-00-00-000.txt", 300},    // not a log
    };
    const QSet<QString> old = {"vorlane 01-02-2025 10-00-00-0770.log", "VORLANE 03-02-2025 10-00-00.log", "vorlane.log"};
    const struct {
        const char* clock;
        qint64 wallShiftDays;  // how far the wall clock was set since the player started an hour ago
        bool deletesOld;
    } clocks[] = {
        {"right", 0, true},
        {"set forward 400 days", 400, true},
        {"set back 400 days", -400, false},
    };
    for (const auto& c : clocks) {
        SCOPED_TRACE(c.clock);
        const QString folder = testsupport::MakeTempFolder(QStringLiteral("logs"));
        for (const auto& f : files) {
            QFile file(folder + u'/' + QLatin1String(f.name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("050101|100000|305|Starting new UTC Logfile|\r\n");
            ASSERT_TRUE(file.flush());
            ASSERT_TRUE(file.setFileTime(now.addDays(-f.daysOld), QFileDevice::FileModificationTime));
        }
        const QString current = folder + QStringLiteral("/vorlane 17-12-2025 08-00-00-55.log");
        tLogAgeClock clock;
        clock.startedUtc = now.addSecs(-3600);
        clock.runningMs = 3600 * 1000;
        clock.nowUtc = now.addDays(c.wallShiftDays);
        const QList<tDeletedLog> deleted = DeleteOldLogFiles(folder, QStringLiteral("vorlane"), {current}, clock);

        QSet<QString> gone;
        for (const tDeletedLog& log : deleted) {
            gone << QFileInfo(log.fileName).fileName();
            EXPECT_FALSE(QFile::exists(log.fileName));
            EXPECT_LT(log.lastWritten, now.addDays(-90));
        }
        EXPECT_EQ(gone, c.deletesOld ? old : QSet<QString>());
        for (const auto& f : files)
            EXPECT_EQ(QFile::exists(folder + u'/' + QLatin1String(f.name)), !gone.contains(QLatin1String(f.name)))
                << f.name;
    }
}

}  // namespace
