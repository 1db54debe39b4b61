// The player's feed client and cache thread against the real feed helper.
#include "player/feeds/RSSCachingEngine.h"
#include "player/feeds/VorlaneRSSInterface.h"

#include "player/page/form/PageFeedSources.h"

#include "core/model/records/VorlaneProduct.h"
#include "platform/settings/IniFile.h"
#include "platform/process/Process.h"
#include "platform/win/Messages.h"
#include "player/util/Int64List.h"
#include "testsupport/servers/HttpServer.h"
#include "testsupport/env/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

struct FeedSpec {
    int id;
    QString name;
    int stories;
};

class FeedReaders : public ::testing::Test {
protected:
    void SetUp() override { home = testsupport::MakeTempFolder("feedreaders"); }
    void TearDown() override { StopHelper(); }

    // The feed list names each feed's document on the local web server; the helper downloads them
    // when it starts (the cache of an earlier helper is gone, so nothing old is served).
    void WriteFeeds(const std::vector<FeedSpec>& feeds)
    {
        QFile::remove(home + "/RSSMediaList.ini");
        QDir(home + "/RSSdata").removeRecursively();
        platform::IniFile ini(home + "/RSSMediaList.ini");
        int item = 0;
        for (const FeedSpec& f : feeds) {
            const QString section = QStringLiteral("item_%1").arg(item++);
            const QByteArray path = "/feed" + QByteArray::number(f.id) + ".xml";
            ini.WriteInteger(section, "ID", f.id);
            ini.WriteString(section, "Name", f.name);
            ini.WriteString(section, "URL", server.Url(path));
            ini.WriteInteger(section, "Frequency", 600);
            QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>"
                             + f.name.toUtf8() + "</title>";
            for (int i = 0; i < f.stories; ++i)
                doc += "<item><title>" + f.name.toUtf8() + QByteArray::number(i) + "</title><description>D"
                       + QByteArray::number(i) + "</description><link>http://l/" + QByteArray::number(i) + "</link></item>";
            doc += "</channel></rss>";
            server.Serve(path, doc, "application/rss+xml");
        }
        expected_ = feeds;
    }

    // How the helper is started on this test's site.
    platform::StartInfo HelperStartInfo() const
    {
        platform::StartInfo info;
        info.program = testsupport::BinFolder() + "/Feedorn";
        info.workingFolder = home;
        info.extraEnvironment.insert("VORLANE_HOME", home);
        return info;
    }

    void StartHelper()
    {
        pid = platform::StartProcess(HelperStartInfo());
        ASSERT_NE(pid, 0);
        ASSERT_TRUE(WaitFor([] { return tRSSInterface::HelperRunning(); }, 15000));
        // Every feed downloaded and read: a client of its own sees all their stories.
        ASSERT_TRUE(WaitFor([this] {
            tRSSInterface probe;
            if (!probe.LoadFeeds(true) || probe.FeedCount() != int(expected_.size()))
                return false;
            for (const FeedSpec& f : expected_)
                if (probe.GetStoryCount(f.id) != f.stories)
                    return false;
            return true;
        }, 30000));
    }

    // A helper started again on a site reads its stories from its cache folder before any client
    // can find it. Here that folder is filled first by a helper on a desktop of its own, which no
    // client of this test sees; otherwise a refresh could catch the helper listing its feeds while
    // their stories are still being downloaded.
    void RestartHelperWithItsCache()
    {
        platform::StartInfo info = HelperStartInfo();
        info.extraEnvironment.insert("VORLANE_DESKTOP", home + "/unseen-desktop");
        const qint64 unseen = platform::StartProcess(info);
        ASSERT_NE(unseen, 0);
        // The cache file of a feed appears whole (written aside, then renamed) once it is downloaded.
        const bool cached = WaitFor([this] {
            const QDir folder(home + "/RSSdata");
            for (const FeedSpec& f : expected_)
                if (folder.entryList({QString::number(f.id) + " - *.xml"}, QDir::Files).isEmpty())
                    return false;
            return true;
        }, 30000);
        platform::StopProcess(unseen, 3000);
        ASSERT_TRUE(cached);
        ASSERT_FALSE(platform::IsProcessRunning(unseen));
        StartHelper();
    }

