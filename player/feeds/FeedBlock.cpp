#include "player/feeds/FeedBlock.h"

#include "player/util/Int64List.h"
#include "text/DatetimeCalc.h"

#include <QLocale>
#include <QtEndian>

#include <cmath>
#include <cstring>

namespace {

class BlockReader {
public:
    explicit BlockReader(const QByteArray& data) : data_(data) {}
    bool Int32(qint32& value)
    {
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
        const quint64 bits = qFromLittleEndian<quint64>(data_.constData() + pos_);
        std::memcpy(&value, &bits, sizeof value);
        pos_ += 8;
        return true;
    }
    bool Wide(QString& text)
    {
        qint32 length = 0;
        if (!Int32(length) || length < 0 || (data_.size() - pos_) / 2 < length)
            return false;
        text.resize(length);
        for (qint32 i = 0; i < length; ++i)
            text[i] = QChar(qFromLittleEndian<quint16>(data_.constData() + pos_ + 2 * i));
        pos_ += qsizetype(length) * 2;
        return true;
    }

private:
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
    std::vector<tBlockFeed> read;
    for (qint32 f = 0; f < count; ++f) {
        tBlockFeed feed;
        qint32 stories = 0;
        if (!in.Wide(feed.name))
            return false;
        feed.id = f;
        if (withIds && !in.Int32(feed.id))
            return false;
        if (!in.Int32(stories) || stories < 0)
            return false;
        for (qint32 n = 0; n < stories; ++n) {
            tFeedStory story;
            if (!in.Wide(story.title) || !in.Wide(story.description) || !in.Wide(story.media) || !in.Wide(story.mediaInfo))
                return false;
            if (withLinks) {
                double days = 0;
                if (!in.Wide(story.link) || !in.Double(days))
                    return false;
                // 0 stands for a story without a date.
                if (days != 0 && std::isfinite(days) && std::fabs(days) < 3e6)
                    story.date = DaysToDateTime(days);
            }
            feed.stories.push_back(std::move(story));
        }
        read.push_back(std::move(feed));
    }
    for (auto& feed : read)
        feeds.push_back(std::move(feed));
    return true;
}

QString StoryReplyText(const QByteArray& data)
{
    if (data.size() < 5)
        return QString();
    return QString::fromUtf8(data.mid(4)).trimmed();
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
    if (offsets)
        offsets->Clear();
    for (int k = 0; k < count; ++k) {
        const int i = reverse ? count - 1 - k : k;
        QString title, description;
        story(i, title, description);
        if (offsets)
            offsets->Add(text.size());
        text += title + between + description + after;
    }
    return text;
}

}  // namespace

QString MakeTickerText(int count, const tStoryText& story, TInt64List* offsets, bool reverse)
{
    return JoinFeedStories(QStringLiteral(" "), QStringLiteral(" - "), QString(10, QChar(' ')), count, story, offsets,
                           reverse);
}

QString MakeStoriesText(int count, const tStoryText& story, TInt64List* offsets, bool reverse)
{
    return JoinFeedStories(QString(), QStringLiteral("\r\n"), QStringLiteral("\r\n\r\n"), count, story, offsets,
                           reverse);
}

