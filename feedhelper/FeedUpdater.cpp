/*
 * Keeps the cached news feeds current. Execute runs on a thread of its own and calls Step again
 * and again; Step walks the feed list and starts a further thread for a feed that is due. That
 * thread runs UpdateFeed, which downloads the document, has ParseFeedDocument reduce it to a small
 * RSS document, fetches the media it names and saves the result as the feed's cache. Reap later
 * joins the finished threads and acts on their outcome. The updates share one internet session and
 * one log function, and Stop has to end them all before the list may go.
 */
#include "feedhelper/FeedUpdater.h"

#include "feedhelper/RSSFuncs.h"
#include "feedhelper/StoryBounds.h"
#include "platform/settings/IniFile.h"
#include "platform/files/LockedFiles.h"
#include "platform/inet/HttpClient.h"
#include "platform/files/Paths.h"
#include "platform/files/RegularFile.h"
#include "text/CopyDataReceivingWindow.h"
#include "text/DatetimeCalc.h"
#include "text/EntityConversion.h"
#include "text/FastXMLParser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <limits>
#include <mutex>

namespace {

// The settings one update works with. They are copied once, so that an edit of the feed during a
// long download does not change the address or the file names half way.
struct TFeedSnapshot {
    int id = 0;
    QString name;
    QString url;
    bool downloadMedia = true;
    bool cacheMedia = true;
    QString cacheFileName;
};

// Holds the feed's lock for the copy and no longer. Network work done under it would keep other
// users of the feed waiting for the whole download.
TFeedSnapshot snapshotOf(const TRSSFeed& feed)
{
    std::lock_guard<std::recursive_mutex> guard(feed.Mutex());
    TFeedSnapshot s;
    s.id = feed.ID;
    s.name = feed.Name;
    s.url = feed.URL;
    s.downloadMedia = feed.DownloadMedia;
    s.cacheMedia = feed.CacheMedia;
    s.cacheFileName = feed.CacheFileName();
    return s;
}

// Whether a media address is one the updater fetches: media come over the web only.
bool isWebAddress(const QString& url)
{
    // An address with no scheme, such as a relative path, yields an empty scheme here and is
    // turned down just as a file or ftp address is.
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// The time one more question about a media file may take within the update's time for media.
int questionTime(const QDeadlineTimer& mediaTime)
{
    // QDeadlineTimer reports -1 for a timer that never expires, and such a timer allows the full
    // kHeadQuestionMs. An expired one reports 0 and allows 0. Otherwise the smaller value counts:
    // with 300 ms left and a larger kHeadQuestionMs, the question gets 300 ms.
    const qint64 left = mediaTime.remainingTime();
    return left < 0 ? kHeadQuestionMs : int(qMin<qint64>(left, kHeadQuestionMs));
}

// The Atom document as an RSS 2.0 one.
void convertAtom(tXMLParser& atom, tXMLParser& rss)
{
    // The values go to the same paths that ParseFeedDocument reads from an RSS source, so its
    // later steps need not know which kind of document came in. No rss[version] is written; the
    // reader then falls back to 2.0.
    rss.SetValueW(QStringLiteral("rss.channel.image.url"), atom.GetValueW(QStringLiteral("feed.logo")));
    rss.SetValueW(QStringLiteral("rss.channel.title"), atom.GetValueW(QStringLiteral("feed.title")));
    rss.SetValueW(QStringLiteral("rss.channel.description"), atom.GetValueW(QStringLiteral("feed.subtitle")));
    rss.SetValueW(QStringLiteral("rss.channel.lastBuildDate"), atom.GetValueW(QStringLiteral("feed.updated")));
    // Entries are numbered from 0, and the first number without a node ends the loop: with three
    // entries, 0 to 2 are converted and the test of 3 stops it.
    for (int n = 0;; ++n) {
        const QString entry = QStringLiteral("feed.entry{%1}").arg(n);
        if (!atom.NodeExists(entry))
            break;
        const QString item = QStringLiteral("rss.channel.item{%1}").arg(n);
        rss.SetValueW(item + QStringLiteral(".title"), HtmlToPlainText(atom.GetValueW(entry + QStringLiteral(".title"))));
        QString body = atom.GetValueW(entry + QStringLiteral(".content"));
        // An entry may carry a summary and no content. The summary then stands in for it, both as
        // the story's text and as the place where a picture is looked for.
        if (body.isEmpty())
            body = atom.GetValueW(entry + QStringLiteral(".summary"));
        QString imageUrl, imageDescription;
        // The picture has to be taken out here. The description written below is plain text, so
        // the search for an image in ParseFeedDocument would no longer have the markup to go by.
        ExtractImageFromHtml(body, imageUrl, imageDescription);
        rss.SetValueW(item + QStringLiteral(".enclosure[url]"), imageUrl);
        rss.SetValueW(item + QStringLiteral(".enclosure[description]"), imageDescription);
        rss.SetValueW(item + QStringLiteral(".description"), HtmlToPlainText(body));
        rss.SetValueW(item + QStringLiteral(".pubDate"), IsoDateToRfc822(atom.GetValueW(entry + QStringLiteral(".updated"))));
        rss.SetValueW(item + QStringLiteral(".link"), atom.GetValueW(entry + QStringLiteral(".link[href]")));
    }
}

// Whether the document declares entities of its own (in the internal subset of its document
// type declaration). They are never expanded (an expansion bomb would take all memory), so
// stories that use them would read as "&name;": such a document makes no sense here.
bool declaresOwnEntities(const QByteArray& doc)
{
    // Goes from one '<' to the next through what stands ahead of the root element. Each branch
    // moves the position to the end of the construct it recognised, so that a '<' inside a comment
    // or a processing instruction is not taken for markup.
    for (qsizetype at = doc.indexOf('<'); at >= 0 && at + 1 < doc.size(); at = doc.indexOf('<', at)) {
        if (doc.at(at + 1) == '?') {
            at = doc.indexOf("?>", at + 2);
        } else if (doc.mid(at, 4) == "<!--") {
            at = doc.indexOf("-->", at + 4);
        } else if (doc.at(at + 1) != '!') {
            return false;  // the root element: no declaration can follow
        } else if (doc.mid(at, 9).toUpper() == "<!DOCTYPE") {
            // A '>' that comes before the first '[' closes the declaration, which then has no
            // internal subset. Without comparing the two, a '[' much further on, as in a CDATA
            // section of a story, would be taken for the start of one.
            const qsizetype gt = doc.indexOf('>', at);
            const qsizetype bracket = doc.indexOf('[', at);
            if (bracket < 0 || (gt >= 0 && gt < bracket)) {
                at = gt;
                continue;
            }
            // The internal subset, up to its closing bracket; quoted values and comments in it
            // may hold anything.
            for (qsizetype i = bracket + 1; i < doc.size(); ++i) {
                const char c = doc.at(i);
                if (c == ']')
                    return false;
                // The index jumps to the matching quote and the loop's own step moves past it, so
                // a ']' or the text of an entity declaration inside the value is passed over. A
                // quote that is never closed ends the search.
                if (c == '"' || c == '\'') {
                    i = doc.indexOf(c, i + 1);
                    if (i < 0)
                        return false;
                } else if (doc.mid(i, 4) == "<!--") {
                    i = doc.indexOf("-->", i + 4);
                    if (i < 0)
                        return false;
                } else if (doc.mid(i, 8) == "<!ENTITY") {
                    return true;
                }
            }
            return false;
        } else {
            at = doc.indexOf('>', at);
        }
        // The closing mark was not found. A search from -1 would count from the end of the array,
        // so the walk has to stop here.
        if (at < 0)
            return false;
    }
    return false;
}

// Feed texts may hold any character; the cache is read by other programs' XML readers too.
void setCacheText(tXMLParser& out, const QString& path, const QString& text)
{
    out.SetValueW(path, XmlCharactersOnly(text));
}

// A download stopped for the disk's margin: before its first byte, or part way.
QString diskFullText(const TFeedUpdateLimits& limits, const TDownloadReport& report, const QString& kept)
{
    if (report.written == 0)
        return QStringLiteral("the disk would have less than %1 bytes free (KeepFreeDiskMB); nothing was written; ")
                   .arg(limits.keepFreeBytes)
               + kept;
    return QStringLiteral("the disk would have had less than %1 bytes free (KeepFreeDiskMB) after %2 bytes; "
                          "the part written was removed; ")
               .arg(limits.keepFreeBytes)
               .arg(report.written)
           + kept;
}

// What ended a download that timed out.
QString timeoutText(const TDownloadReport& report, const TFeedUpdateLimits& limits, bool media)
{
    switch (report.stop) {
    case dsNoAnswer: return QStringLiteral("no answer within %1 s").arg(limits.answerSeconds);
    case dsTooSlow:
        // Only media have a minimum speed, as in the bounds that UpdateFeed fills in. When that
        // minimum is 0, and for feed documents, the text speaks of less than a byte a second
        // instead.
        if (media && limits.minMediaBytesPerSecond > 0)
            return QStringLiteral("less than %1 bytes a second arrived for %2 s (MinMediaSpeedKB, SlowSeconds)")
                .arg(limits.minMediaBytesPerSecond)
                .arg(limits.stallSeconds);
        return QStringLiteral("less than a byte a second arrived for %1 s (SlowSeconds)").arg(limits.stallSeconds);
    // A media download that reaches its deadline is not described here: UpdateFeed names the
    // shared media time for it. That leaves the feed document, so feedSeconds is the right limit
    // to print.
    case dsDeadline:
        return QStringLiteral("the answer was not complete within %1 s (FeedTimeLimitSeconds)").arg(limits.feedSeconds);
    default:
        return QStringLiteral("not complete within %1 s").arg(2 * (media ? limits.mediaSeconds : limits.feedSeconds));
    }
}

// text, and the reason after it when there is one.
QString withReason(const QString& text, const QString& reason)
{
    return reason.isEmpty() ? text : text + QStringLiteral(" - ") + reason;
}

// Serves for the converted Atom document as well as for the cache document; both begin empty, with
// UTF-8 as their encoding.
std::unique_ptr<tXMLParser> newOutputDocument()
{
    auto out = std::make_unique<tXMLParser>(true, false);
    out->SetEncoding(QStringLiteral("UTF-8"));
    return out;
}

}  // namespace

// Turns the downloaded file into the document to be saved as the cache, or returns null with the
// reason in why, which may itself be null. On the way it fills media: the addresses to fetch with
// their cache names, the refused ones with reasons, the number left unnamed, and storiesKept when
// the bounds cut the feed short. It may ask servers what a media file is called, but leaves the
// downloads to UpdateFeed.
std::unique_ptr<tXMLParser> ParseFeedDocument(const QString& downloadFile, platform::InetSession& session,
                                              TFeedMediaList& media, QString* why, const QDeadlineTimer& mediaTime)
{
    const auto fail = [why](const QString& reason) -> std::unique_ptr<tXMLParser> {
        if (why)
            *why = reason;
        return nullptr;
    };
    auto source = std::make_unique<tXMLParser>(true, false);
    QByteArray document;
    // The read has no size limit of its own because UpdateFeed has already held the download to
    // maxFeedBytes. The whole text is needed in memory for the entity check, which has to come
    // before the parser sees the document.
    if (QString unread; !platform::ReadRegularFile(downloadFile, std::numeric_limits<qint64>::max(), document, &unread))
        return fail(QStringLiteral("the file cannot be opened: ") + unread);
    if (declaresOwnEntities(document))
        return fail(QStringLiteral("the document declares entities of its own, which are never expanded"));
    if (!source->LoadFromString(document))
        return fail(source->LastError());
    {
        auto out = newOutputDocument();
        if (source->NodeExists(QStringLiteral("rss")) || source->NodeExists(QStringLiteral("rss.channel.title"))
            || source->NodeExists(QStringLiteral("rss.channel.item"))) {
            // RSS as it is.
        } else if (source->NodeExists(QStringLiteral("feed")) || source->NodeExists(QStringLiteral("feed.title"))
                   || source->NodeExists(QStringLiteral("feed.entry"))) {
            convertAtom(*source, *out);
            // The converted document becomes the source, and a fresh one takes its place as
            // output. Without the second document the steps below would have nothing to write to,
            // since out has just been moved from.
            source = std::move(out);
            out = newOutputDocument();
        } else {
            // A document with no items of any kind (an error or login page answered as a
            // success) is no feed: it must not replace the stories already cached.
            const QString itemsFile = downloadFile + QStringLiteral(".tmp");
            bool found = false;
            // The last resort for text that the tests above do not recognise: its items are drawn
            // into a side file, which is parsed in place of the document. UpdateFeed lists the
            // side file's name among the files in use, and it is removed whether or not it could
            // be read.
            if (ExtractRssItems(downloadFile, itemsFile)) {
                auto items = std::make_unique<tXMLParser>(true, false);
                if (items->LoadFromFile(itemsFile)) {
                    source = std::move(items);
                    found = true;
                }
            }
            QFile::remove(itemsFile);
            if (!found)
                return fail(document.trimmed().isEmpty()
                                ? QStringLiteral("the document is empty")
                                : QStringLiteral("the document holds no rss, feed or item element"));
        }

        // The channel.
        QString version = source->GetValueW(QStringLiteral("rss[version]"));
        setCacheText(*out, QStringLiteral("rss[version]"), version.isEmpty() ? QStringLiteral("2.0") : version);
        setCacheText(*out, QStringLiteral("rss.channel.title"), DecodeHtmlEntities(source->GetValueW(QStringLiteral("rss.channel.title"))));
        setCacheText(*out, QStringLiteral("rss.channel.description"),
                       DecodeHtmlEntities(source->GetValueW(QStringLiteral("rss.channel.description"))));
        // A feed that gives no build date gets the local time of this parse, so the cache has a
        // value there in either case.
        QString built = source->GetValueW(QStringLiteral("rss.channel.lastBuildDate"));
        if (built.isEmpty())
            built = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        setCacheText(*out, QStringLiteral("rss.channel.lastBuildDate"), built);

        QStringList& mediaUrls = media.urls;
        QStringList& mediaNames = media.names;
        // The cache name of a media address; empty when the media is left out (no web address,
        // a name that would leave the media folder or make the file code, or no time left to ask
        // the server what it is).
        auto nameMedia = [&](const QString& mediaUrl) -> QString {
            if (mediaUrl.isEmpty())
                return QString();
            // Such an address already points into the media folder, so it is kept as it stands and
            // not queued for download. What follows the prefix is resolved against a made-up root
            // just to learn whether it would climb out of the folder. The sizeof less 1 leaves the
            // terminating zero out of the prefix length.
            if (mediaUrl.startsWith(QLatin1String(kMediaFolderPrefix), Qt::CaseInsensitive)) {
                const QString rest = mediaUrl.mid(int(sizeof kMediaFolderPrefix - 1));
                return platform::ResolveUnder(QStringLiteral("/media"), rest).isEmpty() ? QString() : mediaUrl;
            }
            if (!isWebAddress(mediaUrl)) {
                media.refused.append({mediaUrl, QStringLiteral("only http and https addresses are fetched")});
                return QString();
            }
            // An empty name alone does not tell why there is none. This flag singles out the media
            // nobody was asked about for lack of time; they are counted, so that UpdateFeed can
            // report them as left for the next update.
            bool notAsked = false;
            const QString name = MediaFileNameForUrl(session, mediaUrl, questionTime(mediaTime), &notAsked);
            if (notAsked)
                ++media.unnamed;
            if (name.isEmpty())
                return QString();
            // The two lists grow together, so one index finds both the address and its cache name;
            // UpdateFeed relies on that. An address used by two stories is listed twice.
            mediaUrls.append(mediaUrl);
            mediaNames.append(name);
            return name;
        };

        const QString channelImage = source->GetValueW(QStringLiteral("rss.channel.image.url"));
        if (!channelImage.isEmpty()) {
            const QString name = nameMedia(channelImage);
            setCacheText(*out, QStringLiteral("rss.channel.image.title"),
                           DecodeHtmlEntities(source->GetValueW(QStringLiteral("rss.channel.image.title"))));
            setCacheText(*out, QStringLiteral("rss.channel.image.url"), name);
        }

        // The stories, as many as the bounds of one feed take.
        TStoryAllowance allowance;
        // Stories keep their number from the source. Title, description, date and link are written
        // before the media is looked at, so each continue further down leaves a whole story
        // behind, just without media.
        for (int n = 0;; ++n) {
            const QString item = QStringLiteral("rss.channel.item{%1}").arg(n);
            if (!source->NodeExists(item))
                break;
            QString title = HtmlToPlainText(source->GetValueW(item + QStringLiteral(".title")));
            // The markup is kept beside the plain text because the last place to look for a
            // picture is an image inside this HTML.
            const QString html = source->GetValueW(item + QStringLiteral(".description"));
            QString description = HtmlToPlainText(html);
            QString link = source->GetValueW(item + QStringLiteral(".link"));
            QString mediaUrl = source->GetValueW(item + QStringLiteral(".enclosure[url]"));
            QString mediaDescription = DecodeHtmlEntities(source->GetValueW(item + QStringLiteral(".enclosure[description]")));
            // The places for media are tried in turn: the enclosure, media:content,
            // media:thumbnail, then an image in the description. The first to hold an address
            // wins. Once the enclosure has none, its description is dropped as well and
            // media:title takes over.
            if (mediaUrl.isEmpty()) {
                mediaDescription = DecodeHtmlEntities(source->GetValueW(item + QStringLiteral(".media:title")));
                mediaUrl = source->GetValueW(item + QStringLiteral(".media:content[url]"));
                if (mediaUrl.isEmpty())
                    mediaUrl = source->GetValueW(item + QStringLiteral(".media:thumbnail[url]"));
                if (mediaUrl.isEmpty())
                    ExtractImageFromHtml(html, mediaUrl, mediaDescription);
            }
            // Tested ahead of BoundStoryTexts, which receives the address by reference and may
            // change it. The refusal is thus recorded with the address as the feed gave it.
            if (mediaUrl.size() > story_bounds::kAddressChars)
                media.refused.append({mediaUrl, QStringLiteral("the address is longer than %1 characters").arg(story_bounds::kAddressChars)});
            const qint64 characters = BoundStoryTexts(title, description, mediaUrl, mediaDescription, link);
            // The story that no longer fits is dropped together with all that follow it, even if a
            // later one is shorter. If story 200 is refused, stories 0 to 199 are in the output
            // and storiesKept is 200.
            if (!allowance.Take(characters)) {
                media.storiesKept = n;
                break;
            }
            setCacheText(*out, item + QStringLiteral(".title"), title);
            setCacheText(*out, item + QStringLiteral(".description"), description);
            setCacheText(*out, item + QStringLiteral(".pubDate"), source->GetValueW(item + QStringLiteral(".pubDate")));
            setCacheText(*out, item + QStringLiteral(".link"), link);
            if (mediaUrl.isEmpty())
                continue;
            try {
                const QString name = nameMedia(mediaUrl);
                if (name.isEmpty())
                    continue;
                setCacheText(*out, item + QStringLiteral(".enclosure[description]"), mediaDescription);
                setCacheText(*out, item + QStringLiteral(".enclosure[url]"), name);
            } catch (...) {
                // This story goes on without its media.
            }
        }

        return out;
    }
}

// Starts from the defaults of TFeedUpdateLimits and replaces a value when Feedorn.ini gives a
// usable one, so an absent key leaves its default in place.
TFeedUpdateLimits ReadFeedUpdateLimits(const QString& programFolder)
{
    TFeedUpdateLimits limits;
    const platform::IniFile ini(platform::IncludeTrailingSlash(programFolder) + QStringLiteral("Feedorn.ini"));
    const auto megabytes = [&ini](const char* key, int lowest, qint64& bytes) {
        // The -1 for an absent key lies below both lowest values in use, 0 and 1, so the default
        // stays. The value is widened before it is multiplied: 4096 MB are 4294967296 bytes, more
        // than a 32-bit int holds.
        const int value = ini.ReadInteger(QStringLiteral("Feeds"), QString::fromLatin1(key), -1);
        if (value >= lowest)
            bytes = qint64(value) * 1024 * 1024;
    };
    megabytes("MaxFeedSizeMB", 1, limits.maxFeedBytes);
    megabytes("MaxMediaSizeMB", 1, limits.maxMediaBytes);
    megabytes("KeepFreeDiskMB", 0, limits.keepFreeBytes);
    const auto number = [&ini](const char* key, int lowest, int largest, int& value) {
        // The fallback lies one below the range, so an absent key fails the test. A value outside
        // the range is ignored and not clamped: FeedTimeLimitSeconds=90000 leaves the default, it
        // does not become 86400.
        const int read = ini.ReadInteger(QStringLiteral("Feeds"), QString::fromLatin1(key), lowest - 1);
        if (read >= lowest && read <= largest)
            value = read;
    };
    // Up to a day: longer would read as no bound at all.
    number("FeedTimeLimitSeconds", 1, 86400, limits.feedSeconds);
    number("SlowSeconds", 1, 86400, limits.stallSeconds);
    number("MediaSecondsPerUpdate", 1, 86400, limits.mediaUpdateSeconds);
    int kilobytes = -1;
    // Here 0 is a setting of its own, for no minimum speed, so -1 marks a value that was not read.
    // The largest one allowed, 1048576 KB, comes to 1073741824 bytes, which a 32-bit int still
    // holds.
    number("MinMediaSpeedKB", 0, 1024 * 1024, kilobytes);
    if (kilobytes >= 0)
        limits.minMediaBytesPerSecond = kilobytes * 1024;
    return limits;
}

// Failures are logged under code 777 and ordinary progress under 775. The log function may be
// empty, and then the text is dropped; calling an empty std::function would throw.
void ReportProgress(const TFeedLogFunction& log, const QString& text, bool failed)
{
    if (log)
        log(failed ? 777 : 775, text);
}

// Runs one whole update on the calling thread and returns whether a new cache was saved. Each
// return sets a status first and goes through finish. Calls for different feeds may run side by
// side on the same session, but one feed must not be updated twice at a time, since the name of
// its download file is fixed; Step sees to that through Updating.
bool UpdateFeed(TRSSFeed& feed, platform::InetSession& session, win::HWND mainWindow, const TFeedLogFunction& log,
                const TFeedUpdateLimits& limits)
{
    const TFeedSnapshot s = snapshotOf(feed);
    feed.SetStatus(fsDownloading, mainWindow);
    const QString downloadFile = s.cacheFileName + QStringLiteral(".tmp");
    // The files this update writes stay out of the cache folder's tidying while it runs.
    const QString downloadName = QFileInfo(downloadFile).fileName();
    // For a cache file a.xml these are a.xml.tmp, the download; a.xml.tmp.tmp, the side file of
    // ParseFeedDocument; and a.xml itself.
    const QStringList writing{downloadName, downloadName + QStringLiteral(".tmp"), QFileInfo(s.cacheFileName).fileName()};
    feed.SetFilesInUse(writing);
    bool success = false;
    bool retrySoon = true;
    // The common end of all returns: it removes the download, releases the files in use and, after
    // a failure, asks for a retry unless retrySoon was cleared. It captures by reference, so both
    // flags count as they stand at the moment of the return.
    auto finish = [&]() {
        QFile::remove(downloadFile);
        feed.SetFilesInUse({});
        if (!success && retrySoon)
            feed.ScheduleRetry(UtcNow());
        return success;
    };

    // A feed without an address can never succeed; it says so instead of "downloading" for ever.
    if (s.url.trimmed().isEmpty()) {
        ReportProgress(log, QStringLiteral("Error downloading ") + s.name + QStringLiteral(" - URL is invalid"), true);
        feed.SetStatus(fsInternetError, mainWindow);
        return finish();
    }
    QString url = s.url.trimmed();
    bool resolved = false;
    {
        // Feeds update side by side; the player is asked one question at a time.
        static std::mutex askingPlayer;
        std::lock_guard<std::mutex> guard(askingPlayer);
        // The variables are replaced in url itself, so from here on the address fetched and logged
        // can differ from the one in the feed's settings.
        resolved = ResolvePlayerVariables(url);
    }
    if (!resolved) {
        feed.SetStatus(fsNoVorlane, mainWindow);
        ReportProgress(log, QStringLiteral("Error downloading ") + s.name + QStringLiteral(" - Vorlane not ready or running"), true);
        return finish();
    }
    QDir().mkpath(QFileInfo(downloadFile).absolutePath());
    ReportProgress(log, QStringLiteral("Downloading ") + platform::UrlForLog(url) + QStringLiteral(" to ") + downloadFile, false);
    // The document's time limit serves twice, in seconds as the time limit and in milliseconds as
    // the deadline: 60 seconds become 60000 ms. No minimum speed is set, as that applies to media.
    TDownloadBounds feedBounds;
    feedBounds.timeLimitSeconds = limits.feedSeconds;
    feedBounds.deadlineMs = qint64(limits.feedSeconds) * 1000;
    feedBounds.maxBytes = limits.maxFeedBytes;
    feedBounds.stallSeconds = limits.stallSeconds;
    feedBounds.answerSeconds = limits.answerSeconds;
    feedBounds.keepFreeBytes = limits.keepFreeBytes;
    TDownloadReport report;
    const int result = DownloadUrlToFile(session, url, downloadFile, true, feedBounds, &report);
    const QString failed = QStringLiteral("Error downloading ") + s.name + QStringLiteral(" - ");
    if (result == drFailed) {
        // When redirects ended the download, the reason in the report is a full message by itself.
        // Other failures are introduced as a connectivity problem, with the reason added if there
        // is one.
        ReportProgress(log, failed + (report.stop == dsRedirects ? report.why : withReason(QStringLiteral("connectivity problem"), report.why)),
                       true);
        feed.SetStatus(fsInternetError, mainWindow);
        return finish();
    }
    if (result == drTimedOut) {
        ReportProgress(log, failed + QStringLiteral("connection timeout - ") + timeoutText(report, limits, false), true);
        feed.SetStatus(fsTimeout, mainWindow);
        return finish();
    }
    if (result == drDiskFull) {
        ReportProgress(log, failed + diskFullText(limits, report, QStringLiteral("the cached stories are kept")), true);
        feed.SetStatus(fsInternetError, mainWindow);
        return finish();
    }
    if (result == drTooLarge) {
        // The document will not be smaller a minute later: it is fetched again at the feed's
        // own interval, and the stories cached so far stay.
        ReportProgress(log, failed + QStringLiteral("the feed is larger than %1 bytes; the cached stories are kept").arg(limits.maxFeedBytes),
                       true);
        feed.SetStatus(fsBadFormat, mainWindow);
        // Two things keep the feed from coming back early: the attempt is entered as its last
        // update, and clearing retrySoon stops finish from scheduling a retry.
        feed.SetLastUpdate(UtcNow());
        retrySoon = false;
        return finish();
    }

    ReportProgress(log, platform::UrlForLog(url) + QStringLiteral(" downloaded to ") + downloadFile + QStringLiteral(" ok. Parsing..."), false);
    // Every question about the stories' media and every media download of this update share
    // one span of time.
    const QDeadlineTimer mediaTime(qint64(limits.mediaUpdateSeconds) * 1000);
    const QString mediaTimeSpent = QStringLiteral("the update's time for media (MediaSecondsPerUpdate, %1 s) is spent")
                                       .arg(limits.mediaUpdateSeconds);
    TFeedMediaList media;
    std::unique_ptr<tXMLParser> out;
    QString why;
    try {
        out = ParseFeedDocument(downloadFile, session, media, &why, mediaTime);
    } catch (...) {
        feed.SetStatus(fsInternetError, mainWindow);
        return finish();
    }
    if (!out) {
        ReportProgress(log, QStringLiteral("Error loading XML from ") + downloadFile + QStringLiteral(" - ") + why, true);
        feed.SetStatus(fsBadFormat, mainWindow);
        return finish();
    }
    if (media.storiesKept > 0)
        ReportProgress(log, QStringLiteral("Feed ") + s.name
                                + QStringLiteral(" holds more than one feed may bring in (%1 stories, %2 characters); its first %3 stories are kept")
                                      .arg(story_bounds::kStoriesPerFeed)
                                      .arg(story_bounds::kFeedTextChars)
                                      .arg(media.storiesKept),
                       true);
    for (const auto& [address, reason] : std::as_const(media.refused))
        ReportProgress(log, QStringLiteral("Media ") + platform::UrlForLog(address) + QStringLiteral(" of feed ") + s.name
                                + QStringLiteral(" is left out: ") + reason,
                       true);
    const QStringList& mediaUrls = media.urls;
    const QStringList& mediaNames = media.names;
    {
        // The media names are known only after the parse, so the list is set a second time with
        // them added. For feed 7, a.jpg brings in a.jpg and a.jpg.7.tmp. The suffix has to match
        // the one built for the download below, or the folder's tidying would not know the
        // temporary file as one in use.
        QStringList inUse = writing;
        for (const QString& name : mediaNames)
            inUse << name << name + QStringLiteral(".%1.tmp").arg(s.id);
        feed.SetFilesInUse(inUse);
    }
    try {
        // The media.
        const QString cacheFolder = feed.CacheFolder();
        if (s.downloadMedia) {
            const int total = int(mediaUrls.size());
            ReportProgress(log, QStringLiteral("XML Parsed. %1 media items to check").arg(total), false);
            // Counts media that a later update may still bring in: those not named or not reached
            // in time, failed or timed-out downloads, and files that could not be moved into
            // place. Files that are too large or find no room on the disk are not counted. Any
            // count above 0 keeps the feedornlastmod stamp out of the cache.
            int errors = 0;
            if (media.unnamed > 0) {
                ReportProgress(log, QStringLiteral("Feed ") + s.name + QStringLiteral(": ") + mediaTimeSpent
                                        + QStringLiteral("; %1 media items not named yet are left for the next update").arg(media.unnamed),
                               true);
                errors += media.unnamed;
            }
            for (int i = 0; i < total; ++i) {
                const QString& mediaUrl = mediaUrls[i];
                const QString target = cacheFolder + mediaNames[i];
                const QString shown = platform::UrlForLog(mediaUrl);
                if (mediaTime.hasExpired()) {
                    ReportProgress(log, QStringLiteral("Feed ") + s.name + QStringLiteral(": ") + mediaTimeSpent
                                            + QStringLiteral("; %1 media items are left for the next update").arg(total - i),
                                   true);
                    // The item at i has not been started, so it belongs to the rest: with 10 items
                    // and the time spent at i = 7, items 7, 8 and 9 are left, which makes 3.
                    errors += total - i;
                    break;
                }
                try {
                    feed.SetMediaProgress(i + 1, total);
                    feed.SetStatus(fsCheckingMedia, mainWindow);
                    // The question is held to what remains of the media time too. A file that is
                    // still current stays untouched and counts as no error.
                    if (IsCachedFileCurrent(session, target, mediaUrl, questionTime(mediaTime))) {
                        ReportProgress(log, QStringLiteral("Media from from ") + shown + QStringLiteral(" is up to date"), false);
                        continue;
                    }
                    feed.SetStatus(fsDownloadingMedia, mainWindow);
                    ReportProgress(log, QStringLiteral("Downloading media file from ") + shown, false);
                    // Feeds that update side by side may fetch the same media: each into a file
                    // of its own, which then replaces the cached one whole.
                    const QString temp = target + QStringLiteral(".%1.tmp").arg(s.id);
                    TDownloadBounds bounds;
                    bounds.timeLimitSeconds = limits.mediaSeconds;
                    // The question above may have used up the last of the span after the test at
                    // the top of the loop. The deadline is therefore kept at 1 ms or more, never
                    // 0.
                    bounds.deadlineMs = qMax<qint64>(1, mediaTime.remainingTime());
                    bounds.maxBytes = limits.maxMediaBytes;
                    bounds.stallSeconds = limits.stallSeconds;
                    bounds.minBytesPerSecond = limits.minMediaBytesPerSecond;
                    bounds.answerSeconds = limits.answerSeconds;
                    bounds.keepFreeBytes = limits.keepFreeBytes;
                    const int got = DownloadUrlToFile(session, mediaUrl, temp, !s.cacheMedia, bounds, &report);
                    // A file over the bound, or one the disk has no room for, would be the same a
                    // minute later: the feed is not fetched again for it before its own interval,
                    // and the file cached before stays.
                    if (got == drTooLarge || got == drDiskFull) {
                        const QString why = got == drDiskFull
                                                ? diskFullText(limits, report, QStringLiteral("the cached file is kept"))
                                                : QStringLiteral("the file is larger than %1 bytes (MaxMediaSizeMB); "
                                                                 "the cached file is kept")
                                                      .arg(limits.maxMediaBytes);
                        ReportProgress(log, QStringLiteral("Error downloading file from ") + shown + QStringLiteral(" for feed ")
                                                + s.name + QStringLiteral(" - ") + why,
                                       true);
                    } else if (got == drFailed) {
                        ReportProgress(log, withReason(QStringLiteral("Error downloading file from ") + shown, report.why), true);
                        ++errors;
                    } else if (got == drTimedOut) {
                        ReportProgress(log, QStringLiteral("Timed out downloading file from ") + shown + QStringLiteral(" - ")
                                                + (report.stop == dsDeadline ? mediaTimeSpent : timeoutText(report, limits, true)),
                                       true);
                        ++errors;
                    } else {
                        ReportProgress(log, QStringLiteral("Downloaded media file from ") + shown, false);
                        // The cached file is replaced only after the download has ended well, so
                        // readers do not meet a half-written one. If the move fails, the temporary
                        // file is removed and the old file stays.
                        if (!platform::RenameOver(temp, target, false)) {
                            QFile::remove(temp);
                            ++errors;
                        }
                    }
                } catch (...) {
                    ReportProgress(log, QStringLiteral("Error downloading file from ") + shown, true);
                }
            }
            // The stamp goes into the document before it is saved, and only if nothing is left to
            // fetch. The stories themselves are saved either way.
            if (errors == 0)
                out->SetValue(QStringLiteral("rss.channel.feedornlastmod"), QString::number(DateTimeToDosDate(UtcNow())));
        } else {
            ReportProgress(log, QStringLiteral("XML Parsed. Media download disabled"), false);
            out->SetValue(QStringLiteral("rss.channel.feedornlastmod"), QString::number(DateTimeToDosDate(UtcNow())));
        }

        // The new cache replaces the old one whole, or not at all.
        if (!out->SaveToFile(s.cacheFileName)) {
            ReportProgress(log, QStringLiteral("Error saving ") + s.cacheFileName, true);
            feed.SetStatus(fsInternetError, mainWindow);
            return finish();
        }
        QString unread;
        // The feed takes its stories from the file just written, so what it holds in memory comes
        // from the cache and not from the document built here.
        if (!feed.LoadCache(&unread))
            ReportProgress(log, QStringLiteral("Error loading XML from ") + s.cacheFileName + QStringLiteral(" - ") + unread, true);
        feed.SetLastSuccess(UtcNow());
        ReportProgress(log, QStringLiteral("Feed ") + s.name + QStringLiteral(" is up to date."), false);
        feed.SetStatus(fsUpToDate, mainWindow);
        // Set after the save, and regardless of media errors: an update whose stories arrived asks
        // for no early retry through finish.
        success = true;
    } catch (...) {
        feed.SetStatus(fsInternetError, mainWindow);
    }
    return finish();
}

// Starts the update thread at once, so feeds may begin to download before the constructor has
// returned. The list is held by reference and has to outlive this object, as do the things the log
// function uses.
TFeedUpdater::TFeedUpdater(TRSSFeedList& list, TFeedLogFunction log, win::HWND mainWindow, const TFeedUpdateLimits& limits)
    : m_list(list), m_log(std::move(log)), m_mainWindow(mainWindow), m_limits(limits),
      m_session(std::make_unique<platform::InetSession>())
{
    // Several updates log at the same time, so they get a wrapper that lets one of them through at
    // a time. It captures this object, and it stays empty when there is no log, which is what the
    // tests of m_sharedLog rely on.
    if (m_log)
        m_sharedLog = [this](quint16 code, const QString& text) {
            std::lock_guard<std::mutex> guard(m_logLock);
            m_log(code, text);
        };
    // Has to stay the last step: Execute uses the session, the limits and the shared log right
    // away.
    m_thread = std::thread([this] { Execute(); });
}

TFeedUpdater::~TFeedUpdater()
{
    Stop();
}

// Ends the update thread and, through it, the running updates, then removes the feeds marked as
// deleted. It blocks until all of them are done. A second call finds nothing to join, so the
// destructor may follow an explicit Stop. It must not be called from the update thread or from an
// update, for instance out of the log function, because that thread would then wait for itself.
void TFeedUpdater::Stop()
{
    if (m_thread.joinable()) {
        m_session->Close();
        // Set before the wake: a thread woken first could find the flag still clear and go back to
        // waiting for up to 30 seconds.
        m_terminated = true;
        // The wake stays set until the thread takes it, so one is enough wherever the thread is.
        m_list.WakeUpdater();
        m_thread.join();
    }
    std::lock_guard<std::recursive_mutex> guard(m_list.Mutex());
    // With the threads joined, no update holds a pointer to a feed any more. The loop runs
    // backwards because a deletion moves the later feeds down: with feeds 1 and 3 marked, 3 goes
    // first and 1 keeps its index.
    for (int i = m_list.Count() - 1; i >= 0; --i)
        if (m_list.GetFeed(i)->Deleted)
            m_list.DeleteFeedAt(i);
}

// An entry counts until Reap has erased it, so a feed whose update has ended but has not been
// reaped is still reported as updating. The list of updates is read without a lock; Step asks on
// the thread that also adds and erases entries.
bool TFeedUpdater::Updating(const TRSSFeed* feed) const
{
    return std::any_of(m_updates.begin(), m_updates.end(), [feed](const Update& u) { return u.feed == feed; });
}

// Two bounds apply. kMostUpdates limits all entries, finished ones included until they are reaped.
// kParallelUpdates limits those still running and younger than kSlowUpdateSeconds. With a parallel
// bound of 4, six updates of which three are slow leave three young ones, so a place is free and
// slow servers do not hold up the other feeds.
bool TFeedUpdater::PlaceFree() const
{
    if (int(m_updates.size()) >= kMostUpdates)
        return false;
    const auto now = std::chrono::steady_clock::now();
    const auto young = std::count_if(m_updates.begin(), m_updates.end(), [now](const Update& u) {
        return !u.done && now - u.started < std::chrono::seconds(kSlowUpdateSeconds);
    });
    return young < kParallelUpdates;
}

// Joins ended updates, acts on their result and returns whether the contents of a feed changed.
// With wait set it joins the running ones as well, which Execute needs at its end.
bool TFeedUpdater::Reap(bool wait)
{
    bool changes = false;
    for (auto it = m_updates.begin(); it != m_updates.end();) {
        if (!wait && !it->done) {
            ++it;
            continue;
        }
        // The result is read after the join, when the thread can no longer write to it. The feed
        // pointer is still good, because Step does not delete a feed that has an entry here.
        it->thread.join();
        TRSSFeed* feed = it->feed;
        if (it->ok) {
            if (m_sharedLog)
                m_sharedLog(999, QStringLiteral("Feed ID %1 updated OK").arg(it->id));
            changes = true;
        } else if (feed->IsClearDue()) {
            if (m_sharedLog)
                m_sharedLog(999, QStringLiteral("Feed ID %1 out of date for too long - content deleted.").arg(it->id));
            feed->ClearContent();
            changes = true;
        }
        it = m_updates.erase(it);
    }
    return changes;
}

// Does one small piece of work: it ends a pass, deletes one feed, or starts or skips one. Both
// arguments belong to Execute and carry over between calls; changes stays set until the end of a
// pass, where it leads to one tidying of the cache folder for all the updates reaped by then.
bool TFeedUpdater::Step(int& position, bool& changes)
{
    if (Reap(false))
        changes = true;
    if (position >= m_list.Count()) {
        // A pass never waits for its updates: a feed whose server is slow goes on downloading
        // while the next passes start the others as they fall due. The cache folder keeps the
        // files that running updates write.
        position = 0;
        if (changes) {
            m_list.TidyCacheFolder(m_log);
            changes = false;
        }
        ++m_passes;
        m_list.WaitForWake(30000);
        return true;
    }
    TRSSFeed* feed = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_list.Mutex());
        feed = m_list.GetFeed(position);
        // A feed being updated goes once its update has ended (a later pass).
        if (feed && feed->Deleted && !Updating(feed)) {
            // The position is not advanced, since the next feed moves into the freed place;
            // advancing would skip it for this pass. The pointer read under this lock stays good
            // afterwards because this class deletes feeds only here and, once this thread has
            // ended, in Stop.
            m_list.DeleteFeedAt(position);
            changes = true;
            return true;
        }
    }
    if (!feed || feed->Deleted || Updating(feed) || !feed->IsUpdateDue()) {
        ++position;
        return true;
    }
    // All places taken: the feed waits for an update to end or to turn out slow.
    if (!PlaceFree())
        return true;
    // Reached when a place is free. Otherwise the return above keeps the position, so the same
    // feed is tried again at the next step, after Reap has had a chance to clear ended updates.
    const int id = snapshotOf(*feed).id;
    if (m_sharedLog)
        m_sharedLog(999, QStringLiteral("Feed ID %1 is out of date, updating").arg(id));
    // The new thread keeps a reference to this entry, so the container must leave its elements
    // where they are while others are added and erased. The fields are filled before the thread
    // starts, because it reads them at once.
    Update& update = m_updates.emplace_back();
    update.feed = feed;
    update.id = id;
    update.started = std::chrono::steady_clock::now();
    // Whatever happens inside, the update ends: one feed that keeps failing must not hold up
    // the others, and it is tried again a minute later at the earliest.
    update.thread = std::thread([this, &update] {
        try {
            update.ok = UpdateFeed(*update.feed, *m_session, m_mainWindow, m_sharedLog, m_limits);
        } catch (...) {
            update.feed->ScheduleRetry(UtcNow());
        }
        // Set last, after ok: it tells Reap that the join will return almost at once instead of
        // holding up the pass.
        update.done = true;
    });
    ++position;
    return true;
}

void TFeedUpdater::Execute()
{
    // Any position at or past the count ends a pass, so the first step goes straight to that
    // branch: 3 feeds give 30, and 30 >= 3. The walk then begins at 0.
    int position = m_list.Count() * 10;
    bool changes = false;
    if (m_sharedLog)
        m_sharedLog(999, QStringLiteral("Starting update thread"));
    // That first step would otherwise wait up to 30 seconds before any feed is looked at. The wake
    // set here is still there when the wait begins and ends it at once.
    m_list.WakeUpdater();
    while (!m_terminated) {
        try {
            Step(position, changes);
        } catch (...) {
            // The step is tried again after the pause.
        }
        if (m_terminated)
            break;
        // Each step is followed by this pause, so passing 50 feeds that are not due takes about a
        // second. It also sets how often a feed waiting for a free place is tried again.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_session->Close();
    // The updates use the session, the limits and the shared log of this object, so they have to
    // end before this thread does. Destroying a std::thread that was not joined would also end the
    // program.
    Reap(true);
    if (m_sharedLog)
        m_sharedLog(999, QStringLiteral("Update thread stopped"));
}
