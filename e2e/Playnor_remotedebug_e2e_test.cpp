// The real player with remote debugging on: a code from the network trigger that holds terminal
// escape sequences reaches the engineer's session escaped exactly as the log file writes it, so
// that it can neither clear nor retitle the engineer's terminal.
#include "e2e/PlaynorRig.h"

#include <gtest/gtest.h>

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

    tPlaynorRig rig;
    QTcpSocket session;
    QByteArray received;
};

TEST_F(RemoteDebuggingE2E, ACodeFromOutsideReachesTheSessionEscapedAsInTheLogFile)
{
    const int project = rig.MakeProject(1, QStringLiteral("A"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 60), 0);
    const quint16 trigger = FreePort();
    const quint16 debugging = FreePort();
    ASSERT_NE(trigger, 0);
    ASSERT_NE(debugging, 0);
    rig.settings[QStringLiteral("barreader")] = QStringLiteral("2");  // TCP/IP
    rig.settings[QStringLiteral("barcodeporttcp")] = QString::number(trigger);
    rig.settings[QStringLiteral("UseRemoteDebugging")] = QStringLiteral("1");
    rig.settings[QStringLiteral("RemoteDebuggingPort")] = QString::number(debugging);
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("A")); }, 15000))
        << rig.LogDump().toStdString();

    ASSERT_TRUE(tPlaynorRig::WaitFor(
        [&] {
            session.abort();
            session.connectToHost(QHostAddress(QHostAddress::LocalHost), debugging);
            return session.waitForConnected(1000);
        },
        10000))
        << rig.LogDump().toStdString();
    ASSERT_TRUE(Received("New Remote Debug Session Started", 10000)) << received.constData();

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

}  // namespace
