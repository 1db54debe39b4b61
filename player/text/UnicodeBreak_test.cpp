/*
 * Checks how TUnicodeBreak turns a text into glyph groups, mostly with real fonts. Each analysed
 * text takes the same path: Analyse with a font and a direction, then BuildGroups, and after that
 * the groups, the sequence of group indexes and the items are read. A group's entry is a character
 * code or, with GlyphBit set, a glyph number in the group's font; the helpers turn entries into
 * values that compare with a font's own glyph lookup.
 */
#include "player/text/UnicodeBreak.h"

#include <QRawFont>

#include <gtest/gtest.h>

namespace {

QFont RunsTestFont(const char* family = "DejaVu Sans")
{
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(24);
    return font;
}

// Looks the character up without shaping, which lets the Arabic test tell a joined form from the
// plain letter. An empty lookup gives 0, the number of a font's missing glyph.
quint32 RunsGlyphOf(const QFont& font, const QString& ch)
{
    const QList<quint32> g = QRawFont::fromFont(font).glyphIndexesForString(ch);
    return g.isEmpty() ? 0 : g.first();
}

// The first entry of every group in sequence order, without the glyph bit.
std::vector<uint32_t> RunsFirstEntries(const TUnicodeBreak& b)
{
    std::vector<uint32_t> out;
    // front() needs at least one entry in the group. With the bit cleared a character code and a
    // glyph number look alike, so a caller must know which kind to expect.
    for (int i : b.Sequence())
        out.push_back(b.GetGroup(i).entries.front() & ~TScriptFlatChars::GlyphBit);
    return out;
}

struct PlainCase {
    const char* name;
    const char* family;
    QString text;
    int distinct;
    // Group indexes in text order, numbered by first appearance: "abab" has two distinct groups
    // and the sequence 0, 1, 0, 1.
    std::vector<int> sequence;
};

TEST(UnicodeBreak, PlainTextsGroupByCharacter)
{
    const PlainCase cases[] = {
        {"repeated", "DejaVu Sans", QStringLiteral("aaa"), 1, {0, 0, 0}},
        {"equal width letters differ", "DejaVu Sans Mono", QStringLiteral("abab"), 2, {0, 1, 0, 1}},
        {"line feed, carriage return gone", "DejaVu Sans", QStringLiteral("a\r\nb"), 3, {0, 1, 2}},
        {"space", "DejaVu Sans", QStringLiteral("a a"), 2, {0, 1, 0}},
    };
    for (const PlainCase& c : cases) {
        SCOPED_TRACE(c.name);
        TUnicodeBreak b;
        b.Analyse(RunsTestFont(c.family), c.text, false);
        b.BuildGroups();
        EXPECT_FALSE(b.ComplexUsed());
        ASSERT_EQ(b.Items().size(), 1u);
        EXPECT_FALSE(b.Items()[0]->complex);
        EXPECT_EQ(b.GroupCount(), c.distinct);
        EXPECT_EQ(b.Sequence(), c.sequence);
    }
    // Equal widths in a fixed-width font, yet different groups.
    TUnicodeBreak mono;
    mono.Analyse(RunsTestFont("DejaVu Sans Mono"), QStringLiteral("ab"), false);
    mono.BuildGroups();
    EXPECT_EQ(mono.GetGroup(0).width, mono.GetGroup(1).width);

    TUnicodeBreak lf;
    // The carriage return leaves no group, so the sequence runs a, line feed, b, space, c:
    // position 1 is the line feed and position 3 the space.
    lf.Analyse(RunsTestFont(), QStringLiteral("a\r\nb c"), false);
    lf.BuildGroups();
    EXPECT_TRUE(lf.GetGroup(lf.Sequence()[1]).forcedBreak);
    EXPECT_TRUE(lf.GetGroup(lf.Sequence()[3]).breakFlag);
    EXPECT_FALSE(lf.GetGroup(lf.Sequence()[0]).breakFlag);
    EXPECT_EQ(lf.CharAt(1), QChar('a'));
}

TEST(UnicodeBreak, SameGlyphsInAnotherOrderAreAnotherGroup)
{
    TScriptFlatChars a, b;
    a.entries = {1 | TScriptFlatChars::GlyphBit, 2 | TScriptFlatChars::GlyphBit};
    b.entries = {2 | TScriptFlatChars::GlyphBit, 1 | TScriptFlatChars::GlyphBit};
    a.positions = b.positions = {QPointF(), QPointF()};
    // Width and positions are made equal so that the order of the entries is the one difference
    // SameAs can find.
    a.width = b.width = 10;
    EXPECT_FALSE(a.SameAs(b));
    b.entries = a.entries;
    EXPECT_TRUE(a.SameAs(b));
}

TEST(UnicodeBreak, RightToLeftTextsComeInVisualOrder)
{
    const QFont font = RunsTestFont();
    {
        SCOPED_TRACE("Hebrew");
        TUnicodeBreak b;
        // The text order is alef, bet, gimel; on the display gimel stands leftmost, so it is
        // expected first.
        b.Analyse(font, QStringLiteral("\u05D0\u05D1\u05D2"), true);
        b.BuildGroups();
        EXPECT_TRUE(b.ComplexUsed());
        const std::vector<uint32_t> expected = {RunsGlyphOf(font, QStringLiteral("\u05D2")),
                                                RunsGlyphOf(font, QStringLiteral("\u05D1")),
                                                RunsGlyphOf(font, QStringLiteral("\u05D0"))};
        EXPECT_EQ(RunsFirstEntries(b), expected);
        EXPECT_TRUE(b.GetGroup(0).rightToLeft);
        // The entries here are glyph numbers, and CharAt answers with a space for them instead of
        // a letter.
        EXPECT_EQ(b.CharAt(1), QChar(' '));
    }
    {
        SCOPED_TRACE("Arabic, shaped: the last letter comes first");
        TUnicodeBreak b;
        const QString text = QStringLiteral("\u0633\u0644\u0627\u0645");
        b.Analyse(font, text, true);
        b.BuildGroups();
        ASSERT_TRUE(b.ComplexUsed());
        ASSERT_EQ(b.Items().size(), 1u);
        const auto& clusters = b.Items()[0]->clusters;
        ASSERT_FALSE(clusters.empty());
        // Clusters lead from a glyph back to its text index: leftmost is letter 3, rightmost
        // letter 0. Checking just the ends leaves lam and alef free to join into one glyph.
        EXPECT_EQ(clusters.front(), 3);
        EXPECT_EQ(clusters.back(), 0);
        // Joined forms are not the letters' own glyphs.
        EXPECT_NE(RunsFirstEntries(b).back(), RunsGlyphOf(font, QStringLiteral("\u0633")));
    }
    {
        SCOPED_TRACE("Hebrew inside a left-to-right text");
        TUnicodeBreak b;
        b.Analyse(font, QStringLiteral("ab \u05D0\u05D1 cd"), false);
        b.BuildGroups();
        const std::vector<uint32_t> firsts = RunsFirstEntries(b);
        // Three plain characters, two Hebrew letters and three more plain ones make 8. The Hebrew
        // pair alone is turned round, so bet is at 3 and alef at 4.
        ASSERT_EQ(firsts.size(), 8u);
        EXPECT_EQ(firsts[0], uint32_t('a'));
        EXPECT_EQ(firsts[3], RunsGlyphOf(font, QStringLiteral("\u05D1")));
        EXPECT_EQ(firsts[4], RunsGlyphOf(font, QStringLiteral("\u05D0")));
        EXPECT_EQ(firsts[7], uint32_t('d'));
    }
}

// The glyph an entry of a group stands for in the group's font (0: the font's missing-letter box).
quint32 RunsGlyphInFont(const TUnicodeBreak& b, const TScriptFlatChars& group, uint32_t entry)
{
    if (entry & TScriptFlatChars::GlyphBit)
        return entry & ~TScriptFlatChars::GlyphBit;
    const char32_t c = entry;
    const QList<quint32> g = b.Font(group.font).glyphIndexesForString(QString::fromUcs4(&c, 1));
    return g.isEmpty() ? 0 : g.first();
}

TEST(UnicodeBreak, LettersTheFontLacksComeFromAFontThatHasThem)
{
    const QFont font = RunsTestFont("Liberation Sans");
    // The fallback cases mean something only if the font in use lacks these letters; a substitute
    // for the named font might have them.
    ASSERT_FALSE(QRawFont::fromFont(font).supportsCharacter(0x0645u)); // no Arabic
    ASSERT_FALSE(QRawFont::fromFont(font).supportsCharacter(0x0532u)); // no Armenian
    struct Case {
        const char* name;
        QString text;
        bool rightToLeft;
        bool shaped;
        int fonts; // the text's own and its fallbacks
    } cases[] = {
        {"Latin: the text's own font", QStringLiteral("News at ten"), false, false, 1},
        {"Arabic, shaped", QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645"), true, true, 2},
        {"Armenian, letter by letter", QStringLiteral("\u0532\u0561\u0580\u0565\u0582"), false, false, 2},
        {"Arabic and Armenian in Latin", QStringLiteral("News \u0645\u0631\u062D\u0628\u0627 \u0532\u0561\u0580"), false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TUnicodeBreak b;
        b.Analyse(font, c.text, c.rightToLeft);
        b.BuildGroups();
        EXPECT_EQ(b.ComplexUsed(), c.shaped);
        // In the mixed case one fallback serves both Arabic and Armenian, which is why 2 is
        // expected there and not 3.
        EXPECT_EQ(b.FontCount(), c.fonts);
        for (int index : b.Sequence()) {
            const TScriptFlatChars& group = b.GetGroup(index);
            for (uint32_t entry : group.entries)
                EXPECT_NE(RunsGlyphInFont(b, group, entry), 0u) << "a box in group " << index;
            // Latin letters stay in the text's own font.
            if (!(group.entries.front() & TScriptFlatChars::GlyphBit) && group.entries.front() < 0x80) {
                EXPECT_EQ(group.font, 0);
            }
        }
    }
    // The same letter in two fonts is two groups.
    TScriptFlatChars own, other;
    own.entries = other.entries = {'a'};
    own.positions = other.positions = {QPointF()};
    other.font = 1;
    EXPECT_FALSE(own.SameAs(other));
}

TEST(UnicodeBreak, ZeroWidthMarkSharesTheGroupOfTheNextGlyph)
{
    // Beh with a fatha: the mark has no advance of its own.
    TUnicodeBreak b;
    b.Analyse(RunsTestFont(), QStringLiteral("\u0628\u064E\u0628"), true);
    b.BuildGroups();
    ASSERT_TRUE(b.ComplexUsed());
    // Three characters give two groups but three entries, so the mark is neither dropped nor given
    // a group of its own.
    EXPECT_EQ(b.Sequence().size(), 2u);
    int entries = 0;
    for (int i : b.Sequence())
        entries += int(b.GetGroup(i).entries.size());
    EXPECT_EQ(entries, 3);
}

}  // namespace
