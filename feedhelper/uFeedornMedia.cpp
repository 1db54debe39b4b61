/*
 * Loads feeds from an INI list and their stories from cached XML, and hands stories out in
 * rotation with their media names turned into file paths. TRSSFeedList owns the feeds; reading the
 * list builds each feed, whose LoadCache parses, bounds and filters the cached items before
 * putting them in place under the feed's lock. The scheduling methods only compare stored times
 * and change state, so the fetching itself is left to the caller, which reports back through
 * setters. TidyCacheFolder asks each feed which files it still names and deletes the rest. Locks
 * are taken in the order tidy, list, feed.
 */
#include "feedhelper/uFeedornMedia.h"

#include "feedhelper/RSSFuncs.h"
#include "feedhelper/StoryBounds.h"
#include "platform/settings/IniFile.h"
#include "platform/files/Paths.h"
#include "platform/win/MessageBus.h"
#include "text/DatetimeCalc.h"
#include "text/FastXMLParser.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <limits>
#include <set>

namespace {

// Whole minutes (or hours) from one time to a later one, as a calendar difference rounded down.
qint64 wholeMinutesBetween(const QDateTime& now, const QDateTime& then)
{
    // Never updated: as long ago as the calendar reaches.
    if (!then.isValid())
        return std::numeric_limits<qint32>::max();
    // The absolute value makes a time ahead of now count by its distance as well, so a clock set
    // back does not give a negative age. Division drops the remainder: 119 seconds is 1 minute.
    return qAbs(then.msecsTo(now)) / 60000;
}

// Held by a tidy of a cache folder from the names it keeps to its last deletion, and by an update
// that names the files it is about to write.
std::mutex& cacheTidyLock()
{
    // One mutex for the whole process, made on first use, so feeds and lists share it without
    // holding a reference to each other.
    static std::mutex lock;
    return lock;
}

}  // namespace

QString FeedStatusText(int status, int mediaPosition, int mediaTotal)
{
    switch (status) {
    case fsDownloading: return QStringLiteral("Downloading Feed");
    case fsNoVorlane: return QStringLiteral("Out of Date (Vorlane Not Found)");
    case fsInternetError: return QStringLiteral("Out of Date (Internet Error)");
    case fsTimeout: return QStringLiteral("Out of Date (Timeout)");
    case fsBadFormat: return QStringLiteral("Out of Date (Bad File Format)");
    case fsDownloadingMedia:
        return QStringLiteral("Downloading Media (%1 of %2)").arg(mediaPosition).arg(mediaTotal);
    case fsCheckingMedia: return QStringLiteral("Checking Media (%1 of %2)").arg(mediaPosition).arg(mediaTotal);
    case fsScheduled: return QStringLiteral("Update Scheduled");
    case fsUpToDate: return QStringLiteral("Up to date");
    case fsOutOfDateScheduled: return QStringLiteral("Out of date (update scheduled)");
    default: return QStringLiteral("Busy");
    }
}

// ---- TRSSFeed ----

TRSSFeed::TRSSFeed(const QString& cacheFolder) : m_cacheFolder(platform::IncludeTrailingSlash(cacheFolder)) {}

int TRSSFeed::StoryCount() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return int(m_stories.size());
}

// The story is copied under the lock and its media resolved on the copy. The stored MediaFile
// keeps the name as cached, which ListCacheFiles needs to match against the folder.
TRSSFeedStoryData TRSSFeed::GetStory(int n) const
{
    TRSSFeedStoryData story;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        const int count = int(m_stories.size());
        if (count == 0)
            return story;
        // The sum is taken in 64 bits so a large n cannot overflow. The remainder keeps the sign
        // of the sum: with 5 stories, current index 1 and n = -3 it is -2, and adding the count
        // gives index 3.
        int index = int((qint64(n) + m_currentIndex) % count);
        if (index < 0)
            index += count;
        story = m_stories[size_t(index)].Data;
    }
    ResolveStoryMedia(*this, story.MediaFile, story.MediaDescription);
    return story;
}

