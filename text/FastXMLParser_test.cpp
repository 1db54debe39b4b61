/*
 * Feeds short documents, paths and texts to tXMLParser and to the free helpers for entities,
 * percent codes, hex numbers and XML characters, and compares the results with literal values. In
 * most cases a parser is loaded from a string, read through dotted paths, and sometimes written
 * and saved again. The tree under Root() is inspected directly where the stored form matters, such
 * as keys, raw text or attribute bytes. The tests share no state: each builds its own parsers, and
 * the file test works in a temporary folder.
 */
#include "text/FastXMLParser.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>

#include "testsupport/env/TestEnv.h"

namespace {

// One look-up: the document, the path and the value it gives, as UTF-8. An empty expected value
// stands for a look-up that finds nothing, but also for an element without text, so it does not
// prove that the element is missing.
struct PathCase
{
    const char* document;
    const char* path;
    const char* expected;
};

TEST(FastXMLParser, ReadsValuesByDottedPaths)
{
    // Indexes count from 0 among siblings of one name, and a path part without an index means {0}.
    // In the Item/item row the empty Item is number 0 and the second, spelled item, is number 1,
    // so a.item{1} gives 2. Pieces of text are trimmed and then joined, which makes "onetwo" of
    // "one " and " two".
    const PathCase cases[] = {
        {"<a><b>x</b><b>y</b></a>", "a.b", "x"},
        {"<a><b>x</b><b>y</b></a>", "a.b{1}", "y"},
        {"<a><b>x</b><b>y</b></a>", "a.b{2}", ""},
        {"<a><b>x</b><b>y</b></a>", " a.b{0} ", "x"},
        {"<a>one <b/> two</a>", "a", "onetwo"},
        {"<A><Item/><item>2</item></A>", "a.item{1}", "2"},
        {"<a x='1' y=2 z=\"3\"/>", "a[x]", "1"},
        {"<a x='1' y=2 z=\"3\"/>", "a[y]", "2"},
        {"<a x='1' y=2 z=\"3\"/>", "a[z]", "3"},
        {"<a x='1' y=2 z=\"3\"/>", "a[X]", "1"},
        {"<a x='1' y=2 z=\"3\"/>", "a[w]", ""},
        {"<a x='1' x='2'/>", "a[x]", "2"},
        {"<a x=\"1>2\">t</a>", "a[x]", "1"},  // a tag ends at the first ">", quoted or not
        {"<a><b></c>after</a>", "a", "after"},  // the closing tag of c closes b
        {"<a><b>in</c>after</a>", "a.b", "in"},
        {"<a><![CDATA[ <raw> ]]>x</a>", "a", "<raw>x"},
        {"<a><!-- <b>hidden</b> -->v</a>", "a", "v"},
        {"<?xml version=\"1.0\"?><a><?pi stuff?>v</a>", "a", "v"},
        {"<a><b>1</b></a><c>2</c>", "c", "2"},
        {"<a><b>1</b></a></x><c>2</c>", "c", ""},  // a closing tag at the root ends the parse
        {"<a><b>unclosed", "a.b", ""},  // text after the last tag of an open element is dropped
        {"<!DOCTYPE a [<!ENTITY e \"<x>\">]><a>v</a>", "a", "v"},
        {"<a>&amp;lt;</a>", "a", "&amp;lt;"},  // values keep their entities without translation
        {"<a><b{2}/></a>", "a.b{2}", ""},
        {"< a >v</a>", "a", "v"},
    };
    for (const auto& c : cases) {
        tXMLParser xml;
        // A failed load ends the test here, since the comparison below would say nothing about the
        // path.
        ASSERT_TRUE(xml.LoadFromString(QByteArray(c.document))) << c.document;
        EXPECT_EQ(xml.GetValue(c.path), QString::fromUtf8(c.expected)) << c.document << " @ " << c.path;
    }
}

// A key is the name as the document spells it plus its number among siblings whose names are equal
// without case. Item, item and ITEM therefore take 0, 1 and 2, while other starts its own count at
// 0.
TEST(FastXMLParser, KeysCountSiblingsOfOneNameWithoutCase)
{
    tXMLParser xml;
    ASSERT_TRUE(xml.LoadFromString(QByteArray("<A><Item/><item/><other/><ITEM/></A>")));
    // The pointer is borrowed from the tree that xml owns, so it must not be used after another
    // load.
    const tFastXMLTree* a = xml.Root()->Children.at(0).get();
    EXPECT_EQ(xml.Root()->Keys, QList<QByteArray>{"A{0}"});
    EXPECT_EQ(a->Keys, (QList<QByteArray>{"Item{0}", "item{1}", "other{0}", "ITEM{2}"}));
    EXPECT_TRUE(xml.NodeExists("a.item{2}"));
    EXPECT_FALSE(xml.NodeExists("a.item{3}"));
    EXPECT_FALSE(xml.NodeExists("a.b{2}"));
    // With nothing before the bracket the path names no element below the root. The document holds
    // no attribute x, so the answer is about the element and not the attribute.
    EXPECT_TRUE(xml.NodeExists("[x]"));  // the root itself
}

// The expected version and encoding show three states. A refused load leaves 1.0 and ISO-8859-1, a
// document accepted without a declaration gets 1.0 and UTF-8, and a declaration that leaves out
// its encoding yields an empty one. The last two rows fix how far a declaration is looked for:
// after 98 spaces it is read, after 99 it is passed over and the document still loads.
TEST(FastXMLParser, DeclarationRules)
{
    struct Case
    {
        QByteArray text;
        bool require;
        bool loads;
        const char* version;
        const char* encoding;
    } cases[] = {
        {"<a/>", false, true, "1.0", "UTF-8"},
        {"<a/>", true, false, "1.0", "ISO-8859-1"},
        {"<?xml version=\"1.1\" encoding='windows-1252'?><a/>", true, true, "1.1", "windows-1252"},
        {"<?XML version=\"1.0\"?><a/>", true, true, "1.0", ""},
        {"<?xsl stylesheet?><a/>", false, false, "1.0", "ISO-8859-1"},
        {"<?xml version=\"1.0\"<a/>", true, true, "", ""},  // no "?>": empty declaration
        {QByteArray(99, ' ') + "<?xml version=\"2\"?><a/>", false, true, "1.0", "UTF-8"},
        {QByteArray(98, ' ') + "<?xml version=\"2\"?><a/>", false, true, "2", ""},
    };
    for (const auto& c : cases) {
        // The second argument makes the declaration a condition for loading; the first leaves
        // entities untranslated.
        tXMLParser xml(false, c.require);
        // Refused loads go on to the checks below, because the state they leave behind is part of
        // the rule.
        EXPECT_EQ(xml.LoadFromString(c.text), c.loads) << c.text.constData();
        EXPECT_EQ(xml.Version(), c.version) << c.text.constData();
        EXPECT_EQ(xml.Encoding(), c.encoding) << c.text.constData();
    }
}

// Decoding makes a single pass: &amp;lt; becomes &lt; and is not decoded again to a bare bracket.
// Text that forms no known reference stays as it stands.
TEST(FastXMLParser, EntityTranslationOnRead)
{
    const struct
    {
        const char* raw;
        const char* decoded;
    } cases[] = {
        {"&amp;lt;", "&lt;"},
        {"&#65;&#x41;", "AA"},
        {"&#123456;", "&#123456;"},  // more than five characters between "&#" and ";"
        {"&#12345;", "\xe3\x80\xb9"},  // U+3039 as UTF-8
        {"&#233;", "\xc3\xa9"},  // a reference above 127 is the character, not its low byte
        {"&#zz;x", "&#zz;x"},
        {"&#65", "&#65"},
        {"&LT;&Gt;&quot;&apos;&AMP;", "<>\"'&"},
        {"a&b", "a&b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeXmlEntities(c.raw), QByteArray(c.decoded)) << c.raw;
        tXMLParser xml(true);
        // The same raw text serves as a quoted attribute and as element text. A new row must
        // therefore hold no double quote and no angle bracket, or the tag would end early and the
        // check would test something else.
        ASSERT_TRUE(xml.LoadFromString(QByteArray("<a v=\"") + c.raw + "\">" + c.raw + "</a>"));
        EXPECT_EQ(xml.GetValueBytes("a"), QByteArray(c.decoded)) << c.raw;
        EXPECT_EQ(xml.GetValueBytes("a[v]"), QByteArray(c.decoded)) << c.raw;
    }
    EXPECT_EQ(DecodeXmlEntitiesW(u"&#x263A;&#66;&amp;gt;"_qs), u"\u263AB&gt;"_qs);
}

TEST(FastXMLParser, EntityEncoding)
{
    // The tab becomes a numeric reference, so it is not lost when text is trimmed on reading.
    EXPECT_EQ(EncodeXmlEntities("<a href='x'>\"&\"</a>\t"),
              QByteArray("&lt;a href=&apos;x&apos;&gt;&quot;&amp;&quot;&lt;/a&gt;&#9;"));
    EXPECT_EQ(EncodeXmlEntities("caf\xc3\xa9"), QByteArray("caf&#233;"));  // whole character
    // The byte FF cannot be part of valid UTF-8, so it is written by its own value, 255.
    EXPECT_EQ(EncodeXmlEntities("bad\xff"), QByteArray("bad&#255;"));
    // Beyond U+FFFF a character needs more digits than a reference holds: a surrogate pair.
    EXPECT_EQ(EncodeXmlEntities("\xf0\x9f\x98\x80"), QByteArray("&#55357;&#56832;"));
    // The halves join by the UTF-16 rule: 55357 is D83D and 56832 is DE00, which give 10000 + (3D
    // << 10) + 200 = 1F600, all in hex.
    EXPECT_EQ(DecodeXmlEntitiesW(u"&#55357;&#56832;"_qs), u"\U0001F600"_qs);
    // The pair may also come in hex. The lone half 55357 before the x has no partner and turns
    // into U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(DecodeXmlEntities("&#xD83D;&#xDE00;!&#55357;x"), QByteArray("\xf0\x9f\x98\x80!\xef\xbf\xbdx"));
    // The wide form escapes the markup characters but keeps é as a character, where the byte form
    // above writes &#233;.
    EXPECT_EQ(EncodeXmlEntitiesW(u"<\u00e9>"_qs), u"&lt;\u00e9&gt;"_qs);
    // The samples reach from control bytes to U+10FFFF, the highest code point, which needs a
    // surrogate pair of references.
    for (const QByteArray& text : {QByteArray("plain"), QByteArray("<&>\"'\x01\x7f"), QByteArray("\xe2\x82\xac 5"), QByteArray("\xf4\x8f\xbf\xbf")})
        EXPECT_EQ(DecodeXmlEntities(EncodeXmlEntities(text)), text) << text.constData();
}

TEST(FastXMLParser, WritesFlatAndIndented)
{
    tXMLParser xml;
    // A write makes the elements missing on its path. The number 2 lives in the key alone: the
    // saved text holds a plain <b>, which a reader would count as b{0}.
    xml.SetValue("a.b{2}[id]", "7");
    EXPECT_EQ(xml.Root()->Children[0]->Keys, QList<QByteArray>{"b{2}"});  // b{0} and b{1} are not made
    EXPECT_EQ(xml.SaveToString(), QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><b id=\"7\" /></a>"));

    tXMLParser doc;
    ASSERT_TRUE(doc.LoadFromString(QByteArray("<r k=\"v\">top<c>t</c><d/><e><f/></e></r>")));
    // The document came without a declaration, so it is saved with the UTF-8 set by loading,
    // unlike the new parser above, which writes ISO-8859-1.
    EXPECT_EQ(doc.SaveToString(),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><r k=\"v\">top<c>t</c><d /><e><f /></e></r>"));
    // Indenting adds three spaces a level. An element with text alone stays on one line, as c
    // does, while text beside child elements gets a line of its own, as top does.
    doc.IndentOutput = true;
    EXPECT_EQ(doc.SaveToString(), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                              "<r k=\"v\">\n"
                                              "   top\n"
                                              "   <c>t</c>\n"
                                              "   <d />\n"
                                              "   <e>\n"
                                              "      <f />\n"
                                              "   </e>\n"
                                              "</r>\n"));
    // What is written reads back to the same text.
    tXMLParser again;
    ASSERT_TRUE(again.LoadFromString(doc.SaveToString()));
    // The setting belongs to the parser and is not taken from the text, so it has to be set again.
    // Equal output then shows that the added line breaks and spaces were trimmed on reading and
    // did not become text.
    again.IndentOutput = true;
    EXPECT_EQ(again.SaveToString(), doc.SaveToString());
}

