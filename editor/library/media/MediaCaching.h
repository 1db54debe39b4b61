#pragma once
// The media cache of one project: a still picture ("snapshot", a JPEG) of every media file a
// page can show, kept in a cache folder that mirrors the media folder, and the play length of
// each media file in seconds. A snapshot carries the file date of its media file and is made
// again once the two differ.
#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QWidget;

// Draws a web page file (an offscreen page, grabbed once loaded) at the given size; a null image
// when the page did not load within timeoutMs.
using tWebSnapshotter = std::function<QImage(const QString& file, QSize size, int timeoutMs)>;
// Draws a Flash movie at its middle frame; lengthSeconds receives its play length when the movie
// tells one (left alone otherwise). A null image when it could not be drawn in time.
using tFlashSnapshotter = std::function<QImage(const QString& file, int timeoutMs, int& lengthSeconds)>;

class tMediaCache {
public:
    static constexpr const char* kSnapshotSuffix = "~_SnapshotCache.jpg";
    // Snapshots of files named by their full names lie in this folder of the cache, under their
    // full names with this ending.
    static constexpr const char* kFullNamesFolder = "~FullNames/";
    static constexpr const char* kFullNameSuffix = "~_FullNameCache.jpg";
    static constexpr const char* kLengthsFileName = "~.VorlaneSnapshotMediaLengths.dat";
    static constexpr int kWebPageWidth = 1024;
    static constexpr int kWebPageHeight = 768;
    static constexpr int kWebPageTimeoutMs = 10000;
    static constexpr int kFlashTimeoutMs = 10000;
    static constexpr int kFlashDefaultWidth = 320;
    static constexpr int kFlashDefaultHeight = 200;
    // A media file whose maker gave no picture is tried again no sooner than this, then after
    // twice as long at each failure in a row, up to the longest wait.
    static constexpr int kFirstRetryMs = 60000;
    static constexpr int kLongestRetryMs = 30 * 60000;

    // Folders get their trailing "/" and are made when missing. The plug-in pair is used only when
    // both are given. A maximum of 0 keeps every snapshot at its picture's own size.
    tMediaCache(QWidget* hostPanel, const QString& mediaRoot, const QString& cacheFolder, int maxWidth,
                int maxHeight, const QString& pluginFolder, const QString& pluginCacheFolder, bool tidyOnFree);
    // Tidies when asked to, and writes the lengths still unwritten.
    ~tMediaCache();
    tMediaCache(const tMediaCache&) = delete;
    tMediaCache& operator=(const tMediaCache&) = delete;

    // The snapshot of a media name (relative to the media root; "$$" variables allowed), made when
    // it is missing or stale. Empty when no snapshot could be made; a name that would lead outside
    // the media root or the cache folder gets none. Safe to call from several threads at once.
    QString GetSnapshot(const QString& mediaName);
    // The snapshots of many names, made on every core where the kind of media allows; one result
    // per name, in order. The lengths learnt are written once at the end.
    QStringList GetSnapshots(const QStringList& mediaNames);
    // Whole seconds, 0 when unknown (known once a snapshot was made for the name).
    int GetPlayLength(const QString& mediaName);
    // Whether the name's last snapshot failed (the back-off may since have passed): such names are
    // best asked for after the others.
    bool FailedBefore(const QString& mediaName);
    // Kinds whose maker needs the browser or the Flash player (seconds each, GUI thread only).
    static bool IsSlowKind(const QString& mediaName);
    // The first back-off after a failure; 0 or less puts kFirstRetryMs back.
    static void SetFirstRetryDelay(int milliseconds);
    // Forgets the name's length, its last failure and its snapshot, so the next request makes
    // both again.
    void DeleteSnapshot(const QString& mediaName);
    // Deletes snapshots whose media file is gone, their lengths, and cache folders left empty.
    void TidyCache();

    // Makers of the kinds that need a browser or a Flash player. A web page or a movie that gives
    // nothing in time gets no snapshot.
    void SetWebSnapshotter(tWebSnapshotter snapshotter);
    void SetFlashSnapshotter(tFlashSnapshotter snapshotter);
    // The makers every cache uses when it has none of its own; a program sets them once at start.
    // Web pages have the browser's own picture and movies the Flash player's middle frame until a
    // program sets another; setting none puts the own one back.
    static void SetDefaultWebSnapshotter(tWebSnapshotter snapshotter);
    static void SetDefaultFlashSnapshotter(tFlashSnapshotter snapshotter);
    // Where a program's log hears why a media file has no snapshot where the maker knows (a
    // picture too large to decode, one that is no picture): one line naming the file, once for
    // the file as it stands. Null: nothing is told.
    static void SetProblemLog(std::function<void(const QString& line)> log);

    QWidget* HostPanel() const { return hostPanel_; }
    const QString& MediaRoot() const { return mediaRoot_; }
    const QString& CacheFolder() const { return cacheFolder_; }
    QString LengthsFileName() const { return cacheFolder_ + QLatin1String(kLengthsFileName); }

private:
    struct tSource;
    struct tMade;
    QString Snapshot(const QString& mediaName, bool writeLengths);
    bool Locate(const QString& mediaName, tSource& source);
    tMade Make(const tSource& source);
    // Whether the name's snapshot may be made off the thread that asked (no browser, no plug-in).
    bool MayMakeOffThread(const QString& mediaName) const;
    void SetLength(const QString& mediaName, int seconds);
    void RemoveLength(const QString& mediaName);
    void WriteLengths();
    void TidyFolder(const QString& folder, const QString& relative, const QString& sourceRoot, bool plugins);

    QString mediaRoot_;
    QString cacheFolder_;
    QString pluginFolder_;
    QString pluginCacheFolder_;
    int maxWidth_ = 0;
    int maxHeight_ = 0;
    QWidget* hostPanel_ = nullptr;
    bool tidyOnFree_ = false;

    std::mutex lock_;
    std::condition_variable madeSignal_;
    // Lengths by folded name (lower case, "/"), each with the name as first given.
    QHash<QString, std::pair<QString, int>> lengths_;
    bool lengthsDirty_ = false;
    // Snapshots being made now, by folded snapshot path, with the thread making each.
    QHash<QString, std::thread::id> making_;
    tWebSnapshotter webSnapshotter_;
    tFlashSnapshotter flashSnapshotter_;
};
