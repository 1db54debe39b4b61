#include "editor/library/project/WebPageReferences.h"

#include <QStringList>

namespace {

// Tags whose references are listed, the attribute that holds the reference and whether its
// target is scanned as a page too. "@IMPORT URL(" takes the text inside the parentheses.
struct TWebTagRule {
    const char* start;
    const char* attribute;  // null: inside the parentheses
    bool scanAsPage;
};
constexpr TWebTagRule kWebTagRules[] = {
    {"EMBED ", "SRC", false},        {"IMG ", "SRC", false},         {"SCRIPT ", "SRC", false},
    {"STYLE ", "SRC", false},        {"FRAME ", "SRC", true},        {"IFRAME ", "SRC", true},
    {"A ", "HREF", true},            {"AREA ", "HREF", false},       {"INPUT ", "HREF", false},
    {"LINK ", "HREF", false},        {"BODY ", "BACKGROUND", false}, {"TABLE ", "BACKGROUND", false},
    {"TD ", "BACKGROUND", false},    {"TR ", "BACKGROUND", false},   {"@IMPORT URL(", nullptr, false},
    {"PARAM ", "VALUE", false},
};

// Line breaks become blanks and blanks around "=" and after "<" go, so tags read alike however
// they were typed. One pass of each replacement.
QString WebNormalised(QString text)
{
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    text.replace(QStringLiteral("  "), QStringLiteral(" "));
    text.replace(QStringLiteral("< "), QStringLiteral("<"));
    text.replace(QStringLiteral("= "), QStringLiteral("="));
    text.replace(QStringLiteral(" ="), QStringLiteral("="));
    return text;
}

QString WebWithoutComments(const QString& text)
{
    QString result;
    qsizetype at = 0;
    for (;;) {
        const qsizetype open = text.indexOf(QStringLiteral("<!--"), at);
        if (open < 0)
            break;
        result += text.mid(at, open - at);
        const qsizetype close = text.indexOf(QStringLiteral("-->"), open + 4);
        at = close < 0 ? open + 4 : close + 3;
    }
    return result + text.mid(at);
}

// Upper case character by character, so that positions in both texts stay the same.
QString WebUpperSameLength(const QString& text)
{
    QString upper = text;
    for (QChar& c : upper)
        c = c.toUpper();
    return upper;
}

// Where the tag that starts at from ends: its first ">" outside quotes (the text's end when none).
qsizetype WebTagEnd(const QString& text, qsizetype from)
{
    QChar quote;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i;
        }
    }
    return text.size();
}

// The value that starts at position at: quoted, inside parentheses, or up to a blank or ">".
QString WebValueAt(const QString& text, qsizetype at, bool parenthesised)
{
    if (at >= text.size())
        return {};
    const QChar first = text[at];
    if (first == u'"' || first == u'\'') {
        const qsizetype close = text.indexOf(first, at + 1);
        return close < 0 ? QString() : text.mid(at + 1, close - at - 1);
    }
    if (parenthesised) {
        const qsizetype close = text.indexOf(u')', at);
        return close < 0 ? QString() : text.mid(at, close - at);
    }
    const qsizetype blank = text.indexOf(u' ', at);
    const qsizetype gt = text.indexOf(u'>', at);
    qsizetype end = -1;
    if (blank >= 0 && gt >= 0)
        end = std::min(blank, gt);
    else
        end = blank >= 0 ? blank : gt;
    return end < 0 ? QString() : text.mid(at, end - at);
}

}  // namespace

std::vector<TWebReference> ExtractWebReferences(const QString& pageText)
{
    // Tags and attribute names are found in an upper-case copy; values are read from the text as
    // written, since names on this file system keep their letter case.
    const QString text = WebWithoutComments(WebNormalised(pageText));
    const QString upper = WebUpperSameLength(text);
    std::vector<TWebReference> references;
    qsizetype at = 0;
    for (;;) {
        const qsizetype lt = upper.indexOf(u'<', at);
        if (lt < 0)
            break;
        at = lt + 1;
        for (const TWebTagRule& rule : kWebTagRules) {
            const QString start = QLatin1String(rule.start);
            if (!QStringView(upper).mid(at).startsWith(start))
                continue;
            // The attribute is looked for within this tag only, so a tag without it cannot borrow
            // a later tag's value.
            const qsizetype tagEnd = WebTagEnd(upper, at);
            qsizetype valueAt = -1;
            if (rule.attribute) {
                const QString name = QLatin1String(rule.attribute) + u'=';
                const qsizetype afterName = upper.indexOf(u' ', at);
                const qsizetype found = upper.indexOf(name, afterName);
                if (found >= 0 && found < tagEnd)
                    valueAt = found + name.size();
            } else {
                valueAt = at + start.size();
            }
            if (valueAt >= 0) {
                const QString value = WebValueAt(text, valueAt, rule.attribute == nullptr).trimmed();
                if (!value.isEmpty())
                    references.push_back({value, rule.scanAsPage});
            }
            break;
        }
    }
    return references;
}

QString ResolveWebReference(const QString& pagePath, const QString& reference)
{
    QString ref = reference.trimmed();
    const qsizetype query = ref.indexOf(u'?');
    if (query >= 0)
        ref.truncate(query);
    const qsizetype anchor = ref.indexOf(u'#');
    if (anchor >= 0)
        ref.truncate(anchor);
    if (ref.isEmpty() || ref.contains(u':'))
        return {};
    ref.replace(u'\\', u'/');

    // A reference beginning with "/" starts at the root; any other at the page's folder.
    const bool absolutePage = pagePath.startsWith(u'/');
    QString page = pagePath;
    page.replace(u'\\', u'/');
    QStringList parts;
    if (!ref.startsWith(u'/')) {
        parts = page.split(u'/', Qt::SkipEmptyParts);
        if (!parts.isEmpty())
            parts.removeLast();  // the page's own name
    }
    for (const QString& part : ref.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty())
                return {};  // never above the root
            parts.removeLast();
            continue;
        }
        parts << part;
    }
    if (parts.isEmpty())
        return {};
    // "\" in front keeps a reference from the root with the media root; a page outside the media
    // root gives absolute paths of this file system.
    if (ref.startsWith(u'/'))
        return QStringLiteral("\\") + parts.join(u'\\');
    if (absolutePage)
        return QStringLiteral("/") + parts.join(u'/');
    return parts.join(u'\\');
}
