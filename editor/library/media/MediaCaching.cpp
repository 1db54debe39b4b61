#include "editor/library/media/MediaCaching.h"

#include "core/controls/forms/BitmapResources.h"
#include "core/controls/items/ImageHelpers.h"
#include "core/lang/AdvancedEvents.h"
#include "core/model/items/DisplayItem.h"
#include "editor/library/media/FlashSnapshot.h"
#include "platform/files/FileVersionInfo.h"
#include "platform/settings/IniFile.h"
#include "platform/files/Paths.h"
#include "platform/imaging/Jpeg.h"
#include "platform/media/DirectVideoThumbnail.h"
#include "platform/media/MediaEngine.h"
#include "platform/web/WebSnapshot.h"
#include "text/DatetimeCalc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr int kCacheSuffixLength = 19;  // "~_SnapshotCache.jpg"
const QString kLengthsSection = QStringLiteral("cache");

// The program-wide variable language is not made for several threads; "$$" names are expanded
// one at a time.
std::mutex gCacheExpandLock;

// The browser engine's own start (seconds on a loaded machine) comes on top of the first page's
// time; GUI thread only, like the engine.
constexpr int kCacheBrowserStartMs = 20000;
bool gCacheBrowserStarted = false;

// The browser's own picture of a page. The web engine lives on the GUI thread: asked from another
// thread, the page gets the default picture instead.
QImage CacheBrowserSnapshot(const QString& file, QSize size, int timeoutMs)
{
    if (!QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return QImage();
    const QImage picture =
        vln::web::SnapshotPage(file, size, gCacheBrowserStarted ? timeoutMs : timeoutMs + kCacheBrowserStartMs);
    if (!picture.isNull())
        gCacheBrowserStarted = true;
    return picture;
}

std::mutex gCacheDefaultsLock;
tWebSnapshotter gCacheDefaultWeb = CacheBrowserSnapshot;
tFlashSnapshotter gCacheDefaultFlash = SnapshotFlashMovie;
std::function<void(const QString&)> gCacheProblemLog;

// A folder given as a project stores it lies in the program folder when relative.
QString CacheFolderPath(const QString& folder)
{
    return platform::StoredFolderPath(folder);
}

// The key a name is known by: "\" and "/" alike, any letter case, as Windows compares them.
QString CacheFoldedName(const QString& name)
{
    QString folded = name;
    folded.replace(u'\\', u'/');
    return folded.toLower();
}

// The file's last write as a DOS date-time, 0 when it is not there. The name is taken as it is
// (no wild cards), since media names come from data.
quint32 CacheFileDate(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return 0;
    return DateTimeToDosDate(info.lastModified().toUTC());
}

bool CacheFileHasContent(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

// The plug-in's icon drawn on white at the largest size that draws.
QImage CachePluginIcon(const QString& library)
{
    const QImage icon = platform::ReadFileIcon(library);
    if (icon.isNull())
        return {};
    for (int size : {64, 48, 32, 16}) {
        QImage bitmap(size, size, QImage::Format_RGB32);
        bitmap.fill(Qt::white);
        QPainter p(&bitmap);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(0, 0, size, size), icon);
        if (p.end())
            return bitmap;
    }
    return {};
}

// Media whose maker gave no picture, by folded snapshot path, for the whole program: every cache
// (each opening of the media selector has its own) learns from the others that a movie or page
// takes its full wait to fail, and tries it again only once its back-off has passed. A changed
// file (new date or size) is tried at once.
struct tCacheFailure {
    qint64 stamp = 0;  // the media file's last write (ms) when it failed
    qint64 size = -1;
    int count = 0;
    std::chrono::steady_clock::time_point failedAt;
};
std::mutex gCacheFailuresLock;
QHash<QString, tCacheFailure> gCacheFailures;
std::atomic<int> gCacheFirstRetryMs{tMediaCache::kFirstRetryMs};

std::pair<qint64, qint64> CacheFileIdentity(const QString& path)
{
    const QFileInfo info(path);
    return {info.lastModified().toMSecsSinceEpoch(), info.size()};
}

// Whether the media's last failure is recent enough that trying again would only hold the asker.
bool CacheFailureHoldsOff(const QString& key, const QString& file)
{
    std::lock_guard l(gCacheFailuresLock);
    const auto it = gCacheFailures.constFind(key);
    if (it == gCacheFailures.constEnd())
        return false;
    if (std::make_pair(it->stamp, it->size) != CacheFileIdentity(file)) {
        gCacheFailures.remove(key);
        return false;
    }
    // Each failure in a row doubles the wait before the next try, up to kLongestRetryMs.
    const qint64 wait = std::min<qint64>(qint64(gCacheFirstRetryMs.load()) << std::min(it->count - 1, 20),
                                         tMediaCache::kLongestRetryMs);
    return std::chrono::steady_clock::now() < it->failedAt + std::chrono::milliseconds(wait);
}

// Notes a failure of the file as it stands; answers how many in a row it has had now.
int CacheNoteFailure(const QString& key, const QString& file)
{
    std::lock_guard l(gCacheFailuresLock);
    tCacheFailure& failure = gCacheFailures[key];
    const auto identity = CacheFileIdentity(file);
    if (std::make_pair(failure.stamp, failure.size) != identity)
        failure = tCacheFailure{identity.first, identity.second, 0, {}};
    ++failure.count;
    failure.failedAt = std::chrono::steady_clock::now();
    return failure.count;
}

void CacheForgetFailure(const QString& key)
{
    std::lock_guard l(gCacheFailuresLock);
    gCacheFailures.remove(key);
}

bool CacheFailedBefore(const QString& key)
{
    std::lock_guard l(gCacheFailuresLock);
    return gCacheFailures.contains(key);
}

}  // namespace