    void StopHelper()
    {
        if (pid && platform::IsProcessRunning(pid))
            platform::StopProcess(pid, 3000);
        pid = 0;
        WaitFor([] { return !tRSSInterface::HelperRunning(); }, 10000);
    }

    template <typename F>
    static bool WaitFor(F done, int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
        return true;
    }

    QString home;
    qint64 pid = 0;
    testsupport::HttpServer server;
    std::vector<FeedSpec> expected_;
};

TFeedControList ControlsOf(int feedId, int action, int amount)
{
    TFeedControList list;
    auto item = std::make_unique<TFeedControlItem>();
    item->feedId = feedId;
    item->action = action;
    item->amount = amount;
    list.Add(std::move(item));
    return list;
}

TEST_F(FeedReaders, ClientWithoutHelperGivesEmptyTexts)
{
    tRSSInterface client;
    EXPECT_FALSE(client.LoadFeeds(true));
    EXPECT_EQ(client.GetStoryTitle(3, 0), QString());
    TInt64List offsets;
    offsets.Add(5);
    EXPECT_EQ(client.GetTickerText(3, &offsets, false), QStringLiteral(" "));
    EXPECT_EQ(offsets.Count(), 0);
    EXPECT_EQ(client.GetStoriesText(3, nullptr, false), QString());
}

TEST_F(FeedReaders, ClientReadsStoriesWrapsAndAdvances)
{
    WriteFeeds({{3, "News", 5}});
    StartHelper();
    qint64 now = 0;
    tRSSInterface client([&now] { return now; });
    ASSERT_TRUE(client.LoadFeeds(true));
    ASSERT_TRUE(client.Loaded());
    ASSERT_EQ(client.FeedCount(), 1);
    EXPECT_EQ(client.GetFeedID(0), 3);
    EXPECT_EQ(client.GetFeedName(3), QStringLiteral("News"));
    EXPECT_EQ(client.GetStoryCount(3), 5);
    EXPECT_EQ(client.GetStoryTitle(3, 7), QStringLiteral("News2")); // 7 of 5 is 2
    EXPECT_EQ(client.GetStoryDescription(3, 1), QStringLiteral("D1"));
    EXPECT_EQ(client.GetStoryURL(3, 1), QStringLiteral("http://l/1"));
    EXPECT_EQ(client.GetStoryTitle(99, 0), QString());

    TInt64List offsets;
    const QString ticker = client.GetTickerText(3, &offsets, false);
    EXPECT_TRUE(ticker.startsWith(QStringLiteral(" News0 - D0          News1 - D1"))) << ticker.toStdString();
    ASSERT_EQ(offsets.Count(), 5);
    EXPECT_EQ(offsets.Get(0), 1);

    // Action 4 after stories 0 to 3 were asked moves the feed on by 4, here and at the helper.
    client.ApplyFeedControls(ControlsOf(99, 4, 0)); // forgets what was asked so far
    for (int n = 0; n <= 3; ++n)
        client.GetStoryTitle(3, n);
    client.ApplyFeedControls(ControlsOf(3, 4, 0));
    EXPECT_EQ(client.GetStoryTitle(3, 0), QStringLiteral("News4"));
    // Nothing asked since the last run: action 4 does nothing.
    client.ApplyFeedControls(ControlsOf(99, 4, 0));
    client.ApplyFeedControls(ControlsOf(3, 4, 0));
    EXPECT_EQ(client.GetStoryTitle(3, 0), QStringLiteral("News4"));

    // Ten minutes on, a read loads again: one entry per feed, in the helper's order (the move
    // posted to the helper lands shortly).
    auto reloadsTo = [&](const QString& expected) {
        return WaitFor([&] {
            now += 600001;
            return client.GetStoryTitle(3, 0) == expected;
        }, 10000);
    };
    EXPECT_TRUE(reloadsTo(QStringLiteral("News4")));
    EXPECT_EQ(client.FeedCount(), 1);
    client.AdvanceFeed(3, 0); // back to the first story at the helper; the copy keeps its order
    EXPECT_EQ(client.GetStoryTitle(3, 0), QStringLiteral("News4"));
    EXPECT_TRUE(reloadsTo(QStringLiteral("News0")));
    EXPECT_EQ(client.FeedCount(), 1);
}