void TRSSFeed::AdvanceStory(int n)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const int count = int(m_stories.size());
    // Zero is the rewind command and not a move by nothing. An empty feed is put at 0 too, which
    // also avoids a remainder by zero below.
    if (n == 0 || count == 0) {
        m_currentIndex = 0;
        return;
    }
    int index = int((qint64(m_currentIndex) + n) % count);
    if (index < 0)
        index += count;
    m_currentIndex = index;
}

int TRSSFeed::CurrentIndex() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_currentIndex;
}

// A feed without a last update gets the largest 32-bit age, which reaches any Frequency an int can
// hold, so it is due at once.
bool TRSSFeed::IsUpdateDue(const QDateTime& now) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A frequency below one minute would fetch the feed on every step of the updater.
    return wholeMinutesBetween(now, m_lastUpdate) >= qMax(1, Frequency);
}

bool TRSSFeed::IsUpdateDue() const
{
    return IsUpdateDue(UtcNow());
}

bool TRSSFeed::IsClearDue(const QDateTime& now) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The validity test has to come before the age: a null time counts as immensely old and would
    // make a feed with no success on record due for clearing. Hours are rounded down, so with
    // Clear = 3 an age of 179 minutes is not due and 180 minutes is.
    return Clear > 0 && m_lastSuccess.isValid() && wholeMinutesBetween(now, m_lastSuccess) / 60 >= Clear;
}

bool TRSSFeed::IsClearDue() const
{
    return IsClearDue(UtcNow());
}

void TRSSFeed::ResetSchedule()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_status = fsOutOfDateScheduled;
    // A null time makes IsUpdateDue true whatever the frequency. The last success stays, so the
    // clearing period goes on running.
    m_lastUpdate = QDateTime();
}

void TRSSFeed::ScheduleRetry(const QDateTime& now)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Backdates the last update so that one minute is missing. With Frequency 15 it becomes now
    // minus 14 minutes: 14 is not yet due, and a minute later 15 is. A Frequency of 1 or less
    // gives now itself.
    m_lastUpdate = now.addSecs(-60 * qint64(qMax(1, Frequency) - 1));
}

void TRSSFeed::ClearContent()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_stories.clear();
    m_currentIndex = 0;
    // Only the document is removed here. The media of the cleared stories are no longer named by
    // this feed, so the next tidy of the folder may take them. CacheFileName locks again, which
    // the recursive mutex allows.
    QFile::remove(CacheFileName());
    // Cleared once: nothing is left for the next failure to clear.
    m_lastSuccess = QDateTime();
}

QString TRSSFeed::CacheFileName() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The name depends on both ID and Name, so changing either makes the feed look for another
    // file. The file under the former name is then no longer listed and falls to the next tidy.
    return m_cacheFolder + QString::number(ID) + QStringLiteral(" - ") + SafeFileName(Name) + QStringLiteral(".xml");
}