struct tMediaCache::tSource {
    QString name;      // as the caller gave it
    QString snapshot;  // where its snapshot goes
    QString file;      // the media file (or plug-in library)
    bool plugin = false;
    int kind = 0;
};

struct tMediaCache::tMade {
    QImage picture;
    int lengthSeconds = -1;  // -1: no length learnt
    QString why;             // why there is no picture, where the maker knows
};

tMediaCache::tMediaCache(QWidget* hostPanel, const QString& mediaRoot, const QString& cacheFolder, int maxWidth,
                         int maxHeight, const QString& pluginFolder, const QString& pluginCacheFolder,
                         bool tidyOnFree)
    : mediaRoot_(CacheFolderPath(mediaRoot)), cacheFolder_(CacheFolderPath(cacheFolder)), maxWidth_(maxWidth),
      maxHeight_(maxHeight), hostPanel_(hostPanel), tidyOnFree_(tidyOnFree)
{
    if (!mediaRoot_.isEmpty())
        QDir().mkpath(mediaRoot_);
    if (!cacheFolder_.isEmpty())
        QDir().mkpath(cacheFolder_);
    if (!pluginFolder.trimmed().isEmpty() && !pluginCacheFolder.trimmed().isEmpty()) {
        pluginFolder_ = CacheFolderPath(pluginFolder);
        pluginCacheFolder_ = CacheFolderPath(pluginCacheFolder);
        QDir().mkpath(pluginFolder_);
        QDir().mkpath(pluginCacheFolder_);
    }
    if (cacheFolder_.isEmpty())
        return;
    const platform::IniFile ini(LengthsFileName());
    // Keys are encoded media names (a name may hold "[", ";" or "="); a file of plain names
    // written before reads as it stands.
    for (const QString& key : ini.ReadSection(kLengthsSection)) {
        const QString name = platform::DecodeIniName(key);
        lengths_.insert(CacheFoldedName(name), {name, ini.ReadString(kLengthsSection, key, QString()).trimmed().toInt()});
    }
}

