#include "feedhelper/uFeedornMedia.h"
#include "feedhelper/StoryBounds.h"

#include "platform/settings/IniFile.h"
#include "testsupport/env/TestEnv.h"
#include "text/DatetimeCalc.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <iterator>

namespace {

void writeFile(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray cacheDocument(const QList<QPair<QByteArray, QByteArray>>& stories, const QByteArray& extra = QByteArray())
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><rss version=\"2.0\"><channel><title>T</title>"
                     "<image><url>logo.png</url><title>Logo</title></image>" + extra;
    for (const auto& s : stories)
        doc += "<item><title>" + s.first + "</title><description>d</description><pubDate>Tue, 10 Jun 2003 04:00:00 GMT"
               "</pubDate><link>http://l/</link><enclosure url=\"" + s.second + "\" description=\"md\"/></item>";
    return doc + "</channel></rss>";
}

}  // namespace

TEST(FeedornMedia, ListFileRules)
{
    const QString home = testsupport::MakeTempFolder("list");
    {
        platform::IniFile ini(home + "/RSSMediaList.ini");
        ini.WriteInteger("item_0", "ID", 0);
        ini.WriteString("item_0", "Name", "First");
        ini.WriteInteger("item_1", "ID", 0);
        ini.WriteString("item_1", "Name", "Second");
        ini.WriteInteger("item_1", "Frequency", 30);
        ini.WriteBool("item_1", "CacheMedia", false);
        ini.WriteInteger("item_2", "ID", 2);
        ini.WriteString("item_2", "Name", "Third");
        // A gap ends the list.
        ini.WriteInteger("item_4", "ID", 9);
    }
    TRSSFeedList list(home);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetFeed(0)->ID, 1);
    EXPECT_EQ(list.GetFeed(1)->ID, 3);
    EXPECT_EQ(list.GetFeed(2)->ID, 2);
    EXPECT_EQ(list.GetFeed(0)->Frequency, 15);
    EXPECT_EQ(list.GetFeed(0)->Clear, -1);
    EXPECT_TRUE(list.GetFeed(0)->CacheMedia);
    EXPECT_TRUE(list.GetFeed(0)->DownloadMedia);
    EXPECT_EQ(list.GetFeed(1)->Frequency, 30);
    EXPECT_FALSE(list.GetFeed(1)->CacheMedia);
    EXPECT_EQ(list.GetFeed(0)->Status(), fsOutOfDateScheduled);
    EXPECT_EQ(list.GetFeed(0)->StatusText(), QStringLiteral("Out of date (update scheduled)"));
    EXPECT_EQ(list.IndexOfId(3), 1);
    EXPECT_EQ(list.GetFeed(7), nullptr);
    // The new IDs were written back, sections without gaps.
    platform::IniFile ini(home + "/RSSMediaList.ini");
    EXPECT_EQ(ini.ReadInteger("item_1", "ID", 0), 3);
    EXPECT_FALSE(ini.SectionExists("item_3"));
    EXPECT_FALSE(ini.SectionExists("item_4"));
    EXPECT_FALSE(QFile::exists(home + "/RSSMediaList.ini.tmp"));

    // Sections 0, 1 and 3: two feeds.
    const QString other = testsupport::MakeTempFolder("list013");
    {
        platform::IniFile gaps(other + "/RSSMediaList.ini");
        for (const char* s : {"item_0", "item_1", "item_3"})
            gaps.WriteString(s, "Name", s);
    }
    TRSSFeedList gapped(other);
    EXPECT_EQ(gapped.Count(), 2);

    // A new feed takes the lowest free ID and the dialog's defaults; a scheduled reload drops it.
    TRSSFeed* fresh = list.NewFeed();
    EXPECT_EQ(fresh->ID, 4);
    EXPECT_EQ(fresh->URL, QStringLiteral("http://"));
    EXPECT_FALSE(fresh->CacheMedia);
    list.LoadFeedList(true);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.GetFeed(0)->Status(), fsScheduled);
}