// Works in three steps: copy the settings under the lock, parse and filter without it, then lock
// again and exchange the results. Settings changed during the parse take effect only with the next
// load.
bool TRSSFeed::LoadCache(QString* why)
{
    QString include, exclude, fileName;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // The cleaned keywords are written back to the public settings, so a later SaveFeedList
        // stores the cleaned text.
        Include = CleanKeywordText(Include);
        Exclude = CleanKeywordText(Exclude);
        include = Include;
        exclude = Exclude;
        fileName = CacheFileName();
    }
    // The document is read outside the lock, so requests keep being answered from the old
    // stories while a large feed is read; the new stories then take their place at once.
    std::vector<TRSSFeedStory> stories;
    QStringList excludedMedia;
    QString channelImage, channelImageTitle;
    QDateTime lastUpdate;
    QDateTime lastSuccess;
    tXMLParser xml(true, false);
    const bool exists = QFileInfo::exists(fileName);
    bool read = exists && xml.LoadFromFile(fileName);
    // A missing file leaves the error empty, and the return value below relies on that to tell a
    // feed not cached yet from a damaged cache.
    QString error = exists && !read ? xml.LastError() : QString();
    // The reader takes any text as far as it goes: a file that holds no rss element is not a
    // cache, however it was damaged.
    if (read && !xml.NodeExists(QStringLiteral("rss"))) {
        read = false;
        error = QStringLiteral("the document holds no rss element");
    }
    if (why)
        *why = error;
    if (read) {
        channelImage = xml.GetValueW(QStringLiteral("rss.channel.image.url"));
        channelImageTitle = xml.GetValueW(QStringLiteral("rss.channel.image.title"));
        bool ok = false;
        // The stamp is a decimal number holding a packed DOS date and time. When it is absent or
        // not a number the date stays null, which makes the feed due for an update.
        const quint32 stamp = xml.GetValue(QStringLiteral("rss.channel.feedornlastmod")).trimmed().toUInt(&ok);
        lastUpdate = ok ? DosDateToDateTime(stamp) : QDateTime();
        // Only a successful update writes the cache: a cache without the stamp (its media failed)
        // was still written then.
        lastSuccess = lastUpdate.isValid() ? lastUpdate : GetFileDateTime(fileName);
        // A cache written by other hands is held to the bounds the updater writes within.
        TStoryAllowance allowance;
        // Items are numbered from 0 and the first missing number ends the loop.
        for (int n = 0;; ++n) {
            const QString item = QStringLiteral("rss.channel.item{%1}").arg(n);
            if (!xml.NodeExists(item))
                break;
            TRSSFeedStory story;
            story.Data.PubDate = ParseRfc822Date(xml.GetValueW(item + QStringLiteral(".pubDate")));
            // A cache written by other hands may hold control characters: none is handed on.
            story.Data.Title = XmlCharactersOnly(xml.GetValueW(item + QStringLiteral(".title")));
            story.Data.Description = XmlCharactersOnly(xml.GetValueW(item + QStringLiteral(".description")));
            story.Data.MediaFile = xml.GetValueW(item + QStringLiteral(".enclosure[url]"));
            story.Data.MediaDescription = XmlCharactersOnly(xml.GetValueW(item + QStringLiteral(".enclosure[description]")));
            story.Data.Link = xml.GetValueW(item + QStringLiteral(".link"));
            const qint64 characters = BoundStoryTexts(story.Data.Title, story.Data.Description, story.Data.MediaFile,
                                                      story.Data.MediaDescription, story.Data.Link);
            // The allowance is charged before the filter, so stories that are filtered out use it
            // up as well. Once it refuses a story, reading ends and the later items are not looked
            // at.
            if (!allowance.Take(characters))
                break;
            // An empty include list lets every story in; otherwise a match in the title or the
            // description is enough.
            const bool included = include.isEmpty() || MatchesKeywords(story.Data.Title, include)
                || MatchesKeywords(story.Data.Description, include);
            // Exclusion wins: a story that matches both lists is left out.
            const bool excluded = !exclude.isEmpty()
                && (MatchesKeywords(story.Data.Title, exclude) || MatchesKeywords(story.Data.Description, exclude));
            if (!included || excluded) {
                // The media of a filtered story is remembered so that ListCacheFiles still names
                // it. Without this a tidy would delete the file, and it would be gone when the
                // filter is loosened.
                if (!story.Data.MediaFile.isEmpty())
                    excludedMedia.append(story.Data.MediaFile);
                continue;
            }
            stories.push_back(std::move(story));
        }
    }

    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // A ticker goes on from the story it shows when that story is still in the feed; only a
    // story that has gone sends the rotation back to the first.
    int current = 0;
    // The index is read now and not before the parse, because AdvanceStory may have moved it
    // meanwhile. The range test covers a feed that held no stories.
    if (m_currentIndex >= 0 && m_currentIndex < int(m_stories.size())) {
        const TRSSFeedStoryData& shown = m_stories[size_t(m_currentIndex)].Data;
        // A story is recognised by title and link together. If the shown story was at index 2 and
        // two newer ones now precede it, the rotation goes on at 4; among duplicates the first one
        // is taken.
        const auto same = std::find_if(stories.begin(), stories.end(), [&shown](const TRSSFeedStory& s) {
            return s.Data.Title == shown.Title && s.Data.Link == shown.Link;
        });
        if (same != stories.end())
            current = int(same - stories.begin());
    }
    // The exchange happens even when nothing could be read, so a missing or damaged cache leaves
    // the feed without stories.
    m_stories = std::move(stories);
    m_excludedMedia = excludedMedia;
    m_currentIndex = current;
    // Leaves before the channel image and the two times are replaced, so a failed or absent cache
    // keeps their former values.
    if (!read)
        return error.isEmpty();
    m_channelImage = channelImage;
    m_channelImageTitle = channelImageTitle;
    m_lastUpdate = lastUpdate;
    m_lastSuccess = lastSuccess;
    return true;
}

