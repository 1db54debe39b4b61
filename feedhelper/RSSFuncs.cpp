/*
 * Fetches feed files and media over HTTP into local files, names those files, and turns feed text
 * (dates, HTML, keywords, item lists) into forms that are easy to use. A finished download gets
 * the server's Last-Modified as its file date, and the cache check later compares that date with a
 * fresh header request. Media names come from the address itself, with the server asked for a type
 * only when the address shows no usable extension. The text helpers keep no state between calls
 * and report unusable input by an empty string, an invalid date or false; an unknown month name
 * counts as January.
 */
#include "feedhelper/RSSFuncs.h"

#include "platform/files/SaveFile.h"
#include "platform/inet/HttpClient.h"
#include "text/DatetimeCalc.h"
#include "text/EntityConversion.h"
#include "text/mymd5.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QLocale>
#include <QTimeZone>

#include <climits>

namespace {

// The extension as the file-name functions of the Windows runtime find it: from the last "."
// that no "\" or ":" follows.
QString rawExtension(const QString& name)
{
    for (qsizetype i = name.size() - 1; i >= 0; --i) {
        const QChar c = name.at(i);
        if (c == QLatin1Char('.'))
            return name.mid(i);
        if (c == QLatin1Char('\\') || c == QLatin1Char(':'))
            break;
    }
    return QString();
}

// An extension made of ASCII letters and digits only, else "": whatever else a URL holds after
// its last dot ("/", "\", "..", a host name and path) must not reach a file name.
QString cleanExtension(const QString& extension)
{
    // The limits count the dot, so one to eight characters may follow it.
    if (extension.size() < 2 || extension.size() > 9 || extension.at(0) != QLatin1Char('.'))
        return QString();
    for (qsizetype i = 1; i < extension.size(); ++i) {
        const QChar c = extension.at(i);
        // isLetterOrNumber accepts letters of every script, so the test against 127 is what keeps
        // the result ASCII.
        if (c.unicode() > 127 || !c.isLetterOrNumber())
            return QString();
    }
    return extension;
}

// Blanks around the number are allowed, but anything else beside the digits and a sign makes it
// fail. On failure value is 0, so callers must look at the result and not at the number.
bool readInt(QStringView text, int& value)
{
    bool ok = false;
    value = text.trimmed().toInt(&ok);
    return ok && !text.trimmed().isEmpty();
}

// Splits off the text up to the first separator (not included); the rest follows it. Views, as
// every story's date is read this way.
QStringView takeUpTo(QStringView& rest, QChar separator)
{
    // The views point into the caller's string, which must outlive them. Each call shortens rest,
    // so a date is read by calling this once per field, in the order the fields stand in the text.
    const qsizetype at = rest.indexOf(separator);
    QStringView head;
    if (at < 0) {
        head = rest;
        // With no separator left the whole remainder is the field, and a later call then gets an
        // empty view, which readInt refuses.
        rest = QStringView();
    } else {
        head = rest.left(at);
        rest = rest.mid(at + 1);
    }
    return head;
}

// Watches the free space of the disk a download writes to. The disk is asked again after every
// mebibyte written, and whenever its last answer less what was written since comes near the
// margin, so that a disk filled meanwhile by others is noticed too.
class FreeSpaceWatch {
public:
    // The directory is asked about and not the file, because the file does not exist yet when the
    // download creates its watch.
    FreeSpaceWatch(const QString& fileName, qint64 keepFree)
        : m_storage(QFileInfo(fileName).absolutePath()), m_keepFree(keepFree)
    {
    }

