#include "text/CodePageTranslation.h"

#include "platform/settings/Registry.h"

#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

}  // namespace

TEST(CodePageTranslation, ConvertsBothWaysInCommonCodePages)
{
    const struct { uint32_t cp; const char* text; const char* bytes; } cases[] = {
        {1252, "caf\xC3\xA9 \xE2\x82\xAC\xC5\xBD\xE2\x80\x9C", "636166e92080 8e93"},  // é € Ž “
        {1251, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\x81", "cff0e8e2e5f220a8"},   // Привет Ё
        {932, "\xE6\x97\xA5\xE6\x9C\xAC a\xEF\xBD\xB1", "93fa967b2061b1"},                  // 日本 a ｱ (half-width)
        {65001, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "c3a9e282acf09f9880"},             // é € and a non-BMP character
        {1200, "A\xE2\x82\xAC", "4100ac20"},
        {20866, "\xD0\x9F\xD1\x80", "f0d2"},                                                // koi8-r
        {65000, "\xE2\x82\xAC" "a", "2b494b772d61"},                                         // UTF-7: +IKw-a
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        QByteArray bytes = QByteArray(c.bytes).replace(' ', "");
        bytes = QByteArray::fromHex(bytes);
        EXPECT_EQ(WideToCodePage(c.cp, text).toHex(), bytes.toHex()) << c.cp;
        EXPECT_EQ(CodePageToWide(c.cp, bytes), text) << c.cp;
    }
}

TEST(CodePageTranslation, ReplacesWhatCannotConvertAndFallsBackToUtf8)
{
    // A character the code page lacks becomes "?", and the rest still converts.
    EXPECT_EQ(WideToCodePage(1252, QString::fromUtf8("a\xD0\x96" "b\xE6\x97\xA5")), QByteArray("a?b?"));
    EXPECT_EQ(WideToCodePage(1251, QString::fromUtf8("\xC3\xA9")), QByteArray("?"));
    // A stateful code page stays in step around a replacement and ends in its initial state.
    const QByteArray jis = WideToCodePage(50220, QString::fromUtf8("\xE6\x97\xA5\xC3\xA9\xE6\x97\xA5"));
    EXPECT_EQ(CodePageToWide(50220, jis), QString::fromUtf8("\xE6\x97\xA5?\xE6\x97\xA5"));
    EXPECT_TRUE(jis.endsWith("\x1B(B"));
    // Bytes that form no character become U+FFFD, one each, and decoding goes on.
    EXPECT_EQ(CodePageToWide(932, hex("93fa81")), QString::fromUtf8("\xE6\x97\xA5\xEF\xBF\xBD"));
    EXPECT_EQ(CodePageToWide(65001, hex("41ff42")), QString::fromUtf8("A\xEF\xBF\xBD" "B"));
    EXPECT_EQ(CodePageToWide(1200, hex("410042")), QString::fromUtf8("A\xEF\xBF\xBD"));
    // A code page this system does not know is taken as the ANSI code page, UTF-8.
    EXPECT_EQ(WideToCodePage(99999, QString::fromUtf8("\xC3\xA9")), QByteArray("\xC3\xA9"));
    EXPECT_EQ(CodePageToWide(99999, QByteArray("\xC3\xA9")), QString::fromUtf8("\xC3\xA9"));
    EXPECT_EQ(WideToCodePage(1252, QString()), QByteArray());
}

TEST(CodePageTranslation, AnsiBytesAreUtf8WhenValidElseWindows1252)
{
    const struct { const char* name; QByteArray bytes; QString text; } cases[] = {
        {"utf-8", QByteArray("Caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"), QStringLiteral(u"Caf\u00E9 \u20AC \U0001F600")},
        {"ascii", QByteArray("plain"), QStringLiteral(u"plain")},
        {"windows-1252", QByteArray("\x93Men\xFC\x94 \x80"), QStringLiteral(u"\u201CMen\u00FC\u201D \u20AC")},
        // One bad sequence anywhere makes the whole text Windows-1252, the good UTF-8 included.
        {"mixed", QByteArray("\xC3\xA9 \xE9"), QStringLiteral(u"\u00C3\u00A9 \u00E9")},
        // Forms UTF-8 forbids are not UTF-8: an overlong "/", an encoded surrogate, a cut character.
        {"overlong", QByteArray("\xC0\xAF"), QStringLiteral(u"\u00C0\u00AF")},
        {"surrogate", QByteArray("\xED\xA0\x80"), QStringLiteral(u"\u00ED\u00A0\u20AC")},
        {"cut", QByteArray("na\xC3"), QStringLiteral(u"na\u00C3")},
        {"empty", QByteArray(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnsiBytesToWide(c.bytes), c.text) << c.name;
}

TEST(CodePageTranslation, CodePageFromCharsetFollowsTheMimeTable)
{
    platform::Registry reg(platform::RootKey::HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey("\\MIME\\Database\\Charset\\x-loop-a", true));
    reg.WriteString("AliasForCharset", "x-loop-b");
    ASSERT_TRUE(reg.OpenKey("\\MIME\\Database\\Charset\\x-loop-b", true));
    reg.WriteString("AliasForCharset", "X-LOOP-A");
    ASSERT_TRUE(reg.OpenKey("\\MIME\\Database\\Charset\\x-empty-alias", true));
    reg.WriteString("AliasForCharset", "");
    ASSERT_TRUE(reg.OpenKey("\\MIME\\Database\\Charset\\x-family-only", true));
    reg.WriteInteger("Codepage", 1253);

    const struct { const char* name; uint32_t cp; } cases[] = {
        {"utf-8", 65001}, {"UTF-8", 65001}, {"", 65001}, {"   ", 65001}, {"utf-7", 65000},
        {"windows-1252", 1252}, {"Windows-1251", 1251}, {"shift_jis", 932}, {"x-sjis", 932},
        {"latin1", 1252}, {"iso-8859-1", 1252}, {"ISO-8859-2", 28592}, {"koi8-r", 20866},
        {"euc-jp", 51932}, {" gb2312 ", 936}, {"unicode", 1200}, {"x-family-only", 1253},
        {"no-such-charset", 0}, {"x-loop-a", 0}, {"x-empty-alias", 0}, {"utf-8\\sub", 0}, {"\\", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CodePageFromCharset(QString::fromUtf8(c.name)), c.cp) << c.name;
}

TEST(CodePageTranslation, WideReplaceText)
{
    const struct { const char *text, *from, *to; unsigned flags; const char* want; } cases[] = {
        {"a-b-a-b", "a", "x", 0, "x-b-a-b"},
        {"a-b-a-b", "a", "x", wrReplaceAll, "x-b-x-b"},
        {"A-b-a-B", "a", "x", wrIgnoreCase, "x-b-a-B"},
        {"A-b-a-B", "b", "yy", wrReplaceAll | wrIgnoreCase, "A-yy-a-yy"},
        {"A-b", "a", "x", wrReplaceAll, "A-b"},
        {"aaa", "aa", "a", wrReplaceAll, "aa"},   // matches do not overlap and are not searched again
        {"abc", "", "x", wrReplaceAll, "abc"},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9", "e", wrReplaceAll | wrIgnoreCase, "ete"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WideReplaceText(QString::fromUtf8(c.text), QString::fromUtf8(c.from), QString::fromUtf8(c.to), c.flags),
                  QString::fromUtf8(c.want)) << c.text << " " << c.from;
}
