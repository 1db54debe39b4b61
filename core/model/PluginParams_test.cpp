// The text form of plug-in settings: exact symbols, round trips of every length, and what
// decoding does with damaged text.
#include "core/model/PluginParams.h"

#include <gtest/gtest.h>

TEST(PluginParams, EncodesLowBitsFirstWithoutPadding)
{
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray(), ""},
        // 0x01: v = 1 -> symbols 1, 0
        {QByteArray("\x01", 1), "BA"},
        // 0xFF 0xFF: v = 65535 -> 63, 63, 15
        {QByteArray("\xFF\xFF", 2), "--P"},
        // 0xFF 0xFF 0xFF -> four symbols of 63
        {QByteArray("\xFF\xFF\xFF", 3), "----"},
        // "abc": v = 0x636261 -> 33, 9, 54, 24
        {QByteArray("abc"), "hJ2Y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodePluginParams(c.bytes), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(DecodePluginParams(c.text), c.bytes) << c.text.toStdString();
    }
}

TEST(PluginParams, EveryByteValueAndLengthRoundTrips)
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes += char(i);
    for (int length = 0; length <= 10; ++length) {
        const QByteArray part = bytes.mid(250 - length, length);
        EXPECT_EQ(DecodePluginParams(EncodePluginParams(part)), part) << length;
    }
    const QString text = EncodePluginParams(bytes);
    EXPECT_EQ(text.size(), 342);  // 85 groups of four and one of two symbols
    EXPECT_EQ(DecodePluginParams(text), bytes);
    for (QChar c : text)
        EXPECT_LT(PluginParamsSymbolValue(c), 64);
}

TEST(PluginParams, DamagedTextDecodesWhatIsLeft)
{
    struct Case {
        const char* text;
        QByteArray bytes;
    } cases[] = {
        {"hJ2YB", QByteArray("abc")},         // a lone last symbol is ignored
        {"==2YhJ2Y", QByteArray("abc")},      // a group without its first two symbols gives nothing
        {"hJ=Y", QByteArray("a")},            // a missing third symbol ends the group
        {"hJ2", QByteArray("ab")},            // a missing fourth symbol too
        {"h*2Y", QByteArray()},               // symbols outside the alphabet count as missing
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodePluginParams(QString::fromLatin1(c.text)), c.bytes) << c.text;
    EXPECT_EQ(PluginParamsSymbolValue(QLatin1Char('=')), 64);
    EXPECT_EQ(PluginParamsSymbolValue(QLatin1Char('/')), 64);
    EXPECT_EQ(PluginParamsSymbolValue(QChar(0x0410)), 64);
}