tMediaCache::~tMediaCache()
{
    if (tidyOnFree_)
        TidyCache();
    std::lock_guard l(lock_);
    if (!cacheFolder_.isEmpty())
        QDir().mkpath(cacheFolder_);
    if (lengthsDirty_)
        WriteLengths();
}

void tMediaCache::SetWebSnapshotter(tWebSnapshotter snapshotter)
{
    std::lock_guard l(lock_);
    webSnapshotter_ = std::move(snapshotter);
}

void tMediaCache::SetFlashSnapshotter(tFlashSnapshotter snapshotter)
{
    std::lock_guard l(lock_);
    flashSnapshotter_ = std::move(snapshotter);
}

void tMediaCache::SetDefaultWebSnapshotter(tWebSnapshotter snapshotter)
{
    std::lock_guard l(gCacheDefaultsLock);
    gCacheDefaultWeb = snapshotter ? std::move(snapshotter) : tWebSnapshotter(CacheBrowserSnapshot);
}

void tMediaCache::SetDefaultFlashSnapshotter(tFlashSnapshotter snapshotter)
{
    std::lock_guard l(gCacheDefaultsLock);
    gCacheDefaultFlash = snapshotter ? std::move(snapshotter) : tFlashSnapshotter(SnapshotFlashMovie);
}

void tMediaCache::SetProblemLog(std::function<void(const QString& line)> log)
{
    std::lock_guard l(gCacheDefaultsLock);
    gCacheProblemLog = std::move(log);
}

bool tMediaCache::Locate(const QString& mediaName, tSource& source)
{
    source.name = mediaName;
    QString native = mediaName;
    native.replace(u'\\', u'/');
    const QString extension = QFileInfo(native).suffix().toUpper();
    source.plugin = extension == QLatin1String("VLN") && !pluginFolder_.isEmpty();
    source.kind = MediaKindOfFile(native);
    if (source.plugin) {
        // A plug-in is the program's own of its file name, however a page names it (pages made on
        // other machines store the full name there).
        const QString own = native.mid(native.lastIndexOf(u'/') + 1);
        source.snapshot = platform::ResolveUnder(pluginCacheFolder_, own + QLatin1String(kSnapshotSuffix));
        source.file = platform::ResolveUnder(pluginFolder_, own);
    } else {
        // The snapshot and the length keep the name as given; only the file read is expanded.
        QString expanded = mediaName;
        if (mediaName.contains(QLatin1String("$$"))) {
            std::lock_guard l(gCacheExpandLock);
            lang::LoadVariablesIni();
            expanded = lang::SubstituteVariables(mediaName);
        }
        // The file as the player finds it: a full name as it is, any other inside the media folder.
        source.file = platform::ResolveFileName(mediaRoot_, expanded);
        if (platform::IsAbsoluteName(mediaName)) {
            // A file outside the media folder is kept apart, under an ending that no media-folder
            // name's snapshot has, so that "/pictures/a.jpg" and a media file "~FullNames/pictures/a.jpg"
            // never share one.
            source.snapshot = platform::ResolveUnder(
                cacheFolder_, QLatin1String(kFullNamesFolder) + QDir::cleanPath(native) + QLatin1String(kFullNameSuffix));
        } else {
            source.snapshot = platform::ResolveUnder(cacheFolder_, mediaName + QLatin1String(kSnapshotSuffix));
        }
    }
    return !cacheFolder_.isEmpty() && !source.snapshot.isEmpty() && !source.file.isEmpty();
}

QString tMediaCache::GetSnapshot(const QString& mediaName)
{
    return Snapshot(mediaName, true);
}

