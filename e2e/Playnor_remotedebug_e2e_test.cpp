// The real player with remote debugging on: a code from the network trigger that holds terminal
// escape sequences reaches the engineer's session escaped exactly as the log file writes it, so
// that it can neither clear nor retitle the engineer's terminal; a web page's connection to the
// debugging port is stopped in the page; and no client that is no terminal (a TLS client among
// them) ends the engineer's session or takes it.
#include "e2e/PlaynorRig.h"

#include "core/net/OtherProtocol.h"

#include "testsupport/servers/HttpServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>

namespace {

using playnor_rig::FreePort;
using playnor_rig::SendTrigger;
using playnor_rig::tPlaynorRig;

class RemoteDebuggingE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(rig.StartDatabase(error)) << error.toStdString();
        rig.UseRunSettings();
    }
    void TearDown() override
    {
        rig.StopPlayers();
        EXPECT_TRUE(rig.MadeInWorkingFolder().isEmpty()) << rig.MadeInWorkingFolder().join(u' ').toStdString();
    }

    // Reads what the session has sent until it holds text (at most timeoutMs).
    bool Received(const QByteArray& text, int timeoutMs)
    {
        return tPlaynorRig::WaitFor(
            [&] {
                session.waitForReadyRead(10);
                received += session.readAll();
                return received.contains(text);
            },
            timeoutMs);
    }

    // Remote debugging and the network trigger on free ports, in the settings.
    void UseDebuggingAndTrigger()
    {
        trigger = FreePort();
        debugging = FreePort();
        ASSERT_NE(trigger, 0);
        ASSERT_NE(debugging, 0);
        rig.settings[QStringLiteral("barreader")] = QStringLiteral("2");  // TCP/IP
        rig.settings[QStringLiteral("barcodeporttcp")] = QString::number(trigger);
        rig.settings[QStringLiteral("UseRemoteDebugging")] = QStringLiteral("1");
        rig.settings[QStringLiteral("RemoteDebuggingPort")] = QString::number(debugging);
    }

    // The engineer's session, once the player listens; false when it has not started.
    bool OpenSession()
    {
        return tPlaynorRig::WaitFor(
                   [&] {
                       session.abort();
                       session.connectToHost(QHostAddress(QHostAddress::LocalHost), debugging);
                       return session.waitForConnected(1000);
                   },
                   10000) &&
               Received("New Remote Debug Session Started", 10000);
    }

    // Scans a code at the trigger until the session hears it scanned. A code that reaches the
    // trigger while the player opens it anew is lost, as a scanner's would be: it is scanned again.
    bool Scan(const QByteArray& code)
    {
        return tPlaynorRig::WaitFor(
            [&] {
                SendTrigger(trigger, code);
                return Received("Barcode " + code + " Scanned", 1500);
            },
            15000);
    }

    tPlaynorRig rig;
    quint16 trigger = 0;
    quint16 debugging = 0;
    QTcpSocket session;
    QByteArray received;
};

TEST_F(RemoteDebuggingE2E, ACodeFromOutsideReachesTheSessionEscapedAsInTheLogFile)
{
    const int project = rig.MakeProject(1, QStringLiteral("A"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 60), 0);
    UseDebuggingAndTrigger();
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("A")); }, 15000))
        << rig.LogDump().toStdString();
    ASSERT_TRUE(OpenSession()) << received.constData() << "\n" << rig.LogDump().toStdString();

    // Clears the screen, then sets the terminal's title, between ordinary letters.
    const QByteArray code = "AB\x1b[2J\x1b]0;HIJACKED\x07" "CD";
    const QByteArray escaped = "AB%1B[2J%1B]0;HIJACKED%07CD";
    // A code that reaches the trigger while the player opens it anew is lost, as a scanner's
    // would be: it is scanned again.
    ASSERT_TRUE(tPlaynorRig::WaitFor(
        [&] {
            SendTrigger(trigger, code);
            return Received("CD Scanned", 1500);
        },
        15000))
        << received.toStdString() << "\n"
        << rig.LogDump().toStdString();
    EXPECT_TRUE(received.contains("Barcode " + escaped + " Scanned")) << received.toStdString();
    // The log file holds the same text.
    EXPECT_TRUE(rig.Texts(458).contains(QStringLiteral("Barcode ") + QString::fromLatin1(escaped) + QStringLiteral(" Scanned")))
        << rig.LogDump().toStdString();
    // The only escape sequences the session carries are the colours that start its lines.
    EXPECT_FALSE(received.contains('\x07'));
    const QRegularExpression line(QStringLiteral("^\x1b\\[[01];3[0-7]m[^\x1b]*$"));
    for (const QByteArray& sent : received.split('\n')) {
        const QString text = QString::fromUtf8(sent).chopped(sent.endsWith('\r') ? 1 : 0);
        if (!text.isEmpty()) {
            EXPECT_TRUE(line.match(text).hasMatch()) << sent.toStdString();
        }
    }
}

