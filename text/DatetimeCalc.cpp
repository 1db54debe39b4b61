/*
 * Converts date-times to and from packed 32-bit DOS values and fractional day counts, and reads
 * and sets file modification times. The file functions all go through the DOS form, so they work
 * in UTC, in two-second steps and within its year range. There 0 means "no date" and matches an
 * invalid QDateTime. The day counts are a separate pair that takes date and time as they stand,
 * without zone conversion.
 */
#include "text/DatetimeCalc.h"

#include "platform/files/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace {

constexpr int kFirstDosYear = 1980;
// The year field has seven bits: 1980 + 127 = 2107.
constexpr int kLastDosYear = 2107;

// The first file that the name matches, with the Windows reading of "*" and "?" in its last
// component; empty when none does.
QString firstMatch(const QString& fileName)
{
    const QString native = platform::NativePath(fileName);
    const QFileInfo info(native);
    const QString name = info.fileName();
    if (!name.contains(u'*') && !name.contains(u'?'))
        return info.exists() ? native : QString();
    const QDir dir(platform::NativePath(info.path()));
    // Directories count as matches too; sorting by name without regard to case decides which hit
    // is first.
    const QStringList hits = dir.entryList(QStringList{name},
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::Name | QDir::IgnoreCase);
    return hits.isEmpty() ? QString() : dir.filePath(hits.first());
}

}  // namespace

QDateTime UtcNow()
{
    return QDateTime::currentDateTimeUtc();
}

QDateTime DosDateToDateTime(quint32 dosDateTime)
{
    if (dosDateTime == 0)
        return {};
    const quint32 date = dosDateTime >> 16;
    const quint32 time = dosDateTime & 0xFFFF;
    // For example 0x586F6DAF: the high word gives 44, 3 and 15, so 2024-03-15; the low word gives
    // 13, 45 and 15 * 2, so 13:45:30.
    const QDate d(kFirstDosYear + int(date >> 9), int((date >> 5) & 0x0F), int(date & 0x1F));
    const int hour = int(time >> 11);
    const int minute = int((time >> 5) & 0x3F);
    const int second = int(time & 0x1F) * 2;
    // The bit fields can hold impossible values, such as month 0, hour 31 or second 62.
    if (!d.isValid() || !QTime::isValid(hour, minute, second))
        return {};
    return QDateTime(d, QTime(hour, minute, second), Qt::UTC);
}

quint32 DateTimeToDosDate(const QDateTime& dateTime)
{
    if (!dateTime.isValid())
        return 0;
    const QDateTime utc = dateTime.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    if (d.year() < kFirstDosYear || d.year() > kLastDosYear)
        return 0;  // also covers every date-time below 1.0 (1899-12-31)
    const quint32 date = quint32(d.year() - kFirstDosYear) << 9 | quint32(d.month()) << 5 | quint32(d.day());
    // Seconds are halved, so an odd one is lost: 31 is stored as 15 and reads back as 30.
    const quint32 time = quint32(t.hour()) << 11 | quint32(t.minute()) << 5 | quint32(t.second() / 2);
    return date << 16 | time;
}

bool SetFileDosDateTime(const QString& fileName, quint32 dosDateTime)
{
    const QDateTime when = DosDateToDateTime(dosDateTime);
    if (!when.isValid())
        return false;
    // Setting the time needs an open file; read-only leaves the contents alone.
    QFile file(platform::NativePath(fileName));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    return file.setFileTime(when, QFileDevice::FileModificationTime);
}

bool SetFileDateTime(const QString& fileName, const QDateTime& dateTime)
{
    // A date outside the DOS range becomes 0, which makes the call return false without touching
    // the file.
    return SetFileDosDateTime(fileName, DateTimeToDosDate(dateTime));
}

bool SetFileDateTime(const QString& fileName, quint32 dosDateTime)
{
    return SetFileDosDateTime(fileName, dosDateTime);
}

quint32 GetFileDosDateTime(const QString& fileName)
{
    const QString path = firstMatch(fileName);
    if (path.isEmpty())
        return 0;
    return DateTimeToDosDate(QFileInfo(path).lastModified().toUTC());
}

QDateTime GetFileDateTime(const QString& fileName)
{
    return DosDateToDateTime(GetFileDosDateTime(fileName));
}

namespace {

const QDate kDatetimeCalcDayZero(1899, 12, 30);
constexpr qint64 kDatetimeCalcMsPerDay = 86400000;

}  // namespace

double DateTimeToDays(const QDateTime& when)
{
    if (!when.isValid())
        return 0.0;
    const double days = double(kDatetimeCalcDayZero.daysTo(when.date()));
    const double fraction = double(when.time().msecsSinceStartOfDay()) / double(kDatetimeCalcMsPerDay);
    // Before day zero the time of day is subtracted: 1899-12-29 06:00 is -1.25, not -0.75.
    return days >= 0 ? days + fraction : days - fraction;
}

QDateTime DaysToDateTime(double days)
{
    if (!std::isfinite(days) || std::fabs(days) > 3e6)
        return QDateTime();
    double day = std::trunc(days);
    qint64 ms = std::llround(std::fabs(days - day) * double(kDatetimeCalcMsPerDay));
    // Rounding can reach a full day: 1.9999999999 gives 86400000 ms, which is carried to day 2 at
    // 00:00. Negative counts carry away from zero, to -2.
    if (ms >= kDatetimeCalcMsPerDay) {
        day += days < 0 ? -1 : 1;
        ms -= kDatetimeCalcMsPerDay;
    }
    return QDateTime(kDatetimeCalcDayZero.addDays(qint64(day)), QTime::fromMSecsSinceStartOfDay(int(ms)));
}
