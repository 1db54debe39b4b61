/*
 * Decodes the feed helper's binary replies into feeds and stories, and joins stories into the
 * ticker and stories texts. ReadFeedBlock walks a block from front to back through one
 * BlockReader, whose position is the only link between fields, so each field must be read in the
 * order it was written, even when its value is not kept. Texts are cut to the limits in
 * story_bounds both on reading and on joining, because the joining functions get their stories
 * from a callback and not from the decoded feeds.
 */
#include "player/feeds/FeedBlock.h"

#include "feedhelper/StoryBounds.h"
#include "player/util/Int64List.h"
#include "text/DatetimeCalc.h"

#include <QLocale>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>

namespace {

// Reads little-endian values one after another. A failed Wide may already have passed its length
// field, so the caller has to give up the block after a failure.
class BlockReader {
public:
    explicit BlockReader(const QByteArray& data) : data_(data) {}
    bool Int32(qint32& value)
    {
        // The position never passes the end, so the difference cannot be negative.
        if (data_.size() - pos_ < 4)
            return false;
        value = qFromLittleEndian<qint32>(data_.constData() + pos_);
        pos_ += 4;
        return true;
    }
    bool Double(double& value)
    {
        if (data_.size() - pos_ < 8)
            return false;
        // The bytes are put in order as an integer first, then copied into the double unchanged.
        const quint64 bits = qFromLittleEndian<quint64>(data_.constData() + pos_);
        std::memcpy(&value, &bits, sizeof value);
        pos_ += 8;
        return true;
    }
    // A text of which at most keep characters are taken; the rest is passed over.
    bool Wide(QString& text, qint32 keep = std::numeric_limits<qint32>::max())
    {
        qint32 length = 0;
        // Halving what is left avoids doubling a length near the 32-bit limit. With 7 bytes left,
        // a length of 3 passes and 4 fails.
        if (!Int32(length) || length < 0 || (data_.size() - pos_) / 2 < length)
            return false;
        const qint32 taken = std::min(length, std::max(0, keep));
        text.resize(taken);
        for (qint32 i = 0; i < taken; ++i)
            text[i] = QChar(qFromLittleEndian<quint16>(data_.constData() + pos_ + 2 * i));
        // Moves by the full length, not by what was taken: of 10 characters with keep 4, four are
        // stored and 20 bytes are passed.
        pos_ += qsizetype(length) * 2;
        return true;
    }

private:
    // Only a reference, so the block must outlive the reader.
    const QByteArray& data_;
    qsizetype pos_ = 0;
};

}  // namespace

bool ReadFeedBlock(const QByteArray& block, bool withIds, bool withLinks, std::vector<tBlockFeed>& feeds)
{
    BlockReader in(block);
    qint32 count = 0;
    if (!in.Int32(count) || count < 0)
        return false;
    // Feeds are gathered here first, so a block that fails halfway leaves the caller's list
    // untouched.
    std::vector<tBlockFeed> read;
    using namespace story_bounds;
    for (qint32 f = 0; f < count; ++f) {
        tBlockFeed feed;
        qint32 stories = 0;
        if (!in.Wide(feed.name, kTitleChars + 1))
            return false;
        feed.name = CutStoryText(feed.name, kTitleChars);
        feed.id = f;
        if (withIds && !in.Int32(feed.id))
            return false;
        if (!in.Int32(stories) || stories < 0)
            return false;
        // Each text is taken only as far as its bound (one character more tells that it was cut);
        // the stories past the feed's bounds are passed over.
        TStoryAllowance allowance;
        bool full = false;
        for (qint32 n = 0; n < stories; ++n) {
            tFeedStory story;
            const auto keep = [full](int bound) { return full ? 0 : bound + 1; };
            if (!in.Wide(story.title, keep(kTitleChars)) || !in.Wide(story.description, keep(kDescriptionChars))
                || !in.Wide(story.media, keep(kAddressChars)) || !in.Wide(story.mediaInfo, keep(kMediaDescriptionChars)))
                return false;
            if (withLinks) {
                // A date that is not finite, or is 3e6 days or more from zero, is ignored; the
                // story itself is kept.
                double days = 0;
                if (!in.Wide(story.link, keep(kAddressChars)) || !in.Double(days))
                    return false;
                // 0 stands for a story without a date.
                if (days != 0 && std::isfinite(days) && std::fabs(days) < 3e6)
                    story.date = DaysToDateTime(days);
            }
            // A story may be dropped only here, after all its fields were read, or the next story
            // would start at the wrong byte.
            if (full)
                continue;
            const qint64 characters =
                BoundStoryTexts(story.title, story.description, story.media, story.mediaInfo, story.link);
            // The first refusal closes the feed: later stories are not tried, even if they are
            // short enough to fit.
            if (!allowance.Take(characters)) {
                full = true;
                continue;
            }
            feed.stories.push_back(std::move(story));
        }
        read.push_back(std::move(feed));
    }
    // Adds to what the caller's list already holds; it is not cleared.
    for (auto& feed : read)
        feeds.push_back(std::move(feed));
    return true;
}

