/*
 * Turns a date and time into text by walking a pattern once from left to right, consuming a run of
 * equal letters, a designator, a quoted stretch or a single character per step. Two facts outlive
 * a step: whether the pattern holds a 12-hour designator, settled before the walk, and whether an
 * hour came just before, which decides if "m" means minutes or month. Short dates, long times and
 * their combination are separate functions that the pattern walk also calls. Names and separators
 * come from the locale passed in.
 */
#include "core/lang/DateTimeFormat.h"

namespace lang {

namespace {

// The first separator character of a locale format, or the fallback when it has none.
QChar SeparatorOf(const QString& format, QChar fallback)
{
    // Letters, spaces, commas and text in single quotes are passed over, so "dd.MM.yy" gives '.'
    // and "h:mm AP" gives ':'.
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && !c.isLetter() && !c.isSpace() && c != u',')
            return c;
    }
    return fallback;
}

// The long time format without the time-zone field, which the system's long time never shows.
QString LongTimeFormat(const QLocale& locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        // Quote marks are copied along with the text they enclose, so the result is still a valid
        // format for QLocale. Dropping the zone from "HH:mm:ss t" leaves a space at the end, which
        // the final trim removes.
        if (quoted || c != u't')
            out += c;
    }
    return out.trimmed();
}

// A value wider than the width is not cut: Pad(2026, 2) gives "2026". The two-digit year therefore
// takes the remainder by 100 first.
QString Pad(int value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

bool StartsWithNoCase(const QString& text, qsizetype at, const char* word)
{
    return text.mid(at).startsWith(QLatin1String(word), Qt::CaseInsensitive);
}

// Whether a 12-hour designator follows position at, which makes every hour of the pattern 12-hour.
bool HasDesignator(const QString& pattern)
{
    bool quoted = false;
    QChar quote;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        // Inside quotes nothing counts but the mark that opened them, so "hh 'am/pm'" stays on the
        // 24-hour clock. An unclosed quote hides the rest of the pattern, just as the formatter
        // treats that rest as literal text.
        if (quoted) {
            if (c == quote)
                quoted = false;
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quoted = true;
            quote = c;
        } else if (StartsWithNoCase(pattern, i, "am/pm") || StartsWithNoCase(pattern, i, "a/p")
                   || StartsWithNoCase(pattern, i, "ampm")) {
            return true;
        }
    }
    return false;
}

}  // namespace

QString ShortDateText(const QDate& date, const QLocale& locale)
{
    return locale.toString(date, locale.dateFormat(QLocale::ShortFormat));
}

QString LongTimeText(const QTime& time, const QLocale& locale)
{
    return locale.toString(time, LongTimeFormat(locale));
}

QString DateTimeText(const QDateTime& when, const QLocale& locale)
{
    const QString date = ShortDateText(when.date(), locale);
    // The comparison includes milliseconds, so one millisecond past midnight already brings the
    // time back.
    if (when.time() == QTime(0, 0))
        return date;
    return date + u' ' + LongTimeText(when.time(), locale);
}

