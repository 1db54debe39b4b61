/*
 * Converts text to and from the bytes of a numbered Windows code page, and looks up the page
 * number for a charset name in the registry. Both directions go through iconv with UTF-8 as the
 * go-between: the number becomes an iconv name, a converter is opened, and one shared loop runs
 * the text through it, replacing what cannot be converted instead of failing. A page that iconv
 * does not know is treated as UTF-8. A plain search-and-replace helper stands apart from this.
 */
#include "text/CodePageTranslation.h"

#include "platform/settings/Registry.h"

#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

constexpr uint32_t kSystemAnsiCodePage = 65001;

// The iconv name of a Windows code page number.
QByteArray iconvName(uint32_t cp)
{
    switch (cp) {
    case 65001: return "UTF-8";
    case 65000: return "UTF-7";
    // The byte order is part of the name, so iconv writes no byte order mark of its own.
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 12000: return "UTF-32LE";
    case 12001: return "UTF-32BE";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 28600: return "ISO-8859-10";
    case 28601: return "ISO-8859-11";
    case 28603: return "ISO-8859-13";
    case 28604: return "ISO-8859-14";
    case 28605: return "ISO-8859-15";
    case 28606: return "ISO-8859-16";
    case 38598: return "ISO-8859-8";
    case 20932:
    case 51932: return "EUC-JP";
    case 50220:
    case 50221:
    case 50222: return "ISO-2022-JP";
    case 50225: return "ISO-2022-KR";
    case 20936:
    case 51936: return "EUC-CN";
    case 54936: return "GB18030";
    case 51949: return "EUC-KR";
    case 1361: return "JOHAB";
    case 10000: return "MACINTOSH";
    case 10007: return "MAC-CYRILLIC";
    default: break;
    }
    // The last digit is the part number: 28592 - 28590 gives ISO-8859-2.
    if (cp >= 28591 && cp <= 28599)
        return "ISO-8859-" + QByteArray::number(cp - 28590);
    // Any other number gets a name too, so an unknown page shows only when iconv_open refuses it
    // in the callers.
    return "CP" + QByteArray::number(cp);  // 437, 850, 866, 874, 932, 936, 949, 950, 1250..1258...
}

// Converts all of in through cd. Input it cannot take (one unit, as long as skip says) is
// replaced: with viaCd the replacement is itself converted through cd, so a stateful target
// (ISO-2022-JP) stays in step; otherwise its bytes are appended as they are.
template <typename Skip>
QByteArray convert(iconv_t cd, const QByteArray& in, const QByteArray& replacement, bool viaCd, Skip skip)
{
    // Only a first guess at the size; grow makes room when iconv reports E2BIG. Growing may move
    // the buffer, so dst is worked out anew from used in each round.
    QByteArray out(in.size() * 4 + 32, Qt::Uninitialized);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    size_t used = 0;
    auto grow = [&] { out.resize(out.size() * 2 + 32); };
    for (;;) {
        char* dst = out.data() + used;
        size_t dstLeft = size_t(out.size()) - used;
        const bool flushing = srcLeft == 0;  // the last round writes a stateful target's reset
        const size_t rc = flushing ? ::iconv(cd, nullptr, nullptr, &dst, &dstLeft)
                                   : ::iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        used = size_t(dst - out.data());
        // Success with input used up leads to one more round, the flush, and only that ends the
        // loop; empty input goes straight to it.
        if (rc != size_t(-1)) {
            if (flushing)
                break;
            continue;
        }
        // iconv has already moved src and srcLeft past what it converted, and used counts what it
        // wrote, so the next round carries on from there.
        if (errno == E2BIG) {
            grow();
            continue;
        }
        if (flushing)
            break;
        // EILSEQ, or EINVAL for a sequence cut short at the end.
        if (viaCd) {
            // used moves only on the last try, so a retry after growing writes the replacement
            // from its start again. An error other than E2BIG is not retried.
            for (;;) {
                char* r = const_cast<char*>(replacement.constData());
                size_t rLeft = size_t(replacement.size());
                dst = out.data() + used;
                dstLeft = size_t(out.size()) - used;
                const size_t rrc = ::iconv(cd, &r, &rLeft, &dst, &dstLeft);
                if (rrc == size_t(-1) && errno == E2BIG) {
                    grow();
                    continue;
                }
                used = size_t(dst - out.data());
                break;
            }
        } else {
            while (size_t(out.size()) - used < size_t(replacement.size()))
                grow();
            memcpy(out.data() + used, replacement.constData(), size_t(replacement.size()));
            used += size_t(replacement.size());
        }
        // skip must return at least 1, or the loop would meet the same bad input for ever; the min
        // keeps src inside the input.
        const size_t n = std::min(srcLeft, skip(src, srcLeft));
        src += n;
        srcLeft -= n;
    }
    out.resize(qsizetype(used));
    return out;
}

