#pragma once
// Date-time patterns of page texts ("dd/mm/yyyy hh:nn:ss", "dddd", "hh ampm"...), formatted with a
// locale's names, separators and short date and long time formats.
//
//   d dd ddd dddd ddddd dddddd   day, two-digit day, short and long weekday, short and long date
//   m mm mmm mmmm                month likewise; right after an hour "m"/"mm" are minutes
//   yy yyyy                      two- and four-digit year
//   h hh n nn s ss z zzz         hour, minute, second, millisecond
//   t tt c                       short time, long time, short date and long time
//   am/pm a/p ampm               12-hour clock with a designator ("ampm" takes the locale's)
//   / :                          the locale's date and time separators
//   '...' "..."                  literal text
// Letters are matched without regard to case; any other character is copied.

#include <QDateTime>
#include <QLocale>
#include <QString>

namespace lang {

QString FormatDateTimePattern(const QString& pattern, const QDateTime& when, const QLocale& locale);

// The locale's short date ("_date").
QString ShortDateText(const QDate& date, const QLocale& locale);
// The locale's long time ("_time").
QString LongTimeText(const QTime& time, const QLocale& locale);
// Short date, a space and the long time, the time left out at exactly midnight ("_now", "c").
QString DateTimeText(const QDateTime& when, const QLocale& locale);

}  // namespace lang