    // False when size bytes more would leave less than the margin free. A disk that cannot say
    // how much it holds is not held back.
    bool Allows(qint64 size)
    {
        // A margin of zero or less turns the watch off, and the disk is never asked.
        if (m_keepFree <= 0)
            return true;
        // A negative m_free means no usable answer yet, so the first call asks. With blocks of 16
        // KiB, 64 of them bring m_since to one mebibyte, and the 65th asks again. The last test
        // asks anew before refusing, so a refusal never rests on an old answer.
        if (m_free < 0 || m_since >= kAskEvery || m_free - m_since - size < m_keepFree) {
            m_storage.refresh();
            m_free = m_storage.isValid() && m_storage.isReady() ? m_storage.bytesAvailable() : -1;
            // The new answer already reflects what has reached the disk, so the count of bytes
            // since then starts over.
            m_since = 0;
            if (m_free < 0)
                return true;
        }
        if (m_free - m_since - size < m_keepFree)
            return false;
        // The bytes are counted when they are allowed, before the caller writes them, so call this
        // once for each block and write the block only when it returns true.
        m_since += size;
        return true;
    }

private:
    static constexpr qint64 kAskEvery = 1024 * 1024;
    QStorageInfo m_storage;
    qint64 m_keepFree;
    qint64 m_free = -1;
    qint64 m_since = 0;
};

}  // namespace

// Returns one of the dr results, and fills the report, if one is given, with the bytes written and
// the reason for a stop. Whatever stood at fileName is deleted at the start, and a download that
// does not complete leaves no file behind, so a file found afterwards is a whole one.
int DownloadUrlToFile(platform::InetSession& session, const QString& url, const QString& fileName, bool reload,
                      const TDownloadBounds& bounds, TDownloadReport* report)
{
    TDownloadReport local;
    TDownloadReport& r = report ? *report : local;
    // A report used before is reset, so that nothing from an earlier download shows through.
    r = TDownloadReport();
    try {
        // The old copy goes before the disk is first asked, so the space it held can count as
        // free.
        QFile::remove(fileName);
        FreeSpaceWatch space(fileName, bounds.keepFreeBytes);
        // Asking for zero bytes only checks the margin, and a disk already below it is refused
        // before a file is created or a request sent.
        if (!space.Allows(0))
            return drDiskFull;
        QFile file(fileName);
        if (!file.open(QIODevice::WriteOnly)) {
            r.stop = dsError;
            r.why = file.errorString();
            return drFailed;
        }
        QElapsedTimer clock;
        clock.start();
        // A limit of zero or less counts as one second. The product is made in 64 bits because
        // seconds times 1000 can pass the range of int.
        const qint64 baseLimitMs = qint64(qMax(1, bounds.timeLimitSeconds)) * 1000;
        qint64 limitMs = baseLimitMs;
        bool doubled = false;
        bool timedOut = false;
        bool writeFailed = false;
        bool tooLarge = false;
        bool diskFull = false;
        platform::HttpOptions options;
        options.reload = reload;
        // Past the limit a download may go on until twice the limit, and no further, even when
        // the server sends nothing at all; a deadline ends it sooner.
        const bool deadlineFirst = bounds.deadlineMs > 0 && bounds.deadlineMs < 2 * baseLimitMs;
        // With a time limit of 30 seconds the request may last 60000 ms. A deadline of 45000
        // replaces that, one of 90000 does not, and a deadline of 0 means there is none.
        options.timeLimitMs = int(qMin<qint64>(deadlineFirst ? bounds.deadlineMs : 2 * baseLimitMs, INT_MAX));
        // A server that stops sending, or trickles, holds its download's place only this long.
        if (bounds.stallSeconds > 0) {
            options.stallLimitMs = int(qMin<qint64>(qint64(bounds.stallSeconds) * 1000, INT_MAX));
            // The lowest speed is set only together with a stall limit; without stallSeconds,
            // minBytesPerSecond has no effect.
            options.minBytesPerSecond = qMax(0, bounds.minBytesPerSecond);
        }
        if (bounds.answerSeconds > 0)
            options.answerLimitMs = int(qMin<qint64>(qint64(bounds.answerSeconds) * 1000, INT_MAX));
        // The callback gets the body block by block and returns false to stop. Before it does so
        // it sets the flag that says why, and the flags are what the result is chosen from once
        // the request returns.
        const platform::HttpReply reply = platform::HttpGet(session, url, options, [&](const char* data, qsizetype size) {
            if (clock.elapsed() > limitMs) {
                if (doubled) {
                    timedOut = true;
                    return false;
                }
                // The first block that comes after the limit shows that the server is still
                // sending, so the limit is raised once. With 30 seconds, a block at 31 moves it to
                // 60, and a block at 61 ends the download.
                doubled = true;
                limitMs = 2 * baseLimitMs;
            }
            // Checked before writing, so the file never exceeds maxBytes; a body of exactly that
            // size is accepted. Zero or less means no bound.
            if (bounds.maxBytes > 0 && r.written + size > bounds.maxBytes) {
                tooLarge = true;
                return false;
            }
            if (!space.Allows(size)) {
                diskFull = true;
                return false;
            }
            if (file.write(data, size) != size) {
                writeFailed = true;
                return false;
            }
            r.written += size;
            return true;
        });
        // Bytes still in the buffer go out now: a full disk that refuses them fails the download.
        if (!writeFailed && !file.flush())
            writeFailed = true;
        // Closed before the file is removed or dated: some systems refuse to delete an open file,
        // and a write after the date is set would change it.
        file.close();
        int result = drFailed;
        // The flags for size and disk come first, so a download stopped here is reported by its
        // own cause and not by whatever the broken-off request says about itself.
        if (tooLarge) {
            result = drTooLarge;
        } else if (diskFull) {
            result = drDiskFull;
        } else if (timedOut || reply.timedOut) {
            result = drTimedOut;
            r.stop = reply.noAnswer ? dsNoAnswer
                     : reply.tooSlow ? dsTooSlow
                     : deadlineFirst && !timedOut ? dsDeadline
                                                  : dsTimeLimit;
        } else if (reply.ok && !writeFailed) {
            // Success needs both sides: the request ended well and every byte was accepted by the
            // file, the final flush included.
            result = drComplete;
        } else {
            r.stop = reply.tooManyRedirects ? dsRedirects : dsError;
            r.why = writeFailed ? QStringLiteral("the file could not be written") : reply.error;
        }
        if (result != drComplete) {
            QFile::remove(fileName);
            return result;
        }
        // IsCachedFileCurrent compares this date later. Without a date from the server the file
        // keeps the time of its writing.
        if (reply.lastModified.isValid())
            SetFileDateTime(fileName, reply.lastModified);
        return drComplete;
    } catch (...) {
        // The QFile was declared inside the try block, so it is already destroyed and closed when
        // the removal runs.
        QFile::remove(fileName);
        r.stop = dsError;
        return drFailed;
    }
}