size_t utf8Length(const char* p, size_t left)
{
    const uchar c = uchar(*p);
    // The lead byte gives the length, so a character the target lacks is replaced as a whole: the
    // euro sign (E2 82 AC) counts 3 bytes and becomes one "?", not three.
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return std::max<size_t>(1, std::min(n, left));
}

}  // namespace

// Returns 0 when the name is not found; an empty name counts as UTF-8.
uint32_t CodePageFromCharset(const QString& name)
{
    QString charset = name.trimmed();
    if (charset.isEmpty() || charset.compare(QLatin1String("UTF-8"), Qt::CaseInsensitive) == 0)
        return 65001;
    if (charset.compare(QLatin1String("UTF-7"), Qt::CaseInsensitive) == 0)
        return 65000;
    platform::Registry reg(platform::RootKey::HKEY_CLASSES_ROOT);
    const QString base = QStringLiteral("\\Mime\\Database\\Charset");
    if (!reg.KeyExists(base))
        return 0;
    // Aliases may chain; a loop in the table must not hang the caller.
    for (int hops = 0; hops < 16; ++hops) {
        // Checked on each hop, since an alias read from the table becomes the next key name; a
        // backslash in it would lead to a deeper key.
        if (charset.isEmpty() || charset.contains(u'\\') || !reg.OpenKeyReadOnly(base + u'\\' + charset))
            return 0;
        if (reg.ValueExists(QStringLiteral("AliasForCharset"))) {
            charset = reg.ReadString(QStringLiteral("AliasForCharset")).trimmed();
            continue;
        }
        // The exact encoding first: the script family's code page ("Codepage") would read
        // koi8-r or iso-8859-2 text as windows-1251 or -1250 and garble it.
        if (reg.GetDataType(QStringLiteral("InternetEncoding")) == platform::RegDataType::rdInteger)
            return uint32_t(reg.ReadInteger(QStringLiteral("InternetEncoding")));
        return uint32_t(reg.ReadInteger(QStringLiteral("Codepage")));
    }
    return 0;
}

QByteArray WideToCodePage(uint32_t codePage, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    if (codePage == kSystemAnsiCodePage)
        return utf8;
    const iconv_t cd = ::iconv_open(iconvName(codePage).constData(), "UTF-8");
    if (cd == iconv_t(-1))
        return utf8;
    const QByteArray out = convert(cd, utf8, "?", true, utf8Length);
    ::iconv_close(cd);
    return out;
}

QString CodePageToWide(uint32_t codePage, const QByteArray& bytes)
{
    if (codePage == kSystemAnsiCodePage)
        return QString::fromUtf8(bytes);
    const iconv_t cd = ::iconv_open("UTF-8", iconvName(codePage).constData());
    if (cd == iconv_t(-1))
        return QString::fromUtf8(bytes);
    // The output is UTF-8, so U+FFFD goes in as ready bytes. Only one byte is skipped, as the
    // length of a bad sequence is not known for every page.
    const QByteArray out = convert(cd, bytes, "\xEF\xBF\xBD", false, [](const char*, size_t) { return size_t(1); });
    ::iconv_close(cd);
    return QString::fromUtf8(out);
}

QString AnsiBytesToWide(const QByteArray& bytes)
{
    // Stateless makes a sequence cut short at the end count as an error. The bytes 63 61 66 E9
    // therefore fail as UTF-8 and are all read again as 1252, giving "café".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    return utf8.hasError() ? CodePageToWide(1252, bytes) : text;
}

QString WideReplaceText(const QString& text, const QString& oldPattern, const QString& newPattern, unsigned flags)
{
    // QString::replace would find an empty pattern between all characters and insert newPattern
    // there.
    if (oldPattern.isEmpty())
        return text;
    const Qt::CaseSensitivity cs = (flags & wrIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString out = text;
    if (flags & wrReplaceAll)
        return out.replace(oldPattern, newPattern, cs);
    // Without wrReplaceAll only the first match changes: X to Y in "aXbX" gives "aYbX".
    const qsizetype at = out.indexOf(oldPattern, 0, cs);
    if (at >= 0)
        out.replace(at, oldPattern.size(), newPattern);
    return out;
}