QString StoryReplyText(const QByteArray& data, int kind)
{
    if (data.size() < 5)
        return QString();
    using namespace story_bounds;
    // UTF-8 takes at most four bytes a character: no more is decoded than the bound can use.
    const int bound = kind == 1 ? kTitleChars : kind == 2 ? kDescriptionChars : kind == 3 ? kAddressChars : kMediaDescriptionChars;
    const QString text = QString::fromUtf8(data.mid(4, qsizetype(bound + 1) * 4)).trimmed();
    // A shortened address would lead elsewhere, so one that is too long gives an empty text
    // instead of a cut one.
    return kind == 3 ? BoundedAddress(text) : CutStoryText(text, bound);
}

QString FeedNameReply(const QByteArray& data)
{
    if (data.size() <= 2)
        return QString();
    QByteArray name = data.mid(2);
    const qsizetype nul = name.indexOf('\0');
    if (nul >= 0)
        name.truncate(nul);
    return QString::fromUtf8(name);
}

namespace {

// text, then every story as title, between, description and after, in order or reversed.
QString JoinFeedStories(QString text, const QString& between, const QString& after, int count,
                        const tStoryText& story, TInt64List* offsets, bool reverse)
{
    // Cleared before the loop, so no old offsets remain when there are no stories.
    if (offsets)
        offsets->Clear();
    // The stories that fit the bound of a joined text, and no more than a feed brings in.
    for (int k = 0; k < std::min(count, story_bounds::kStoriesPerFeed); ++k) {
        // Reversed, the last story comes first: of 100000 stories index 99999 leads, and the
        // limits then drop the lowest indexes.
        const int i = reverse ? count - 1 - k : k;
        QString title, description;
        story(i, title, description);
        const QString joined = CutStoryText(title, story_bounds::kTitleChars) + between
            + CutStoryText(description, story_bounds::kDescriptionChars) + after;
        // Stops at the first story that does not fit, so the text never ends inside a story.
        if (text.size() + joined.size() > story_bounds::kJoinedTextChars)
            break;
        // Taken before the story is added. In a ticker the first story starts at 1, after the
        // blank; "T0 - D0" and ten blanks make 17 characters, so the second starts at 18.
        if (offsets)
            offsets->Add(text.size());
        text += joined;
    }
    return text;
}

}  // namespace

QString MakeTickerText(int count, const tStoryText& story, TInt64List* offsets, bool reverse)
{
    // The leading blank stays even without stories, so an empty ticker is " " and not an empty
    // text.
    return JoinFeedStories(QStringLiteral(" "), QStringLiteral(" - "), QString(10, QChar(' ')), count, story, offsets,
                           reverse);
}

QString MakeStoriesText(int count, const tStoryText& story, TInt64List* offsets, bool reverse)
{
    return JoinFeedStories(QString(), QStringLiteral("\r\n"), QStringLiteral("\r\n\r\n"), count, story, offsets,
                           reverse);
}