QString tMediaCache::Snapshot(const QString& mediaName, bool writeLengths)
{
    tSource source;
    if (!Locate(mediaName, source))
        return {};
    const QString key = CacheFoldedName(source.snapshot);
    quint32 sourceDate = 0;
    {
        std::unique_lock l(lock_);
        // One maker per snapshot: a second asker waits for the first one's picture. A request that
        // comes back on the maker's own thread (from events handled while it waits) gets none.
        for (;;) {
            const auto busy = making_.constFind(key);
            if (busy == making_.constEnd())
                break;
            if (busy.value() == std::this_thread::get_id())
                return {};
            madeSignal_.wait(l);
        }
        DeleteEmptyFile(source.snapshot);
        sourceDate = CacheFileDate(source.file);
        if (sourceDate != 0 && sourceDate == CacheFileDate(source.snapshot))
            return source.snapshot;
        if (CacheFailureHoldsOff(key, source.file))
            return {};
        making_.insert(key, std::this_thread::get_id());
        RemoveLength(mediaName);
    }

    QFile::remove(source.snapshot);
    tMade made;
    bool written = false;
    bool makerFailed = false;
    if (QFileInfo(source.file).isFile()) {
        try {
            made = Make(source);
            makerFailed = made.picture.isNull();
            // A picture that could not be written whole (a full disk) leaves no file at all, so
            // nothing cut short is ever dated as current.
            written = !made.picture.isNull() && SaveGraphicAsJpeg(made.picture, source.snapshot, maxWidth_, maxHeight_);
        } catch (...) {
            made = {};
            makerFailed = true;
        }
    }
    const bool saved = written && CacheFileHasContent(source.snapshot) && SetFileDosDateTime(source.snapshot, sourceDate);
    if (!saved)
        QFile::remove(source.snapshot);
    // A maker that gave nothing is not asked again at once (a snapshot that could not be written
    // is: the disk may have room by the next request).
    if (saved)
        CacheForgetFailure(key);
    else if (makerFailed && CacheNoteFailure(key, source.file) == 1 && !made.why.isEmpty()) {
        std::function<void(const QString&)> log;
        {
            std::lock_guard l(gCacheDefaultsLock);
            log = gCacheProblemLog;
        }
        if (log)
            log(QStringLiteral("No preview of ") + QDir::toNativeSeparators(source.file) + QStringLiteral(": ") + made.why);
    }

    std::lock_guard l(lock_);
    if (saved && made.lengthSeconds >= 0)
        SetLength(mediaName, made.lengthSeconds);
    making_.remove(key);
    madeSignal_.notify_all();
    if (writeLengths && lengthsDirty_)
        WriteLengths();
    return saved ? source.snapshot : QString();
}

