#include "feedhelper/FeedUpdater.h"
#include "feedhelper/RSSFuncs.h"

#include "platform/inet/HttpClient.h"
#include "testsupport/servers/HttpServer.h"
#include "testsupport/env/TestEnv.h"
#include "text/DatetimeCalc.h"
#include "text/FastXMLParser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTimeZone>

#include <mutex>
#include <thread>
#include <vector>

using testsupport::HttpServer;

namespace {

const QDateTime kPictureDate(QDate(2022, 2, 2), QTime(2, 2, 2), Qt::UTC);

struct Log {
    std::mutex lock;
    QStringList lines;
    TFeedLogFunction Function()
    {
        return [this](quint16 code, const QString& text) {
            std::lock_guard<std::mutex> guard(lock);
            lines << QString::number(code) + ' ' + text;
        };
    }
    QString All()
    {
        std::lock_guard<std::mutex> guard(lock);
        return lines.join('\n');
    }
};

struct Fixture {
    QString home = testsupport::MakeTempFolder("upd");
    TRSSFeedList list{home};
    platform::InetSession session;
    Log log;

    TRSSFeed* AddFeed(const QString& name, const QString& url)
    {
        TRSSFeed* feed = list.NewFeed();
        feed->Name = name;
        feed->URL = url;
        feed->CacheMedia = true;
        return feed;
    }
};

QByteArray rssDocument(const QString& base)
{
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\" xmlns:media=\"http://search.yahoo.com/mrss/\">"
            "<channel><title>News &amp;amp; more</title><description>All the news</description>"
            "<image><url>" + base + "/logo.png</url><title>The logo</title></image>"
            "<item><title>First &lt;b&gt;story&lt;/b&gt;</title><description>&lt;p&gt;Body one&lt;/p&gt;</description>"
            "<pubDate>Tue, 10 Jun 2003 04:00:00 GMT</pubDate><link>http://news/1</link>"
            "<enclosure url=\"" + base + "/one.jpg\" description=\"Picture one\" type=\"image/jpeg\"/></item>"
            "<item><title>Second</title><description>Two</description>"
            "<media:title>Media two</media:title><media:content url=\"" + base + "/two.png\"/></item>"
            "<item><title>Third</title><description>&lt;img src=\"" + base + "/three.gif?w=1\" alt=\"Three\"&gt; text"
            "</description></item>"
            "<item><title>Fourth</title><description>Code</description>"
            "<enclosure url=\"" + base + "/tool.vln\" description=\"x\"/></item>"
            "<item><title>Fifth</title><description>Escape</description>"
            "<enclosure url=\"MEDIAFOLDER://../../outside.jpg\" description=\"x\"/></item>"
            "</channel></rss>").toUtf8();
}

void servePictures(HttpServer& server)
{
    for (const char* p : {"/logo.png", "/one.jpg", "/two.png", "/three.gif", "/tool.vln"})
        server.Serve(p, QByteArray("picture ") + p, "image/png", kPictureDate);
}

}  // namespace

