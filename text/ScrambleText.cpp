#include "text/ScrambleText.h"

#include <QByteArray>

namespace {

// Every program that reads or writes scrambled settings uses these four bytes.
constexpr quint8 kScrambleKey[4] = {0x5A, 0xC3, 0x17, 0x8E};

quint8 keyed(quint8 byte, qsizetype position)
{
    return byte ^ kScrambleKey[(position + 1) % 4];
}

int letterValue(QChar c)
{
    return c >= u'A' && c <= u'P' ? c.unicode() - u'A' : -1;
}

}  // namespace

QString UnscrambleText(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size() / 2);
    for (qsizetype i = 0; i + 1 < text.size(); i += 2) {
        const int high = letterValue(text[i]);
        const int low = letterValue(text[i + 1]);
        // The key follows the pair's own position, so a damaged pair costs exactly its byte
        // instead of shifting the key under every byte after it.
        if (high >= 0 && low >= 0)
            bytes += char(keyed(quint8(high * 16 + low), i / 2));
    }
    return QString::fromUtf8(bytes);
}

QString ScrambleText(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 2);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = keyed(quint8(bytes[i]), i);
        out += QChar(char16_t(u'A' + (b >> 4)));
        out += QChar(char16_t(u'A' + (b & 0x0F)));
    }
    return out;
}
