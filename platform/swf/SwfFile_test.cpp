#include "platform/swf/SwfFile.h"

#include "testsupport/fixtures/SwfWriter.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

using testsupport::SwfWriter;

QByteArray SwfCompressed(const QByteArray& plain)
{
    const QByteArray body = plain.mid(8);
    uLongf size = compressBound(uLong(body.size()));
    QByteArray packed(qsizetype(size), '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(body.constData()),
              uLong(body.size()), 9);
    packed.resize(qsizetype(size));
    QByteArray out = plain.left(8) + packed;
    out[0] = 'C';
    return out;
}

// The codes of the top-level tags, in order.
QList<int> SwfTagCodes(const QByteArray& movie)
{
    vln::flash::SwfMovie m;
    EXPECT_TRUE(m.Load(movie));
    const QByteArray d = m.Bytes();
    const int rectBits = 5 + 4 * (uint8_t(d[8]) >> 3);
    qsizetype at = 8 + (rectBits + 7) / 8 + 4;
    QList<int> codes;
    while (at + 2 <= d.size()) {
        const int head = uint8_t(d[at]) | uint8_t(d[at + 1]) << 8;
        qsizetype length = head & 0x3F, size = 2;
        if (length == 0x3F) {
            length = qsizetype(uint8_t(d[at + 2]) | uint8_t(d[at + 3]) << 8 | uint8_t(d[at + 4]) << 16);
            size = 6;
        }
        codes << (head >> 6);
        at += size + length;
    }
    return codes;
}

TEST(SwfFileTest, ReadsPlainAndCompressedHeadersAlike)
{
    SwfWriter w(QSize(550, 400), 12.5, 9);
    w.Background(Qt::red).ShowFrame().ShowFrame().ShowFrame();
    const QByteArray plain = w.Bytes();
    for (const QByteArray& file : {plain, SwfCompressed(plain)}) {
        vln::flash::SwfMovie m;
        ASSERT_TRUE(m.Load(file)) << m.LastError().toStdString();
        EXPECT_EQ(m.Header().version, 9);
        EXPECT_EQ(m.Header().stage, QRect(0, 0, 550 * 20, 400 * 20));
        EXPECT_DOUBLE_EQ(m.Header().frameRate, 12.5);
        EXPECT_EQ(m.Header().frameCount, 3);
        EXPECT_FALSE(m.Header().actionScript3);
        EXPECT_EQ(m.Bytes(), plain);
    }
}

TEST(SwfFileTest, RefusesWhatIsNoReadableMovie)
{
    SwfWriter w(QSize(10, 10), 25);
    QByteArray lzma = w.ShowFrame().Bytes();
    lzma[0] = 'Z';
    QByteArray huge = w.Bytes();
    huge[7] = char(0x7F);  // claims two gigabytes
    for (const QByteArray& file : {QByteArray("GIF89a..."), QByteArray("FWS"), lzma, huge, SwfCompressed(w.Bytes()).left(12)}) {
        vln::flash::SwfMovie m;
        EXPECT_FALSE(m.Load(file));
        EXPECT_FALSE(m.LastError().isEmpty());
    }
}

