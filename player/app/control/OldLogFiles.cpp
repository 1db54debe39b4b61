/*
 * Deletes a player's outdated logs: the trusted time less kOldLogDays gives one limit for the
 * whole run, and matching files last written before it are removed and reported.
 */
#include "player/app/control/OldLogFiles.h"

#include "text/StdLogFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

QDateTime tLogAgeClock::TrustedNow() const
{
    if (!startedUtc.isValid())
        return nowUtc;
    // A clock set back makes logs younger, which deletes less: the wall clock stands then.
    return std::min(nowUtc, startedUtc.addMSecs(runningMs));
}

QList<tDeletedLog> DeleteOldLogFiles(const QString& folder, const QString& baseName, const QStringList& keep,
                                     const tLogAgeClock& clock)
{
    QList<tDeletedLog> deleted;
    const QDateTime limit = clock.TrustedNow().addDays(-kOldLogDays);
    QStringList kept;
    // Made absolute so that a relative name in keep still matches the folder's entries.
    for (const QString& file : keep)
        kept << QFileInfo(file).absoluteFilePath();
    const QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList({QStringLiteral("*.log")}, QDir::Files | QDir::Hidden)) {
        if (!tLogFile::IsLogFileName(info.fileName(), baseName) || kept.contains(info.absoluteFilePath()))
            continue;
        const QDateTime written = info.lastModified().toUTC();
        // A file written exactly at the limit stays.
        if (written >= limit)
            continue;
        // A file that cannot be removed is left out of the answer.
        if (QFile::remove(info.filePath()))
            deleted.push_back({info.filePath(), written});
    }
    return deleted;
}
