#include "player/feeds/FeedBlock.h"

#include "feedhelper/StoryBounds.h"
#include "player/util/Int64List.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

void BlockInt(QByteArray& out, qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void BlockWide(QByteArray& out, const QString& s)
{
    BlockInt(out, qint32(s.size()));
    for (QChar c : s) {
        char b[2];
        qToLittleEndian(c.unicode(), b);
        out.append(b, 2);
    }
}

QByteArray OneFeedBlock()
{
    QByteArray out;
    BlockInt(out, 1);
    BlockWide(out, QStringLiteral("News"));
    BlockInt(out, 9);
    BlockInt(out, 1);
    for (const char* s : {"T\u00e9", "D", "m.jpg", "info"})
        BlockWide(out, QString::fromUtf8(s));
    return out;
}

TEST(FeedBlock, ReadsWholeBlocksAndRefusesCutOnes)
{
    std::vector<tBlockFeed> feeds;
    const QByteArray block = OneFeedBlock();
    ASSERT_TRUE(ReadFeedBlock(block, true, false, feeds));
    ASSERT_EQ(feeds.size(), 1u);
    EXPECT_EQ(feeds[0].name, QStringLiteral("News"));
    EXPECT_EQ(feeds[0].id, 9);
    ASSERT_EQ(feeds[0].stories.size(), 1u);
    EXPECT_EQ(feeds[0].stories[0].title, QString::fromUtf8("T\u00e9"));
    EXPECT_EQ(feeds[0].stories[0].mediaInfo, QStringLiteral("info"));
    // Every cut of the block, and lengths that claim more than there is, fail without reading past it.
    for (qsizetype cut = 0; cut < block.size(); ++cut) {
        std::vector<tBlockFeed> partial;
        EXPECT_FALSE(ReadFeedBlock(block.left(cut), true, false, partial)) << cut;
        EXPECT_TRUE(partial.empty());
    }
    QByteArray huge;
    BlockInt(huge, 1);
    BlockInt(huge, 0x7FFFFFFF);
    EXPECT_FALSE(ReadFeedBlock(huge, true, false, feeds));
}

TEST(FeedBlock, NameRepliesReadToTheirEnd)
{
    EXPECT_EQ(FeedNameReply(QByteArray("\x03\x00" "News\x00" "junk", 11)), QStringLiteral("News"));
    EXPECT_EQ(FeedNameReply(QByteArray("\x03\x00" "Caf\xc3\xa9", 7)), QString::fromUtf8("Caf\u00e9")); // no NUL
    EXPECT_EQ(FeedNameReply(QByteArray("\x03\x00", 2)), QString());
    EXPECT_EQ(StoryReplyText(QByteArray("\0\0\0\0 Title ", 11), 1), QStringLiteral("Title"));
    EXPECT_EQ(StoryReplyText(QByteArray("\0\0\0\0", 4), 1), QString());
}

TEST(FeedBlock, TickerAndStoriesTextsRecordWhereStoriesStart)
{
    const tStoryText story = [](int i, QString& t, QString& d) {
        t = QStringLiteral("T%1").arg(i);
        d = QStringLiteral("D%1").arg(i);
    };
    TInt64List offsets;
    const QString blanks(10, ' ');
    EXPECT_EQ(MakeTickerText(2, story, &offsets, false), " T0 - D0" + blanks + "T1 - D1" + blanks);
    ASSERT_EQ(offsets.Count(), 2);
    EXPECT_EQ(offsets.Get(0), 1);
    EXPECT_EQ(offsets.Get(1), 18);
    EXPECT_EQ(MakeTickerText(2, story, &offsets, true), " T1 - D1" + blanks + "T0 - D0" + blanks);
    EXPECT_EQ(MakeTickerText(0, story, &offsets, false), QStringLiteral(" "));
    EXPECT_EQ(offsets.Count(), 0);
    EXPECT_EQ(MakeStoriesText(2, story, &offsets, false), QStringLiteral("T0\r\nD0\r\n\r\nT1\r\nD1\r\n\r\n"));
    EXPECT_EQ(offsets.Get(1), 10);
}

// What a feed brings in is held to the bounds of one feed, whatever the helper sends: a title of
// megabytes is cut (the rest of the block still reads), a feed of 100,000 stories keeps its
// first ones, a feed whose texts together pass their bound keeps those that fit, and an address
// too long to be one is left out. Replies of single requests are cut to their kind's bound.
TEST(FeedBlock, StoriesAreHeldToTheBoundsOfOneFeed)
{
    using namespace story_bounds;
    const QString huge(10 * 1024 * 1024, QLatin1Char('T'));
    const QString longDescription(kDescriptionChars + 50, QLatin1Char('d'));
    const struct {
        const char* what;
        int stories;
        QString title, description, link;
        size_t kept;
        qsizetype titleChars, descriptionChars, linkChars;
    } cases[] = {
        {"a 10 MB title", 1, huge, "d", "http://l/", 1, kTitleChars, 1, 9},
        {"100,000 stories", 100000, "t", "d", "http://l/", size_t(kStoriesPerFeed), 1, 1, 9},
        {"long descriptions", 200, "t", longDescription, "", size_t(kFeedTextChars / (1 + kDescriptionChars + 1)), 1,
         kDescriptionChars, 0},
        {"a link too long to be one", 1, "t", "d", "http://l/" + QString(kAddressChars, 'x'), 1, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray block;
        BlockInt(block, 2);
        for (int feed = 0; feed < 2; ++feed) {
            BlockWide(block, QStringLiteral("F%1").arg(feed));
            BlockInt(block, feed);
            // The second feed, read after the first one's bounds were reached, is whole.
            const int stories = feed == 0 ? c.stories : 1;
            BlockInt(block, stories);
            for (int n = 0; n < stories; ++n) {
                for (const QString& text : {c.title, c.description, QStringLiteral("m.jpg"), QStringLiteral("i"), c.link})
                    BlockWide(block, feed == 0 ? text : QStringLiteral("x"));
                block.append(8, '\0');
            }
        }
        std::vector<tBlockFeed> feeds;
        ASSERT_TRUE(ReadFeedBlock(block, true, true, feeds));
        ASSERT_EQ(feeds.size(), 2u);
        ASSERT_EQ(feeds[0].stories.size(), c.kept);
        const tFeedStory& first = feeds[0].stories[0];
        EXPECT_EQ(first.title.size(), c.titleChars);
        EXPECT_EQ(first.description.size(), c.descriptionChars);
        EXPECT_EQ(first.link.size(), c.linkChars);
        if (c.title.size() > kTitleChars) {
            EXPECT_EQ(first.title.back(), QChar(0x2026));
        }
        ASSERT_EQ(feeds[1].stories.size(), 1u);
        EXPECT_EQ(feeds[1].stories[0].title, QStringLiteral("x"));
    }
    QByteArray reply(4, '\0');
    reply += huge.toUtf8();
    EXPECT_EQ(StoryReplyText(reply, 1).size(), kTitleChars);
    EXPECT_EQ(StoryReplyText(reply, 2).size(), kDescriptionChars);
    EXPECT_EQ(StoryReplyText(reply, 3), QString());
}

// A ticker joins the stories that fit its bound, whole, and reports where each of them starts.
TEST(FeedBlock, ATickerJoinsTheStoriesThatFit)
{
    using namespace story_bounds;
    const tStoryText story = [](int i, QString& t, QString& d) {
        t = QStringLiteral("T%1").arg(i);
        d = QString(kDescriptionChars, QLatin1Char('d'));
    };
    TInt64List offsets;
    const QString ticker = MakeTickerText(100000, story, &offsets, false);
    const int fit = int((kJoinedTextChars - 1) / (2 + 3 + kDescriptionChars + 10));
    EXPECT_EQ(offsets.Count(), fit);
    EXPECT_LE(ticker.size(), kJoinedTextChars);
    EXPECT_TRUE(ticker.endsWith(QString(kDescriptionChars, 'd') + QString(10, ' ')));
    const QString stories = MakeStoriesText(100000, story, &offsets, true);
    EXPECT_LE(stories.size(), kJoinedTextChars);
    EXPECT_TRUE(stories.startsWith(QStringLiteral("T99999\r\n")));
}

}  // namespace