// A client that has never loaded has nothing to answer from, whatever its clock says: on a machine
// started moments ago (a clock counted from boot reads little) it loads at the first question.
TEST_F(FeedReaders, AClientThatNeverLoadedLoadsAtOnceOnAFreshlyStartedMachine)
{
    WriteFeeds({{3, "News", 2}});
    StartHelper();
    for (const qint64 sinceBoot : {qint64(0), qint64(30000), qint64(599999)}) {
        SCOPED_TRACE(sinceBoot);
        tRSSInterface client([sinceBoot] { return sinceBoot; });
        EXPECT_TRUE(client.DataExpired());
        EXPECT_EQ(client.GetStoryTitle(3, 1), QStringLiteral("News1"));
        EXPECT_TRUE(client.Loaded());
        EXPECT_EQ(client.FeedCount(), 1);
        EXPECT_FALSE(client.DataExpired()) << "just loaded";
    }
}

// A helper that gives no block (as one that does not know it): the client goes on with the feeds
// the helper announces, reads story by story, and asks again only once they have expired.
class BlocklessClient : public tRSSInterface {
public:
    using tRSSInterface::tRSSInterface;
    bool LoadDump() override
    {
        ++dumps;
        return false;
    }
    int dumps = 0;
};

TEST_F(FeedReaders, ClientWithoutABlockReadsStoryByStory)
{
    WriteFeeds({{3, "News", 5}, {4, "Sport", 2}});
    StartHelper();
    qint64 now = 0;
    BlocklessClient client([&now] { return now; });
    ASSERT_TRUE(client.LoadFeeds(true));
    EXPECT_FALSE(client.Loaded());
    ASSERT_EQ(client.FeedCount(), 2);
    // In this mode a feed is known by its place in the helper's list.
    EXPECT_EQ(client.GetStoryCount(0), 5);
    EXPECT_EQ(client.GetStoryTitle(0, 1), QStringLiteral("News1"));
    EXPECT_EQ(client.GetStoryDescription(1, 1), QStringLiteral("D1"));
    EXPECT_EQ(client.GetStoryTitle(1, 0), QStringLiteral("Sport0"));
    // Reading stories leaves the announced feeds in place and asks for no block.
    EXPECT_EQ(client.FeedCount(), 2);
    EXPECT_EQ(client.GetStoryCount(0), 5);
    EXPECT_EQ(client.GetStoryCount(1), 2);
    EXPECT_EQ(client.dumps, 1);
    TInt64List offsets;
    const QString ticker = client.GetTickerText(0, &offsets, false);
    EXPECT_TRUE(ticker.startsWith(QStringLiteral(" News0 - D0          News1 - D1"))) << ticker.toStdString();
    EXPECT_EQ(offsets.Count(), 5);
    EXPECT_EQ(client.dumps, 1);
    // Ten minutes on, the next read asks the helper again, once, and the feeds are still there.
    now += 600001;
    EXPECT_EQ(client.GetStoryTitle(0, 2), QStringLiteral("News2"));
    EXPECT_EQ(client.GetStoryTitle(0, 3), QStringLiteral("News3"));
    EXPECT_EQ(client.dumps, 2);
    EXPECT_EQ(client.FeedCount(), 2);
    EXPECT_EQ(client.GetStoryCount(1), 2);

    // The preview's feed source over such a client counts the stories the helper announced.
    auto owned = std::make_unique<BlocklessClient>([&now] { return now; });
    ASSERT_TRUE(owned->LoadFeeds(true));
    tClientFeedSource source(std::move(owned));
    EXPECT_EQ(source.StoryField(0, 4, 0), QStringLiteral("News4"));
    EXPECT_EQ(source.StoryCount(0), 5);
    EXPECT_EQ(source.FeedCount(), 2);
}

