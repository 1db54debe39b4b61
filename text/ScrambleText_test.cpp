#include "text/ScrambleText.h"

#include <gtest/gtest.h>

namespace {

TEST(Scrambling, RoundTripsAnyText)
{
    const QString texts[] = {
        "", "a", "proxyuser", "user name with spaces; and = signs",
        QString::fromUtf16(u"\u00DCn\u00EFc\u00F8d\u00E9 \u20AC \U0001F600"),
        QString::fromUtf8("x\0y\ttab", 7), QString(1000, u'q'),
    };
    for (const QString& text : texts) {
        const QString scrambled = ScrambleText(text);
        EXPECT_EQ(scrambled.size(), 2 * text.toUtf8().size());
        for (QChar c : scrambled)
            EXPECT_TRUE(c >= u'A' && c <= u'P') << scrambled.toStdString();
        EXPECT_EQ(UnscrambleText(scrambled), text);
    }
    // Settings written by one program are read by the others: the stored form must not change.
    EXPECT_EQ(ScrambleText("AB"), "ICFF");
    EXPECT_EQ(UnscrambleText("ICFF"), "AB");
}

TEST(Scrambling, DamagedPairsLoseOnlyTheirOwnByte)
{
    const QString plain = "hello world";
    const QString good = ScrambleText(plain);
    struct Case {
        QString scrambled;
        QString plain;
    };
    const Case cases[] = {
        {QString(good).replace(4, 1, u'Z'), "helo world"},             // third pair
        {QString(good).replace(0, 1, u'a'), "ello world"},             // lower case is outside too
        {QString(good).replace(20, 2, "##"), "hello worl"},            // last pair
        {QString(good).replace(2, 3, "Q-Z"), "hlo world"},             // one whole pair and half the next
        {good + "P", plain},                                           // a last single letter is ignored
        {"", ""},
        {"A", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnscrambleText(c.scrambled), c.plain) << c.scrambled.toStdString();
}

}  // namespace