QString FormatDateTimePattern(const QString& pattern, const QDateTime& when, const QLocale& locale)
{
    const QDate date = when.date();
    const QTime time = when.time();
    // Must be known before the walk starts: in "hh ampm" the hour is written before the designator
    // is reached.
    const bool twelveHour = HasDesignator(pattern);
    const QChar dateSeparator = SeparatorOf(locale.dateFormat(QLocale::ShortFormat), u'/');
    const QChar timeSeparator = SeparatorOf(locale.timeFormat(QLocale::ShortFormat), u':');

    QString out;
    bool afterHour = false;
    qsizetype i = 0;
    const qsizetype n = pattern.size();
    // Counts equal letters from the current i, which is captured by reference, ignoring case: "Dd"
    // is one run of two. It does not move i, so the caller has to add the count.
    auto run = [&](QChar letter) {
        qsizetype count = 0;
        while (i + count < n && pattern.at(i + count).toLower() == letter)
            ++count;
        return count;
    };
    // Each branch has to advance i by at least one, or the loop would not end.
    while (i < n) {
        const QChar c = pattern.at(i);
        const QChar lower = c.toLower();
        if (c == u'\'' || c == u'"') {
            const qsizetype close = pattern.indexOf(c, i + 1);
            // Without a closing mark the literal reaches to the end of the pattern, and i then
            // becomes n + 1, which ends the loop. An empty pair of quotes adds nothing. The hour
            // flag is left alone, so "hh'x'mm" still gives minutes.
            const qsizetype end = close < 0 ? n : close;
            out += pattern.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (lower == u'd') {
            const qsizetype count = run(u'd');
            switch (count) {
            case 1: out += QString::number(date.day()); break;
            case 2: out += Pad(date.day(), 2); break;
            case 3: out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat); break;
            case 4: out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat); break;
            case 5: out += ShortDateText(date, locale); break;
            default: out += locale.toString(date, QLocale::LongFormat); break;
            }
            i += count;
            afterHour = false;
        } else if (lower == u'm') {
            const qsizetype count = run(u'm');
            // The flag survives separators and other copied characters, so "hh:mm" at 09:04 gives
            // "09:04", while the "mm" of "dd/mm" finds it cleared and gives the month. Three or
            // more letters name the month even after an hour.
            if (afterHour && count <= 2) {
                out += count == 1 ? QString::number(time.minute()) : Pad(time.minute(), 2);
            } else {
                switch (count) {
                case 1: out += QString::number(date.month()); break;
                case 2: out += Pad(date.month(), 2); break;
                case 3: out += locale.monthName(date.month(), QLocale::ShortFormat); break;
                default: out += locale.monthName(date.month(), QLocale::LongFormat); break;
                }
            }
            i += count;
            afterHour = false;
        } else if (lower == u'y') {
            const qsizetype count = run(u'y');
            // For 2026, "yy" gives 2026 % 100 = 26; three or more letters give the full year,
            // padded to four digits.
            out += count <= 2 ? Pad(date.year() % 100, 2) : Pad(date.year(), 4);
            i += count;
            afterHour = false;
        } else if (lower == u'h') {
            const qsizetype count = run(u'h');
            int hour = time.hour();
            if (twelveHour) {
                // Hour 21 becomes 9. Hours 0 and 12 both leave 0, which a 12-hour clock writes as
                // 12.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += count == 1 ? QString::number(hour) : Pad(hour, 2);
            i += count;
            afterHour = true;
        } else if (lower == u'n' || lower == u's') {
            const qsizetype count = run(lower);
            const int value = lower == u'n' ? time.minute() : time.second();
            out += count == 1 ? QString::number(value) : Pad(value, 2);
            i += count;
            afterHour = false;
        } else if (lower == u'z') {
            const qsizetype count = run(u'z');
            out += count == 1 ? QString::number(time.msec()) : Pad(time.msec(), 3);
            i += count;
        } else if (lower == u't') {
            const qsizetype count = run(u't');
            out += count == 1 ? locale.toString(time, locale.timeFormat(QLocale::ShortFormat))
                              : LongTimeText(time, locale);
            i += count;
            afterHour = false;
        } else if (lower == u'c') {
            out += DateTimeText(when, locale);
            ++i;
            afterHour = false;
        } else if (lower == u'a' && StartsWithNoCase(pattern, i, "ampm")) {
            out += time.hour() < 12 ? locale.amText() : locale.pmText();
            i += 4;
        } else if (lower == u'a' && StartsWithNoCase(pattern, i, "am/pm")) {
            // Written in the case of the pattern's own "am"/"pm".
            const QString am = pattern.mid(i, 2);
            // In "am/pm" the second half starts three characters in, past the slash, so "AM/pm"
            // gives "AM" in the morning and "pm" from noon on.
            const QString pm = pattern.mid(i + 3, 2);
            out += time.hour() < 12 ? am : pm;
            i += 5;
        } else if (lower == u'a' && StartsWithNoCase(pattern, i, "a/p")) {
            out += time.hour() < 12 ? pattern.at(i) : pattern.at(i + 2);
            i += 3;
        } else if (c == u'/') {
            // Outside quotes a slash stands for the locale's own separator: "dd/mm" becomes
            // "05.03" where the short date uses dots. Quoted slashes were consumed earlier and
            // stay as they are.
            out += dateSeparator;
            ++i;
        } else if (c == u':') {
            out += timeSeparator;
            ++i;
        } else {
            // Also takes an "a" that begins none of the designators, as well as spaces and
            // punctuation. The hour flag is kept, which is what lets "hh mm" read as hour and
            // minutes.
            out += c;
            ++i;
        }
    }
    return out;
}

}  // namespace lang