// A ticker with a background picture tells of its passed stories from the scroll thread; the
// preview's copy of the feeds moves only on the thread that reads it.
TEST_F(FeedReaders, PreviewSourceAdvancesOnTheClientsThread)
{
    WriteFeeds({{3, "News", 3}});
    StartHelper();
    auto owned = std::make_unique<tRSSInterface>();
    tRSSInterface& client = *owned;
    tClientFeedSource source(std::move(owned));
    source.BeforePrepare();
    ASSERT_TRUE(client.Loaded());
    std::thread scroll([&source] { source.AdvanceOne(3); });
    scroll.join();
    EXPECT_EQ(client.GetStoryTitle(3, 0), QStringLiteral("News0")) << "moved on the scroll thread";
    EXPECT_TRUE(WaitFor([&] { return client.GetStoryTitle(3, 0) == QStringLiteral("News1"); }, 5000));
    // The helper heard of it too: a fresh copy starts at the same story.
    EXPECT_TRUE(WaitFor([&] {
        tRSSInterface probe;
        return probe.LoadFeeds(true) && probe.GetStoryTitle(3, 0) == QStringLiteral("News1");
    }, 5000));
}

// A feed whose story title holds ESC and BEL bytes: the ticker gets the story, without them.
TEST_F(FeedReaders, TheTickerGetsAStoryWhoseTitleHeldControlCharacters)
{
    WriteFeeds({{3, "News", 1}});
    server.Serve("/feed3.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>News</title><item>"
                 "<title>Break\x1bing\x07 news</title><description>Told</description></item></channel></rss>",
                 "application/rss+xml");
    StartHelper();
    tRSSInterface client;
    ASSERT_TRUE(client.LoadFeeds(true));
    EXPECT_EQ(client.GetTickerText(3, nullptr, false), QStringLiteral(" Breaking news - Told          "));
    tRSSCacheSystem cache({2000, 2000, 1000});
    cache.WaitForFeeds();
    ASSERT_TRUE(cache.LockCache(true));
    EXPECT_EQ(cache.GetTickerText(3, nullptr, false), QStringLiteral(" Breaking news - Told          "));
    cache.LockCache(false);
}

TEST_F(FeedReaders, ClientRotatesItsCopy)
{
    WriteFeeds({{3, "News", 2}, {4, "One", 1}});
    StartHelper();
    tRSSInterface client;
    ASSERT_TRUE(client.LoadFeeds(true));
    client.AdvanceFeed(3, 3); // three moves of two stories
    EXPECT_EQ(client.GetStoryTitle(3, 0), QStringLiteral("News1"));
    client.AdvanceFeed(4, 3);
    EXPECT_EQ(client.GetStoryTitle(4, 0), QStringLiteral("One0"));
}

