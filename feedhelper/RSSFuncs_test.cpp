#include "feedhelper/RSSFuncs.h"

#include "platform/inet/HttpClient.h"
#include "testsupport/servers/HttpServer.h"
#include "testsupport/env/TestEnv.h"
#include "text/DatetimeCalc.h"
#include "text/mymd5.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTimeZone>

using testsupport::HttpServer;

namespace {

QByteArray readAll(const QString& name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TDownloadBounds Limit(int seconds)
{
    TDownloadBounds bounds;
    bounds.timeLimitSeconds = seconds;
    return bounds;
}

}  // namespace

TEST(RSSFuncs, DownloadCompletesWithTheServersDate)
{
    HttpServer server;
    const QDateTime modified(QDate(2023, 6, 1), QTime(8, 0, 4), Qt::UTC);
    server.Serve("/pic.png", QByteArray(3000, 'p'), "image/png", modified);
    platform::InetSession session;
    const QString file = testsupport::MakeTempFolder("dl") + "/pic.png";
    ASSERT_EQ(DownloadUrlToFile(session, server.Url("/pic.png"), file, true, Limit(5)), drComplete);
    EXPECT_EQ(readAll(file), QByteArray(3000, 'p'));
    EXPECT_EQ(GetFileDateTime(file), modified);
    EXPECT_TRUE(IsCachedFileCurrent(session, file, server.Url("/pic.png")));
    EXPECT_EQ(RemoteLastModified(session, server.Url("/pic.png")), modified);
    // Reload asks every cache on the way for a fresh copy.
    EXPECT_TRUE(server.LastRequestHeaders("/pic.png").contains("no-cache"));

    // No Last-Modified: never current, so the media is fetched again.
    server.Serve("/nodate.png", QByteArray(10, 'n'), "image/png");
    const QString other = file + "2";
    ASSERT_EQ(DownloadUrlToFile(session, server.Url("/nodate.png"), other, false, Limit(5)), drComplete);
    EXPECT_FALSE(IsCachedFileCurrent(session, other, server.Url("/nodate.png")));
    EXPECT_FALSE(RemoteLastModified(session, server.Url("/nodate.png")).isValid());
}

TEST(RSSFuncs, FailedDownloadsLeaveNoFile)
{
    HttpServer server;
    HttpServer::Response error;
    error.status = 404;
    error.body = "<html>not here</html>";
    server.Serve("/gone.xml", error);
    HttpServer::Response cut;
    cut.body = QByteArray(4096, 'c');
    cut.cutAfter = 100;
    server.Serve("/cut.xml", cut);
    platform::InetSession session;
    const QString folder = testsupport::MakeTempFolder("dlfail");
    for (const QByteArray& path : {QByteArray("/gone.xml"), QByteArray("/cut.xml"), QByteArray("/missing")}) {
        const QString file = folder + "/f.xml";
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        EXPECT_EQ(DownloadUrlToFile(session, server.Url(path), file, true, Limit(5)), drFailed) << path.constData();
        EXPECT_FALSE(QFile::exists(file)) << path.constData();
    }
}

// The size bound counts the bytes written: 5 MB sent plainly or gzip-encoded (a few kilobytes on
// the wire) both stop at a 1 MB bound. A download that would leave less than the margin free on
// the disk is not begun, or stops once the disk comes near it. Neither leaves a file behind.
TEST(RSSFuncs, DownloadsStopAtTheSizeBoundAndTheDiskMargin)
{
    HttpServer server;
    const QByteArray zeros(5 * 1024 * 1024, '\0');
    server.Serve("/plain.mp4", zeros, "video/mp4");
    server.ServeGzipped("/zipped.mp4", zeros, "video/mp4");
    // 64 MB that go over the wire as about 64 KB.
    server.ServeGzipped("/large.mp4", QByteArray(64 * 1024 * 1024, '\0'), "video/mp4");
    platform::InetSession session;
    const QString folder = testsupport::MakeTempFolder("dlbound");
    const QString file = folder + "/media.tmp";
    const qint64 bound = 1024 * 1024;
    const qint64 free = QStorageInfo(folder).bytesAvailable();
    ASSERT_GT(free, 16 * 1024 * 1024);
    const struct {
        const char* path;
        qint64 maxBytes;
        qint64 keepFree;
        int result;
        bool writesFirst;
    } cases[] = {
        {"/plain.mp4", bound, 0, drTooLarge, true},
        {"/zipped.mp4", bound, 0, drTooLarge, true},
        {"/zipped.mp4", 0, 0, drComplete, true},
        {"/zipped.mp4", int(zeros.size()), 0, drComplete, true},
        // A margin larger than the disk: not even asked for.
        {"/plain.mp4", 0, free * 1024, drDiskFull, false},
        // A margin that the download reaches part way (-1: 32 MB less than the disk has free as
        // the download begins, since other programs write to the disk meanwhile).
        {"/large.mp4", 0, -1, drDiskFull, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " bound " + std::to_string(c.maxBytes) + " margin " + std::to_string(c.keepFree));
        const int gets = server.Requests(c.path, "GET");
        TDownloadBounds bounds = Limit(30);
        bounds.maxBytes = c.maxBytes;
        bounds.keepFreeBytes = c.keepFree >= 0 ? c.keepFree : QStorageInfo(folder).bytesAvailable() - 32 * 1024 * 1024;
        TDownloadReport report;
        EXPECT_EQ(DownloadUrlToFile(session, server.Url(c.path), file, false, bounds, &report), c.result);
        // What was written before a stop is told (and removed).
        EXPECT_EQ(report.written > 0, c.writesFirst);
        if (c.result == drComplete) {
            EXPECT_EQ(readAll(file), zeros);
        } else {
            EXPECT_FALSE(QFile::exists(file));
        }
        if (c.keepFree > free) {
            EXPECT_EQ(server.Requests(c.path, "GET"), gets);
        }
    }
}

TEST(RSSFuncs, TimeLimitDoublesOnceThenGivesUp)
{
    HttpServer server;
    // About 2.5 s of body for a 2 s limit: past the limit, well within twice the limit.
    HttpServer::Response slow;
    slow.body = QByteArray(6 * 1024, 's');
    slow.chunkSize = 1024;
    slow.chunkDelayMs = 500;
    server.Serve("/slow", slow);
    // About 15 s of body: still running at twice the limit.
    HttpServer::Response slower = slow;
    slower.chunkDelayMs = 2500;
    server.Serve("/slower", slower);
    HttpServer::Response silent;
    silent.headerDelayMs = 30000;
    server.Serve("/silent", silent);

    platform::InetSession session;
    const QString folder = testsupport::MakeTempFolder("limit");
    EXPECT_EQ(DownloadUrlToFile(session, server.Url("/slow"), folder + "/a", true, Limit(2)), drComplete);
    EXPECT_EQ(readAll(folder + "/a").size(), 6 * 1024);

    for (const QByteArray& path : {QByteArray("/slower"), QByteArray("/silent")}) {
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(DownloadUrlToFile(session, server.Url(path), folder + "/b", true, Limit(2)), drTimedOut) << path.constData();
        EXPECT_GE(clock.elapsed(), 2000) << path.constData();
        EXPECT_LT(clock.elapsed(), 4000 + 2000) << path.constData();
        EXPECT_FALSE(QFile::exists(folder + "/b"));
    }
}

// No download outlives its bound, whatever the server does: one that trickles a byte a second
// ends at its deadline, or as soon as it has stayed below its least speed for the stall span; a
// redirect loop and an address of another kind fail with what happened. None leaves a file.
TEST(RSSFuncs, EveryDownloadEndsWithinItsBoundAndSaysWhy)
{
    HttpServer server;
    server.ServeTrickling("/trickle.xml", QByteArray(600, 't'), "text/xml");
    server.Redirect("/loop.xml", "/loop.xml");
    platform::InetSession session;
    const QString file = testsupport::MakeTempFolder("dlbounds") + "/f.tmp";
    const struct {
        const char* what;
        QString url;
        qint64 deadlineMs;
        int minBytesPerSecond;
        int result;
        TDownloadStop stop;
        const char* why;
        qint64 atLeastMs, atMostMs;
    } cases[] = {
        {"deadline", server.Url("/trickle.xml"), 3000, 0, drTimedOut, dsDeadline, "", 2900, 8000},
        {"least speed", server.Url("/trickle.xml"), 0, 1024, drTimedOut, dsTooSlow, "", 2000, 9000},
        {"redirect loop", server.Url("/loop.xml"), 0, 0, drFailed, dsRedirects, "too many redirects (more than 5)", 0, 5000},
        {"file address", QStringLiteral("file:///etc/hostname"), 0, 0, drFailed, dsError, "only http and https are supported", 0, 5000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TDownloadBounds bounds = Limit(300);
        bounds.deadlineMs = c.deadlineMs;
        bounds.minBytesPerSecond = c.minBytesPerSecond;
        bounds.stallSeconds = 3;
        TDownloadReport report;
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(DownloadUrlToFile(session, c.url, file, true, bounds, &report), c.result);
        EXPECT_GE(clock.elapsed(), c.atLeastMs);
        EXPECT_LT(clock.elapsed(), c.atMostMs);
        EXPECT_EQ(report.stop, c.stop);
        if (*c.why) {
            EXPECT_EQ(report.why, QString::fromLatin1(c.why));
        }
        EXPECT_FALSE(QFile::exists(file));
    }
}

TEST(RSSFuncs, MediaFileNameForUrl)
{
    HttpServer server;
    server.Serve("/photo.jpeg", "x", "image/png");
    server.Serve("/clip", "x", "video/mp4");
    server.Serve("/unknown", "x", "application/octet-stream");
    server.Serve("/script.php", "x", "text/html; charset=utf-8");
    platform::InetSession session;
    const QString base = server.Url("");
    const QString safeBase = SafeFileName(base);
    auto expectName = [&](const QString& url, const QString& extension) {
        QString name = SafeFileName(url);
        if (name.size() > 40)
            name = name.left(40) + StringMD5Hex(name).left(10);
        return name + extension;
    };
    struct Case {
        QString url;
        QString expected;
    } cases[] = {
        // A plain extension is taken as it is, without asking the server.
        {base + "/a/pic.gif", expectName(base + "/a/pic.gif", ".gif")},
        // "?" after the dot: the server's type decides.
        {base + "/photo.jpeg?size=2", expectName(base + "/photo.jpeg?size=2", ".png")},
        {base + "/clip", expectName(base + "/clip", ".mp4")},
        // An unknown type with no extension of its own falls back to ".jpg".
        {base + "/unknown", expectName(base + "/unknown", ".jpg")},
        // Code is never cached.
        {base + "/run.vln", QString()},
        {base + "/script.php?x=1", QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MediaFileNameForUrl(session, c.url), c.expected) << c.url.toStdString();
    EXPECT_EQ(server.Requests("/a/pic.gif"), 0);
    EXPECT_GE(server.Requests("/photo.jpeg", "HEAD"), 1);

    // A long name: 40 characters, 10 hexadecimal digits and the extension.
    const QString longUrl = base + "/" + QString(60, 'a') + ".png";
    const QString name = MediaFileNameForUrl(session, longUrl);
    EXPECT_EQ(name.size(), 40 + 10 + 4);
    EXPECT_TRUE(name.mid(40, 10).contains(QRegularExpression("^[0-9A-F]{10}$")));
    // Whatever the URL holds, the name stays one plain file name.
    for (const QString& url : {base + "/..%2F..%2Fetc.png", base + "/a\\..\\b.png", QString("http://x/../../y.png")})
        EXPECT_TRUE(IsPlainFileName(MediaFileNameForUrl(session, url))) << url.toStdString();
    EXPECT_FALSE(safeBase.contains('/'));
}

TEST(RSSFuncs, SafeFileNameMapsEachCharacter)
{
    EXPECT_EQ(SafeFileName("News: UK/World"), QStringLiteral("News#_UK(World"));
    EXPECT_EQ(SafeFileName("a&b*c<d>e?f\\g|h.i_j-k"), QString("a@b+c(d)e") + QChar(0xAC) + "f)g~h_i_j_k");
    EXPECT_EQ(SafeFileName(QString::fromUtf8("Zürich")).size(), 6);
}

TEST(RSSFuncs, DatesAsTables)
{
    struct Rfc {
        const char* text;
        QDateTime expected;
    } rfc[] = {
        {"Tue, 10 Jun 2003 04:00:00 GMT", QDateTime(QDate(2003, 6, 10), QTime(4, 0, 0), Qt::UTC)},
        {"Sat, 1 feb 2020 23:59:58 +0200", QDateTime(QDate(2020, 2, 1), QTime(23, 59, 58), Qt::UTC)},
        {"Mon, 31 Dec 2012 12:30:05", QDateTime(QDate(2012, 12, 31), QTime(12, 30, 5), Qt::UTC)},
        {"10 Jun 2003", QDateTime()},
        {"Tue, 31 Feb 2003 04:00:00 GMT", QDateTime()},
        {"Tue, xx Jun 2003 04:00:00 GMT", QDateTime()},
        {"Tue, 10 Jun 2003", QDateTime()},
        {"", QDateTime()},
    };
    for (const Rfc& c : rfc)
        EXPECT_EQ(ParseRfc822Date(QString::fromLatin1(c.text)), c.expected) << c.text;

    struct Month {
        const char* text;
        int month;
    } months[] = {{"Jan", 1}, {" december ", 12}, {"SEPT", 9}, {"xx", 1}, {"Foo", 1}};
    for (const Month& m : months)
        EXPECT_EQ(MonthFromName(QString::fromLatin1(m.text)), m.month) << m.text;

    struct Iso {
        const char* text;
        const char* expected;
    } iso[] = {
        {"2003-12-13T18:30:02Z", "Sat, 13 Dec 2003 18:30:02 +0000"},
        {" 2003-12-13T18:30:02+01:00 ", "Sat, 13 Dec 2003 18:30:02 +0000"},
        {"2003-12-13", ""},
        {"2003-13-13T18:30:02Z", ""},
        {"2003/12/13T18:30:02Z", ""},
    };
    for (const Iso& c : iso)
        EXPECT_EQ(IsoDateToRfc822(QString::fromLatin1(c.text)), QString::fromLatin1(c.expected)) << c.text;
    // What the Atom conversion writes reads back.
    EXPECT_EQ(ParseRfc822Date(IsoDateToRfc822("2003-12-13T18:30:02Z")),
              QDateTime(QDate(2003, 12, 13), QTime(18, 30, 2), Qt::UTC));
}

TEST(RSSFuncs, PicturesAndPlainTextFromHtml)
{
    struct Case {
        const char* html;
        const char* url;
        const char* description;
    } cases[] = {
        {"<p>x</p><IMG src=\"http://h/p/a.png?x=1\" alt=\"A cat\">", "http://h/p/a.png", "A cat"},
        {"<img title=\"T\" src=\"http://h/b.JPG\" />", "http://h/b.JPG", "T"},
        {"<img src=\"http://h/page.html\">", "", ""},
        {"<img src=\"http://h/a.png\"", "", ""},
        {"no picture", "", ""},
    };
    for (const Case& c : cases) {
        QString url, description;
        EXPECT_EQ(ExtractImageFromHtml(QString::fromUtf8(c.html), url, description), *c.url != 0) << c.html;
        EXPECT_EQ(url, QString::fromUtf8(c.url)) << c.html;
        EXPECT_EQ(description, QString::fromUtf8(c.description)) << c.html;
    }
    EXPECT_EQ(HtmlToPlainText("  <p>Hello&amp;<b>bye</b></p>  there  "), QStringLiteral("Hello& bye there"));
    EXPECT_EQ(HtmlToPlainText("a > b <i>c</i>"), QStringLiteral("a > b <i>c</i>"));
    EXPECT_EQ(HtmlToPlainText("x&nbsp;y"), QStringLiteral("x y"));
}

TEST(RSSFuncs, Keywords)
{
    EXPECT_EQ(CleanKeywordText(" sport,  weather/news! "), QStringLiteral("sport weather news"));
    EXPECT_TRUE(MatchesKeywords("Meet the WEATHERMAN", "sport, weather"));
    EXPECT_FALSE(MatchesKeywords("Politics", "sport, weather"));
    EXPECT_FALSE(MatchesKeywords("anything", ""));
}

TEST(RSSFuncs, ExtractRssItemsWrapsItemsInAChannel)
{
    const QString folder = testsupport::MakeTempFolder("items");
    QFile in(folder + "/in.xml");
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write("<doc><items>skip</items><item><title>A</title></item><x/><item><title>B</title></item></doc>");
    in.close();
    ASSERT_TRUE(ExtractRssItems(folder + "/in.xml", folder + "/out.xml"));
    EXPECT_EQ(readAll(folder + "/out.xml"),
              QByteArray("<?xml version=\"1.0\"?><rss><channel><item><title>A</title></item><x/><item><title>B</title>"
                         "</item></channel></rss>"));
    QFile none(folder + "/none.xml");
    ASSERT_TRUE(none.open(QIODevice::WriteOnly));
    none.write("<doc><items/></doc>");
    none.close();
    EXPECT_FALSE(ExtractRssItems(folder + "/none.xml", folder + "/out2.xml"));
    EXPECT_FALSE(ExtractRssItems(folder + "/missing.xml", folder + "/out3.xml"));
}