void TRSSFeed::ListCacheFiles(QStringList& names) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Bare file names are collected, without the folder, because the tidy compares them with
    // directory entries.
    names.append(QFileInfo(CacheFileName()).fileName());
    names.append(m_filesInUse);
    names.append(m_excludedMedia);
    if (!m_channelImage.isEmpty())
        names.append(m_channelImage);
    for (const TRSSFeedStory& story : m_stories)
        if (!story.Data.MediaFile.isEmpty())
            names.append(story.Data.MediaFile);
}

void TRSSFeed::SetFilesInUse(const QStringList& names)
{
    // A tidy that has listed the names to keep finishes before new names count, so a file named
    // here is never made before the tidy is over.
    std::lock_guard<std::mutex> tidying(cacheTidyLock());
    // The tidy lock is taken before the feed's lock, as in TidyCacheFolder. Call this without
    // holding a feed's or the list's lock, or the two threads can wait for each other for ever.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Replaces the former names and does not add to them, so an update must pass all its files at
    // once and an empty list when it ends.
    m_filesInUse = names;
}

void TRSSFeed::ListFilesInUse(QStringList& names) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    names.append(m_filesInUse);
}

void TRSSFeed::SetStatus(int status, win::HWND mainWindow)
{
    // Stored before the message is posted, so a window that asks for the status on receiving it
    // does not get the one from before this call. A null window stores the status without telling
    // anyone.
    m_status = status;
    if (mainWindow)
        win::PostMessage(mainWindow, win::WM_USER, win::WPARAM(ID), win::LPARAM(status));
}

void TRSSFeed::SetMediaProgress(int position, int total)
{
    m_mediaPosition = position;
    m_mediaTotal = total;
}

QDateTime TRSSFeed::LastUpdate() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_lastUpdate;
}

void TRSSFeed::SetLastUpdate(const QDateTime& time)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_lastUpdate = time;
}

QDateTime TRSSFeed::LastSuccess() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_lastSuccess;
}

void TRSSFeed::SetLastSuccess(const QDateTime& time)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_lastSuccess = time;
}

QString TRSSFeed::ChannelImage() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_channelImage;
}

QString TRSSFeed::ChannelImageTitle() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_channelImageTitle;
}

QStringList TRSSFeed::ExcludedMedia() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_excludedMedia;
}

void ResolveStoryMedia(const TRSSFeed& feed, QString& media, QString& mediaDescription)
{
    // The channel image stands in together with its own title, and then passes the same checks
    // below as a story's own media. The lock covers only these two copies; the cache folder is set
    // once in the constructor.
    if (media.isEmpty()) {
        std::lock_guard<std::recursive_mutex> guard(feed.m_lock);
        media = feed.m_channelImage;
        mediaDescription = feed.m_channelImageTitle;
    }
    if (media.isEmpty())
        return;
    if (media.startsWith(QLatin1String(kMediaFolderPrefix), Qt::CaseInsensitive)) {
        media = media.mid(int(sizeof kMediaFolderPrefix - 1));
        // The name stays inside the media folder whatever the feed wrote.
        if (platform::ResolveUnder(QStringLiteral("/media"), media).isEmpty())
            media.clear();
        return;
    }
    // Cached media become a path in the cache folder. A name that is not a plain file name gives
    // an empty string and so no media.
    media = IsPlainFileName(media) ? feed.m_cacheFolder + media : QString();
}