TEST(FeedUpdater, Rss2WithMediaBecomesTheCache)
{
    HttpServer server;
    Fixture f;
    const QString base = server.Url("");
    server.Serve("/rss.xml", rssDocument(base), "application/rss+xml");
    servePictures(server);
    TRSSFeed* feed = f.AddFeed("World", server.Url("/rss.xml?token=SECRET123"));

    ASSERT_TRUE(UpdateFeed(*feed, f.session, 0, f.log.Function())) << f.log.All().toStdString();
    EXPECT_EQ(feed->Status(), fsUpToDate);
    ASSERT_EQ(feed->StoryCount(), 5);
    const TRSSFeedStoryData first = feed->GetStory(0);
    EXPECT_EQ(first.Title, QStringLiteral("First story"));
    EXPECT_EQ(first.Description, QStringLiteral("Body one"));
    EXPECT_EQ(first.Link, QStringLiteral("http://news/1"));
    EXPECT_EQ(first.MediaDescription, QStringLiteral("Picture one"));
    EXPECT_EQ(first.PubDate, QDateTime(QDate(2003, 6, 10), QTime(4, 0), Qt::UTC));
    EXPECT_EQ(first.MediaFile, f.list.CacheFolder() + MediaFileNameForUrl(f.session, base + "/one.jpg"));
    EXPECT_EQ(feed->GetStory(1).MediaDescription, QStringLiteral("Media two"));
    EXPECT_TRUE(feed->GetStory(1).MediaFile.endsWith(".png"));
    EXPECT_EQ(feed->GetStory(2).MediaDescription, QStringLiteral("Three"));
    EXPECT_EQ(feed->GetStory(2).Description, QStringLiteral("text"));
    // Code and names outside the media folder are never cached: those stories show the logo.
    EXPECT_EQ(feed->GetStory(3).MediaDescription, QStringLiteral("The logo"));
    EXPECT_EQ(feed->GetStory(4).MediaDescription, QStringLiteral("The logo"));
    EXPECT_EQ(server.Requests("/tool.vln", "GET"), 0);

    // Every picture arrived with the server's date, and the stamp makes the feed current.
    for (const char* p : {"/logo.png", "/one.jpg", "/two.png", "/three.gif"}) {
        const QString file = f.list.CacheFolder() + MediaFileNameForUrl(f.session, base + p);
        EXPECT_EQ(GetFileDateTime(file), kPictureDate) << p;
    }
    EXPECT_FALSE(feed->IsUpdateDue());
    tXMLParser cache(true, false);
    ASSERT_TRUE(cache.LoadFromFile(feed->CacheFileName()));
    EXPECT_EQ(cache.GetValueW("rss.channel.title"), QStringLiteral("News & more"));
    EXPECT_FALSE(cache.GetValue("rss.channel.feedornlastmod").isEmpty());
    EXPECT_FALSE(QFile::exists(feed->CacheFileName() + ".tmp"));

    // A second update finds every picture current and fetches none again.
    const int gets = server.Requests("/one.jpg", "GET");
    ASSERT_TRUE(UpdateFeed(*feed, f.session, 0, f.log.Function()));
    EXPECT_EQ(server.Requests("/one.jpg", "GET"), gets);
    EXPECT_TRUE(f.log.All().contains("is up to date"));
    // The query (a token) never reaches the log.
    EXPECT_FALSE(f.log.All().contains("SECRET123"));
    EXPECT_TRUE(f.log.All().contains(server.Url("/rss.xml")));
}

TEST(FeedUpdater, AtomWithLogoAndPicturesInContent)
{
    HttpServer server;
    Fixture f;
    const QString base = server.Url("");
    servePictures(server);
    server.Serve("/atom.xml",
                 ("<?xml version=\"1.0\" encoding=\"utf-8\"?><feed xmlns=\"http://www.w3.org/2005/Atom\">"
                  "<title>Atom news</title><subtitle>Sub</subtitle><logo>" + base + "/logo.png</logo>"
                  "<updated>2003-12-13T18:30:02Z</updated>"
                  "<entry><title>Entry &lt;i&gt;one&lt;/i&gt;</title><link href=\"http://atom/1\"/>"
                  "<updated>2003-12-13T18:30:02Z</updated>"
                  "<content type=\"html\">&lt;p&gt;Hello &lt;img src=\"" + base + "/one.jpg\" title=\"Pic\"&gt;&lt;/p&gt;</content></entry>"
                  "<entry><title>Entry two</title><link href=\"http://atom/2\"/><summary>Just text</summary></entry>"
                  "</feed>").toUtf8(),
                 "application/atom+xml");
    TRSSFeed* feed = f.AddFeed("Atom", server.Url("/atom.xml"));
    ASSERT_TRUE(UpdateFeed(*feed, f.session, 0, f.log.Function())) << f.log.All().toStdString();
    ASSERT_EQ(feed->StoryCount(), 2);
    const TRSSFeedStoryData one = feed->GetStory(0);
    EXPECT_EQ(one.Title, QStringLiteral("Entry one"));
    EXPECT_EQ(one.Description, QStringLiteral("Hello"));
    EXPECT_EQ(one.Link, QStringLiteral("http://atom/1"));
    EXPECT_EQ(one.MediaDescription, QStringLiteral("Pic"));
    EXPECT_EQ(one.MediaFile, f.list.CacheFolder() + MediaFileNameForUrl(f.session, base + "/one.jpg"));
    EXPECT_EQ(one.PubDate, QDateTime(QDate(2003, 12, 13), QTime(18, 30, 2), Qt::UTC));
    EXPECT_EQ(feed->GetStory(1).Description, QStringLiteral("Just text"));
    EXPECT_EQ(feed->GetStory(1).Link, QStringLiteral("http://atom/2"));
    EXPECT_EQ(feed->ChannelImage(), MediaFileNameForUrl(f.session, base + "/logo.png"));
    EXPECT_EQ(feed->GetStory(1).MediaFile, f.list.CacheFolder() + feed->ChannelImage());
}

