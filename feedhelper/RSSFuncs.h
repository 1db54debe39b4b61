#pragma once
// The feed helper's network and text primitives: downloads with a time limit, the server's
// Last-Modified date and Content-Type of a URL, names of cached media files, the two date forms
// of feeds, pictures and plain text out of HTML story bodies, and the keyword filter. Nothing
// here keeps state; every network call works on the updater's session.
#include <QDateTime>
#include <QString>

namespace platform {
class InetSession;
}

enum TDownloadResult { drFailed = 0, drTimedOut = 1, drComplete = 2, drTooLarge = 3, drDiskFull = 4 };

// How long a server that takes the connection may stay silent before its answer begins, for the
// feeds' downloads and the questions asked about their media.
inline constexpr int kFeedAnswerSeconds = 15;
// The longest one question about a media file's headers may take.
inline constexpr int kHeadQuestionMs = 60000;

// The bounds of one download.
struct TDownloadBounds {
    // A download that passes this limit may still finish until twice the limit; after that it
    // ends as timed out.
    int timeLimitSeconds = 0;
    // When above 0: the whole answer has arrived by then, from the download's start, or the
    // download ends as timed out (whatever the time limit would allow).
    qint64 deadlineMs = 0;
    // Above 0: a body larger than this ends the download as too large; the bytes counted are
    // those written, after any content encoding is undone.
    qint64 maxBytes = 0;
    // A server that sends less than a byte a second for this long (its headers and then no body,
    // or no answer at all) ends the download as timed out at once; with minBytesPerSecond above
    // 0, so does one that sends slower than that for this long.
    int stallSeconds = 60;
    int minBytesPerSecond = 0;
    // Above 0: a server that has not begun its answer by then is given up sooner still.
    int answerSeconds = 0;
    // Above 0: a download that would leave less than this free on the file's disk is not
    // begun, or stops, as disk full.
    qint64 keepFreeBytes = 0;
};

// What ended a download that did not complete, for its log line.
enum TDownloadStop {
    dsNone,
    dsError,         // the address, the connection or the server (why says which)
    dsRedirects,     // more redirects than allowed
    dsNoAnswer,      // no answer within the answer bound
    dsTooSlow,       // below the least speed (or silent) for the stall span
    dsTimeLimit,     // past twice the time limit
    dsDeadline,      // past the deadline
};

struct TDownloadReport {
    TDownloadStop stop = dsNone;
    // Bytes written before the download ended (they are removed again unless it completed).
    qint64 written = 0;
    QString why;
};

// Downloads url into fileName within the bounds: complete (2) only when every byte arrived with a
// success status; else failed (0), timed out (1), too large (3) or disk full (4), and no file is
// left behind. A complete file takes the server's Last-Modified date as its own. The report, when
// given, says what ended the download and how much had been written.
int DownloadUrlToFile(platform::InetSession& session, const QString& url, const QString& fileName, bool reload,
                      const TDownloadBounds& bounds, TDownloadReport* report = nullptr);

// The questions about a URL's headers below take at most timeLimitMs each; with none left
// (0 or less) the server is not asked.

// The server's Last-Modified date of url, at the 2-second grain of file dates; null for none.
QDateTime RemoteLastModified(platform::InetSession& session, const QString& url, int timeLimitMs = kHeadQuestionMs);

// True only when the file exists and its date equals the server's Last-Modified date.
bool IsCachedFileCurrent(platform::InetSession& session, const QString& fileName, const QString& url,
                         int timeLimitMs = kHeadQuestionMs);

// The extension (with its dot) that the server's Content-Type stands for, else that of the URL
// itself; "" when neither gives a plain one.
QString MimeTypeToExtension(platform::InetSession& session, const QString& url, int timeLimitMs = kHeadQuestionMs);

// Every character that cannot stand in a file name replaced, one for one.
QString SafeFileName(const QString& text);

// The cache file name (no folder) for a media URL; asks the server for the type when the URL
// shows none. Empty when the name would make the file code, or when the server would have to be
// asked and no time is left for it (notAsked is then set).
QString MediaFileNameForUrl(platform::InetSession& session, const QString& url, int timeLimitMs = kHeadQuestionMs,
                            bool* notAsked = nullptr);

// True for extensions that would make a cached file a program, a plug-in or a script.
bool IsCodeExtension(const QString& extension);
// True for a name that can only mean a file directly inside its folder.
bool IsPlainFileName(const QString& name);

// "Tue, 10 Jun 2003 04:00:00 GMT": the time as written (the zone is ignored); null when unreadable.
QDateTime ParseRfc822Date(const QString& text);
int MonthFromName(const QString& text);
// "2003-12-13T18:30:02Z" as "Sat, 13 Dec 2003 18:30:02 +0000"; "" when unreadable.
QString IsoDateToRfc822(const QString& text);

bool IsImageFile(const QString& fileName);
// The first picture of an HTML text: its URL without query and its alt (else title) text.
// False, with both empty, when there is none.
bool ExtractImageFromHtml(const QString& html, QString& imageUrl, QString& description);
QString HtmlToPlainText(const QString& html);

QString CleanKeywordText(const QString& text);
bool MatchesKeywords(const QString& text, const QString& keywords);

// Wraps the item elements of a document that is neither RSS nor Atom into an RSS channel.
bool ExtractRssItems(const QString& sourceFile, const QString& targetFile);
