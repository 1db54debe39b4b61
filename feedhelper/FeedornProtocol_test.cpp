/*
 * Tests the protocol by calling Handle directly and looking at what reaches a receiving panel.
 * ProtocolFixture joins a feed list in a temporary folder, a helper window and the panel, while
 * writeCache fills a feed with numbered stories whose texts show which one was sent. BlockReader
 * unpacks the block answers field by field, moving its position on with each read.
 */
#include "feedhelper/FeedornProtocol.h"

#include "feedhelper/uFeedornMedia.h"
#include "platform/win/Messages.h"
#include "testsupport/env/TestEnv.h"
#include "text/CopyDataReceivingWindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <cstring>

namespace {

// Reads a feed block the way a client does.
struct BlockReader {
    QByteArray data;
    qsizetype pos = 0;
    qint32 Int()
    {
        const qint32 v = qFromLittleEndian<qint32>(data.constData() + pos);
        pos += 4;
        return v;
    }
    QString Wide()
    {
        const qint32 n = Int();
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar(qFromLittleEndian<quint16>(data.constData() + pos + 2 * i));
        // Each UTF-16 unit takes two bytes; the length itself was already passed by Int.
        pos += 2 * n;
        return s;
    }
    double Double()
    {
        const quint64 bits = qFromLittleEndian<quint64>(data.constData() + pos);
        pos += 8;
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
};

// Story i gets the texts "Story i", "Di" and "Mi", so a mixed-up field or index shows at once. A
// failed ASSERT_TRUE leaves only this function: the cache is then not loaded, but the calling test
// goes on.
void writeCache(TRSSFeed& feed, int stories)
{
    QByteArray doc = "<rss><channel><title>T</title>";
    for (int i = 0; i < stories; ++i)
        doc += "<item><title>Story " + QByteArray::number(i) + "</title><description>D" + QByteArray::number(i)
            + "</description><link>http://l/" + QByteArray::number(i) + "</link>"
              "<pubDate>Tue, 10 Jun 2003 06:00:00 GMT</pubDate><enclosure url=\"p" + QByteArray::number(i)
            + ".jpg\" description=\"M" + QByteArray::number(i) + "\"/></item>";
    doc += "</channel></rss>";
    QDir().mkpath(feed.CacheFolder());
    QFile f(feed.CacheFileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(doc);
    f.close();
    feed.LoadCache();
}

// The order of the members matters: the list needs the folder, and the protocol needs both the
// list and the helper's window handle.
struct ProtocolFixture {
    QString home = testsupport::MakeTempFolder("proto");
    TRSSFeedList list{home};
    win::MessageWindow helper{"TProtoTest", "helper"};
    TFeedornProtocol protocol{list, helper.Handle()};
    tMessagePanel panel;

    // A wParam of 0 stands for the fixture's own panel. The result starts at -1, so a request that
    // failed to set it could not pass for a count of 0.
    win::LRESULT Ask(int messageIndex, win::LPARAM lParam, win::WPARAM wParam = 0)
    {
        win::LRESULT result = -1;
        EXPECT_TRUE(protocol.Handle(RegisterHelperMessage(messageIndex), wParam ? wParam : panel.Handle(), lParam, result));
        return result;
    }
    QByteArray Block(win::UINT msg)
    {
        win::LRESULT result = 0;
        EXPECT_TRUE(protocol.Handle(msg, 0, win::LPARAM(panel.Handle()), result));
        EXPECT_EQ(result, kFeedBlockAnswer);
        EXPECT_EQ(panel.ReceivedCode(), 10u);
        return panel.ReceivedData();
    }
};

}  // namespace

TEST(FeedornProtocol, NoFeeds)
{
    ProtocolFixture f;
    EXPECT_EQ(f.Ask(4, 0), 0);
    // An empty list gives just the feed count, four zero bytes, at each level.
    for (win::UINT msg : {kFeedBlockLevel0, kFeedBlockLevel1, kFeedBlockLevel2})
        EXPECT_EQ(f.Block(msg), QByteArray(4, '\0'));
    // Nothing answers an index out of range.
    tMessagePanel fresh;
    // The fixture's panel has already received the blocks above, so only a new one can show that
    // nothing came.
    f.Ask(5, 0, fresh.Handle());
    f.Ask(7, 0, fresh.Handle());
    EXPECT_FALSE(fresh.HasReceived());
    EXPECT_EQ(f.Ask(6, 3), 0);
}

TEST(FeedornProtocol, SingleRequestsFollowTheRotation)
{
    ProtocolFixture f;
    // This feed without stories takes index 0, which makes the feed under test index 1.
    TRSSFeed* empty = f.list.NewFeed();
    empty->Name = "Empty";
    TRSSFeed* feed = f.list.NewFeed();
    feed->Name = QString::fromUtf8("Wörld");
    writeCache(*feed, 7);
    feed->AdvanceStory(5);

    EXPECT_EQ(f.Ask(4, 0), 2);
    EXPECT_EQ(f.Ask(6, 1), 7);
    EXPECT_EQ(f.Ask(6, 0), 0);
    f.Ask(5, 1);
    EXPECT_EQ(f.panel.ReceivedCode(), 0u);
    // The index 1 as two little-endian bytes, the name in UTF-8 and a closing zero byte: 2 + 6 + 1
    // = 9 bytes, as "ö" takes two.
    EXPECT_EQ(f.panel.ReceivedData(), QByteArray("\x01\x00", 2) + QString::fromUtf8("Wörld").toUtf8() + QByteArray(1, '\0'));

    struct Case {
        int message;
        quint32 code;
        QByteArray text;
    } cases[] = {
        {7, 1, "Story 0"},
        {8, 2, "D0"},
        {9, 3, (feed->CacheFolder() + "p0.jpg").toUtf8()},
        {12, 4, "M0"},
    };
    for (const Case& c : cases) {
        // Story 2 from current index 5 of 7 is story 0.
        f.Ask(c.message, (1 << 16) | 2);
        EXPECT_EQ(f.panel.ReceivedCode(), c.code);
        // The echoed numbers are those asked for, feed 1 and story 2, although the text is that of
        // story 0. No zero byte ends these texts.
        EXPECT_EQ(f.panel.ReceivedData(), QByteArray("\x01\x00\x02\x00", 4) + c.text) << c.message;
    }
    // A feed without stories answers nothing (and divides by nothing).
    tMessagePanel fresh;
    f.Ask(7, 0, fresh.Handle());
    EXPECT_FALSE(fresh.HasReceived());
    // Index 7 is one past the last of seven stories.
    f.Ask(7, (1 << 16) | 7, fresh.Handle());
    EXPECT_FALSE(fresh.HasReceived());
}

TEST(FeedornProtocol, IncreaserModes)
{
    ProtocolFixture f;
    TRSSFeed* feed = nullptr;
    for (int i = 0; i < 3; ++i)
        feed = f.list.NewFeed();
    // The steps below address the feed by ID 3, not by its index 2, so the test stops if the IDs
    // are given out differently.
    ASSERT_EQ(feed->ID, 3);
    writeCache(*feed, 7);
    auto increase = [&](int id, int mode, int count) {
        win::LRESULT result = 0;
        f.protocol.Handle(RegisterHelperMessage(10), 0, win::LPARAM(quint32(count) | (quint32(id) << 16) | (quint32(mode) << 24)),
                          result);
    };
    // Each step starts where the last one ended, among 7 stories: 3 + 6 = 9 wraps to 2, and 0 - 2
    // wraps to 5. Mode 2 goes to 0 whatever the count, as does mode 0 with count 0, and the
    // unknown mode 7 leaves the index at 1.
    struct Step {
        int mode;
        int count;
        int expected;
    } steps[] = {{0, 3, 3}, {0, 6, 2}, {1, 2, 0}, {1, 2, 5}, {2, 4, 0}, {0, 5, 5}, {0, 0, 0}, {0, 1, 1}, {7, 3, 1}};
    for (const Step& s : steps) {
        increase(3, s.mode, s.count);
        EXPECT_EQ(feed->CurrentIndex(), s.expected) << s.mode << "/" << s.count;
    }
    // An unknown ID moves nothing.
    increase(9, 0, 1);
    EXPECT_EQ(feed->CurrentIndex(), 1);
}

TEST(FeedornProtocol, FeedBlockLevels)
{
    ProtocolFixture f;
    TRSSFeed* feed = f.list.NewFeed();
    feed->Name = "News";
    writeCache(*feed, 3);
    feed->AdvanceStory(2);
    for (int level = 0; level <= 2; ++level) {
        BlockReader r{f.Block(level == 0 ? kFeedBlockLevel0 : level == 1 ? kFeedBlockLevel1 : kFeedBlockLevel2)};
        EXPECT_EQ(r.Int(), 1);
        EXPECT_EQ(r.Wide(), QStringLiteral("News"));
        if (level >= 1) {
            EXPECT_EQ(r.Int(), feed->ID);
        }
        ASSERT_EQ(r.Int(), 3);
        for (int n = 0; n < 3; ++n) {
            // With the current index at 2 of 3, the block lists stories 2, 0, 1.
            const int story = (n + 2) % 3;
            EXPECT_EQ(r.Wide(), QStringLiteral("Story %1").arg(story));
            EXPECT_EQ(r.Wide(), QStringLiteral("D%1").arg(story));
            EXPECT_EQ(r.Wide(), feed->CacheFolder() + QStringLiteral("p%1.jpg").arg(story));
            EXPECT_EQ(r.Wide(), QStringLiteral("M%1").arg(story));
            if (level == 2) {
                EXPECT_EQ(r.Wide(), QStringLiteral("http://l/%1").arg(story));
                // Days counted from 30 December 1899: 10 June 2003 is day 37782, and 06:00 adds a
                // quarter.
                EXPECT_DOUBLE_EQ(r.Double(), 37782.25);
            }
        }
        // The reader must end exactly at the last byte, so a field written at the wrong level is
        // noticed.
        EXPECT_EQ(r.pos, r.data.size()) << level;
    }
}