TEST(FeedUpdater, ItemOnlyDocumentBecomesAChannel)
{
    HttpServer server;
    Fixture f;
    server.Serve("/items.xml", "<export><items>2</items><item><title>A</title><description>a</description></item>"
                               "<item><title>B</title><description>b</description></item></export>",
                 "text/xml");
    TRSSFeed* feed = f.AddFeed("Items", server.Url("/items.xml"));
    feed->DownloadMedia = false;
    ASSERT_TRUE(UpdateFeed(*feed, f.session, 0, f.log.Function())) << f.log.All().toStdString();
    ASSERT_EQ(feed->StoryCount(), 2);
    EXPECT_EQ(feed->GetStory(1).Title, QStringLiteral("B"));
    EXPECT_TRUE(f.log.All().contains("XML Parsed. Media download disabled"));
    EXPECT_FALSE(feed->IsUpdateDue());
}

TEST(FeedUpdater, FailuresKeepTheCacheAndRetryAfterAMinute)
{
    HttpServer server;
    Fixture f;
    server.Serve("/rss.xml", "<rss version=\"2.0\"><channel><item><title>Good</title></item></channel></rss>", "text/xml");
    TRSSFeed* feed = f.AddFeed("Flaky", server.Url("/rss.xml"));
    feed->DownloadMedia = false;
    ASSERT_TRUE(UpdateFeed(*feed, f.session, 0, f.log.Function()));
    QFile cache(feed->CacheFileName());
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    const QByteArray good = cache.readAll();
    cache.close();

    HttpServer::Response error;
    error.status = 503;
    error.body = "<html><body><item>error page</item></body></html>";
    server.Serve("/rss.xml", error);
    const QDateTime before = UtcNow();
    EXPECT_FALSE(UpdateFeed(*feed, f.session, 0, f.log.Function()));
    EXPECT_EQ(feed->Status(), fsInternetError);
    EXPECT_TRUE(f.log.All().contains("777 Error downloading Flaky - connectivity problem"));
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_EQ(cache.readAll(), good);
    cache.close();
    EXPECT_EQ(feed->GetStory(0).Title, QStringLiteral("Good"));
    EXPECT_FALSE(feed->IsUpdateDue(before));
    EXPECT_TRUE(feed->IsUpdateDue(before.addSecs(61)));

    // Answered as a success but no feed at all (empty, a login page), or a feed that declares
    // entities of its own (never expanded, so its stories would read "&lol9;"): the stories stay.
    QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!-- the classic -->\n <!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        bomb += " <!ENTITY lol" + QByteArray::number(i) + " \"";
        for (int k = 0; k < 10; ++k)
            bomb += "&lol" + (i > 1 ? QByteArray::number(i - 1) : QByteArray()) + ";";
        bomb += "\">\n";
    }
    bomb += "]>\n<rss version=\"2.0\"><channel><item><title>&lol9;</title><description>&lol9;</description></item>"
            "</channel></rss>";
    for (const QByteArray& page : {QByteArray(""), QByteArray("<html><body><p>Please log in</p></body></html>"), bomb}) {
        server.Serve("/rss.xml", page, "text/html");
        EXPECT_FALSE(UpdateFeed(*feed, f.session, 0, f.log.Function()));
        EXPECT_EQ(feed->Status(), fsBadFormat);
        ASSERT_EQ(feed->StoryCount(), 1);
        EXPECT_EQ(feed->GetStory(0).Title, QStringLiteral("Good"));
        ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
        EXPECT_EQ(cache.readAll(), good);
        cache.close();
    }
    EXPECT_TRUE(f.log.All().contains("777 Error loading XML from")) << f.log.All().toStdString();

    // No address: a failed status at once, not "downloading" for ever.
    TRSSFeed* empty = f.AddFeed("Empty", "  ");
    EXPECT_FALSE(UpdateFeed(*empty, f.session, 0, f.log.Function()));
    EXPECT_EQ(empty->Status(), fsInternetError);
    EXPECT_TRUE(f.log.All().contains("Error downloading Empty - URL is invalid"));
    EXPECT_FALSE(empty->IsUpdateDue());

    // Variables with no player to expand them.
    TRSSFeed* vars = f.AddFeed("Vars", server.Url("/rss.xml?city=$$CITY$$"));
    EXPECT_FALSE(UpdateFeed(*vars, f.session, 0, f.log.Function()));
    EXPECT_EQ(vars->Status(), fsNoVorlane);
    EXPECT_TRUE(f.log.All().contains("Error downloading Vars - Vorlane not ready or running"));
}