// A movie whose file stops early, or whose tags do not fit in it, is refused with the reason:
// the Flash player would show part of it or nothing, and say nothing.
TEST(SwfFileTest, RefusesAMovieCutShortOrWithTagsThatDoNotFit)
{
    SwfWriter w(QSize(200, 100), 25);
    w.Background(Qt::green).RectangleShape(1, QSize(40, 40), Qt::red).Place(1, 1, QPoint(10, 10)).ShowFrame();
    for (int frame = 1; frame < 20; ++frame)
        w.Place(1, 0, QPoint(10 + frame, 10)).ShowFrame();
    const QByteArray whole = w.Bytes();
    {
        vln::flash::SwfMovie m;
        ASSERT_TRUE(m.Load(whole)) << m.LastError().toStdString();
    }
    const int tags = 8 + (5 + 4 * (uint8_t(whole[8]) >> 3) + 7) / 8 + 4;
    // The header's length is the whole file's.
    auto withLength = [](QByteArray file) {
        const quint32 length = quint32(file.size());
        for (int i = 0; i < 4; ++i)
            file[4 + i] = char((length >> (8 * i)) & 0xFF);
        return file;
    };
    // Before the first tag, a background colour (9) in the long form claiming two gigabytes.
    const QByteArray hugeTag = withLength(whole.left(tags) + QByteArray("\x7F\x02\xF0\xFF\xFF\x7F", 6) + whole.mid(tags));
    // No end tag: the file stops after the last frame.
    const QByteArray endless = withLength(whole.left(whole.size() - 2));
    const struct {
        const char* name;
        QByteArray file;
        const char* reason;
    } cases[] = {
        {"cut short", whole.left(whole.size() * 2 / 3), "Movie cut short"},
        {"compressed, cut short", SwfCompressed(whole).left(SwfCompressed(whole).size() * 2 / 3), "Movie cut short"},
        {"a tag longer than the movie", hugeTag, "Broken movie: a tag at byte"},
        {"no end tag", endless, "Broken movie: its tags end without an end tag"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vln::flash::SwfMovie m;
        EXPECT_FALSE(m.Load(c.file));
        EXPECT_TRUE(m.LastError().startsWith(QLatin1String(c.reason))) << m.LastError().toStdString();
        EXPECT_FALSE(m.Header().valid);
    }
}

TEST(SwfFileTest, PlacesActionsFirstInTheFirstFrameAndBeforeTheLastFramesOwn)
{
    SwfWriter w(QSize(10, 10), 25, 8);
    w.Background(Qt::blue).ShowFrame();
    w.Actions(SwfWriter::SetVariable(QStringLiteral("a"), QStringLiteral("1"))).ShowFrame();
    vln::flash::SwfMovie m;
    ASSERT_TRUE(m.Load(SwfCompressed(w.Bytes())));
    vln::flash::SwfActions first, last;
    first.Op(vln::flash::kActionPlay);
    last.Op(vln::flash::kActionStop);
    const QByteArray out = m.WithActions(first, &last);
    // File attributes stay first; the end tag ends the file.
    EXPECT_EQ(SwfTagCodes(out), (QList<int>{69, 12, 9, 1, 12, 12, 1, 0}));
    EXPECT_EQ(out.left(3), QByteArray("FWS"));
    const uint32_t length = uint8_t(out[4]) | uint8_t(out[5]) << 8 | uint8_t(out[6]) << 16 | uint32_t(uint8_t(out[7])) << 24;
    EXPECT_EQ(length, uint32_t(out.size()));
    // Ours comes before the frame's own actions: the movie's own jump still wins.
    const qsizetype stopAt = out.indexOf(last.DoActionTag());
    const qsizetype ownAt = out.indexOf(SwfWriter::SetVariable(QStringLiteral("a"), QStringLiteral("1")).DoActionTag());
    EXPECT_GT(stopAt, 0);
    EXPECT_LT(stopAt, ownAt);
    // Without last actions only the first frame changes.
    EXPECT_EQ(SwfTagCodes(m.WithActions(first)), (QList<int>{69, 12, 9, 1, 12, 1, 0}));
    // At the first frame's end: after its own tags, before its ShowFrame.
    EXPECT_EQ(SwfTagCodes(m.WithActions(first, nullptr, vln::flash::SwfMovie::FirstActions::AtEnd)),
              (QList<int>{69, 9, 12, 1, 12, 1, 0}));

    // A one-frame movie with actions of its own: the frame runs its own, then the first actions
    // at its end; the last actions come before its own.
    SwfWriter one(QSize(10, 10), 25, 8);
    one.Actions(SwfWriter::SetVariable(QStringLiteral("a"), QStringLiteral("1"))).ShowFrame();
    ASSERT_TRUE(m.Load(SwfCompressed(one.Bytes())));
    const QByteArray both = m.WithActions(first, &last, vln::flash::SwfMovie::FirstActions::AtEnd);
    const qsizetype own = both.indexOf(SwfWriter::SetVariable(QStringLiteral("a"), QStringLiteral("1")).DoActionTag());
    EXPECT_LT(both.indexOf(last.DoActionTag()), own);
    EXPECT_GT(both.indexOf(first.DoActionTag()), own);
    EXPECT_EQ(SwfTagCodes(both), (QList<int>{69, 12, 12, 12, 1, 0}));
}

}  // namespace
