#pragma once
// The feed helper's data: the configured feeds with their schedule and filter settings, the
// stories of each feed as last cached, the feed list file "RSSMediaList.ini" beside the program
// and the cache folder "RSSdata" that holds each feed's normalised document and its media.
//
// Lock order: the list, then a feed. A feed's settings, stories, rotation and schedule are read
// and written under the feed's lock; the list's membership under the list's lock. Only the
// updater thread removes feeds (or a reload of the whole list while no updater runs).
#include "platform/win/WinTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct TRSSFeedStoryData {
    QString MediaFile;
    QString Title;
    QString Description;
    QString MediaDescription;
    QString Link;
    QDateTime PubDate;  // null when the feed gave none
};

struct TRSSFeedStory {
    TRSSFeedStoryData Data;
};

enum TFeedStatus {
    fsDownloading = 0,
    fsNoVorlane = 1,
    fsInternetError = 2,
    fsTimeout = 3,
    fsBadFormat = 4,
    fsDownloadingMedia = 5,
    fsCheckingMedia = 6,
    fsScheduled = 7,
    fsUpToDate = 8,
    fsOutOfDateScheduled = 9,
};

QString FeedStatusText(int status, int mediaPosition, int mediaTotal);

// The callback that takes the helper's log lines (code, text).
using TFeedLogFunction = std::function<void(quint16 code, const QString& text)>;

class TRSSFeed {
public:
    explicit TRSSFeed(const QString& cacheFolder);
    TRSSFeed(const TRSSFeed&) = delete;
    TRSSFeed& operator=(const TRSSFeed&) = delete;

    void Lock() const { m_lock.lock(); }
    void Unlock() const { m_lock.unlock(); }
    std::recursive_mutex& Mutex() const { return m_lock; }

    int StoryCount() const;
    // A copy of story (n + current index) mod count with its media resolved; empty when the feed
    // has no stories.
    TRSSFeedStoryData GetStory(int n) const;
    // 0 rewinds to the first story; other values move the rotation forward or backward.
    void AdvanceStory(int n);
    int CurrentIndex() const;

    bool IsUpdateDue(const QDateTime& now) const;
    bool IsUpdateDue() const;
    // Stories are cleared once no update has succeeded for Clear hours; a feed with nothing cached
    // has nothing to clear.
    bool IsClearDue(const QDateTime& now) const;
    bool IsClearDue() const;
    void ResetSchedule();
    // Due again a minute after now (whatever the frequency), after a failed update.
    void ScheduleRetry(const QDateTime& now);
    void ClearContent();
    // False when a cache file is there but cannot be read (the feed is then empty), with the
    // reason in why when given; a feed not cached yet reads as true.
    bool LoadCache(QString* why = nullptr);
    // The cache file, the media the stories and the filter name, and the files an update is
    // writing now.
    void ListCacheFiles(QStringList& names) const;
    // The files (names in the cache folder) that a running update writes; none once it ends.
    // The cache folder is never tidied between the files being named and being listed.
    void SetFilesInUse(const QStringList& names);
    void ListFilesInUse(QStringList& names) const;
    QString CacheFileName() const;
    QString CacheFolder() const { return m_cacheFolder; }

    // Stores the status and tells the main window (WM_USER, wParam = ID, lParam = status).
    void SetStatus(int status, win::HWND mainWindow);
    int Status() const { return m_status; }
    void SetMediaProgress(int position, int total);
    int MediaPosition() const { return m_mediaPosition; }
    int MediaTotal() const { return m_mediaTotal; }
    QString StatusText() const { return FeedStatusText(m_status, m_mediaPosition, m_mediaTotal); }

    QDateTime LastUpdate() const;
    void SetLastUpdate(const QDateTime& time);
    // When an update last rewrote the cache; null when nothing is cached. Failures move the
    // schedule (LastUpdate) but never this.
    QDateTime LastSuccess() const;
    void SetLastSuccess(const QDateTime& time);
    QString ChannelImage() const;
    QString ChannelImageTitle() const;
    QStringList ExcludedMedia() const;

