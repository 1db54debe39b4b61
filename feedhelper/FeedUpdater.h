#pragma once
// Keeps the feeds current: one background thread walks the feed list in passes and starts the
// update of every feed whose interval has passed, each on a thread of its own, so that a feed
// whose server never answers, or trickles, delays no other: a pass never waits for an update. An update downloads the feed document, turns RSS 2.0, Atom and
// item-only documents into one RSS 2.0 cache document, fetches the media its stories name and
// reloads the feed's stories from the new cache.
#include "feedhelper/RSSFuncs.h"
#include "feedhelper/uFeedornMedia.h"

#include <QDeadlineTimer>
#include <QList>
#include <QPair>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class tXMLParser;

namespace platform {
class InetSession;
}

// Limits of one update: time in seconds, and the size of the feed document.
struct TFeedUpdateLimits {
    // The whole answer of the feed document arrives within this time, or the download ends.
    int feedSeconds = 300;
    // One media file's time limit (a download past it may go on until twice it).
    int mediaSeconds = 600;
    // A download during which nothing arrives for this long ends as timed out; so does a media
    // file that arrives slower than minMediaBytesPerSecond for this long.
    int stallSeconds = 60;
    int minMediaBytesPerSecond = 1024;
    // Every question about a story's media and every media download of one update together:
    // when this time is spent, the rest wait for the next update, a minute later.
    int mediaUpdateSeconds = 1800;
    // A server that takes the connection and sends no answer is given up after this long, well
    // before a slow transfer would be.
    int answerSeconds = kFeedAnswerSeconds;
    // A larger document is refused and the feed keeps its cached stories.
    qint64 maxFeedBytes = 20 * 1024 * 1024;
    // A larger media file is not cached: the file cached before stays.
    qint64 maxMediaBytes = qint64(500) * 1024 * 1024;
    // No download leaves less than this free on the cache's disk.
    qint64 keepFreeBytes = qint64(100) * 1024 * 1024;
};

// The limits as "Feedorn.ini" in the program folder sets them, in section "Feeds" (a value that
// is missing, no number or below the least keeps the default): "MaxFeedSizeMB" (20, least 1),
// "MaxMediaSizeMB" (500, least 1), "KeepFreeDiskMB" (100, least 0), "FeedTimeLimitSeconds" (300,
// least 1), "MinMediaSpeedKB" (1, least 0: silence only), "SlowSeconds" (60, least 1) and
// "MediaSecondsPerUpdate" (1800, least 1).
TFeedUpdateLimits ReadFeedUpdateLimits(const QString& programFolder);

// The media a cache document names: their URLs and cache file names, in step.
struct TFeedMediaList {
    QStringList urls;
    QStringList names;
    // Media left out, with why (an address of another kind than http and https, as file:///...,
    // or one too long to be an address): their stories go without media.
    QList<QPair<QString, QString>> refused;
    // Media left out for want of time to ask their server what they are (the update's time for
    // media was spent): the next update names them.
    int unnamed = 0;
    // Above 0: the stories that the bounds of one feed took; the document held more.
    int storiesKept = 0;
};

// Reads a downloaded RSS 2.0, Atom or item-only document into a cache document and lists the
// media to fetch; null when the file is no feed, with the reason in why when given. The questions
// asked about media end by mediaTime.
std::unique_ptr<tXMLParser> ParseFeedDocument(const QString& downloadFile, platform::InetSession& session,
                                              TFeedMediaList& media, QString* why = nullptr,
                                              const QDeadlineTimer& mediaTime = QDeadlineTimer(QDeadlineTimer::Forever));

// Progress lines: code 777 when failed, else 775.
void ReportProgress(const TFeedLogFunction& log, const QString& text, bool failed);

// True when the cache was rewritten.
bool UpdateFeed(TRSSFeed& feed, platform::InetSession& session, win::HWND mainWindow, const TFeedLogFunction& log,
                const TFeedUpdateLimits& limits = TFeedUpdateLimits());

class TFeedUpdater {
public:
    TFeedUpdater(TRSSFeedList& list, TFeedLogFunction log, win::HWND mainWindow,
                 const TFeedUpdateLimits& limits = TFeedUpdateLimits());
    ~TFeedUpdater();
    TFeedUpdater(const TFeedUpdater&) = delete;
    TFeedUpdater& operator=(const TFeedUpdater&) = delete;

    // Ends a running download at once, lets the thread finish its step, waits for it, then
    // removes the feeds marked deleted. Safe to call twice.
    void Stop();

    // Passes begun so far (tests wait on it).
    int Passes() const { return m_passes; }

    // Updates begun side by side: an update running for longer than kSlowUpdateSeconds (a slow
    // or dead server) no longer holds one of these places, so it holds back no other feed. At
    // most kMostUpdates run at once.
    static constexpr int kParallelUpdates = 5;
    static constexpr int kSlowUpdateSeconds = kFeedAnswerSeconds;
    static constexpr int kMostUpdates = 64;

private:
    // One feed's update on a thread of its own.
    struct Update {
        TRSSFeed* feed = nullptr;
        int id = 0;
        std::chrono::steady_clock::time_point started;
        std::atomic<bool> done{false};
        bool ok = false;
        std::thread thread;
    };

    void Execute();
    bool Step(int& position, bool& changes);
    // Ends the updates that have finished (all of them when wait is set) and does what follows
    // an update on the updater thread; true when any changed the cache.
    bool Reap(bool wait);
    bool Updating(const TRSSFeed* feed) const;
    // Whether one more update may begin now.
    bool PlaceFree() const;

    TRSSFeedList& m_list;
    TFeedLogFunction m_log;
    // The log as the update threads share it: one line at a time.
    TFeedLogFunction m_sharedLog;
    std::mutex m_logLock;
    std::list<Update> m_updates;
    win::HWND m_mainWindow;
    TFeedUpdateLimits m_limits;
    std::unique_ptr<platform::InetSession> m_session;
    std::atomic<bool> m_terminated{false};
    std::atomic<int> m_passes{0};
    std::thread m_thread;
};
