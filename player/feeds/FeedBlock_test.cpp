#include "player/feeds/FeedBlock.h"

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
    EXPECT_EQ(StoryReplyText(QByteArray("\0\0\0\0 Title ", 11)), QStringLiteral("Title"));
    EXPECT_EQ(StoryReplyText(QByteArray("\0\0\0\0", 4)), QString());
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

}  // namespace
