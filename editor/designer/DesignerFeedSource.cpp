#include "editor/designer/DesignerFeedSource.h"

#include "player/feeds/VorlaneRSSInterface.h"

#include <QDateTime>

#include <chrono>

tDesignerFeedSource::tDesignerFeedSource(tRSSInterface& client, std::function<QString()> helpersFolder,
                                         std::function<qint64()> clock)
    : tClientFeedSource(client), helpersFolder_(std::move(helpersFolder)), clock_(std::move(clock))
{
    if (!clock_)
        clock_ = [] {
            using namespace std::chrono;
            return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        };
}

bool tDesignerFeedSource::Revive()
{
    if (tRSSInterface::HelperRunning())
        return true;
    const qint64 now = clock_();
    if (failedAt_ >= 0 && now - failedAt_ < kRetryMs)
        return false;
    if (!helpersFolder_ || !tRSSInterface::StartHelper(helpersFolder_())) {
        failedAt_ = now;
        return false;
    }
    failedAt_ = -1;
    // The copy was read from the helper that went: the new one's feeds replace it now.
    Client().LoadFeeds(true);
    return true;
}

int tDesignerFeedSource::StoryCount(int feedId)
{
    Revive();
    return tClientFeedSource::StoryCount(feedId);
}

int tDesignerFeedSource::FeedCount()
{
    Revive();
    return tClientFeedSource::FeedCount();
}

int tDesignerFeedSource::FeedIdAt(int index)
{
    Revive();
    return tClientFeedSource::FeedIdAt(index);
}

QString tDesignerFeedSource::FeedName(int feedId)
{
    Revive();
    return tClientFeedSource::FeedName(feedId);
}

QString tDesignerFeedSource::FeedText(int feedId, TInt64List* offsets, bool vertical, bool reverse)
{
    Revive();
    return tClientFeedSource::FeedText(feedId, offsets, vertical, reverse);
}

QString tDesignerFeedSource::StoryField(int feedId, int story, int kind)
{
    Revive();
    return tClientFeedSource::StoryField(feedId, story, kind);
}

QDateTime tDesignerFeedSource::StoryDate(int feedId, int story)
{
    Revive();
    return tClientFeedSource::StoryDate(feedId, story);
}

QString tDesignerFeedSource::SurfaceFeedName(int feedId)
{
    Revive();
    tRSSInterface& client = Client();
    if (client.DataExpired() || client.FeedCount() == 0)
        client.LoadFeeds(false);
    return client.GetFeedName(feedId);
}