// Asks for the headers only. An invalid date stands for every kind of failure: no time left, a
// failed request, no usable date or an exception.
QDateTime RemoteLastModified(platform::InetSession& session, const QString& url, int timeLimitMs)
{
    if (timeLimitMs <= 0)
        return QDateTime();
    try {
        platform::HttpOptions options;
        options.reload = true;
        options.timeLimitMs = timeLimitMs;
        options.answerLimitMs = kFeedAnswerSeconds * 1000;
        const platform::HttpReply reply = platform::HttpHead(session, url, options);
        if (!reply.ok || !reply.lastModified.isValid())
            return QDateTime();
        // Packed as a file date is, so the two compare equal.
        return DosDateToDateTime(DateTimeToDosDate(reply.lastModified));
    } catch (...) {
        return QDateTime();
    }
}

// True only when the server's date equals the file's date. The test is for equality and not for
// newer, so a file replaced on the server by an older one is fetched again too. Without a date
// from the server the answer is false.
bool IsCachedFileCurrent(platform::InetSession& session, const QString& fileName, const QString& url, int timeLimitMs)
{
    // The local checks come first, so a missing file costs no request.
    if (!QFile::exists(fileName))
        return false;
    const QDateTime local = GetFileDateTime(fileName);
    if (!local.isValid())
        return false;
    const QDateTime remote = RemoteLastModified(session, url, timeLimitMs);
    return remote.isValid() && remote == local;
}

