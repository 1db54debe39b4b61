#include "text/EntityConversion.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char16_t* in;
    const char16_t* out;
};

TEST(EntityConversion, LooksUpNamesWithCase)
{
    EXPECT_EQ(HtmlEntityCount(), 253);
    const Case cases[] = {
        {u"&quot;", u"\""}, {u"&amp;", u"&"}, {u"&apos;", u"'"}, {u"&lt;", u"<"}, {u"&gt;", u">"},
        {u"&nbsp;", u" "},                     // a plain blank, not U+00A0
        {u"&iexcl;", u"\u00A1"}, {u"&yuml;", u"\u00FF"}, {u"&Agrave;", u"\u00C0"}, {u"&agrave;", u"\u00E0"},
        {u"&Omega;", u"\u03A9"}, {u"&thetasym;", u"\u03D1"}, {u"&alefsym;", u"\u2135"},
        {u"&hellip;", u"\u2026"}, {u"&diams;", u"\u2666"}, {u"&euro;", u"\u20AC"}, {u"&Yuml;", u"\u0178"},
        // unknown or differently cased names come back unchanged
        {u"&AMP;", u"&AMP;"}, {u"&foo;", u"&foo;"}, {u"&#39;", u"&#39;"}, {u"amp", u"amp"}, {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HtmlEntityToChar(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

TEST(EntityConversion, DecodesEntitiesInText)
{
    const Case cases[] = {
        {u"a&amp;b&nbsp;c", u"a&b c"},
        {u"&lt;b&gt;bold&lt;/b&gt;", u"<b>bold</b>"},
        {u"caf&eacute; &hellip;", u"caf\u00E9 \u2026"},  // six letters is the longest name looked up
        {u"x&thetasym;y", u"x&thetasym;y"},               // longer names are never reached
        {u"x&alefsym;y", u"x&alefsym;y"},
        {u"AT&T", u"AT&T"},                               // no ";" at all
        {u"Q&A later; &amp;", u"Q&A later; &"},           // ";" too far away for the first "&"
        {u"a & b; c", u"a & b; c"},                       // looked up, unknown, kept
        {u"&#169; &#xA9;", u"&#169; &#xA9;"},             // numeric references stay
        {u"R&D&amp;Co", u"R&D&Co"},                       // a bare "&" does not swallow the next entity
        {u"&&lt;", u"&<"},
        {u"tail&", u"tail&"},
        {u"&amp;amp;", u"&amp;"},                         // decoded once, not repeatedly
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeHtmlEntities(QString::fromUtf16(c.in)), QString::fromUtf16(c.out))
            << QString::fromUtf16(c.in).toStdString();
}

}  // namespace
