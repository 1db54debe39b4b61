/*
 * Converts play lengths to text and stored number texts to 64-bit values, and compares texts apart
 * from their line ends. The functions share no state and report bad input through their return
 * value.
 */
#include "core/model/base/TextConversions.h"

QString FormatDurationText(qint64 seconds)
{
    if (seconds <= 0)
        return QStringLiteral("Unknown");
    // 3725 gives 1, then 62 % 60 = 2, then 5: "01:02:05". Two is only the least width, so 360000
    // gives "100:00:00".
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

bool SameLines(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    QString left = a, right = b;
    left.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    right.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return left == right;
}

qint64 ParseInt64Text(const QString& text)
{
    // Trims every control character and the blank from both ends, not only white space.
    qsizetype from = 0, to = text.size();
    while (from < to && text[from].unicode() <= u' ')
        ++from;
    while (to > from && text[to - 1].unicode() <= u' ')
        --to;
    const QStringView s = QStringView(text).mid(from, to - from);
    if (s.isEmpty())
        return -1;
    if (s[0] == u'-') {
        // Only plain decimal digits after the sign.
        if (s.size() < 2)
            return -1;
        for (QChar c : s.mid(1))
            if (c < u'0' || c > u'9')
                return -1;
        bool ok = false;
        const qint64 value = s.toLongLong(&ok, 10);
        return ok ? value : -1;
    }
    quint64 value = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return -1;
        // Unsigned, because its overflow is defined to wrap, whereas signed overflow is undefined:
        // 18446744073709551616 ends as 0.
        value = value * 10 + quint64(c.unicode() - u'0');
    }
    return qint64(value);
}