TEST(FeedornMedia, CacheFileNamesAndTheFilter)
{
    const QString home = testsupport::MakeTempFolder("cache");
    TRSSFeedList list(home);
    TRSSFeed* feed = list.NewFeed();
    feed->ID = 4;
    feed->Name = "News: UK/World";
    EXPECT_EQ(QFileInfo(feed->CacheFileName()).fileName(), QStringLiteral("4 - News#_UK(World.xml"));
    EXPECT_EQ(feed->CacheFileName(), home + "/RSSdata/4 - News#_UK(World.xml");

    writeFile(feed->CacheFileName(), cacheDocument({{"Match report", "match.jpg"}, {"Weather", "weather.jpg"},
                                                    {"Goal of the month", "goal.jpg"}}));
    writeFile(home + "/RSSdata/match.jpg", "m");
    writeFile(home + "/RSSdata/weather.jpg", "w");
    writeFile(home + "/RSSdata/logo.png", "l");
    writeFile(home + "/RSSdata/stale.jpg", "s");
    feed->Include = " goal,  match! ";
    feed->LoadCache();
    EXPECT_EQ(feed->Include, QStringLiteral("goal match"));
    ASSERT_EQ(feed->StoryCount(), 2);
    EXPECT_EQ(feed->GetStory(0).Title, QStringLiteral("Match report"));
    EXPECT_EQ(feed->GetStory(1).Title, QStringLiteral("Goal of the month"));
    EXPECT_EQ(feed->ExcludedMedia(), QStringList{"weather.jpg"});
    // No stamp: due at once.
    EXPECT_TRUE(feed->IsUpdateDue());

    feed->Include.clear();
    feed->Exclude = "weather";
    feed->LoadCache();
    EXPECT_EQ(feed->StoryCount(), 2);
    EXPECT_EQ(feed->GetStory(1).Title, QStringLiteral("Goal of the month"));

    // Tidying keeps the cache file, the logo and every story's media, the dropped one included,
    // and the files that a running update writes, with those that its save of the cache writes
    // first; the same files once it has ended go.
    writeFile(home + "/RSSdata/new.jpg.4.tmp", "n");
    writeFile(feed->CacheFileName() + ".~k3x9.tmp", "saving");
    feed->SetFilesInUse({"new.jpg.4.tmp", QFileInfo(feed->CacheFileName()).fileName()});
    QStringList deleted;
    const auto tidy = [&] {
        deleted.clear();
        list.TidyCacheFolder([&](quint16 code, const QString& text) {
            EXPECT_EQ(code, 775);
            deleted << text;
        });
    };
    tidy();
    EXPECT_EQ(deleted, QStringList{"File stale.jpg deleted"});
    EXPECT_TRUE(QFile::exists(home + "/RSSdata/weather.jpg"));
    EXPECT_TRUE(QFile::exists(feed->CacheFileName()));
    feed->SetFilesInUse({});
    tidy();
    EXPECT_EQ(deleted, (QStringList{"File 4 - News#_UK(World.xml.~k3x9.tmp deleted", "File new.jpg.4.tmp deleted"}));
}

// A cache written by other hands is held to the bounds the updater writes within: a title of
// 10 MB is cut, a link too long to be one is left out, and of 1,500 stories the first 1,000 stay.
TEST(FeedornMedia, ACacheIsHeldToTheBoundsOfOneFeed)
{
    const QString home = testsupport::MakeTempFolder("bounds");
    TRSSFeedList list(home);
    TRSSFeed* feed = list.NewFeed();
    feed->Name = "Big";
    QByteArray doc = "<rss version=\"2.0\"><channel><item><title>" + QByteArray(10 * 1024 * 1024, 'T')
                     + "</title><link>http://l/" + QByteArray(5000, 'x') + "</link></item>";
    for (int i = 1; i < 1500; ++i)
        doc += "<item><title>S" + QByteArray::number(i) + "</title></item>";
    writeFile(feed->CacheFileName(), doc + "</channel></rss>");
    ASSERT_TRUE(feed->LoadCache());
    ASSERT_EQ(feed->StoryCount(), story_bounds::kStoriesPerFeed);
    const TRSSFeedStoryData first = feed->GetStory(0);
    EXPECT_EQ(first.Title.size(), story_bounds::kTitleChars);
    EXPECT_TRUE(first.Title.endsWith(QChar(0x2026)));
    EXPECT_EQ(first.Link, QString());
    EXPECT_EQ(feed->GetStory(999).Title, QStringLiteral("S999"));
}