// An engineer's session is open. Clients that are no terminal knock on the debugging port: a
// proxy's header line, bytes with a NUL, a line of characters cut short; then a page of the media
// folder opens wss:// WebSockets and https:// fetches to the port, over and over (each a TLS
// handshake). Each is refused with a log line at the player's default level, within the bound,
// and the session goes on: nothing detaches it, and it hears what comes after.
TEST_F(RemoteDebuggingE2E, WhatNoTerminalSendsNeitherEndsNorTakesTheSession)
{
    UseDebuggingAndTrigger();
    rig.settings[QStringLiteral("logginglevel")] = QStringLiteral("0");
    const int project = rig.MakeProject(1, QStringLiteral("A"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 120), 0);
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !rig.Texts(308).isEmpty(); }, 15000)) << rig.LogDump().toStdString();
    ASSERT_TRUE(OpenSession()) << received.constData() << "\n" << rig.LogDump().toStdString();

    const QString refused = QStringLiteral("Remote debugging: the client at 127.0.0.1 %1, not a debug session; disconnected");
    const struct {
        QByteArray sent;
        QString what;
    } clients[] = {
        {"PROXY TCP4 192.0.2.1 127.0.0.1 56324 9000\r\n", "sent \"PROXY TCP4 192.0.2.1 127.0.0.1 56324 9000\", a proxy's header"},
        {QByteArray("AB\0CD", 5), "sent \"AB?\", bytes that are not text"},
        {"\xc3\xa9t\xc3", "sent \"??t?\", bytes that are not text"},
    };
    for (const auto& c : clients) {
        QTcpSocket client;
        client.connectToHost(QHostAddress(QHostAddress::LocalHost), debugging);
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write(c.sent);
        client.flush();
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.Texts(999).contains(refused.arg(c.what)); }, 10000))
            << c.what.toStdString() << "\n" << rig.LogDump().toStdString();
    }

    // A TLS client (a browser's https:// fetch or wss:// WebSocket) knocking again and again for
    // longer than a newcomer waits before it is taken for a session.
    const QString tls = refused.arg(QStringLiteral("sent a TLS handshake (an https:// or wss:// connection)"));
    for (int client = 0; client < 8; ++client) {
        EXPECT_TRUE(playnor_rig::SendAsClient(debugging, playnor_rig::TlsClientHello())) << "the TLS client was not disconnected";
        QThread::msleep(500);
    }
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.Texts(999).count(tls) >= 4; }, 30000)) << rig.LogDump().toStdString();
    ASSERT_TRUE(Scan("A")) << received.constData();
    EXPECT_FALSE(received.contains("detaching")) << received.constData();
    EXPECT_TRUE(received.contains(tls.toUtf8())) << received.constData();
    EXPECT_EQ(session.state(), QAbstractSocket::ConnectedState);
    // Within the bound: the first refusals one by one, then at most one line that more came.
    const QStringList told = rig.Texts(999).filter(QStringLiteral("Remote debugging: "));
    EXPECT_LE(told.size(), tRefusalTally::kTold + 1) << told.join(u'\n').toStdString();
}

// An engineer's session is open; then a page of the media folder and a page named by its web
// address each open a WebSocket to the debugging port. Neither reaches it: each is stopped in the
// page with a log line naming the page and the port, and the session goes on: nothing detaches it,
// and it hears what comes after.
TEST_F(RemoteDebuggingE2E, AWebPagesWebSocketToTheDebuggingPortNeitherEndsNorTakesTheSession)
{
    UseDebuggingAndTrigger();
    const QByteArray knock = "<html><body style='background:#008000'><script>"
                             "try { new WebSocket('ws://127.0.0.1:" + QByteArray::number(debugging) + "/'); } catch (e) {}"
                             "</script></body></html>";
    QFile local(rig.home + QStringLiteral("/media/knock.html"));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write(knock);
    local.close();
    testsupport::HttpServer web;
    web.Serve("/knock.html", knock, "text/html");
    const int project = rig.MakeProject(1, QStringLiteral("A"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 120), 0);
    const struct {
        QString key;
        QString page;
    } webPages[] = {{QStringLiteral("LOCALWEB"), QStringLiteral("knock.html")}, {QStringLiteral("ADDRWEB"), web.Url("/knock.html")}};
    for (const auto& w : webPages)
        ASSERT_GT(rig.MakePage(project, w.key, 0x202020, 120,
                               [&](tVorlaneProduct& p) { p.AddItem(MediaItem(w.page, 0, 200, 800, 400, 2)); }),
                  0);
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("A")); }, 15000))
        << rig.LogDump().toStdString();
    ASSERT_TRUE(OpenSession()) << received.constData() << "\n" << rig.LogDump().toStdString();

    const QString stopped = QStringLiteral("may not reach port %1 of this machine").arg(debugging);
    int pages = 0;
    for (const auto& w : webPages) {
        ++pages;
        ASSERT_TRUE(Scan(w.key.toLatin1())) << received.constData() << "\n" << rig.LogDump().toStdString();
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.Texts(0).filter(stopped).size() >= pages; }, 30000))
            << w.key.toStdString() << "\n" << rig.LogDump().toStdString();
        // A code scanned while a page change is under way is not taken: the next waits for the page.
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(w.key); }, 30000))
            << w.key.toStdString() << "\n" << rig.LogDump().toStdString();
    }
    // Longer than a newcomer waits before it is taken for a session.
    QThread::msleep(3000);
    ASSERT_TRUE(Scan("A")) << received.constData();
    EXPECT_TRUE(rig.Texts(999).filter(QStringLiteral("Remote debugging: the client at")).isEmpty())
        << "a page reached the port\n" << rig.LogDump().toStdString();
    EXPECT_EQ(rig.Texts(999).filter(QStringLiteral("New Remote Debug Session Started")).size(), 1) << rig.LogDump().toStdString();
    EXPECT_FALSE(received.contains("detaching")) << received.constData();
    EXPECT_EQ(session.state(), QAbstractSocket::ConnectedState);
}

}  // namespace
