// Reading a downloaded feed into the helper's cache document and its stories, as one update does
// (parse, normalise, write the cache, load the stories), at 2,000, 16,000 and 100,000 items, and
// the document alone read into the tree. The allocator keeps freed memory as the helper's does, so
// the first repetition shows the cost of memory the process has never touched (large on some
// virtual machines) and the others that of an update after the first.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "feedhelper/FeedUpdater.h"
#include "feedhelper/uFeedornMedia.h"
#include "platform/process/AllocatorSettings.h"
#include "platform/inet/HttpClient.h"
#include "text/FastXMLParser.h"

namespace {

// An RSS 2.0 document of the given number of items, each with the fields a news feed carries.
QByteArray FeedOf(int items)
{
    QByteArray f = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rss version=\"2.0\">\n<channel>\n"
                   "<title>Station news</title><link>http://example.invalid/</link>\n"
                   "<description>All the news</description>\n";
    f.reserve(items * 420);
    for (int i = 0; i < items; ++i) {
        const QByteArray n = QByteArray::number(i);
        f += "<item>\n  <title>Story " + n + " &amp; more</title>\n"
             "  <link>http://example.invalid/story/" + n + "</link>\n"
             "  <description>&lt;p&gt;Body of story " + n + ", with &lt;b&gt;markup&lt;/b&gt;.&lt;/p&gt;</description>\n"
             "  <pubDate>Sat, 02 Mar 2024 14:05:09 GMT</pubDate>\n"
             "  <guid>http://example.invalid/story/" + n + "</guid>\n"
             "  <enclosure url=\"http://example.invalid/m/" + n + ".jpg\" length=\"12345\" type=\"image/jpeg\"/>\n"
             "</item>\n";
    }
    f += "</channel>\n</rss>\n";
    return f;
}

void BM_FeedUpdateParse(benchmark::State& state)
{
    const int items = int(state.range(0));
    QTemporaryDir dir;
    const QString download = dir.filePath(QStringLiteral("download.xml"));
    {
        QFile f(download);
        f.open(QIODevice::WriteOnly);
        f.write(FeedOf(items));
    }
    platform::InetSession session;
    TRSSFeed feed(dir.path());
    feed.ID = 1;
    feed.Name = QStringLiteral("Bench");
    int stories = 0;
    for (auto _ : state) {
        TFeedMediaList media;
        std::unique_ptr<tXMLParser> out = ParseFeedDocument(download, session, media);
        if (!out || !out->SaveToFile(feed.CacheFileName())) {
            state.SkipWithError("the feed did not parse");
            break;
        }
        feed.LoadCache();
        stories = feed.StoryCount();
    }
    if (stories != items)
        state.SkipWithError("stories missing");
    state.counters["items/s"] = benchmark::Counter(double(items), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FeedUpdateParse)->Arg(2000)->Arg(16000)->Arg(100000)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The document alone read into the tree.
void BM_FeedDocumentLoad(benchmark::State& state)
{
    const QByteArray feed = FeedOf(int(state.range(0)));
    for (auto _ : state) {
        tXMLParser xml(true, false);
        benchmark::DoNotOptimize(xml.LoadFromString(feed));
    }
    state.counters["items/s"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FeedDocumentLoad)->Arg(2000)->Arg(16000)->Arg(100000)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    platform::KeepFreedLargeBlocks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