QString MimeTypeToExtension(platform::InetSession& session, const QString& url, int timeLimitMs)
{
    if (timeLimitMs <= 0)
        return QString();
    platform::HttpOptions options;
    options.reload = true;
    options.timeLimitMs = timeLimitMs;
    options.answerLimitMs = kFeedAnswerSeconds * 1000;
    const platform::HttpReply reply = platform::HttpHead(session, url, options);
    // Status 0 means that no HTTP answer came. Any other status, an error included, goes on to the
    // table.
    if (reply.status == 0)
        return QString();
    // Upper case, because MIME types ignore case and the table is written in capitals.
    const QString type = QString::fromLatin1(reply.contentType.left(1024)).toUpper();
    static const struct {
        const char* type;
        const char* extension;
    } kTypes[] = {
        {"IMAGE/JPG", ".jpg"},    {"IMAGE/JPEG", ".jpg"},  {"VIDEO/JPG", ".jpg"},
        {"VIDEO/JPEG", ".jpg"},   {"VIDEO/X-FLV", ".flv"}, {"IMAGE/GIF", ".gif"},
        {"IMAGE/PNG", ".png"},    {"AUDIO/OGG", ".ogg"},   {"VIDEO/OGG", ".ogg"},
        {"AUDIO/MPA", ".mp3"},    {"AUDIO/MP3", ".mp3"},   {"AUDIO/MP4", ".mp4"},
        {"VIDEO/MP4", ".mp4"},    {"VIDEO/QUICKTIME", ".mov"}, {"AUDIO/MPEG4-GENERIC", ".mpa"},
        {"VIDEO/MPEG", ".mpg"},   {"VIDEO/MPEG4-GENERIC", ".mpg"}, {"VIDEO/MPG", ".mpg"},
        {"VIDEO/AVI", ".avi"},    {"VIDEO/3GPP", ".3gpp"},
    };
    for (const auto& t : kTypes)
        if (type == QLatin1String(t.type))
            return QString::fromLatin1(t.extension);
    QString base = url;
    const qsizetype query = base.indexOf(QLatin1Char('?'));
    if (query >= 0)
        base.truncate(query);
    return cleanExtension(rawExtension(base));
}

// Letters and digits of ASCII stay, and everything else is replaced, so "a/b.c:1" becomes
// "a(b_c#1". The result holds no dot, slash or colon. Different texts can give the same name,
// since "/" and "<" both become "(". An empty text gives an empty name.
QString SafeFileName(const QString& text)
{
    // One character of the name for each of the text, written in place (every story's media
    // address is named this way).
    QString out(text.size(), Qt::Uninitialized);
    // The buffer starts uninitialized and as long as the text. Each step writes one character, and
    // a surrogate pair uses up two of the text, so length never passes the end; the final truncate
    // drops the unwritten part.
    QChar* o = out.data();
    qsizetype length = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A character outside the basic plane stays one character of the name.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) {
            o[length++] = c;
            continue;
        }
        char16_t put;
        switch (u) {
        case '&': put = '@'; break;
        case '*': put = '+'; break;
        case '/': put = '('; break;
        case ':': put = '#'; break;
        case '<': put = '('; break;
        case '>': put = ')'; break;
        case '?': put = 0x00AC; break;
        case '\\': put = ')'; break;
        case '|': put = '~'; break;
        default: put = '_'; break;
        }
        o[length++] = QChar(put);
    }
    out.truncate(length);
    return out;
}