tMediaCache::tMade tMediaCache::Make(const tSource& source)
{
    tMade made;
    if (source.plugin) {
        made.picture = CachePluginIcon(source.file);
        return made;
    }
    const QString& file = source.file;
    switch (source.kind) {
    case 1:
    case 9:
        made.picture = platform::LoadPicture(file, &made.why);
        break;
    case 2:
    case 5: {
        // A file without pictures (a box under 2 pixels) shows the speaker.
        int width = 0, height = 0;
        qint64 lengthMs = 0;
        if (platform::ProbeMedia(file, width, height, lengthMs)) {
            if (lengthMs > 0)
                made.lengthSeconds = int(std::lround(double(lengthMs) / 1000.0));
            qint64 grabbedMs = 0;
            if (width < 2 || height < 2)
                made.picture = LoadBitmapResource(QStringLiteral("SPEAKER"));
            else if (!platform::GrabVideoFrame(file, made.picture, grabbedMs))
                made.picture = {};
        } else if (source.kind == 5) {
            // Stills among these kinds (TIFF, Targa, Photoshop) are read as pictures.
            made.picture = platform::LoadPicture(file, &made.why);
        }
        break;
    }
    case 3: {
        qint64 lengthMs = 0;
        if (platform::GrabVideoFrame(file, made.picture, lengthMs)) {
            made.lengthSeconds = int(lengthMs / 1000);
            break;
        }
        // No picture to grab: a sound-only file, which still has its length.
        int width = 0, height = 0;
        if (platform::ProbeMedia(file, width, height, lengthMs)) {
            made.lengthSeconds = int(std::lround((double(lengthMs) + 499.0) / 1000.0));
            made.picture = LoadBitmapResource(QStringLiteral("SPEAKER"));
        }
        break;
    }
    case 10: {
        qint64 lengthMs = 0;
        if (platform::GrabVideoFrame(file, made.picture, lengthMs) && lengthMs > 0)
            made.lengthSeconds = int(std::lround((double(lengthMs) + 499.0) / 1000.0));
        break;
    }
    case 4: {
        tFlashSnapshotter flash;
        {
            std::lock_guard l(lock_);
            flash = flashSnapshotter_;
        }
        if (!flash) {
            std::lock_guard l(gCacheDefaultsLock);
            flash = gCacheDefaultFlash;
        }
        int seconds = 0;
        if (flash)
            made.picture = flash(file, kFlashTimeoutMs, seconds);
        // A movie that does not play leaves no snapshot (its viewers show their default picture),
        // rather than a black one that would look like a dark movie.
        if (seconds > 0)
            made.lengthSeconds = seconds;
        break;
    }
    case 7: {
        tWebSnapshotter web;
        {
            std::lock_guard l(lock_);
            web = webSnapshotter_;
        }
        if (!web) {
            std::lock_guard l(gCacheDefaultsLock);
            web = gCacheDefaultWeb;
        }
        // A page that did not load in time leaves no snapshot: a black one would be taken for
        // the page's picture and never made again.
        if (web)
            made.picture = web(file, QSize(kWebPageWidth, kWebPageHeight), kWebPageTimeoutMs);
        break;
    }
    default:
        break;
    }
    return made;
}

bool tMediaCache::MayMakeOffThread(const QString& mediaName) const
{
    return !IsSlowKind(mediaName);
}

bool tMediaCache::IsSlowKind(const QString& mediaName)
{
    QString native = mediaName;
    native.replace(u'\\', u'/');
    const int kind = MediaKindOfFile(native);
    return kind == 4 || kind == 7;
}

bool tMediaCache::FailedBefore(const QString& mediaName)
{
    tSource source;
    return Locate(mediaName, source) && CacheFailedBefore(CacheFoldedName(source.snapshot));
}

void tMediaCache::SetFirstRetryDelay(int milliseconds)
{
    gCacheFirstRetryMs = milliseconds > 0 ? milliseconds : kFirstRetryMs;
}

QStringList tMediaCache::GetSnapshots(const QStringList& mediaNames)
{
    std::vector<QString> results(size_t(mediaNames.size()));
    std::vector<int> pooled, here;
    for (int i = 0; i < mediaNames.size(); ++i)
        (MayMakeOffThread(mediaNames[i]) ? pooled : here).push_back(i);

    std::atomic<size_t> next{0};
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    const int workers = int(std::min<size_t>(size_t(pool.maxThreadCount()), pooled.size()));
    for (int w = 0; w < workers; ++w) {
        pool.start([&] {
            for (size_t k = next++; k < pooled.size(); k = next++)
                results[size_t(pooled[k])] = Snapshot(mediaNames[pooled[k]], false);
        });
    }
    // Browser and Flash pictures are made on the asking thread while the pool works.
    for (int i : here)
        results[size_t(i)] = Snapshot(mediaNames[i], false);
    pool.waitForDone();

    {
        std::lock_guard l(lock_);
        if (lengthsDirty_)
            WriteLengths();
    }
    QStringList out;
    out.reserve(mediaNames.size());
    for (QString& r : results)
        out << std::move(r);
    return out;
}

int tMediaCache::GetPlayLength(const QString& mediaName)
{
    std::lock_guard l(lock_);
    const auto it = lengths_.constFind(CacheFoldedName(mediaName));
    return it == lengths_.constEnd() ? 0 : it->second;
}