// ---- TRSSFeedList ----

TRSSFeedList::TRSSFeedList(const QString& programFolder, TFeedLogFunction log)
    : m_programFolder(platform::IncludeTrailingSlash(programFolder)),
      m_cacheFolder(m_programFolder + QStringLiteral("RSSdata/")), m_log(std::move(log))
{
    // This may also write the list file, when it holds feeds without an ID. The cache folder above
    // is built from the program folder member, so that one must stay declared first.
    LoadFeedList(false);
}

TRSSFeedList::~TRSSFeedList() = default;

QString TRSSFeedList::ListFileName() const
{
    return m_programFolder + QStringLiteral("RSSMediaList.ini");
}

int TRSSFeedList::Count() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return int(m_feeds.size());
}

// The list keeps ownership. The pointer ends with DeleteFeedAt or LoadFeedList, so hold the list's
// lock while using it, unless the calling thread is the one that removes feeds.
TRSSFeed* TRSSFeedList::GetFeed(int index) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (index < 0 || index >= int(m_feeds.size()))
        return nullptr;
    return m_feeds[size_t(index)].get();
}

int TRSSFeedList::IndexOfId(int id) const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (size_t i = 0; i < m_feeds.size(); ++i) {
        std::lock_guard<std::recursive_mutex> feedGuard(m_feeds[i]->Mutex());
        if (m_feeds[i]->ID == id)
            return int(i);
    }
    return -1;
}

void TRSSFeedList::AdvanceFeedById(int id, int n)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // An unknown ID gives index -1, for which GetFeed answers null, so nothing happens. Holding
    // the list's lock over both calls keeps the index valid in between.
    if (TRSSFeed* feed = GetFeed(IndexOfId(id)))
        feed->AdvanceStory(n);
}

void TRSSFeedList::MarkDeleted(TRSSFeed* feed)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (feed)
        feed->Deleted = true;
}

void TRSSFeedList::DeleteFeedAt(int index)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Erasing destroys the feed and moves the later ones down by one, so a loop that deletes must
    // not step past the index it has just removed.
    if (index >= 0 && index < int(m_feeds.size()))
        m_feeds.erase(m_feeds.begin() + index);
}

TRSSFeed* TRSSFeedList::NewFeed()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::set<int> used;
    for (const auto& f : m_feeds) {
        std::lock_guard<std::recursive_mutex> feedGuard(f->Mutex());
        used.insert(f->ID);
    }
    int id = 1;
    // Takes the lowest free number from 1: with 1, 2 and 4 in use it is 3. Feeds marked deleted
    // but still in the list count as in use.
    while (used.count(id))
        ++id;
    auto feed = std::make_unique<TRSSFeed>(m_cacheFolder);
    feed->ID = id;
    feed->Name.clear();
    feed->URL = QStringLiteral("http://");
    feed->Frequency = 15;
    feed->Clear = -1;
    // Off for a new feed, whereas a section of the list file without this key reads as on.
    feed->CacheMedia = false;
    feed->DownloadMedia = true;
    // The vector holds pointers, so its growth does not move the feeds and the address returned
    // stays good. Nothing is saved here; the caller fills in the settings and then calls
    // SaveFeedList.
    m_feeds.push_back(std::move(feed));
    return m_feeds.back().get();
}

void TRSSFeedList::WakeUpdater()
{
    {
        // The flag is changed under the lock so that a wake cannot fall between the waiter's test
        // and its sleep. It also stays set when nobody is waiting, and the next WaitForWake then
        // returns at once.
        std::lock_guard<std::mutex> guard(m_wakeLock);
        m_woken = true;
    }
    m_wakeCondition.notify_all();
}