TEST(FeedornMedia, StoriesRotateAndResolveTheirMedia)
{
    const QString home = testsupport::MakeTempFolder("rotate");
    TRSSFeedList list(home);
    TRSSFeed* feed = list.NewFeed();
    feed->Name = "R";
    // An empty feed answers empty stories and keeps its index.
    EXPECT_EQ(feed->GetStory(3).Title, QString());
    feed->AdvanceStory(3);
    EXPECT_EQ(feed->CurrentIndex(), 0);

    writeFile(feed->CacheFileName(),
              cacheDocument({{"s0", ""}, {"s1", "MEDIAFOLDER://Pics\\a.jpg"}, {"s2", "MEDIAFOLDER://../../etc/passwd"},
                             {"s3", "../outside.jpg"}, {"s4", "plain.jpg"}},
                            "<feedornlastmod>" + QByteArray::number(DateTimeToDosDate(UtcNow())) + "</feedornlastmod>"));
    feed->LoadCache();
    ASSERT_EQ(feed->StoryCount(), 5);
    EXPECT_FALSE(feed->IsUpdateDue());
    struct Media {
        int n;
        QString file;
        QString description;
    } media[] = {
        {0, home + "/RSSdata/logo.png", "Logo"},
        {1, "Pics\\a.jpg", "md"},
        {2, "", "md"},
        {3, "", "md"},
        {4, home + "/RSSdata/plain.jpg", "md"},
    };
    for (const Media& m : media) {
        const TRSSFeedStoryData story = feed->GetStory(m.n);
        EXPECT_EQ(story.MediaFile, m.file) << m.n;
        EXPECT_EQ(story.MediaDescription, m.description) << m.n;
    }
    EXPECT_EQ(feed->GetStory(0).PubDate, QDateTime(QDate(2003, 6, 10), QTime(4, 0), Qt::UTC));

    struct Step {
        int start;
        int by;
        int expected;
    } steps[] = {{0, -1, 4}, {4, 7, 1}, {2, 0, 0}, {3, -12, 1}, {1, 5, 1}};
    for (const Step& s : steps) {
        feed->AdvanceStory(0);
        feed->AdvanceStory(s.start);
        feed->AdvanceStory(s.by);
        EXPECT_EQ(feed->CurrentIndex(), s.expected) << s.start << " by " << s.by;
    }
    feed->AdvanceStory(0);
    feed->AdvanceStory(3);
    EXPECT_EQ(feed->GetStory(4).Title, QStringLiteral("s2"));
    list.AdvanceFeedById(feed->ID, 0);
    EXPECT_EQ(feed->CurrentIndex(), 0);
}

// A ticker goes on from the story it shows across a reload of the cache, wherever that story now
// stands; a story that has gone sends it back to the first.
TEST(FeedornMedia, AReloadKeepsTheCurrentStoryWhileItIsThere)
{
    const struct {
        const char* before;
        int shown;
        const char* after;
        const char* expected;
    } cases[] = {
        {"a b c d", 2, "a b c d", "c"},
        {"a b c d", 2, "new a b c d", "c"},  // a new story on top moves it down one
        {"a b c d", 3, "d", "d"},
        {"a b c d", 2, "a b d", "a"},        // gone: from the first again
        {"a b c d", 0, "b a", "a"},
        {"a b", 1, "", ""},
    };
    for (const auto& c : cases) {
        const QString home = testsupport::MakeTempFolder("reload");
        TRSSFeed feed(home + "/RSSdata");
        feed.ID = 1;
        feed.Name = "R";
        auto document = [](const char* titles) {
            QList<QPair<QByteArray, QByteArray>> stories;
            for (const QByteArray& t : QByteArray(titles).split(' '))
                if (!t.isEmpty())
                    stories.append({t, QByteArray()});
            return cacheDocument(stories);
        };
        writeFile(feed.CacheFileName(), document(c.before));
        feed.LoadCache();
        feed.AdvanceStory(c.shown);
        writeFile(feed.CacheFileName(), document(c.after));
        feed.LoadCache();
        EXPECT_EQ(feed.GetStory(0).Title, QString::fromLatin1(c.expected)) << c.before << " -> " << c.after;
    }
}

// Feeds marked deleted (a cancelled new feed, a deleted one the busy updater has not yet removed)
// are left out of the file, which is replaced in one rename.
TEST(FeedornMedia, SavingLeavesDeletedFeedsOut)
{
    const QString home = testsupport::MakeTempFolder("save");
    TRSSFeedList list(home);
    for (const char* name : {"One", "Two", "Three"})
        list.NewFeed()->Name = QString::fromLatin1(name);
    list.MarkDeleted(list.GetFeed(1));
    list.MarkDeleted(list.NewFeed());
    ASSERT_TRUE(list.SaveFeedList());
    platform::IniFile ini(home + "/RSSMediaList.ini");
    EXPECT_EQ(ini.ReadString("item_0", "Name", ""), QStringLiteral("One"));
    EXPECT_EQ(ini.ReadString("item_1", "Name", ""), QStringLiteral("Three"));
    EXPECT_EQ(ini.ReadInteger("item_1", "ID", 0), 3);
    EXPECT_FALSE(ini.SectionExists("item_2"));
    EXPECT_FALSE(QFile::exists(home + "/RSSMediaList.ini.tmp"));
    TRSSFeedList again(home);
    EXPECT_EQ(again.Count(), 2);
}