TEST_F(FeedReaders, BothReadersAnswerTheLanguagesFieldKinds)
{
    WriteFeeds({{3, "News", 2}});
    StartHelper();
    tRSSInterface client;
    ASSERT_TRUE(client.LoadFeeds(true));
    tRSSCacheSystem cache({2000, 2000, 1000});
    cache.WaitForFeeds();
    ASSERT_TRUE(cache.LockCache(true));
    // kind: 0 title, 1 description, 2 media file, 3 media description, 4 link, others empty.
    const struct {
        int kind;
        const char* text;
    } cases[] = {{0, "News1"}, {1, "D1"}, {2, ""}, {3, ""}, {4, "http://l/1"}, {5, ""}, {-1, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(client.GetStoryField(3, 1, c.kind), QString::fromUtf8(c.text)) << "client, kind " << c.kind;
        EXPECT_EQ(cache.GetStoryField(3, 1, c.kind), QString::fromUtf8(c.text)) << "cache, kind " << c.kind;
    }
    cache.LockCache(false);
}

// A helper lists its feeds before their stories have come: the cache asks again at the pace of
// an empty cache, not after a whole refresh period.
TEST_F(FeedReaders, CacheAsksSoonAgainWhileTheFeedsHaveNoStories)
{
    WriteFeeds({{3, "News", 0}});
    StartHelper();
    tRSSCacheSystem cache({60000, 500, 250});
    ASSERT_TRUE(WaitFor([&] { return cache.RefreshCount() >= 1; }, 15000));
    EXPECT_TRUE(WaitFor([&] { return cache.RefreshCount() >= 3; }, 15000)) << "next refresh in " << cache.NextInterval();
    EXPECT_EQ(cache.NextInterval(), 500);
}

TEST_F(FeedReaders, CacheFollowsTheHelper)
{
    WriteFeeds({{3, "News", 5}});
    StartHelper();
    tRSSCacheSystem cache({2000, 2000, 1000});
    cache.WaitForFeeds();
    ASSERT_TRUE(cache.LockCache(true));
    ASSERT_EQ(cache.FeedCount(), 1);
    EXPECT_EQ(cache.FeedName(3), QStringLiteral("News"));
    EXPECT_EQ(cache.StoryCount(3), 5);
    EXPECT_EQ(cache.GetStoryField(3, 1, 0), QStringLiteral("News1"));
    EXPECT_EQ(cache.GetStoryField(3, 9, 0), QString());
    EXPECT_EQ(cache.GetStoryField(7, 0, 0), QString());
    // Action 4 after positions 0 to 2 were shown moves by 3; a ticker text in between does not count.
    cache.ApplyFeedControls(ControlsOf(3, 4, 0));
    for (int n = 0; n <= 2; ++n)
        cache.GetStoryField(3, n, 0);
    TInt64List offsets;
    cache.GetTickerText(3, &offsets, false);
    EXPECT_EQ(offsets.Count(), 5);
    cache.ApplyFeedControls(ControlsOf(3, 4, 0));
    EXPECT_EQ(cache.Offset(3), 3);
    EXPECT_EQ(cache.GetStoryField(3, 0, 0), QStringLiteral("News3"));
    cache.ApplyFeedControls(ControlsOf(3, 2, 1));
    EXPECT_EQ(cache.Offset(3), 4);
    cache.LockCache(false);

    // One story on, on the cache thread.
    cache.PostAdvance(3);
    EXPECT_TRUE(WaitFor([&] {
        cache.LockCache(true);
        const int offset = cache.Offset(3);
        cache.LockCache(false);
        return offset == 0;
    }, 10000));
    cache.LockCache(true);
    cache.ApplyFeedControls(ControlsOf(3, 2, 4));
    cache.LockCache(false);

    // The helper stops: the stories stay and the cache asks every second.
    StopHelper();
    const int before = cache.RefreshCount();
    ASSERT_TRUE(WaitFor([&] { return cache.RefreshCount() >= before + 2; }, 15000));
    EXPECT_EQ(cache.NextInterval(), 1000);
    cache.LockCache(true);
    EXPECT_EQ(cache.StoryCount(3), 5);
    cache.LockCache(false);

    // It comes back with three stories of that feed and a new feed: the offset 4 becomes 1.
    WriteFeeds({{3, "News", 3}, {5, "Sport", 2}});
    RestartHelperWithItsCache();
    ASSERT_TRUE(WaitFor([&] {
        cache.LockCache(true);
        const int n = cache.FeedCount();
        cache.LockCache(false);
        return n == 2;
    }, 15000));
    cache.LockCache(true);
    EXPECT_EQ(cache.StoryCount(3), 3);
    EXPECT_EQ(cache.Offset(3), 1);
    EXPECT_EQ(cache.FeedName(5), QStringLiteral("Sport"));
    cache.LockCache(false);

    // The news feed goes away.
    StopHelper();
    WriteFeeds({{5, "Sport", 2}});
    RestartHelperWithItsCache();
    ASSERT_TRUE(WaitFor([&] {
        cache.LockCache(true);
        const int n = cache.FeedCount();
        cache.LockCache(false);
        return n == 1;
    }, 20000));
    cache.LockCache(true);
    EXPECT_EQ(cache.IndexOfFeed(3), -1);
    EXPECT_EQ(cache.FeedIdAt(0), 5);
    cache.LockCache(false);
}

}  // namespace
