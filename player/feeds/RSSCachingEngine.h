#pragma once
// The player's own copy of the feed helper's stories, refreshed on a thread of its own about
// once a minute so that pages show feed texts without waiting for the helper. The live copy
// changes only under the cache lock; readers hold it (LockCache) around every read.
#include "player/feeds/FeedBlock.h"

#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class TFeedControList;
class TInt64List;
class tCacheWorker;

// One cached feed with its own story order and current position.
class tRSSFeed {
public:
    std::vector<tFeedStory> stories;
    std::vector<int> order;
    QString name;
    int32_t id = 0;
    int32_t offset = 0;
    int32_t highestAsked = -1;

    int StoryCount() const { return int(stories.size()); }
    // The story at position n from the current one; null when there is none. Counts as asked.
    const tFeedStory* StoryAt(int n);
    void ApplyControl(int action, int amount);
};

class tRSSCacheSystem : public QThread {
public:
    // The waits between refreshes: feeds cached, the helper without feeds, no helper.
    struct tIntervals {
        int cached = 60000;
        int empty = 15000;
        int missing = 1000;
    };
    // Starts the thread at once; the first refresh follows 10 ms later. helperFolders: where the
    // feed helper may keep its feed list and cache (the first holding a list is read), so that
    // until the helper answers, pages show the stories it cached at its last run.
    explicit tRSSCacheSystem(QStringList helperFolders = {});
    explicit tRSSCacheSystem(tIntervals intervals, QStringList helperFolders = {});
    // Waits for the thread to end (see Stop).
    ~tRSSCacheSystem() override;

    // Asks the thread to end (it gives up what it was doing at its next step: a list of feeds
    // being read, the stories being fetched from the helper) and waits for it at most waitMs;
    // false when it still runs then, and the object must not be freed (it would wait on).
    bool Stop(int waitMs);
    // How long the player waits for it as it ends: longer than one request to the helper may take.
    static constexpr int kStopWaitMs = 30000;

    // Take: waits at most 5 s for the lock (true when taken); release: gives it back.
    bool LockCache(bool take);

    // Reads: the caller holds the lock.
    int FeedCount() const { return int(live_.size()); }
    int FeedIdAt(int index) const;
    int IndexOfFeed(int id) const;
    QString FeedName(int id) const;
    int StoryCount(int id) const;
    // 0 title, 1 description, 2 media, 3 media description, 4 link; empty when unknown.
    QString GetStoryField(int id, int position, int kind);
    QDateTime GetStoryDate(int id, int position);
    QString GetTickerText(int id, TInt64List* offsets, bool reverse);
    QString GetStoriesText(int id, TInt64List* offsets, bool reverse);
    // With the lock held.
    void ApplyFeedControls(const TFeedControList& controls);
    int Offset(int id) const;

    // Moves a feed on by one story, on the cache thread and under the lock.
    void PostAdvance(int id);
    // Waits up to 5 s, serving events, for the first refresh to end (it reads the helper's cache
    // files when the helper does not answer yet), and then, with the helper running, until a feed
    // is cached; giveUp (asked between them) ends the wait when it is no longer wanted.
    void WaitForFeeds(const std::function<bool()>& giveUp = {});
    static bool HelperRunning();

    // Refreshes so far, and the wait before the next one (for checks).
    int RefreshCount() const { return refreshes_.load(); }
    int NextInterval() const { return nextInterval_.load(); }

protected:
    void run() override;

private:
    friend class tCacheWorker;
    tRSSFeed* Find(int id);
    const tRSSFeed* Find(int id) const;
    // On the cache thread.
    bool Refresh(tCacheWorker& worker);
    // Without the helper, once, while nothing is cached: the stories of its cache files.
    void ReadHelperFiles();
    // Step 4 of a refresh: the feeds read become the live ones (false when the lock was not had).
    bool TakeIn(std::vector<tBlockFeed>& pending);
    void Advance(int id);

    const tIntervals intervals_;
    const QStringList helperFolders_;
    bool helperFilesRead_ = false;  // cache thread only
    std::atomic<bool> refreshed_{false};
    // Recursive: a page holds it across its whole build, while its items take it again for each
    // read on the same thread.
    std::recursive_timed_mutex lock_;
    std::vector<std::unique_ptr<tRSSFeed>> live_;
    std::atomic<int> refreshes_{0};
    std::atomic<int> nextInterval_{10};
    std::atomic<tCacheWorker*> worker_{nullptr};
    std::mutex startLock_;
};