// Documents whose type declarations define no entities of their own (a public document type, a
// subset of other declarations, a story that merely names one) are read as any other.
TEST(FeedUpdater, DocumentTypesWithoutEntitiesOfTheirOwnAreRead)
{
    HttpServer server;
    Fixture f;
    TRSSFeed* feed = f.AddFeed("Typed", server.Url("/rss.xml"));
    feed->DownloadMedia = false;
    const QByteArray readable[] = {
        "<!DOCTYPE rss PUBLIC \"-//Netscape Communications//DTD RSS 0.91//EN\" \"http://x/rss-0.91.dtd\">"
        "<rss version=\"0.91\"><channel><item><title>Public</title></item></channel></rss>",
        "<!DOCTYPE rss [ <!-- <!ENTITY none \"x\"> --> <!ELEMENT rss ANY> <!ATTLIST rss a CDATA \"<!ENTITY\"> ]>"
        "<rss><channel><item><title>Subset</title></item></channel></rss>",
        "<rss><channel><item><title>Story</title><description><![CDATA[Write <!ENTITY x \"y\"> to declare]]>"
        "</description></item></channel></rss>",
    };
    for (const QByteArray& doc : readable) {
        server.Serve("/rss.xml", doc, "text/xml");
        EXPECT_TRUE(UpdateFeed(*feed, f.session, 0, f.log.Function())) << doc.constData();
        EXPECT_EQ(feed->StoryCount(), 1) << doc.constData();
    }
}

// A server that sends its headers and then nothing ends the download after the stall limit, with
// the time-out's log line; the cached stories stay, and the other feeds are updated meanwhile.
TEST(FeedUpdater, AServerThatStopsSendingTimesOutAndHoldsNoOtherFeed)
{
    HttpServer server;
    Fixture f;
    server.Serve("/good.xml", "<rss><channel><item><title>G</title></item></channel></rss>", "text/xml");
    HttpServer::Response stalled;
    stalled.contentType = "text/xml";
    stalled.body = "<rss><channel><item><title>Never</title></item></channel></rss>";
    stalled.chunkSize = 8;
    stalled.chunkDelayMs = 600000;
    server.Serve("/stalled.xml", stalled);
    TRSSFeed* stuck = f.AddFeed("Stuck", server.Url("/stalled.xml"));
    TRSSFeed* good = f.AddFeed("Good", server.Url("/good.xml"));
    stuck->DownloadMedia = false;
    good->DownloadMedia = false;
    TFeedUpdateLimits limits;
    limits.stallSeconds = 2;
    {
        TFeedUpdater updater(f.list, f.log.Function(), 0, limits);
        QElapsedTimer clock;
        clock.start();
        // The feeds update side by side: the good one need not wait for the stuck one at all.
        while (clock.elapsed() < 60000 && (good->StoryCount() == 0 || stuck->Status() != fsTimeout))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(good->StoryCount(), 1) << f.log.All().toStdString();
    }
    EXPECT_EQ(stuck->Status(), fsTimeout);
    EXPECT_EQ(stuck->StoryCount(), 0);
    EXPECT_TRUE(f.log.All().contains("777 Error downloading Stuck - connection timeout")) << f.log.All().toStdString();
    EXPECT_GE(server.Requests("/stalled.xml"), 1);
}

// Six feeds on a server that sends its headers and then a byte a second, and a live feed after
// them: the live feed is fetched once the trickling updates have run long enough to count as slow
// (they no longer hold a place), and fetched again as soon as it falls due while they go on: a
// pass never waits for its updates.
TEST(FeedUpdater, TricklingServersHoldBackNoOtherFeed)
{
    HttpServer server;
    Fixture f;
    server.ServeTrickling("/trickle.xml", QByteArray(100000, ' '), "text/xml");
    std::vector<TRSSFeed*> slow;
    for (int i = 0; i < 6; ++i) {
        slow.push_back(f.AddFeed(QStringLiteral("Slow%1").arg(i), server.Url("/trickle.xml")));
        slow.back()->DownloadMedia = false;
    }
    server.Serve("/live.xml", "<rss><channel><item><title>One</title></item></channel></rss>", "text/xml");
    TRSSFeed* live = f.AddFeed("Live", server.Url("/live.xml"));
    live->DownloadMedia = false;
    TFeedUpdater updater(f.list, f.log.Function(), 0);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000 && live->StoryCount() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(live->StoryCount(), 1) << f.log.All().toStdString();
    EXPECT_LT(clock.elapsed(), (TFeedUpdater::kSlowUpdateSeconds + 20) * 1000);

    server.Serve("/live.xml", "<rss><channel><item><title>One</title></item><item><title>Two</title></item></channel></rss>",
                 "text/xml");
    live->ResetSchedule();
    f.list.WakeUpdater();
    clock.restart();
    while (clock.elapsed() < 20000 && live->StoryCount() != 2)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(live->StoryCount(), 2) << f.log.All().toStdString();
    for (TRSSFeed* feed : slow)
        EXPECT_EQ(feed->Status(), fsDownloading);
    EXPECT_EQ(server.Requests("/trickle.xml"), 6);
}