    // Marked for removal by the updater thread.
    std::atomic<bool> Deleted{false};

    // The settings: the feed list file's keys. Read and written under the feed's lock.
    int ID = 0;
    QString Name;
    QString URL;
    QString Include;
    QString Exclude;
    int Clear = -1;  // hours; -1 or 0: never
    int Frequency = 15;
    bool CacheMedia = true;
    bool DownloadMedia = true;

private:
    friend void ResolveStoryMedia(const TRSSFeed& feed, QString& media, QString& mediaDescription);

    QString m_cacheFolder;
    mutable std::recursive_mutex m_lock;
    std::vector<TRSSFeedStory> m_stories;
    QDateTime m_lastUpdate;
    QDateTime m_lastSuccess;
    std::atomic<int> m_status{fsOutOfDateScheduled};
    int m_currentIndex = 0;
    QStringList m_excludedMedia;
    std::atomic<int> m_mediaPosition{0};
    std::atomic<int> m_mediaTotal{0};
    QString m_channelImage;
    QString m_channelImageTitle;
    QStringList m_filesInUse;
};

// A feed's media address with this prefix names a file of the project's media folder.
inline constexpr char kMediaFolderPrefix[] = "MEDIAFOLDER://";

// A story without media shows the channel image; a "MEDIAFOLDER://" name becomes a name inside
// the media folder, any other a file of the cache folder. A name that would leave its folder
// gives no media.
void ResolveStoryMedia(const TRSSFeed& feed, QString& media, QString& mediaDescription);

// The feeds that the list file "RSSMediaList.ini" of the program folder names, each with the
// stories its cache file in "RSSdata" holds: what the helper has at its start, before any
// download. Reads only; a cache that cannot be read is told to log, when given.
// giveUp, when given, is asked before each feed: the list read so far is answered once it says so.
std::vector<std::unique_ptr<TRSSFeed>> ReadFeedListFile(const QString& programFolder, const TFeedLogFunction& log = {},
                                                        const std::function<bool()>& giveUp = {});

class TRSSFeedList {
public:
    // The log takes the lines of caches that cannot be read.
    explicit TRSSFeedList(const QString& programFolder, TFeedLogFunction log = {});
    ~TRSSFeedList();
    TRSSFeedList(const TRSSFeedList&) = delete;
    TRSSFeedList& operator=(const TRSSFeedList&) = delete;

    void Lock() const { m_lock.lock(); }
    void Unlock() const { m_lock.unlock(); }
    std::recursive_mutex& Mutex() const { return m_lock; }

    int Count() const;
    TRSSFeed* GetFeed(int index) const;
    int IndexOfId(int id) const;
    void AdvanceFeedById(int id, int n);
    void MarkDeleted(TRSSFeed* feed);
    void DeleteFeedAt(int index);
    TRSSFeed* NewFeed();

    void WakeUpdater();
    // Waits for WakeUpdater at most timeoutMs; the wake is used up (an auto-reset event).
    bool WaitForWake(int timeoutMs);

    void LoadFeedList(bool scheduled);
    // False when the list could not be written (the file then holds the list as it was); the
    // reason is SaveError().
    bool SaveFeedList();
    QString SaveError() const { return m_lastSaveError; }
    // Deletes the files of the cache folder that no feed names, each with a log line. The files
    // of running updates stay, and so do the files beside them that a save writes first
    // ("<name>.~<random>.tmp").
    void TidyCacheFolder(const TFeedLogFunction& log);

    QString ProgramFolder() const { return m_programFolder; }
    QString CacheFolder() const { return m_cacheFolder; }
    QString ListFileName() const;
    quint32 ListFileDate() const { return m_listFileDate; }

private:
    QString m_programFolder;
    QString m_cacheFolder;
    mutable std::recursive_mutex m_lock;
    std::vector<std::unique_ptr<TRSSFeed>> m_feeds;
    std::mutex m_wakeLock;
    std::condition_variable m_wakeCondition;
    bool m_woken = false;
    quint32 m_listFileDate = 0;
    QString m_lastSaveError;
    TFeedLogFunction m_log;
};