bool TRSSFeedList::WaitForWake(int timeoutMs)
{
    std::unique_lock<std::mutex> guard(m_wakeLock);
    // The predicate keeps the wait going after a spurious wake-up. On timeout the result is the
    // flag's last value, so false means that no wake came.
    const bool woken = m_wakeCondition.wait_for(guard, std::chrono::milliseconds(timeoutMs), [this] { return m_woken; });
    // Clearing it uses up all wakes so far: three calls before one wait count as a single wake.
    m_woken = false;
    return woken;
}

std::vector<std::unique_ptr<TRSSFeed>> ReadFeedListFile(const QString& programFolder, const TFeedLogFunction& log,
                                                        const std::function<bool()>& giveUp)
{
    const QString folder = platform::IncludeTrailingSlash(programFolder);
    std::vector<std::unique_ptr<TRSSFeed>> feeds;
    platform::IniFile ini(folder + QStringLiteral("RSSMediaList.ini"));
    // Sections must run item_0, item_1 and so on; the first missing number ends the list, and
    // anything after a gap is not read.
    for (int n = 0; !giveUp || !giveUp(); ++n) {
        const QString section = QStringLiteral("item_%1").arg(n);
        if (!ini.SectionExists(section))
            break;
        auto feed = std::make_unique<TRSSFeed>(folder + QStringLiteral("RSSdata/"));
        // 0 stands for a missing ID; LoadFeedList later gives such a feed a number.
        feed->ID = ini.ReadInteger(section, QStringLiteral("ID"), 0);
        feed->Name = ini.ReadString(section, QStringLiteral("Name"), QString());
        feed->URL = ini.ReadString(section, QStringLiteral("URL"), QString());
        feed->Frequency = ini.ReadInteger(section, QStringLiteral("Frequency"), 15);
        feed->Clear = ini.ReadInteger(section, QStringLiteral("Clear"), -1);
        feed->Include = ini.ReadString(section, QStringLiteral("Include"), QString());
        feed->Exclude = ini.ReadString(section, QStringLiteral("Exclude"), QString());
        feed->CacheMedia = ini.ReadBool(section, QStringLiteral("CacheMedia"), true);
        feed->DownloadMedia = ini.ReadBool(section, QStringLiteral("DownloadMedia"), true);
        QString why;
        // Must follow the settings: the ID and Name make up the cache file name, and Include and
        // Exclude filter its stories. A cache that fails to load is logged, and the feed is still
        // added without stories.
        if (!feed->LoadCache(&why) && log)
            log(777, QStringLiteral("Error loading XML from ") + feed->CacheFileName() + QStringLiteral(" - ") + why);
        feeds.push_back(std::move(feed));
    }
    return feeds;
}

void TRSSFeedList::LoadFeedList(bool scheduled)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Taken before the file is read, so a change made during the reading still shows as a
    // different date afterwards.
    m_listFileDate = GetFileDosDateTime(ListFileName());
    // Destroys the former feeds, so pointers got from GetFeed or NewFeed before this call must not
    // be used any more.
    m_feeds.clear();
    m_feeds = ReadFeedListFile(m_programFolder, m_log);
    for (const auto& feed : m_feeds) {
        if (scheduled)
            feed->SetStatus(fsScheduled, 0);
        else
            feed->SetStatus(feed->IsUpdateDue() ? fsOutOfDateScheduled : fsUpToDate, 0);
    }
    // All IDs in use are gathered before any is handed out, so a feed further down keeps its own.
    // IDs 0, 2, 0 become 1, 2, 3.
    std::set<int> used;
    bool renumber = false;
    for (const auto& f : m_feeds) {
        if (f->ID == 0)
            renumber = true;
        else
            used.insert(f->ID);
    }
    if (!renumber)
        return;
    int next = 1;
    for (const auto& f : m_feeds) {
        if (f->ID != 0)
            continue;
        while (used.count(next))
            ++next;
        f->ID = next;
        used.insert(next);
    }
    // Written back at once, so the feeds keep these numbers, and the cache file names built from
    // them, at the next start.
    SaveFeedList();
}