// The questions about the stories' media (what each is, whether the cached copy is current) and
// their downloads share one span of time per update: media whose server takes 1.5 s to answer
// each question are named and checked until the span is spent, the rest wait for the next update
// (the feed is due again a minute later), and the log says so.
TEST(FeedUpdater, TheStoriesMediaQuestionsAndDownloadsHaveABoundPerUpdate)
{
    HttpServer server;
    Fixture f;
    const QString base = server.Url("");
    HttpServer::Response slowMedia;
    slowMedia.body = "picture";
    slowMedia.contentType = "image/png";
    slowMedia.lastModified = kPictureDate;
    slowMedia.headerDelayMs = 1500;
    QByteArray doc = "<rss><channel>";
    for (int i = 0; i < 6; ++i) {
        // No extension: the server is asked what each one is.
        const QByteArray path = "/media" + QByteArray::number(i);
        server.Serve(path, slowMedia);
        doc += "<item><title>S" + QByteArray::number(i) + "</title><enclosure url=\"" + base.toUtf8() + path + "\"/></item>";
    }
    server.Serve("/rss.xml", doc + "</channel></rss>", "text/xml");
    TRSSFeed* feed = f.AddFeed("Pictures", server.Url("/rss.xml"));
    TFeedUpdateLimits limits;
    limits.mediaUpdateSeconds = 4;
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(UpdateFeed(*feed, f.session, 0, f.log.Function(), limits)) << f.log.All().toStdString();
    EXPECT_LT(clock.elapsed(), 4000 + 3000);
    EXPECT_EQ(feed->StoryCount(), 6);
    EXPECT_TRUE(f.log.All().contains("777 Feed Pictures: the update's time for media (MediaSecondsPerUpdate, 4 s) is spent; "))
        << f.log.All().toStdString();
    EXPECT_TRUE(f.log.All().contains(" left for the next update")) << f.log.All().toStdString();
    EXPECT_TRUE(feed->IsUpdateDue(UtcNow().addSecs(61)));
}

TEST(FeedUpdater, FailedMediaLeaveTheFeedDue)
{
    HttpServer server;
    Fixture f;
    const QString base = server.Url("");
    server.Serve("/rss.xml", ("<rss><channel><item><title>A</title><enclosure url=\"" + base + "/missing.jpg\"/></item>"
                              "</channel></rss>").toUtf8(),
                 "text/xml");
    TRSSFeed* feed = f.AddFeed("Media", server.Url("/rss.xml"));
    ASSERT_TRUE(UpdateFeed(*feed, f.session, 0, f.log.Function()));
    EXPECT_EQ(feed->StoryCount(), 1);
    EXPECT_TRUE(f.log.All().contains("777 Error downloading file from"));
    EXPECT_TRUE(feed->IsUpdateDue());
    EXPECT_FALSE(QFile::exists(feed->GetStory(0).MediaFile));
}

TEST(FeedUpdater, ThreadUpdatesDueFeedsRemovesDeletedOnesAndStopsPromptly)
{
    HttpServer server;
    Fixture f;
    server.Serve("/good.xml", "<rss><channel><item><title>G</title></item></channel></rss>", "text/xml");
    HttpServer::Response bad;
    bad.status = 500;
    server.Serve("/bad.xml", bad);
    TRSSFeed* badFeed = f.AddFeed("Bad", server.Url("/bad.xml"));
    TRSSFeed* good = f.AddFeed("Good", server.Url("/good.xml"));
    good->DownloadMedia = false;
    badFeed->DownloadMedia = false;
    TRSSFeed* gone = f.AddFeed("Gone", server.Url("/good.xml"));
    f.list.MarkDeleted(gone);
    {
        TFeedUpdater updater(f.list, f.log.Function(), 0);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 20000 && (good->StoryCount() == 0 || updater.Passes() < 2))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(good->StoryCount(), 1);
        EXPECT_EQ(f.list.Count(), 2);
        // The failing feed was tried once and waits its minute; it does not hold up the others.
        f.list.WakeUpdater();
        const int passes = updater.Passes();
        while (clock.elapsed() < 20000 && updater.Passes() < passes + 2) {
            f.list.WakeUpdater();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_EQ(server.Requests("/bad.xml"), 1);
    }
    EXPECT_TRUE(f.log.All().contains("999 Starting update thread"));
    EXPECT_TRUE(f.log.All().contains("999 Feed ID 2 updated OK"));
    EXPECT_TRUE(f.log.All().contains("999 Update thread stopped"));

    // Stop ends a download in progress at once.
    HttpServer::Response slow;
    slow.headerDelayMs = 60000;
    server.Serve("/slow.xml", slow);
    f.AddFeed("Slow", server.Url("/slow.xml"));
    auto updater = std::make_unique<TFeedUpdater>(f.list, f.log.Function(), 0);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000 && server.Requests("/slow.xml") == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(server.Requests("/slow.xml"), 1);
    clock.restart();
    updater.reset();
    EXPECT_LT(clock.elapsed(), 3000);
}

