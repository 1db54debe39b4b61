#include "scripts/ScriptGroupFile.h"

namespace {

constexpr char kSfsQuote = char(176);
constexpr char kSfsLess = char(197);
constexpr char kSfsGreater = char(252);

// Length of the UTF-8 character starting at bytes[i], 0 when none starts there.
int SfsUtf8Length(const QByteArray& bytes, int i)
{
    const auto at = [&](int k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b = at(i);
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    if (at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (int k = 2; k < length; ++k) {
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    }
    return length;
}

QByteArray SfsTrim(const QByteArray& line)
{
    int from = 0;
    int to = line.size();
    while (from < to && static_cast<unsigned char>(line[from]) <= ' ')
        ++from;
    while (to > from && static_cast<unsigned char>(line[to - 1]) <= ' ')
        --to;
    return line.mid(from, to - from);
}

// Reads a flag: "-1" (as the writer writes it) or a true Boolean word for a script entry, "0" or
// a false one for a group. Any other number says nothing sure: a group taken for a script would
// have groups and scripts hang below a script.
bool SfsReadFlag(const QByteArray& text, bool& flag)
{
    bool ok = false;
    const long long number = text.trimmed().toLongLong(&ok);
    if (ok) {
        if (number != -1 && number != 0)
            return false;
        flag = number != 0;
        return true;
    }
    const QByteArray word = text.trimmed().toLower();
    if (word == "true") {
        flag = true;
        return true;
    }
    if (word == "false") {
        flag = false;
        return true;
    }
    return false;
}

// A character reference "&#" decimal ";" at bytes[i]: its character goes to out and i moves past
// it. Anything else (a plain "&", a number that is no character) is left for the caller.
bool SfsReadReference(const QByteArray& bytes, int& i, QString& out)
{
    int k = i + 2;
    if (k >= bytes.size() || bytes[i + 1] != '#')
        return false;
    char32_t code = 0;
    const int digitsFrom = k;
    while (k < bytes.size() && bytes[k] >= '0' && bytes[k] <= '9' && k - digitsFrom < 7)
        code = code * 10 + char32_t(bytes[k++] - '0');
    if (k == digitsFrom || k >= bytes.size() || bytes[k] != ';' || code == 0 || code > 0x10FFFF
        || (code >= 0xD800 && code <= 0xDFFF))
        return false;
    out += QString::fromUcs4(&code, 1);
    i = k + 1;
    return true;
}

}  // namespace

QByteArray EncodeGroupName(const QString& name)
{
    QByteArray out;
    QChar previous;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        const char16_t u = c.unicode();
        // Written as a character reference: a quote right after "<" (whose two escape bytes would
        // read as the letter U+0170), control characters (a line break would split the line), and
        // a "&" that would otherwise start a reference of its own.
        const bool reference = u < 0x20 || (u == '"' && previous == u'<')
            || (u == '&' && i + 1 < name.size() && name[i + 1] == u'#');
        if (reference)
            out += "&#" + QByteArray::number(int(u)) + ';';
        else if (u == '"')
            out += kSfsQuote;
        else if (u == '<')
            out += kSfsLess;
        else if (u == '>')
            out += kSfsGreater;
        else if (c.isHighSurrogate() && i + 1 < name.size())
            out += name.mid(i++, 2).toUtf8();
        else
            out += QString(c).toUtf8();
        previous = c;
    }
    return out;
}

QString DecodeGroupName(const QByteArray& bytes)
{
    QString out;
    for (int i = 0; i < bytes.size();) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == '&' && SfsReadReference(bytes, i, out))
            continue;
        if (b < 0x80) {
            out += QChar(b);
            ++i;
            continue;
        }
        if (const int length = SfsUtf8Length(bytes, i)) {
            out += QString::fromUtf8(bytes.mid(i, length));
            i += length;
            continue;
        }
        // The escapes match either case of the letter they were in the old 8-bit code page.
        switch (b) {
        case 176: out += QLatin1Char('"'); break;
        case 197: case 229: out += QLatin1Char('<'); break;
        case 252: case 220: out += QLatin1Char('>'); break;
        default: out += QChar(b); break;
        }
        ++i;
    }
    return out;
}

QByteArray ScriptGroupFileLine(const TScriptGroupLine& node)
{
    return " <node><name parent=\"" + EncodeGroupName(node.parent) + "\" image=\"" + QByteArray::number(node.icon)
        + "\" folder=\"" + (node.isScript ? "-1" : "0") + "\">" + EncodeGroupName(node.name) + "</name></node>";
}

std::vector<TScriptGroupLine> ParseScriptGroupFile(const QByteArray& text)
{
    std::vector<TScriptGroupLine> nodes;
    for (const QByteArray& raw : text.split('\n')) {
        QByteArray line = SfsTrim(raw);
        if (line.left(5).toLower() != "<node")
            continue;
        TScriptGroupLine node;
        int at = line.indexOf('"');
        if (at < 0)
            continue;
        line = line.mid(at + 1);
        // Each attribute is looked for after the closing quote of the one before, so that a
        // parent name ending in "=" (a group "Totals=") is not taken for the next attribute.
        at = line.indexOf('"');
        if (at < 0)
            continue;
        node.parent = DecodeGroupName(line.left(at));
        line = line.mid(at + 1);
        at = line.indexOf("=\"");
        if (at < 0)
            continue;
        line = line.mid(at + 2);
        at = line.indexOf('"');
        bool iconOk = false;
        node.icon = line.left(at).trimmed().toInt(&iconOk);
        if (!iconOk)
            node.icon = 2;
        if (at < 0)
            continue;
        line = line.mid(at + 1);
        at = line.indexOf("=\"");
        if (at < 0)
            continue;
        line = line.mid(at + 2);
        at = line.indexOf('"');
        // A line that cannot tell a script from a group is left out; its script, if any, comes
        // back under "Ungrouped".
        if (at < 0 || !SfsReadFlag(line.left(at), node.isScript))
            continue;
        line = line.mid(at + 1);
        at = line.indexOf('>');
        if (at < 0)
            continue;
        line = line.mid(at + 1);
        const int end = line.indexOf('<');
        node.name = DecodeGroupName(end < 0 ? line : line.left(end));
        nodes.push_back(node);
    }
    return nodes;
}