bool TRSSFeedList::SaveFeedList()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The list is written whole beside the file and replaces it in one rename, or not at all: a
    // full disk keeps the old list (and says so) rather than leaving an empty one in its place.
    platform::IniFile ini(ListFileName());
    ini.BeginUpdate();
    // Drops all former sections first. Otherwise a list that has become shorter would keep its old
    // last items, and they would come back at the next load.
    ini.Clear();
    // A feed marked deleted waits only for the updater to remove it: it is never written, and the
    // sections stay numbered without gaps.
    int written = 0;
    for (const auto& feed : m_feeds) {
        if (feed->Deleted)
            continue;
        const TRSSFeed& f = *feed;
        std::lock_guard<std::recursive_mutex> feedGuard(f.Mutex());
        // The counter moves only for feeds that are written: with the second of three marked
        // deleted, the others become item_0 and item_1. A gap would hide the later feeds from
        // ReadFeedListFile.
        const QString section = QStringLiteral("item_%1").arg(written++);
        // Texts go through the profile quoting rule: a name with outer quotes or blanks reads
        // back whole, and with it the name of the feed's cache.
        ini.WriteInteger(section, QStringLiteral("ID"), f.ID);
        ini.WriteString(section, QStringLiteral("Name"), platform::IniValueText(f.Name));
        ini.WriteString(section, QStringLiteral("URL"), platform::IniValueText(f.URL));
        ini.WriteInteger(section, QStringLiteral("Frequency"), f.Frequency);
        ini.WriteInteger(section, QStringLiteral("Clear"), f.Clear);
        ini.WriteString(section, QStringLiteral("Include"), platform::IniValueText(f.Include));
        ini.WriteString(section, QStringLiteral("Exclude"), platform::IniValueText(f.Exclude));
        ini.WriteBool(section, QStringLiteral("CacheMedia"), f.CacheMedia);
        ini.WriteBool(section, QStringLiteral("DownloadMedia"), f.DownloadMedia);
    }
    const bool saved = ini.EndUpdate();
    m_lastSaveError = saved ? QString() : ini.LastError();
    // Taken after the write so that ListFileDate matches the file as this save left it, and the
    // program's own save does not look like a change from outside.
    m_listFileDate = GetFileDosDateTime(ListFileName());
    return saved;
}

// The tidy lock is held to the end, while the list's lock covers only the gathering of names, so
// feeds can be used while files are being deleted. With no feeds in the list nothing is kept.
void TRSSFeedList::TidyCacheFolder(const TFeedLogFunction& log)
{
    std::lock_guard<std::mutex> tidying(cacheTidyLock());
    QStringList names, busy;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (const auto& f : m_feeds) {
            f->ListCacheFiles(names);
            f->ListFilesInUse(busy);
        }
    }
    std::set<QString> keep, writing;
    // Names are compared in lower case, so a feed that writes "Pic.JPG" still keeps a file stored
    // as "pic.jpg".
    for (const QString& n : std::as_const(names))
        keep.insert(n.toLower());
    for (const QString& n : std::as_const(busy))
        writing.insert(n.toLower());
    const QDir folder(m_cacheFolder);
    // Looks only at files directly in the folder; subfolders and their contents stay untouched.
    for (const QString& file : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString lower = file.toLower();
        if (keep.count(lower))
            continue;
        // Finds the name a temporary file belongs to: "news.xml.~ab12.tmp" gives "news.xml". It is
        // kept only while a running update names that file; one left over from a broken save is
        // deleted.
        const qsizetype beside = lower.lastIndexOf(QLatin1String(".~"));
        if (beside > 0 && lower.endsWith(QLatin1String(".tmp")) && writing.count(lower.left(beside)))
            continue;
        // A file that cannot be deleted is passed over without a log line, and the next tidy tries
        // it again.
        if (QFile::remove(folder.filePath(file)) && log)
            log(775, QStringLiteral("File ") + file + QStringLiteral(" deleted"));
    }
}
