#pragma once
// The player's pruning of its own old log files. Only files named as the player names its logs
// are ever deleted, never a file it has written since it started, and a file's age is measured
// against a time that a clock set forward cannot fake: the wall clock, but never later than the
// wall clock at the player's start plus how long the player has run by a clock nobody sets.
#include <QDateTime>
#include <QString>
#include <QStringList>

// How old a log must be before it goes.
inline constexpr int kOldLogDays = 90;

// What the player knows of time: the wall clock (UTC) when it started and now, and how long it
// has run since by a steady clock.
struct tLogAgeClock {
    QDateTime startedUtc;
    QDateTime nowUtc;
    qint64 runningMs = 0;
    // What a log's age is measured against: the wall clock now, or, when that has been set forward
    // since the start, the start's wall clock plus the time run, whichever is earlier.
    QDateTime TrustedNow() const;
};

struct tDeletedLog {
    QString fileName;      // with its folder
    QDateTime lastWritten; // UTC
};

// Deletes the files of the folder that are logs of this base name (tLogFile::IsLogFileName),
// were last written more than kOldLogDays before the clock's trusted now, and are not among
// keep (the files written since the player started). Answers the ones deleted.
QList<tDeletedLog> DeleteOldLogFiles(const QString& folder, const QString& baseName, const QStringList& keep,
                                     const tLogAgeClock& clock);
