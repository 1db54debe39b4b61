// Parsing speed of the XML parser on a 1 MB feed, with libxml2 parsing the same bytes in the same
// run for a ratio, and a 1,000-line script loaded and saved.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QTemporaryDir>

#include <libxml/parser.h>

#include "scripts/VorlaneScriptEngine.h"
#include "text/FastXMLParser.h"

namespace {

// A feed of about 1 MB: a channel with many items, attributes, entities and a CDATA block each.
const QByteArray& Feed()
{
    // Built once, on the first call, so the parsers get identical bytes.
    static const QByteArray feed = [] {
        QByteArray f = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n<channel>\n"
                       "<title>Station news</title><link>http://example.invalid/</link>\n";
        // The size is tested before each item, so the last one carries the text just past
        // 1,048,576 bytes. The number of items follows from that and is not fixed.
        for (int i = 0; f.size() < 1024 * 1024; ++i) {
            const QByteArray n = QByteArray::number(i);
            f += "<item id=\"" + n + "\" kind='story'>\n  <title>Story " + n + " &amp; more &lt;news&gt;</title>\n"
                 "  <link>http://example.invalid/story/" + n + "?a=1&amp;b=2</link>\n"
                 "  <description><![CDATA[<p>Body of story " + n + ", with <b>markup</b> kept as text.</p>]]></description>\n"
                 "  <pubDate>Sat, 02 Mar 2024 14:05:09 GMT</pubDate>\n"
                 "  <enclosure url=\"http://example.invalid/m/" + n + ".jpg\" length=\"12345\" type=\"image/jpeg\"/>\n"
                 "  <!-- item " + n + " -->\n</item>\n";
        }
        f += "</channel>\n</rss>\n";
        return f;
    }();
    return feed;
}

void BM_FastXMLParser_Feed(benchmark::State& state)
{
    const QByteArray& feed = Feed();
    for (auto _ : state) {
        // A new parser each time, so building and destroying the tree is timed along with the
        // parse, as xmlFreeDoc is in the libxml2 loop.
        tXMLParser xml(true, false);
        benchmark::DoNotOptimize(xml.LoadFromString(feed));
        benchmark::DoNotOptimize(xml.Root());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * feed.size());
}
BENCHMARK(BM_FastXMLParser_Feed)->Unit(benchmark::kMillisecond);

void BM_Libxml2_Feed(benchmark::State& state)
{
    const QByteArray& feed = Feed();
    for (auto _ : state) {
        // The bytes come from memory; "feed.xml" serves just as the document's base name, and
        // XML_PARSE_NONET forbids network access.
        xmlDocPtr doc = xmlReadMemory(feed.constData(), int(feed.size()), "feed.xml", nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * feed.size());
}
BENCHMARK(BM_Libxml2_Feed)->Unit(benchmark::kMillisecond);

// Reading every item's title and link by dotted paths, as the feed helper does.
void BM_FastXMLParser_FeedPaths(benchmark::State& state)
{
    // Loading and counting stay outside the timed loop. The count probes item{0}, item{1} and so
    // on until an index is missing, which gives the number of items.
    tXMLParser xml(true, false);
    xml.LoadFromString(Feed());
    int items = 0;
    while (xml.NodeExists(QStringLiteral("rss.channel.item{%1}").arg(items)))
        ++items;
    for (auto _ : state) {
        // Samples items 0, 97, 194 and so on, reading the title and the id attribute of each, so
        // that low and high indexes both weigh in the result.
        for (int i = 0; i < items; i += 97) {
            const QString item = QStringLiteral("rss.channel.item{%1}").arg(i);
            benchmark::DoNotOptimize(xml.GetValue(item + QStringLiteral(".title")));
            benchmark::DoNotOptimize(xml.GetValue(item + QStringLiteral("[id]")));
        }
    }
}
BENCHMARK(BM_FastXMLParser_FeedPaths)->Unit(benchmark::kMicrosecond);

// A script of 1,000 lines saved once in a temporary folder, which is removed when this object is
// destroyed.
struct ScriptFiles
{
    QTemporaryDir dir;
    QString file;
    ScriptFiles()
    {
        file = dir.path() + QStringLiteral("/big.vls");
        tVorlaneScript script;
        for (int i = 0; i < 1000; ++i) {
            auto line = std::make_unique<TVorlaneScriptLine>();
            line->SetPageID(QStringLiteral("Page %1").arg(i));
            if (i % 10 == 0)
                line->VariableList = {QStringLiteral("red"), QStringLiteral("green"), QStringLiteral("blue")};
            script.AddLine(std::move(line));
        }
        script.Name = QStringLiteral("Big script");
        script.SaveToFile(file);
    }
};

// Static, so the folder outlives both script benchmarks.
ScriptFiles& Files()
{
    static ScriptFiles files;
    return files;
}

void BM_Script_Load1000(benchmark::State& state)
{
    const QString file = Files().file;
    for (auto _ : state) {
        tVorlaneScript script;
        benchmark::DoNotOptimize(script.LoadFromFile(file));
        // Keeps a partial load from being reported as a fast one.
        if (script.Count() != 1000)
            state.SkipWithError("script did not load whole");
    }
}
BENCHMARK(BM_Script_Load1000)->Unit(benchmark::kMillisecond);

void BM_Script_Save1000(benchmark::State& state)
{
    tVorlaneScript script;
    script.LoadFromFile(Files().file);
    // Saved beside big.vls and not over it, since the load benchmark reads that file.
    const QString out = Files().dir.path() + QStringLiteral("/out.vls");
    for (auto _ : state)
        benchmark::DoNotOptimize(script.SaveToFile(out));
}
BENCHMARK(BM_Script_Save1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