// A feed document over the size limit is refused at the download: the cached stories stay, the
// log says why, and the feed waits its own interval rather than fetching the same size a minute
// later.
TEST(FeedUpdater, AFeedOverTheSizeLimitIsRefusedAndItsStoriesKept)
{
    HttpServer server;
    Fixture f;
    server.Serve("/rss.xml", "<rss version=\"2.0\"><channel><item><title>Kept</title></item></channel></rss>", "text/xml");
    TRSSFeed* feed = f.AddFeed("Huge", server.Url("/rss.xml"));
    feed->DownloadMedia = false;
    feed->Frequency = 30;
    feed->Clear = 1;
    TFeedUpdateLimits limits;
    limits.maxFeedBytes = 4096;
    ASSERT_TRUE(UpdateFeed(*feed, f.session, 0, f.log.Function(), limits));
    QFile cache(feed->CacheFileName());
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    const QByteArray kept = cache.readAll();
    cache.close();

    QByteArray huge = "<rss version=\"2.0\"><channel>";
    for (int i = 0; huge.size() <= limits.maxFeedBytes; ++i)
        huge += "<item><title>New " + QByteArray::number(i) + "</title></item>";
    huge += "</channel></rss>";
    server.Serve("/rss.xml", huge, "text/xml");
    const QDateTime before = UtcNow();
    EXPECT_FALSE(UpdateFeed(*feed, f.session, 0, f.log.Function(), limits));
    EXPECT_TRUE(f.log.All().contains("777 Error downloading Huge - the feed is larger than 4096 bytes; the cached stories are kept"))
        << f.log.All().toStdString();
    EXPECT_EQ(feed->Status(), fsBadFormat);
    ASSERT_EQ(feed->StoryCount(), 1);
    EXPECT_EQ(feed->GetStory(0).Title, QStringLiteral("Kept"));
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    EXPECT_EQ(cache.readAll(), kept);
    cache.close();
    EXPECT_FALSE(QFile::exists(feed->CacheFileName() + ".tmp"));
    EXPECT_FALSE(feed->IsUpdateDue(before.addSecs(61)));
    EXPECT_TRUE(feed->IsUpdateDue(before.addSecs(30 * 60 + 1)));
    EXPECT_FALSE(feed->IsClearDue(before.addSecs(30 * 60)));

    // At the limit exactly it is taken.
    limits.maxFeedBytes = huge.size();
    EXPECT_TRUE(UpdateFeed(*feed, f.session, 0, f.log.Function(), limits));
    EXPECT_GT(feed->StoryCount(), 1);
}

TEST(FeedUpdater, TheSizeTimeAndDiskBoundsAreSettings)
{
    const struct {
        const char* file;
        qint64 feedMegabytes;
        qint64 mediaMegabytes;
        qint64 keepFreeMegabytes;
        int feedSeconds = 300;
        int slowSeconds = 60;
        int minMediaBytesPerSecond = 1024;
        int mediaUpdateSeconds = 1800;
    } cases[] = {
        {nullptr, 20, 500, 100},
        {"[Feeds]\nMaxFeedSizeMB=50\nMaxMediaSizeMB=1\nKeepFreeDiskMB=0\n", 50, 1, 0},
        {"[feeds]\nmaxfeedsizemb=1\nmaxmediasizemb=4096\nkeepfreediskmb=2048\n", 1, 4096, 2048},
        {"[Feeds]\nMaxFeedSizeMB=0\nMaxMediaSizeMB=0\nKeepFreeDiskMB=-1\n", 20, 500, 100},
        {"[Feeds]\nMaxFeedSizeMB=lots\nMaxMediaSizeMB=lots\nKeepFreeDiskMB=lots\n", 20, 500, 100},
        {"[Feeds]\nFeedTimeLimitSeconds=5\nSlowSeconds=3\nMinMediaSpeedKB=8\nMediaSecondsPerUpdate=7\n", 20, 500, 100, 5, 3,
         8192, 7},
        {"[Feeds]\nFeedTimeLimitSeconds=0\nSlowSeconds=lots\nMinMediaSpeedKB=0\nMediaSecondsPerUpdate=999999\n", 20, 500,
         100, 300, 60, 0, 1800},
    };
    for (const auto& c : cases) {
        const QString home = testsupport::MakeTempFolder("limits");
        if (c.file) {
            QFile ini(home + "/Feedorn.ini");
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
            ini.write(c.file);
        }
        const TFeedUpdateLimits limits = ReadFeedUpdateLimits(home);
        EXPECT_EQ(limits.maxFeedBytes, c.feedMegabytes * 1024 * 1024) << (c.file ? c.file : "no file");
        EXPECT_EQ(limits.maxMediaBytes, c.mediaMegabytes * 1024 * 1024) << (c.file ? c.file : "no file");
        EXPECT_EQ(limits.keepFreeBytes, c.keepFreeMegabytes * 1024 * 1024) << (c.file ? c.file : "no file");
        EXPECT_EQ(limits.feedSeconds, c.feedSeconds) << (c.file ? c.file : "no file");
        EXPECT_EQ(limits.stallSeconds, c.slowSeconds) << (c.file ? c.file : "no file");
        EXPECT_EQ(limits.minMediaBytesPerSecond, c.minMediaBytesPerSecond) << (c.file ? c.file : "no file");
        EXPECT_EQ(limits.mediaUpdateSeconds, c.mediaUpdateSeconds) << (c.file ? c.file : "no file");
    }
}

