#pragma once
#include <QDateTime>
#include <QString>

// UTC now, DOS date-times and file dates.
//
// A DOS date-time is one 32-bit value: the DOS date in the high 16 bits, the DOS time (2-second
// resolution) in the low 16 bits. Its fields are always read as UTC, and a file's last-write time
// is taken and set in UTC, so a cached file stays current across time zones and daylight saving.
// A null QDateTime stands for the empty date-time ("0") in both directions.

// The system clock's UTC time, milliseconds included.
QDateTime UtcNow();

// Date-times as files, feed blocks and settings keep them: days since 30 December 1899, the time of
// day as the fraction. Before that day the whole days count back while the fraction still counts
// forward from midnight (-1.25 is 29 December 1899, 06:00). The fields are taken as they stand
// (no zone conversion); a null date-time is 0.
double DateTimeToDays(const QDateTime& when);
QDateTime DaysToDateTime(double days);

// The UTC date-time of a DOS date-time; a null QDateTime for 0 or for fields that name no date.
QDateTime DosDateToDateTime(quint32 dosDateTime);

// The DOS date-time of a date-time (converted to UTC first), seconds rounded down to even and
// milliseconds dropped; 0 for a null date-time, one before 1899-12-31 or one outside the DOS
// range (1980 to 2107).
quint32 DateTimeToDosDate(const QDateTime& dateTime);

// Sets the last-write time of an existing file to a DOS date-time; false when the file cannot
// be opened, the value names no date, or the time cannot be set.
bool SetFileDosDateTime(const QString& fileName, quint32 dosDateTime);
// The same from a date-time packed to a DOS date-time.
bool SetFileDateTime(const QString& fileName, const QDateTime& dateTime);
// The DOS form under the name some callers use for it.
bool SetFileDateTime(const QString& fileName, quint32 dosDateTime);

// The last-write time of the first file that matches the name (wild cards "*" and "?" allowed in
// the last component) as a DOS date-time; 0 when no file matches.
quint32 GetFileDosDateTime(const QString& fileName);
// The same as a date-time (so rounded to 2 seconds); a null QDateTime when no file matches.
QDateTime GetFileDateTime(const QString& fileName);