void tMediaCache::DeleteSnapshot(const QString& mediaName)
{
    tSource source;
    const bool located = Locate(mediaName, source);
    if (located)
        CacheForgetFailure(CacheFoldedName(source.snapshot));
    std::lock_guard l(lock_);
    RemoveLength(mediaName);
    if (located)
        QFile::remove(source.snapshot);
    if (lengthsDirty_)
        WriteLengths();
}

void tMediaCache::SetLength(const QString& mediaName, int seconds)
{
    const QString key = CacheFoldedName(mediaName);
    const auto it = lengths_.constFind(key);
    if (it != lengths_.constEnd() && it->second == seconds)
        return;
    lengths_.insert(key, {mediaName, seconds});
    lengthsDirty_ = true;
}

void tMediaCache::RemoveLength(const QString& mediaName)
{
    if (lengths_.remove(CacheFoldedName(mediaName)) > 0)
        lengthsDirty_ = true;
}

// Lengths go to disk as soon as a call has changed them, so a program that ends without freeing
// the cache loses none; the file is replaced in one step.
void tMediaCache::WriteLengths()
{
    if (cacheFolder_.isEmpty())
        return;
    QList<std::pair<QString, QString>> values;
    values.reserve(lengths_.size());
    for (auto it = lengths_.cbegin(); it != lengths_.cend(); ++it)
        values.append({platform::EncodeIniName(it->first), QString::number(it->second)});
    std::sort(values.begin(), values.end(), [](const auto& a, const auto& b) {
        return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
    });
    QDir().mkpath(cacheFolder_);
    platform::IniFile ini(LengthsFileName());
    // The file holds this one section: it is written anew, which also drops what names written
    // unencoded (a "[HD] clip.wav" read as a section of its own) left of an older file. A file
    // that could not be written keeps the lengths marked unwritten, for the next write.
    ini.BeginUpdate();
    ini.Clear();
    ini.ReplaceSection(kLengthsSection, values);
    lengthsDirty_ = !ini.EndUpdate();
}

void tMediaCache::TidyCache()
{
    std::lock_guard l(lock_);
    if (!cacheFolder_.isEmpty())
        TidyFolder(cacheFolder_, QString(), mediaRoot_, false);
    if (!pluginCacheFolder_.isEmpty())
        TidyFolder(pluginCacheFolder_, QString(), pluginFolder_, true);
    if (lengthsDirty_)
        WriteLengths();
}

void tMediaCache::TidyFolder(const QString& folder, const QString& relative, const QString& sourceRoot,
                             bool plugins)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (entry.isSymLink())
            continue;  // never followed out of the cache, never deleted by us
        if (entry.isDir()) {
            TidyFolder(entry.filePath() + u'/', relative + name + u'/', sourceRoot, plugins);
            continue;
        }
        if (!plugins && relative.startsWith(QLatin1String(kFullNamesFolder), Qt::CaseInsensitive) &&
            name.endsWith(QLatin1String(kFullNameSuffix), Qt::CaseInsensitive)) {
            // The snapshot of a file outside the media folder: that file's full name is its place.
            const QString full = u'/' + relative.mid(qsizetype(qstrlen(kFullNamesFolder))) +
                                 name.left(name.size() - qsizetype(qstrlen(kFullNameSuffix)));
            if (!QFileInfo::exists(platform::NativePath(full))) {
                QFile::remove(entry.filePath());
                RemoveLength(full);
            }
            continue;
        }
        if (name.size() < kCacheSuffixLength ||
            name.right(kCacheSuffixLength).compare(QLatin1String(kSnapshotSuffix), Qt::CaseInsensitive) != 0)
            continue;
        const QString mediaName = relative + name.left(name.size() - kCacheSuffixLength);
        const QString media = platform::ResolveUnder(sourceRoot, mediaName);
        if (media.isEmpty() || !QFileInfo::exists(media)) {
            QFile::remove(entry.filePath());
            RemoveLength(mediaName);
        }
    }
    QDir().rmdir(folder);  // only when it is empty now
}