TEST(FeedornMedia, ScheduleDueTimesAndRetry)
{
    TRSSFeed feed(testsupport::MakeTempFolder("due"));
    const QDateTime now = UtcNow();
    feed.Frequency = 15;
    feed.SetLastUpdate(now.addSecs(-14 * 60));
    EXPECT_FALSE(feed.IsUpdateDue(now));
    EXPECT_TRUE(feed.IsUpdateDue(now.addSecs(60)));
    // A failed update is tried again one minute later, not fifteen.
    feed.ScheduleRetry(now);
    EXPECT_FALSE(feed.IsUpdateDue(now.addSecs(59)));
    EXPECT_TRUE(feed.IsUpdateDue(now.addSecs(60)));
    // Even a frequency of 0 from a hand-edited file waits a minute.
    feed.Frequency = 0;
    feed.ScheduleRetry(now);
    EXPECT_FALSE(feed.IsUpdateDue(now.addSecs(30)));
    EXPECT_TRUE(feed.IsUpdateDue(now.addSecs(60)));

    // The clear counts from the last success, which a failure's retry leaves where it was.
    feed.Clear = 2;
    feed.SetLastSuccess(now.addSecs(-119 * 60));
    feed.ScheduleRetry(now);
    EXPECT_FALSE(feed.IsClearDue(now));
    EXPECT_TRUE(feed.IsClearDue(now.addSecs(60)));
    feed.Clear = -1;
    EXPECT_FALSE(feed.IsClearDue(now.addSecs(3600 * 1000)));
    feed.ResetSchedule();
    EXPECT_TRUE(feed.IsUpdateDue(now));
    EXPECT_EQ(feed.Status(), fsOutOfDateScheduled);
}

TEST(FeedornMedia, StatusTexts)
{
    EXPECT_EQ(FeedStatusText(5, 2, 7), QStringLiteral("Downloading Media (2 of 7)"));
    EXPECT_EQ(FeedStatusText(6, 1, 3), QStringLiteral("Checking Media (1 of 3)"));
    EXPECT_EQ(FeedStatusText(8, 0, 0), QStringLiteral("Up to date"));
    EXPECT_EQ(FeedStatusText(42, 0, 0), QStringLiteral("Busy"));
}

// Texts with quotes or blanks at either end are saved so that the list reads them back whole: the
// file holds them as the profile quoting rule writes them, and a feed read again keeps its name,
// and with it the name of its cache.
TEST(FeedornMedia, TextsKeepTheirOuterQuotesAndBlanks)
{
    const struct {
        const char* name;
        const char* line;  // as it stands in the file
    } cases[] = {
        {"'Daily: News'", "Name=\"'Daily: News'\""},
        {"\"Quoted\"", "Name=\"\"Quoted\"\""},
        {"  Padded ", "Name=\"  Padded \""},
        {"Plain name", "Name=Plain name"},
    };
    const QString home = testsupport::MakeTempFolder("quoted");
    TRSSFeedList list(home);
    QStringList caches;
    for (const auto& c : cases) {
        TRSSFeed* feed = list.NewFeed();
        feed->Name = QString::fromUtf8(c.name);
        feed->Include = QStringLiteral(" goal");
        feed->URL = QStringLiteral("http://example.invalid/'feed'");
        caches << feed->CacheFileName();
    }
    ASSERT_TRUE(list.SaveFeedList());
    QFile file(home + "/RSSMediaList.ini");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    for (const auto& c : cases)
        EXPECT_TRUE(bytes.contains(QByteArray(c.line) + "\r\n")) << c.line << "\n" << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Include=\" goal\"\r\n")) << bytes.toStdString();

    TRSSFeedList again(home);
    ASSERT_EQ(again.Count(), int(std::size(cases)));
    for (int i = 0; i < again.Count(); ++i) {
        EXPECT_EQ(again.GetFeed(i)->Name, QString::fromUtf8(cases[i].name));
        EXPECT_EQ(again.GetFeed(i)->URL, QStringLiteral("http://example.invalid/'feed'"));
        EXPECT_EQ(again.GetFeed(i)->CacheFileName(), caches[i]);
    }
}
