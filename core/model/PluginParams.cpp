/*
 * Packs bytes into text and back in groups of three: both directions treat a group as one number,
 * first byte lowest, cut into six-bit symbols. The symbol table and the range tests that invert it
 * must stay in step.
 */
#include "core/model/PluginParams.h"

namespace {
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-";
}

int PluginParamsSymbolValue(QChar symbol)
{
    const ushort c = symbol.unicode();
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '-')
        return 63;
    return 64;
}

QString EncodePluginParams(const QByteArray& bytes)
{
    QString text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const qsizetype n = std::min<qsizetype>(3, bytes.size() - i);
        quint32 v = 0;
        for (qsizetype k = 0; k < n; ++k)
            v |= quint32(quint8(bytes[i + k])) << (8 * k);
        // One byte needs two symbols, two bytes three, three bytes four.
        for (qsizetype k = 0; k <= n; ++k)
            text += QLatin1Char(kAlphabet[(v >> (6 * k)) & 63]);
    }
    return text;
}

QByteArray DecodePluginParams(const QString& text)
{
    QByteArray bytes;
    const qsizetype length = text.size();
    bytes.reserve(length * 3 / 4 + 3);
    auto symbol = [&](qsizetype i) { return i < length ? PluginParamsSymbolValue(text[i]) : 64; };
    // A group needs two symbols to hold a byte. The length is signed, so empty text gives a limit
    // of -1 and no turn.
    for (qsizetype i = 0; i < length - 1; i += 4) {
        const int s0 = symbol(i), s1 = symbol(i + 1), s2 = symbol(i + 2), s3 = symbol(i + 3);
        if (s0 == 64 || s1 == 64)
            continue;
        // Six bits come from s0 and two from s1, whose other four start the next byte: "BA" gives
        // 1 + 64 * 0 = 1.
        bytes += char(s0 + 64 * (s1 & 3));
        if (s2 != 64) {
            bytes += char((s1 >> 2) + 16 * (s2 & 15));
            if (s3 != 64)
                bytes += char((s2 >> 4) + 4 * s3);
        }
    }
    return bytes;
}
