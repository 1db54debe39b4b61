/*
 * Pins down the text form of plug-in parameters: three bytes become four symbols of six bits each,
 * and decoding turns them back. A table of fixed pairs checks both directions, a sweep over
 * lengths 0 to 256 checks the round trip, and damaged texts show what the decoder drops.
 */
#include "core/plugins/PluginParams.h"

#include <gtest/gtest.h>

namespace {

TEST(PluginParams, EncodesThreeBytesAsFourSymbolsLowestBitsFirst)
{
    // The byte 97 of "a" has 33 in its low six bits, which is 'h', and 1 in the two bits left
    // over, which is 'B'. The zero bytes are given with a length because a plain literal would end
    // at the first of them.
    struct Case {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {"", ""},
        {"abc", "hJ2Y"},
        {"a", "hB"},     // one byte: two symbols
        {"ab", "hJG"},   // two bytes: three symbols
        {"abca", "hJ2YhB"},
        {QByteArray("\xFF\xFF\xFF", 3), "----"},
        {QByteArray("\0\0\0", 3), "AAAA"},
        {QByteArray("\xFB\xFF", 2), "7-P"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodePluginParams(c.bytes), c.text) << c.bytes.toHex().constData();
        EXPECT_EQ(DecodePluginParams(c.text), c.bytes) << c.text.toStdString();
    }
}

TEST(PluginParams, EveryRunDecodesBackToItsBytes)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all += char(i);
    for (int length = 0; length <= 256; ++length) {
        const QByteArray bytes = all.left(length);
        const QString text = EncodePluginParams(bytes);
        // A rest of one byte takes two symbols and a rest of two takes three: 256 bytes are 85
        // groups and one byte, so 340 + 2 = 342 symbols.
        EXPECT_EQ(text.size(), (length / 3) * 4 + (length % 3 ? length % 3 + 1 : 0)) << length;
        EXPECT_EQ(DecodePluginParams(text), bytes) << length;
    }
}

TEST(PluginParams, SymbolsOutsideTheAlphabetAreWorthSixtyFourAndSkipTheirGroup)
{
    struct Case {
        QChar symbol;
        int value;
    } values[] = {{u'A', 0}, {u'Z', 25}, {u'a', 26}, {u'z', 51}, {u'0', 52}, {u'9', 61}, {u'+', 62}, {u'-', 63},
                  {u'=', 64}, {u'/', 64}, {u' ', 64}, {QChar(0xE9), 64}};
    for (const Case& c : values)
        EXPECT_EQ(PluginParamsSymbolValue(c.symbol), c.value) << int(c.symbol.unicode());

    struct Text {
        QString text;
        QByteArray bytes;
    } texts[] = {
        {"*J2YhJ2Y", "abc"},   // unknown first symbol: the group gives nothing
        {"h=2YhJ2Y", "abc"},   // unknown second symbol
        {"hJ2=", "ab"},        // unknown fourth: the third byte is missing
        {"hJ2Yh", "abc"},      // a final single symbol is ignored
        {"h", ""},
    };
    for (const Text& t : texts)
        EXPECT_EQ(DecodePluginParams(t.text), t.bytes) << t.text.toStdString();
}

}  // namespace