// Expects the extension with its dot. Case does not matter, and an empty extension gives false.
bool IsCodeExtension(const QString& extension)
{
    static const char* const kCode[] = {
        ".vln", ".so", ".exe", ".com", ".bat", ".cmd", ".dll", ".scr", ".pif", ".msi", ".sh", ".bash",
        ".csh", ".zsh", ".py", ".pl", ".rb", ".php", ".js", ".vbs", ".vbe", ".wsf", ".ps1", ".jar",
        ".run", ".bin", ".elf", ".appimage", ".desktop", ".cgi", ".lnk", ".reg", ".hta",
    };
    const QString e = extension.toLower();
    for (const char* c : kCode)
        if (e == QLatin1String(c))
            return true;
    return false;
}

// Accepts a name that stays inside the directory it is joined to: no separators, no colon, no "."
// or "..", and no zero character, which would end the name early in C calls.
bool IsPlainFileName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':')) || name.contains(QChar(0)))
        return false;
    return true;
}

QString MediaFileNameForUrl(platform::InetSession& session, const QString& url, int timeLimitMs, bool* notAsked)
{
    QString extension = rawExtension(url);
    // SafeFileName serves as a test here: if it changes anything, the text after the dot is more
    // than an extension. ".com/pic" and ".mp4?x=1" are both dropped this way, and the server is
    // asked instead.
    if (extension.size() > 1 && SafeFileName(extension.mid(1)) != extension.mid(1))
        extension.clear();
    // Two to four characters after the dot are believed without asking the server.
    if (extension.size() < 3 || extension.size() > 5 || !extension.startsWith(QLatin1Char('.'))
        || extension.contains(QLatin1Char('?'))) {
        // A name guessed without the server's word could differ from the one it gives later:
        // the same file would then be fetched twice under two names.
        if (timeLimitMs <= 0) {
            if (notAsked)
                *notAsked = true;
            return QString();
        }
        extension = MimeTypeToExtension(session, url, timeLimitMs);
        if (extension.isEmpty())
            extension = QStringLiteral(".jpg");
    }
    // Run on the server's answer as well as on the address, so both kinds of extension pass the
    // same two checks.
    extension = cleanExtension(extension);
    // A cached file never becomes something that runs.
    if (extension.isEmpty() || IsCodeExtension(extension))
        return QString();
    QString name = SafeFileName(url);
    // The digest is taken of the whole name before it is cut, so long addresses that share their
    // first 40 characters still get different names. The result is 50 characters before the
    // extension.
    if (name.size() > 40)
        name = name.left(40) + StringMD5Hex(name).left(10);
    return name + extension;
}

// Only the first three letters count, in any case: "Sept" gives 9 and "march" gives 3. A name that
// is too short or unknown gives 1, so the result is always a valid month.
int MonthFromName(const QString& text)
{
    const QString t = text.trimmed().toUpper();
    if (t.size() < 3)
        return 1;
    static const char* const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                          "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (int m = 0; m < 12; ++m)
        if (t.startsWith(QLatin1String(kMonths[m])))
            return m + 1;
    return 1;
}

