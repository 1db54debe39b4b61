/*
 * Gives pages their feed text from one of two places: the shared cache, read under its lock, or a
 * client the source owns and calls without a lock. A cache read that misses the lock comes back
 * empty, so a count of 0 does not prove that the feed has no stories. Both sources number fields
 * alike: 0 to 4 go through FieldKind, 5 to 7 are made from the story's date.
 */
#include "player/PageFeedSources.h"

#include "player/feeds/RSSCachingEngine.h"
#include "player/feeds/VorlaneRSSInterface.h"

namespace {

// The cache's lock held for one read; a read that cannot get it in time reads nothing.
class CacheReadLock {
public:
    explicit CacheReadLock(tRSSCacheSystem& cache) : cache_(cache), held_(cache.LockCache(true)) {}
    ~CacheReadLock()
    {
        // A failed attempt must not be followed by a release.
        if (held_)
            cache_.LockCache(false);
    }
    explicit operator bool() const { return held_; }

private:
    tRSSCacheSystem& cache_;
    bool held_;
};

// Field numbers of the page's items to the readers' kinds (0 title, 1 description, 2 media, 3
// media description, 4 link).
int FieldKind(int field)
{
    // Only fields 2 and 3 change: field 2 reads kind 3 and field 3 reads kind 2.
    static const int kinds[] = {0, 1, 3, 2, 4};
    return field >= 0 && field <= 4 ? kinds[field] : -1;
}

}  // namespace

void tCacheFeedSource::ApplyFeedControls(const TFeedControList& controls)
{
    if (CacheReadLock lock{cache_})
        cache_.ApplyFeedControls(controls);
}

bool tCacheFeedSource::HelperRunning() const
{
    return tRSSCacheSystem::HelperRunning();
}

int tCacheFeedSource::StoryCount(int feedId)
{
    CacheReadLock lock(cache_);
    return lock ? cache_.StoryCount(feedId) : 0;
}

QString tCacheFeedSource::FeedText(int feedId, TInt64List* offsets, bool vertical, bool reverse)
{
    CacheReadLock lock(cache_);
    if (!lock)
        return QString();
    // The result is built before the lock's destructor runs, so the whole read is covered.
    return vertical ? cache_.GetStoriesText(feedId, offsets, reverse) : cache_.GetTickerText(feedId, offsets, reverse);
}

QString tCacheFeedSource::FieldText(int feedId, int story, int field)
{
    CacheReadLock lock(cache_);
    if (!lock)
        return QString();
    // FeedFieldText makes these three from the date alone, so the temporary story carries nothing
    // else.
    if (field >= 5 && field <= 7) {
        tFeedStory s;
        s.date = cache_.GetStoryDate(feedId, story);
        return FeedFieldText(s, field);
    }
    const int kind = FieldKind(field);
    return kind < 0 ? QString() : cache_.GetStoryField(feedId, story, kind);
}

void tCacheFeedSource::AdvanceOne(int feedId)
{
    cache_.PostAdvance(feedId);
}

tClientFeedSource::tClientFeedSource(std::unique_ptr<tRSSInterface> client) : client_(std::move(client)) {}
// Defined here because unique_ptr needs the complete tRSSInterface to delete it, and the header
// only declares that class.
tClientFeedSource::~tClientFeedSource() = default;

void tClientFeedSource::ApplyFeedControls(const TFeedControList& controls)
{
    client_->ApplyFeedControls(controls);
}

void tClientFeedSource::BeforePrepare()
{
    client_->LoadFeeds(true);
}

bool tClientFeedSource::HelperRunning() const
{
    return tRSSInterface::HelperRunning();
}

int tClientFeedSource::StoryCount(int feedId)
{
    client_->EnsureLoaded();
    return client_->GetStoryCount(feedId);
}

QString tClientFeedSource::FeedText(int feedId, TInt64List* offsets, bool vertical, bool reverse)
{
    return vertical ? client_->GetStoriesText(feedId, offsets, reverse) : client_->GetTickerText(feedId, offsets, reverse);
}

QString tClientFeedSource::FieldText(int feedId, int story, int field)
{
    if (field >= 5 && field <= 7) {
        tFeedStory s;
        s.date = client_->GetStoryDate(feedId, story);
        return FeedFieldText(s, field);
    }
    const int kind = FieldKind(field);
    return kind < 0 ? QString() : client_->GetStoryField(feedId, story, kind);
}

void tClientFeedSource::AdvanceOne(int feedId)
{
    client_->AdvanceFeed(feedId, 1);
}
