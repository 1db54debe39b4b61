#pragma once
// Keeps the feeds current: one background thread walks the feed list in passes and updates every
// feed whose interval has passed, a handful side by side, so that a feed whose server never
// answers delays no other. An update downloads the feed document, turns RSS 2.0, Atom and
// item-only documents into one RSS 2.0 cache document, fetches the media its stories name and
// reloads the feed's stories from the new cache.
#include "feedhelper/RSSFuncs.h"
#include "feedhelper/uFeedornMedia.h"

#include <QStringList>

#include <atomic>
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
    int feedSeconds = 300;
    int mediaSeconds = 600;
    // A download during which nothing arrives for this long ends as timed out.
    int stallSeconds = 60;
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

// The limits as "Feedorn.ini" in the program folder sets them, in section "Feeds": "MaxFeedSizeMB"
// (20 when missing or below 1), "MaxMediaSizeMB" (500 when missing or below 1) and
// "KeepFreeDiskMB" (100 when missing or below 0).
TFeedUpdateLimits ReadFeedUpdateLimits(const QString& programFolder);

// The media a cache document names: their URLs and cache file names, in step.
struct TFeedMediaList {
    QStringList urls;
    QStringList names;
};

// Reads a downloaded RSS 2.0, Atom or item-only document into a cache document and lists the
// media to fetch; null when the file is no feed, with the reason in why when given.
std::unique_ptr<tXMLParser> ParseFeedDocument(const QString& downloadFile, platform::InetSession& session,
                                              TFeedMediaList& media, QString* why = nullptr);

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

    // Feeds updated at once at most.
    static constexpr int kParallelUpdates = 5;

private:
    // One feed's update on a thread of its own.
    struct Update {
        TRSSFeed* feed = nullptr;
        int id = 0;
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
