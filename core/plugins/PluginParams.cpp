/*
 * Packs bytes into text, three bytes to four symbols, and unpacks them again; bytes 1, 2, 3 form
 * 0x030201, whose six-bit groups from the lowest up are 1, 8, 48 and 0, giving "BIwA".
 */
#include "core/plugins/PluginParams.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";

}  // namespace

int PluginParamsSymbolValue(QChar symbol)
{
    // These ranges mirror kAlphabet, so the two must change together.
    const char16_t c = symbol.unicode();
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return 26 + (c - u'a');
    if (c >= u'0' && c <= u'9')
        return 52 + (c - u'0');
    if (c == u'+')
        return 62;
    if (c == u'-')
        return 63;
    return 64;
}

QString EncodePluginParams(const QByteArray& bytes)
{
    QString text;
    const qsizetype n = bytes.size();
    text.reserve((n / 3) * 4 + 4);
    for (qsizetype i = 0; i < n; i += 3) {
        const qsizetype left = n - i;
        quint32 v = quint8(bytes[i]);
        if (left > 1)
            v |= quint32(quint8(bytes[i + 1])) << 8;
        if (left > 2)
            v |= quint32(quint8(bytes[i + 2])) << 16;
        // A last group of one byte gives two symbols and one of two bytes gives three; 0xFF alone
        // becomes "-D".
        const int symbols = left >= 3 ? 4 : int(left) + 1;
        for (int k = 0; k < symbols; ++k)
            text += QLatin1Char(kAlphabet[(v >> (6 * k)) & 63]);
    }
    return text;
}

QByteArray DecodePluginParams(const QString& text)
{
    QByteArray bytes;
    const qsizetype n = text.size();
    bytes.reserve((n / 4) * 3 + 3);
    auto symbol = [&](qsizetype i) { return i < n ? PluginParamsSymbolValue(text[i]) : 64; };
    // A single symbol left over carries six bits, less than a byte, so the loop stops before it.
    for (qsizetype i = 0; i < n - 1; i += 4) {
        const int s0 = symbol(i), s1 = symbol(i + 1), s2 = symbol(i + 2), s3 = symbol(i + 3);
        if (s0 == 64 || s1 == 64)
            continue;
        bytes += char(quint8(s0 + 64 * (s1 & 3)));
        if (s2 != 64)
            bytes += char(quint8((s1 >> 2) + 16 * (s2 & 15)));
        if (s3 != 64)
            bytes += char(quint8((s2 >> 4) + 4 * s3));
    }
    return bytes;
}
