#include "platform/inet/HttpClient.h"

#include "testsupport/servers/HttpServer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimeZone>

#include <thread>

using platform::HttpGet;
using platform::HttpHead;
using platform::HttpOptions;
using platform::HttpReply;
using platform::InetSession;
using testsupport::HttpServer;

namespace {

HttpReply fetch(InetSession& session, const QString& url, QByteArray& body, HttpOptions options = HttpOptions())
{
    return HttpGet(session, url, options, [&](const char* data, qsizetype size) {
        body.append(data, size);
        return true;
    });
}

}  // namespace

TEST(HttpClient, GetsBodyTypeAndDateAndFollowsRedirects)
{
    HttpServer server;
    const QDateTime modified(QDate(2024, 3, 5), QTime(10, 20, 30), Qt::UTC);
    server.Serve("/feed.xml", "<rss/>", "text/xml; charset=utf-8", modified);
    server.Redirect("/old", "/feed.xml");
    InetSession session;
    QByteArray body;
    const HttpReply reply = fetch(session, server.Url("/old?x=1"), body);
    EXPECT_TRUE(reply.ok) << reply.error.toStdString();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(body, QByteArray("<rss/>"));
    EXPECT_EQ(reply.contentType, QByteArray("text/xml; charset=utf-8"));
    EXPECT_EQ(reply.lastModified, modified);

    const HttpReply head = HttpHead(session, server.Url("/feed.xml"), HttpOptions());
    EXPECT_TRUE(head.ok);
    EXPECT_EQ(head.lastModified, modified);
    EXPECT_EQ(server.Requests("/feed.xml", "HEAD"), 1);
}

TEST(HttpClient, FailuresAreNeverSuccess)
{
    HttpServer server;
    HttpServer::Response error;
    error.status = 500;
    error.body = "<html>server error page</html>";
    server.Serve("/error", error);
    HttpServer::Response cut;
    cut.body = QByteArray(5000, 'x');
    cut.cutAfter = 1200;
    server.Serve("/cut", cut);
    // A redirect loop ends after a bounded number of hops.
    server.Redirect("/loop", "/loop");
    server.Redirect("/tofile", "file:///etc/passwd");
    InetSession session;

    struct Case {
        const char* what;
        QString url;
    } cases[] = {
        {"HTTP error", server.Url("/error")},
        {"missing", server.Url("/nothing-here")},
        {"cut short", server.Url("/cut")},
        {"redirect loop", server.Url("/loop")},
        {"redirect to file", server.Url("/tofile")},
        {"file scheme", QStringLiteral("file:///etc/passwd")},
        {"ftp scheme", QStringLiteral("ftp://127.0.0.1/x")},
        {"no server", QStringLiteral("http://127.0.0.1:1/x")},
    };
    for (const Case& c : cases) {
        QByteArray body;
        const HttpReply reply = fetch(session, c.url, body);
        EXPECT_FALSE(reply.ok) << c.what;
        EXPECT_FALSE(reply.error.isEmpty()) << c.what;
        if (QByteArray(c.what) == "HTTP error") {
            EXPECT_TRUE(body.isEmpty()) << "an error page is never handed over";
        }
    }
    EXPECT_LE(server.Requests("/loop"), 6);
}

TEST(HttpClient, TimeLimitCoversAStalledServerAndCloseEndsATransfer)
{
    HttpServer server;
    HttpServer::Response stalled;
    stalled.body = "late";
    stalled.headerDelayMs = 20000;
    server.Serve("/stalled", stalled);
    InetSession session;
    QElapsedTimer clock;
    clock.start();
    HttpOptions options;
    options.timeLimitMs = 500;
    QByteArray body;
    HttpReply reply = fetch(session, server.Url("/stalled"), body, options);
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.timedOut);
    EXPECT_LT(clock.elapsed(), 5000);

    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        session.Close();
    });
    clock.restart();
    reply = fetch(session, server.Url("/stalled"), body);
    closer.join();
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.cancelled);
    EXPECT_LT(clock.elapsed(), 5000);
    // A closed session refuses further work.
    EXPECT_FALSE(fetch(session, server.Url("/stalled"), body).ok);
}

// A server that takes the connection and never begins its answer is given up at the answer limit;
// one that answers and then sends slowly keeps going under the longer stall limit.
TEST(HttpClient, AServerThatNeverAnswersIsGivenUpSoonerThanASlowOne)
{
    HttpServer server;
    HttpServer::Response silent;
    silent.body = "late";
    silent.headerDelayMs = 30000;
    server.Serve("/silent", silent);
    HttpServer::Response slow;
    slow.body = "slow but steady";
    slow.chunkSize = 5;
    slow.chunkDelayMs = 1500;
    server.Serve("/slow", slow);
    InetSession session;
    HttpOptions options;
    options.answerLimitMs = 1000;
    options.stallLimitMs = 20000;
    options.timeLimitMs = 60000;
    QElapsedTimer clock;
    clock.start();
    QByteArray body;
    HttpReply reply = fetch(session, server.Url("/silent"), body, options);
    EXPECT_FALSE(reply.ok);
    EXPECT_TRUE(reply.timedOut);
    EXPECT_LT(clock.elapsed(), 10000) << "given up at the stall limit, not the answer limit";
    body.clear();
    reply = fetch(session, server.Url("/slow"), body, options);
    EXPECT_TRUE(reply.ok) << reply.error.toStdString();
    EXPECT_EQ(body, "slow but steady");
}

TEST(HttpClient, UrlForLogDropsQueryAndUserInfoAndShortensLongAddresses)
{
    EXPECT_EQ(platform::UrlForLog(QStringLiteral("https://user:secret@news.example/feed/rss.xml?token=abc#x")),
              QStringLiteral("https://news.example/feed/rss.xml"));
    EXPECT_EQ(platform::UrlForLog(QStringLiteral("not a url")), QStringLiteral("(invalid URL)"));
    // An address of another kind is named, and a long one shortened to its start and length.
    EXPECT_EQ(platform::UrlForLog(QStringLiteral("file:///etc/hostname?x#y")), QStringLiteral("file:///etc/hostname"));
    const QString longUrl = QStringLiteral("http://h/") + QString(100 * 1024, 'p') + QStringLiteral(".jpg?token=1");
    EXPECT_EQ(platform::UrlForLog(longUrl), QStringLiteral("http://h/") + QString(platform::kLoggedUrlChars - 9, 'p')
                                                + QStringLiteral("... (%1 characters)").arg(100 * 1024 + 13));
}