TEST(FastXMLParser, SetValueTranslatesAndCachesPaths)
{
    tXMLParser xml(true);
    // The three writes share the path rss.item{3} and must end in the same element; a second
    // item{3} would separate the title from the link.
    xml.SetValue("rss.item{3}.title", "a<b & c");
    xml.SetValue("rss.item{3}.link", "x");
    xml.SetValue("rss.item{3}[n]", "1");
    // Children are reached by position: item{3} is the first child of rss because no lower item
    // was made. The stored text is the encoded form, and decoding happens on reading.
    EXPECT_EQ(xml.Root()->Children[0]->Children[0]->Children[0]->Text, QByteArray("a&lt;b &amp; c"));
    EXPECT_EQ(xml.GetValue("rss.item{3}.title"), "a<b & c");
    EXPECT_EQ(xml.GetValue("RSS.ITEM{3}[N]"), "1");
    // A reset invalidates the cached element.
    ASSERT_TRUE(xml.LoadFromString(QByteArray("<rss/>")));
    // The new rss has no children, so any value here would come from the tree of the earlier
    // document.
    EXPECT_EQ(xml.GetValue("rss.item{3}.title"), "");
    EXPECT_FALSE(xml.NodeExists("rss.item{3}"));
}

// Wide values are converted with the parser's CodePage, which the declaration or SetEncoding sets;
// 65001 is the number of UTF-8.
TEST(FastXMLParser, WideValuesFollowTheCodePage)
{
    tXMLParser latin(true);
    // The byte E9 is é in ISO-8859-1. The euro sign has no place in that encoding and comes as a
    // reference, 8364 being 20AC in hex, so the reader has to convert the bytes and translate the
    // reference.
    ASSERT_TRUE(latin.LoadFromString(QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xe9 &#8364;</a>")));
    EXPECT_GT(latin.CodePage, 0);
    EXPECT_NE(latin.CodePage, 65001);
    EXPECT_EQ(latin.GetValueW("a"), u"caf\u00e9 \u20ac"_qs);
    latin.SetValueW("a[t]", u"<\u00e9>"_qs);
    // The bracket is escaped and é is stored as the single byte E9, in the encoding of the
    // document.
    EXPECT_EQ(latin.Root()->Children[0]->Attributes.Get("t"), QByteArray("&lt;\xe9&gt;"));

    tXMLParser utf8(true);
    ASSERT_TRUE(utf8.LoadFromString(QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?><a>caf\xc3\xa9</a>")));
    EXPECT_EQ(utf8.CodePage, 65001);
    EXPECT_EQ(utf8.GetValueW("a"), u"caf\u00e9"_qs);
    // SetEncoding trims the name and moves CodePage along with it. The next write then stores
    // U+0416 as C6, its byte in windows-1251.
    utf8.SetEncoding(" windows-1251 ");
    EXPECT_EQ(utf8.Encoding(), "windows-1251");
    EXPECT_EQ(utf8.CodePage, 1251);
    utf8.SetValueW("b", u"\u0416"_qs);
    EXPECT_EQ(utf8.Root()->Children[1]->Text, QByteArray("\xc6"));

    tXMLParser unknown(true);
    // Without a code page é cannot be stored as a byte of some encoding, so it goes in as the
    // reference &#233; and is restored by translation on reading.
    unknown.CodePage = 0;
    unknown.SetValueW("a", u"<\u00e9"_qs);
    EXPECT_EQ(unknown.Root()->Children[0]->Text, QByteArray("&lt;&#233;"));
    EXPECT_EQ(unknown.GetValueW("a"), u"<\u00e9"_qs);
}

TEST(FastXMLParser, CDataEncodedForDecodingReaders)
{
    tXMLParser xml(true);
    // The option has to be set before loading. The section's markup is then stored encoded, so
    // that the translation on reading gives back its literal text: <b> stays markup text and &amp;
    // does not shrink to a single &.
    xml.EncodeCData = true;
    ASSERT_TRUE(xml.LoadFromString(QByteArray("<a>x&amp;<![CDATA[ <b>&amp; ]]></a>")));
    EXPECT_EQ(xml.GetValueBytes("a"), QByteArray("x&amp;<b>&amp;"));
}

// Nests 200000 elements, far more than the parser keeps, to check that depth is limited without
// failing the load or losing what follows the deep branch.
TEST(FastXMLParser, DeepNestingIsCappedNotFatal)
{
    QByteArray deep;
    const int levels = 200000;
    for (int i = 0; i < levels; ++i)
        deep.append("<d>");
    deep.append("x");
    for (int i = 0; i < levels; ++i)
        deep.append("</d>");
    deep.append("<after/>");
    deep.prepend("<r>");
    deep.append("<tail>t</tail></r>");
    tXMLParser xml;
    ASSERT_TRUE(xml.LoadFromString(deep));
    // The tail is found under r only if the closing tags of the skipped levels were matched with
    // their opening ones; otherwise r would be closed too early.
    EXPECT_EQ(xml.GetValue("r.tail"), "t");  // the deep branch was skipped as a whole
    QString path = "r";
    // The path names r and MaxDepth - 2 levels of d, MaxDepth - 1 elements in all, and must exist.
    // Two more make MaxDepth + 1 and must not. The level between is not checked.
    for (int i = 0; i < tXMLParser::MaxDepth - 2; ++i)
        path += ".d";
    EXPECT_TRUE(xml.NodeExists(path));
    EXPECT_FALSE(xml.NodeExists(path + ".d.d"));
    EXPECT_FALSE(xml.SaveToString().isEmpty());
}

// Many siblings: every key is found whatever its case, also keys added after earlier look-ups,
// and a missing key stays missing, exactly as among a few.
TEST(FastXMLParser, ManySiblingsAreFoundByKeyWithoutCase)
{
    // Items and others alternate, so item i stands at position 2 * i and other i at 2 * i + 1. Odd
    // items are spelled Item, which mixes the case within one count.
    QByteArray doc = "<list>";
    for (int i = 0; i < 50; ++i)
        doc += QByteArray(i % 2 ? "<Item>" : "<item>") + QByteArray::number(i) + "</item><other>o</other>";
    doc += "</list>";
    tXMLParser xml;
    ASSERT_TRUE(xml.LoadFromString(doc));
    const tFastXMLTree* list = xml.Root()->Children[0].get();
    ASSERT_EQ(list->Keys.size(), 100);
    // Runs from the last item to the first, so that finding a key cannot depend on asking in
    // document order.
    for (int i = 49; i >= 0; --i) {
        EXPECT_EQ(xml.GetValue(QStringLiteral("LIST.ITEM{%1}").arg(i)), QString::number(i));
        EXPECT_EQ(list->IndexOfKey("item{" + QByteArray::number(i) + "}"), 2 * i);
        EXPECT_EQ(list->IndexOfKey("OTHER{" + QByteArray::number(i) + "}"), 2 * i + 1);
    }
    EXPECT_EQ(list->Keys[1], QByteArray("other{0}"));
    EXPECT_EQ(list->Keys[2], QByteArray("Item{1}"));
    EXPECT_EQ(list->IndexOfKey("item{50}"), -1);
    // A key always carries its number. Paths may leave out {0}, but IndexOfKey compares whole
    // keys.
    EXPECT_EQ(list->IndexOfKey("item"), -1);
    EXPECT_FALSE(xml.NodeExists("list.item{50}"));
    // The late key goes to the end, position 100, although its number is 75. The next write spells
    // the name differently and must reuse the element, which is why 101 keys are expected and not
    // 102.
    xml.SetValue("list.item{75}", "late");
    xml.SetValue("list.Item{75}[n]", "1");
    ASSERT_EQ(list->Keys.size(), 101);
    EXPECT_EQ(list->IndexOfKey("ITEM{75}"), 100);
    EXPECT_EQ(xml.GetValue("list.item{75}[N]"), "1");
    EXPECT_EQ(xml.GetValue("list.item{75}"), "late");
    EXPECT_FALSE(xml.NodeExists("list.item{74}"));
}

// Reading every item of a large feed, and writing them into a new document, takes time in step
// with the feed's size: no key look-up walks all the siblings (a feed of 100,000 items once took
// minutes). About 3 s on a quiet test machine, and 324 s when each look-up walked the siblings:
// the bound leaves room for a machine busy with other tests.
TEST(FastXMLParser, ReadingAndWritingEveryItemOfALargeFeedIsLinear)
{
    const int items = 40000;
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>T</title>";
    for (int i = 0; i < items; ++i) {
        const QByteArray n = QByteArray::number(i);
        doc += "<item><title>Story " + n + "</title><link>http://l/" + n + "</link><description>D" + n
               + "</description><enclosure url=\"m" + n + ".jpg\"/></item>";
    }
    doc += "</channel></rss>";
    QElapsedTimer clock;
    // The time covers parsing and copying, but not the building of the document above.
    clock.start();
    tXMLParser source(true);
    ASSERT_TRUE(source.LoadFromString(doc));
    tXMLParser out(true);
    int read = 0;
    // The loop ends at the first missing number, so a look-up that wrongly fails shows up as a low
    // count in read. Each item costs five look-ups in source and four writes in out.
    for (int n = 0;; ++n) {
        const QString item = QStringLiteral("rss.channel.item{%1}").arg(n);
        if (!source.NodeExists(item))
            break;
        out.SetValueW(item + ".title", source.GetValueW(item + ".title"));
        out.SetValueW(item + ".link", source.GetValueW(item + ".link"));
        out.SetValueW(item + ".description", source.GetValueW(item + ".description"));
        out.SetValueW(item + ".enclosure[url]", source.GetValueW(item + ".enclosure[url]"));
        ++read;
    }
    const qint64 elapsed = clock.elapsed();
    EXPECT_EQ(read, items);
    EXPECT_EQ(out.GetValueW(QStringLiteral("rss.channel.item{%1}.title").arg(items - 1)), QStringLiteral("Story %1").arg(items - 1));
    EXPECT_EQ(out.GetValueW("rss.channel.item{7}.enclosure[url]"), "m7.jpg");
    EXPECT_LT(elapsed, 60000) << "reading " << items << " items took " << elapsed << " ms";
}

// A path goes on from the elements it shares with the one before; whatever came before, it
// finds what a reader that has looked up nothing else finds.
TEST(FastXMLParser, PathsFindTheSameWhateverWasLookedUpBefore)
{
    // The b elements are b0, the one holding the c elements, b2 and B as number 3. The names bb
    // and cc begin like their siblings b and c, so a path that shares just its leading letters
    // with the one before must not be continued from that element.
    const QByteArray doc = "<a><b>b0</b><b><c x='1'>c1<d>d1</d></c><c>c2</c><cc>cc</cc><c>c3</c></b><bb>bb</bb>"
                           "<b>b2<c>c4</c></b><B>b3</B></a>";
    // Some paths are malformed, such as an open brace or an empty part. Their results are not
    // fixed here; they only have to be the same for both parsers.
    const QStringList paths = {
        "a.b",       "a.b{1}.c",     "a.b{1}.c[x]", "a.b{1}.c{1}", "a.b{1}.cc",   "a.b{1}.c.d",  "a.b{1}.c{2}",
        "a.b{2}.c",  "a.b{3}",       "a.B{1}.C",    "a.b{1}x.c",   "a..b",        "a.bb",        "a.b{1",
        "a.b{",      "a.b{1}.",      " a.b{1}.c ",  "A.b{1}.c[X]", "a.b{10}.c",   "a.b{1}.c.d.e", "a.b{1}.c{1}.d",
        "a",         ".a.b{1}.c",    "a.b{1}{0}",   "a.b{1}.c[x",  "a.b{2}.c{0}", "a.b{1}.c{0}.d{0}",
    };
    tXMLParser reused;
    ASSERT_TRUE(reused.LoadFromString(doc));
    // Forwards, backwards, and each path after every other.
    QStringList order = paths;
    // The 27 paths run forwards, backwards and in each ordered pair: 54 + 2 * 27 * 27 = 1512
    // look-ups.
    for (qsizetype i = paths.size() - 1; i >= 0; --i)
        order << paths[i];
    for (const QString& first : paths)
        for (const QString& second : paths)
            order << first << second;
    for (const QString& path : order) {
        // A new parser for each path has no earlier path to go on from, which makes it the measure
        // for the reused one.
        tXMLParser fresh;
        ASSERT_TRUE(fresh.LoadFromString(doc));
        EXPECT_EQ(reused.GetValue(path), fresh.GetValue(path)) << qPrintable(path);
        EXPECT_EQ(reused.NodeExists(path), fresh.NodeExists(path)) << qPrintable(path);
    }
    // Elements made by a write are found by the paths that follow it.
    reused.SetValue("a.b{1}.c{5}.e", "new");
    EXPECT_EQ(reused.GetValue("a.b{1}.c{5}.e"), "new");
    EXPECT_EQ(reused.GetValue("a.b{1}.c"), "c1");
    reused.SetValue("a.b{1}.c{5}[y]", "2");
    EXPECT_EQ(reused.GetValue("a.B{1}.C{5}[Y]"), "2");
    EXPECT_EQ(reused.GetValue("a.b{1}.c{5}.e"), "new");
}

TEST(FastXMLParser, ParamListParsesAttributeForms)
{
    tParamList p;
    // Covers spaces around the equals sign, a double quote inside single quotes, a bare value that
    // ends at a space, and a quote never closed, whose value runs to the end and is trimmed.
    p.ParseAttributes("  a = \"x y\" b='q\"r'  c=plain d=\"open  ");
    EXPECT_EQ(p.Names, (QList<QByteArray>{"a", "b", "c", "d"}));
    EXPECT_EQ(p.Values, (QList<QByteArray>{"x y", "q\"r", "plain", "open"}));
    // Names match without case, so A replaces the value of a and the count stays 4.
    p.Set("A", "new");
    EXPECT_EQ(p.Get("a"), "new");
    EXPECT_EQ(p.Count(), 4);
    tIntParamList counts;
    EXPECT_EQ(counts.Get("x"), 0);
    // Increment gives the value from before the step: 0, then 1, leaving 2. A missing name counts
    // as 0.
    EXPECT_EQ(counts.Increment("x"), 0);
    EXPECT_EQ(counts.Increment("X"), 1);
    EXPECT_EQ(counts.Get("x"), 2);
}

// The two hex readers differ at a character that is no digit: HexTextToInt goes on, so 1G is 1 *
// 16 + 0, while HexToInt64 stops there and makes 1a of 1aZ9. Sixteen f digits fill all 64 bits,
// which is -1 as a signed number.
TEST(FastXMLParser, HexAndPercentHelpers)
{
    EXPECT_EQ(HexTextToInt("ff"), 255);
    EXPECT_EQ(HexTextToInt("1G"), 16);  // a non-digit adds 0
    EXPECT_EQ(HexToInt64("7FFFFFFFFFFFFFFFh"), INT64_MAX);
    EXPECT_EQ(HexToInt64("1aZ9"), 0x1a);
    EXPECT_EQ(HexToInt64("ffffffffffffffff"), -1);
    // Encoding works byte by byte, so é gives two codes, and the underscore is encoded too.
    EXPECT_EQ(PercentEncode(QByteArray("a b%<\xc3\xa9_9")), QByteArray("a%20b%25%3C%C3%A9%5F9"));
    EXPECT_EQ(PercentDecode(QByteArray("a%20b%25%3c%C3%A9")), QByteArray("a b%<\xc3\xa9"));
    EXPECT_EQ(PercentDecode(u"x%E2%82%AC"_qs), u"x\u20ac"_qs);
    // A single digit at the end is still decoded, to the byte 04; a percent sign with nothing
    // after it stays.
    EXPECT_EQ(PercentDecode(QByteArray("end%4")), QByteArray("end\x04"));
    EXPECT_EQ(PercentDecode(QByteArray("100%")), QByteArray("100%"));
    EXPECT_EQ(PercentDecode(QByteArray("%")), QByteArray("%"));
    EXPECT_EQ(PercentDecode(u"50%"_qs), u"50%"_qs);
}

// Only the characters an XML document may hold are kept; a document written with them is read
// back as it was written.
// The whole literal, NUL characters and a leading U+FFFE included (which a decoder would take
// for a byte order mark).
template <size_t N>
QString Utf16(const char16_t (&text)[N])
{
    // N counts the NUL that ends the literal, so N - 1 is the length of the text. The length is
    // passed on because a NUL within the text would otherwise end it.
    return QString(reinterpret_cast<const QChar*>(text), qsizetype(N - 1));
}

// Only the characters an XML document may hold are kept; a document written with them is read
// back as it was written.
TEST(FastXMLParser, XmlCharactersOnlyDropsWhatNoDocumentMayHold)
{
    // In the first control row the escape character goes but the printable [31m after it stays, as
    // the filter judges single characters and not sequences.
    const struct {
        QString text;
        QString kept;
    } cases[] = {
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {Utf16(u"a\u001b[31mb\u0007c\u0000d\u000be\u000cf\u001fg"), QStringLiteral("a[31mbcdefg")},
        {Utf16(u"tab\tline\ncr\r\u007f\u0085"), Utf16(u"tab\tline\ncr\r\u007f\u0085")},
        {Utf16(u"\ufffe\uffff\ufffd"), Utf16(u"\ufffd")},
        // A pair stands for one character beyond the basic plane; a lone half stands for none.
        {Utf16(u"\U0001F600"), Utf16(u"\U0001F600")},
        {QString(QChar(0xD83D)) + "x" + QChar(0xDE00), QStringLiteral("x")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XmlCharactersOnly(c.text), c.kept) << c.text.toStdString();
        tXMLParser out(true);
        // Set before the value is written, since SetValueW converts with the code page in force
        // and a new parser starts out with ISO-8859-1.
        out.SetEncoding("UTF-8");
        out.SetValueW("a.b", XmlCharactersOnly(c.text));
        tXMLParser back(true);
        ASSERT_TRUE(back.LoadFromString(out.SaveToString()));
        EXPECT_EQ(back.GetValueW("a.b"), c.kept);
    }
}

TEST(FastXMLParser, FilesAndStreams)
{
    const QString dir = testsupport::MakeTempFolder("xml");
    tXMLParser xml(true);
    xml.SetValue("a.b", "1 < 2");
    ASSERT_TRUE(xml.SaveToFile(dir + "/f.xml"));
    // This parser demands a declaration, so loading the file also shows that SaveToFile writes
    // one.
    tXMLParser back(true, true);
    ASSERT_TRUE(back.LoadFromFile(dir + "/f.xml"));
    EXPECT_EQ(back.GetValue("a.b"), "1 < 2");
    EXPECT_FALSE(back.LoadFromFile(dir + "/missing.xml"));
    EXPECT_TRUE(back.LastError().startsWith("the file cannot be opened: ")) << back.LastError().toStdString();
    // A pipe nobody writes to is refused at once rather than waited on.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + "/pipe.xml").constData(), 0600), 0);
    EXPECT_FALSE(back.LoadFromFile(dir + "/pipe.xml"));
    EXPECT_EQ(back.LastError(), QStringLiteral("the file cannot be opened: not a regular file: a pipe"));
    EXPECT_FALSE(back.LoadFromString(QByteArray("<a/>")));
    EXPECT_EQ(back.LastError(), QStringLiteral("no XML declaration at the start"));
    EXPECT_FALSE(back.LoadFromString(QByteArray("<?xsl x?><a/>")));
    EXPECT_EQ(back.LastError(), QStringLiteral("the processing instruction at byte 0 is not an XML declaration"));
    // A successful load clears the error that the refused ones before it left.
    ASSERT_TRUE(back.LoadFromFile(dir + "/f.xml"));
    EXPECT_EQ(back.LastError(), QString());
    EXPECT_FALSE(xml.SaveToFile(dir + "/no/such/folder/f.xml"));

    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    ASSERT_TRUE(xml.SaveToStream(&buf));
    // Written where the save ended, so the buffer holds the document and 23 more bytes.
    buf.write("trailing bytes not read");
    buf.seek(0);
    tXMLParser fromStream(true);
    ASSERT_TRUE(fromStream.LoadFromStream(&buf, xml.SaveToString().size()));
    EXPECT_EQ(fromStream.GetValue("a.b"), "1 < 2");
    // The first load stopped at the end of the document, so 23 bytes are left for a request of
    // 1000.
    EXPECT_FALSE(fromStream.LoadFromStream(&buf, 1000));  // fewer bytes than asked for
}

}  // namespace
