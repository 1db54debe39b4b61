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

// Downloads url into fileName. Complete (2) only when every byte arrived with a success status;
// a download that passes the limit may still finish until twice the limit, after that it ends
// as timed out (1). With maxBytes above 0 a body larger than that ends the download as too
// large (3); the bytes counted are those written, after any content encoding is undone. With
// keepFreeBytes above 0 a download that would leave less than that free on the file's disk is
// not begun, or stops, as disk full (4). On 0, 1, 3 and 4 no file is left behind. A complete
// file takes the server's Last-Modified date as its own. A server that sends nothing for
// stallSeconds (its headers and then no body, or no answer at all) ends the download as timed
// out at once, whatever the limit; one that has not begun its answer within answerSeconds (when
// above 0) is given up sooner still.
int DownloadUrlToFile(platform::InetSession& session, const QString& url, const QString& fileName, bool reload,
                      int timeLimitSeconds, qint64 maxBytes = 0, int stallSeconds = 60, int answerSeconds = 0,
                      qint64 keepFreeBytes = 0);

// The server's Last-Modified date of url, at the 2-second grain of file dates; null for none.
QDateTime RemoteLastModified(platform::InetSession& session, const QString& url);

// True only when the file exists and its date equals the server's Last-Modified date.
bool IsCachedFileCurrent(platform::InetSession& session, const QString& fileName, const QString& url);

// The extension (with its dot) that the server's Content-Type stands for, else that of the URL
// itself; "" when neither gives a plain one.
QString MimeTypeToExtension(platform::InetSession& session, const QString& url);

// Every character that cannot stand in a file name replaced, one for one.
QString SafeFileName(const QString& text);

// The cache file name (no folder) for a media URL; asks the server for the type when the URL
// shows none.
QString MediaFileNameForUrl(platform::InetSession& session, const QString& url);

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