// Reads "Tue, 05 Mar 2024 14:07:09 GMT" as 14:07:09 UTC on that day. The weekday is skipped and
// not compared with the date, but its comma is required.
QDateTime ParseRfc822Date(const QString& text)
{
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma < 0)
        return QDateTime();
    QStringView rest = QStringView(text).mid(comma + 1).trimmed();
    const QStringView dayText = takeUpTo(rest, QLatin1Char(' '));
    // Trimmed between fields, because a second blank would otherwise make the next field empty and
    // the whole date unreadable.
    rest = rest.trimmed();
    const QStringView monthText = takeUpTo(rest, QLatin1Char(' '));
    rest = rest.trimmed();
    const QStringView yearText = takeUpTo(rest, QLatin1Char(' '));
    rest = rest.trimmed();
    const QStringView hourText = takeUpTo(rest, QLatin1Char(':'));
    // Seconds are required: in "14:07 GMT" the minute field takes "07 GMT", which is not a number,
    // and the date is refused.
    const QStringView minuteText = takeUpTo(rest, QLatin1Char(':'));
    const QStringView secondText = takeUpTo(rest, QLatin1Char(' '));
    int day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (!readInt(dayText, day) || !readInt(yearText, year) || !readInt(hourText, hour) || !readInt(minuteText, minute)
        || !readInt(secondText, second))
        return QDateTime();
    const QDate date(year, MonthFromName(monthText.toString()), day);
    const QTime time(hour, minute, second);
    if (year < 1 || !date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

// Turns "2024-03-05T14:07:09Z" into "Tue, 05 Mar 2024 14:07:09 +0000", a form that ParseRfc822Date
// reads back. Text that does not fit gives an empty string.
QString IsoDateToRfc822(const QString& text)
{
    const QString t = text.trimmed();
    // The fields are cut at fixed places, so the length is tested first; that keeps every at()
    // below inside the text. The example above has exactly 20 characters.
    if (t.size() < 20 || t.at(4) != QLatin1Char('-') || t.at(7) != QLatin1Char('-') || t.at(13) != QLatin1Char(':')
        || t.at(16) != QLatin1Char(':'))
        return QString();
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readInt(t.mid(0, 4), year) || !readInt(t.mid(5, 2), month) || !readInt(t.mid(8, 2), day)
        || !readInt(t.mid(11, 2), hour) || !readInt(t.mid(14, 2), minute) || !readInt(t.mid(17, 2), second))
        return QString();
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return QString();
    // The C locale keeps the day and month names English whatever the user's language, as
    // MonthFromName needs them.
    return QLocale::c().toString(QDateTime(date, time, Qt::UTC), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"))
        + QStringLiteral(" +0000");
}

// Goes by the name alone. The extension must end the text, so an address has to lose its query
// first.
bool IsImageFile(const QString& fileName)
{
    const QString e = rawExtension(fileName).toUpper();
    return e == QLatin1String(".GIF") || e == QLatin1String(".JPEG") || e == QLatin1String(".JPG")
        || e == QLatin1String(".BMP") || e == QLatin1String(".PNG");
}

bool ExtractImageFromHtml(const QString& html, QString& imageUrl, QString& description)
{
    imageUrl.clear();
    description.clear();
    const qsizetype start = html.indexOf(QLatin1String("<IMG"), 0, Qt::CaseInsensitive);
    if (start < 0)
        return false;
    const qsizetype end = html.indexOf(QLatin1Char('>'), start);
    if (end < 0)
        return false;
    const QString tag = html.mid(start, end - start + 1);
    qsizetype src = tag.indexOf(QLatin1String("SRC="), 0, Qt::CaseInsensitive);
    if (src < 0)
        return false;
    src += 4;
    if (src < tag.size() && tag.at(src) == QLatin1Char('"'))
        ++src;
    // The address ends at the next quote or blank, which covers values written with quotes and
    // those without.
    qsizetype stop = -1;
    for (qsizetype i = src; i < tag.size(); ++i)
        if (tag.at(i) == QLatin1Char('"') || tag.at(i) == QLatin1Char(' ')) {
            stop = i;
            break;
        }
    if (stop < 0)
        return false;
    QString url = tag.mid(src, stop - src);
    const qsizetype query = url.indexOf(QLatin1Char('?'));
    if (query >= 0)
        url.truncate(query);
    if (url.isEmpty() || !IsImageFile(url))
        return false;
    imageUrl = url;
    // ALT is preferred, and TITLE is tried only if the tag has no ALT. An empty ALT also ends the
    // search and leaves the description empty.
    for (const QLatin1String attribute : {QLatin1String("ALT=\""), QLatin1String("TITLE=\"")}) {
        const qsizetype at = tag.indexOf(attribute, 0, Qt::CaseInsensitive);
        if (at < 0)
            continue;
        const qsizetype from = at + attribute.size();
        const qsizetype to = tag.indexOf(QLatin1Char('"'), from);
        description = tag.mid(from, to < 0 ? -1 : to - from);
        break;
    }
    return true;
}

// Entities are decoded before the tags are taken out, so markup that arrived in escaped form is
// removed as well. "<p>One</p><p>Two</p>" first becomes " One  Two " and then "One Two".
QString HtmlToPlainText(const QString& html)
{
    const QString decoded = DecodeHtmlEntities(html);
    // Each tag (from the first "<" to the first ">" after it) becomes one blank, as long as the
    // first "<" of what is left comes before its first ">".
    QString text;
    text.reserve(decoded.size());
    qsizetype pos = 0;
    while (pos < decoded.size()) {
        const qsizetype open = decoded.indexOf(QLatin1Char('<'), pos);
        const qsizetype close = decoded.indexOf(QLatin1Char('>'), pos);
        // When a ">" comes first, or either sign is missing, the rest is taken as plain text and
        // kept as it is.
        if (open < 0 || close < 0 || open > close)
            break;
        text += QStringView(decoded).mid(pos, open - pos);
        text += QLatin1Char(' ');
        pos = close + 1;
    }
    text += QStringView(decoded).mid(pos);
    text = text.trimmed();
    // Runs of blanks become one blank.
    QString collapsed(text.size(), Qt::Uninitialized);
    QChar* out = collapsed.data();
    qsizetype length = 0;
    for (const QChar c : std::as_const(text)) {
        // Compares with the last character written, not the last one read. Only the blank itself
        // is collapsed; line breaks and tabs inside the text stay.
        if (c == QLatin1Char(' ') && length > 0 && out[length - 1] == QLatin1Char(' '))
            continue;
        out[length++] = c;
    }
    collapsed.truncate(length);
    return collapsed.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
}

// Letters, digits, "-" and "." stay; blank, "," and "/" become one blank between words; the rest
// vanishes without leaving a gap. "C++, news/tech" gives "C news tech", and "rock&roll" gives
// "rockroll".
QString CleanKeywordText(const QString& text)
{
    QString out;
    for (const QChar c : text.trimmed()) {
        QChar keep;
        if (c == QLatin1Char('-') || c == QLatin1Char('.') || c.isLetterOrNumber())
            keep = c;
        else if (c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('/'))
            keep = QLatin1Char(' ');
        else
            continue;
        if (keep == QLatin1Char(' ') && out.endsWith(QLatin1Char(' ')))
            continue;
        out += keep;
    }
    return out;
}

// One word found is enough, and it may lie inside a longer one: "art" matches "party". With no
// keywords left after cleaning the answer is false.
bool MatchesKeywords(const QString& text, const QString& keywords)
{
    const QString upper = text.toUpper();
    const QStringList words = CleanKeywordText(keywords).toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words)
        if (upper.contains(word))
            return true;
    return false;
}

// Writes a small RSS document that holds everything from the first item to the end of the last
// one, including whatever stands between items; the feed's own header is dropped. False means that
// nothing could be read, no item was found, or saving failed.
bool ExtractRssItems(const QString& sourceFile, const QString& targetFile)
{
    QFile source(sourceFile);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = source.readAll();
    source.close();
    if (text.isEmpty())
        return false;
    qsizetype start = -1;
    for (qsizetype at = text.indexOf("<item"); at >= 0; at = text.indexOf("<item", at + 1)) {
        // Skips "<items", the list of contents that RSS 1.0 feeds place before their stories.
        if (at + 5 < text.size() && text.at(at + 5) == 's')
            continue;
        start = at;
        break;
    }
    if (start < 0)
        return false;
    const qsizetype last = text.lastIndexOf("</item>");
    // Also covers a missing end tag, as -1 is below any start.
    if (last < start)
        return false;
    // The 7 is the length of "</item>", so the closing tag is included: with start 300 and last
    // 900, 607 bytes are taken.
    return platform::SaveFile(targetFile,
                              "<?xml version=\"1.0\"?><rss><channel>" + text.mid(start, last + 7 - start) + "</channel></rss>");
}