// Stories are cleared only once no update has succeeded for the Clear hours, whatever the
// frequency: the failed update moves the schedule (due again a minute later) but not the time the
// clear counts from. The time an update last succeeded is the cache's stamp, or, when its media
// failed and it has none, the time the cache was written.
TEST(FeedUpdater, StoriesAreClearedOnlyWhenNoUpdateHasSucceededForTheClearHours)
{
    HttpServer server;
    HttpServer::Response down;
    down.status = 503;
    server.Serve("/rss.xml", down);
    const QDateTime now = UtcNow();
    const struct {
        const char* name;
        int frequency;
        int clear;
        int stampedMinutesAgo;  // -1: no stamp
        int writtenMinutesAgo;  // -1: nothing cached
        bool reset;             // the schedule reset by an edit, so the feed is due at once
        bool cleared;
    } cases[] = {
        {"updated 20 minutes ago, its media failed", 600, 5, -1, 20, false, false},
        {"updated 20 minutes ago, then edited", 600, 5, 20, 20, true, false},
        {"no success for 6 hours, frequency 15", 15, 5, 6 * 60, 6 * 60, false, true},
        {"no success for 4 hours 59 minutes", 15, 5, 299, 299, false, false},
        {"no success for 6 hours, never cleared", 15, -1, 6 * 60, 6 * 60, false, false},
        {"nothing cached", 15, 5, -1, -1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        TRSSFeed* feed = f.AddFeed("Stale", server.Url("/rss.xml"));
        feed->Frequency = c.frequency;
        feed->Clear = c.clear;
        feed->DownloadMedia = false;
        QDateTime succeeded;
        if (c.writtenMinutesAgo >= 0) {
            QByteArray doc = "<rss version=\"2.0\"><channel>";
            if (c.stampedMinutesAgo >= 0)
                doc += "<feedornlastmod>" + QByteArray::number(DateTimeToDosDate(now.addSecs(-60 * c.stampedMinutesAgo)))
                       + "</feedornlastmod>";
            doc += "<item><title>Old</title></item></channel></rss>";
            QDir().mkpath(f.list.CacheFolder());
            QFile cache(feed->CacheFileName());
            ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
            cache.write(doc);
            cache.close();
            succeeded = now.addSecs(-60 * c.writtenMinutesAgo);
            ASSERT_TRUE(SetFileDateTime(feed->CacheFileName(), succeeded));
            succeeded = GetFileDateTime(feed->CacheFileName());
            ASSERT_TRUE(feed->LoadCache());
            ASSERT_EQ(feed->StoryCount(), 1);
        }
        if (c.reset)
            feed->ResetSchedule();
        ASSERT_TRUE(feed->IsUpdateDue());

        // The feed's first failed download.
        const QDateTime before = UtcNow();
        EXPECT_FALSE(UpdateFeed(*feed, f.session, 0, f.log.Function()));
        const QDateTime after = UtcNow();
        EXPECT_EQ(feed->IsClearDue(), c.cleared);
        // Tried again a minute later, whatever its frequency.
        EXPECT_FALSE(feed->IsUpdateDue(before.addSecs(59)));
        EXPECT_TRUE(feed->IsUpdateDue(after.addSecs(61)));
        // A feed that keeps failing is cleared once the hours have passed since its last success.
        if (c.clear > 0 && succeeded.isValid() && !c.cleared) {
            EXPECT_FALSE(feed->IsClearDue(succeeded.addSecs(3600 * c.clear - 60)));
            EXPECT_TRUE(feed->IsClearDue(succeeded.addSecs(3600 * c.clear)));
        }
        if (feed->IsClearDue()) {
            feed->ClearContent();
            EXPECT_FALSE(QFile::exists(feed->CacheFileName()));
            // Cleared once: the next failures have nothing more to clear.
            EXPECT_FALSE(feed->IsClearDue(after.addSecs(3600 * 100)));
        }
    }
}

// A media file over the bound, sent plainly or gzip-encoded, and one that the disk has no room
// for, are not cached: the file cached before stays, no part of the new one is left, the log names
// the feed, the address and the bound, and the feed keeps its interval rather than fetching the
// same file again at the next pass.
TEST(FeedUpdater, MediaOverTheBoundOrTheDiskMarginKeepTheCachedFile)
{
    HttpServer server;
    Fixture f;
    const QString base = server.Url("");
    const QByteArray zeros(5 * 1024 * 1024, '\0');
    server.Serve("/plain.mp4", zeros, "video/mp4", kPictureDate);
    server.ServeGzipped("/zipped.mp4", zeros, "video/mp4", kPictureDate);
    server.ServeGzipped("/large.mp4", QByteArray(64 * 1024 * 1024, '\0'), "video/mp4", kPictureDate);
    auto serveFeed = [&](const QStringList& media) {
        QByteArray doc = "<rss version=\"2.0\"><channel>";
        for (const QString& m : media)
            doc += "<item><title>" + m.toUtf8() + "</title><enclosure url=\"" + (base + m).toUtf8() + "\"/></item>";
        server.Serve("/rss.xml", doc + "</channel></rss>", "text/xml");
    };
    TRSSFeed* feed = f.AddFeed("Signage", server.Url("/rss.xml"));
    feed->Frequency = 30;
    QDir().mkpath(f.list.CacheFolder());
    const QDateTime oldDate(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
    auto writeOld = [&](const QString& path) {
        const QString name = f.list.CacheFolder() + MediaFileNameForUrl(f.session, base + path);
        QFile old(name);
        EXPECT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old file");
        old.close();
        EXPECT_TRUE(SetFileDateTime(name, oldDate));
        return name;
    };
    auto readFile = [](const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    };
    auto leftovers = [&] {
        return QDir(f.list.CacheFolder()).entryList({"*.tmp"}, QDir::Files | QDir::Hidden);
    };

    serveFeed({"/plain.mp4", "/zipped.mp4"});
    const QString plain = writeOld("/plain.mp4");
    const QString zipped = writeOld("/zipped.mp4");
    TFeedUpdateLimits limits;
    limits.maxMediaBytes = 1024 * 1024;
    ASSERT_TRUE(UpdateFeed(*feed, f.session, 0, f.log.Function(), limits)) << f.log.All().toStdString();
    EXPECT_EQ(readFile(plain), QByteArray("the old file"));
    EXPECT_EQ(readFile(zipped), QByteArray("the old file"));
    EXPECT_EQ(leftovers(), QStringList());
    for (const char* path : {"/plain.mp4", "/zipped.mp4"})
        EXPECT_TRUE(f.log.All().contains("777 Error downloading file from " + base + path
                                         + " for feed Signage - the file is larger than 1048576 bytes"))
            << f.log.All().toStdString();
    EXPECT_EQ(feed->StoryCount(), 2);
    EXPECT_FALSE(feed->IsUpdateDue(UtcNow().addSecs(29 * 60)));

    // A disk that the download would bring within the margin: it stops there.
    serveFeed({"/large.mp4"});
    const QString large = writeOld("/large.mp4");
    limits = TFeedUpdateLimits();
    limits.keepFreeBytes = QStorageInfo(f.list.CacheFolder()).bytesAvailable() - 4 * 1024 * 1024;
    ASSERT_TRUE(UpdateFeed(*feed, f.session, 0, f.log.Function(), limits)) << f.log.All().toStdString();
    EXPECT_EQ(readFile(large), QByteArray("the old file"));
    EXPECT_EQ(leftovers(), QStringList());
    // The line says that part of the file was written, and removed again.
    const QRegularExpression partly("777 Error downloading file from " + QRegularExpression::escape(base)
                                    + "/large.mp4 for feed Signage - the disk would have had less than "
                                    + QString::number(limits.keepFreeBytes)
                                    + " bytes free \\(KeepFreeDiskMB\\) after [1-9][0-9]* bytes; the part written was "
                                      "removed; the cached file is kept");
    EXPECT_TRUE(f.log.All().contains(partly)) << f.log.All().toStdString();

    // Within the bounds the file replaces the old one.
    serveFeed({"/zipped.mp4"});
    ASSERT_TRUE(UpdateFeed(*feed, f.session, 0, f.log.Function()));
    EXPECT_EQ(readFile(zipped), zeros);
    EXPECT_EQ(leftovers(), QStringList());
}
