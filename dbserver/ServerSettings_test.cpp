#include "dbserver/ServerSettings.h"

#include "platform/settings/IniFile.h"
#include "platform/files/Paths.h"
#include "testsupport/env/StandardErrorCapture.h"
#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace dbserver;

TEST(ServerSettings, DefaultsAreWrittenOnceAndSettingsOverrideThem)
{
    const QString ini = testsupport::MakeTempFolder("settings") + "/vlndb.ini";
    ServerSettings s = LoadServerSettings(ini);
    EXPECT_EQ(s.port, 3307);
    EXPECT_EQ(s.listenAddress, "127.0.0.1");
    EXPECT_EQ(s.dataFolder, platform::ExeFolder() + "data");
    EXPECT_EQ(s.idleTimeoutMs, 600 * 1000);
    EXPECT_EQ(s.statementTimeoutMs, 30000);
    EXPECT_EQ(s.maxConnections, 0) << "from the descriptor limit";
    EXPECT_EQ(s.maxLoginsWaiting, 0);
    ASSERT_EQ(s.accounts.size(), 1);
    EXPECT_TRUE(CheckPassword(s.accounts.value("root"), ""));
    EXPECT_FALSE(CheckPassword(s.accounts.value("root"), "x"));

    platform::IniFile file(ini);
    file.WriteInteger("Server", "Port", 4000);
    file.WriteString("Server", "DataFolder", "/srv/db");
    EXPECT_EQ(file.ReadInteger("Server", "IdleTimeout", -1), 600) << "written with the defaults, in seconds";
    EXPECT_EQ(file.ReadInteger("Server", "StatementTimeout", -1), 30) << "written with the defaults, in seconds";
    file.WriteInteger("Server", "IdleTimeout", 0);
    file.WriteInteger("Server", "StatementTimeout", 0);
    file.WriteInteger("Server", "MaxConnections", 20);
    file.DeleteKey("Accounts", "root");
    ASSERT_TRUE(SetAccountPassword(ini, "editor", "pw"));
    s = LoadServerSettings(ini);
    EXPECT_EQ(s.port, 4000);
    EXPECT_EQ(s.dataFolder, "/srv/db");
    EXPECT_EQ(s.idleTimeoutMs, 0) << "0 keeps idle clients";
    EXPECT_EQ(s.statementTimeoutMs, 0) << "0: no time limit";
    EXPECT_EQ(s.maxConnections, 20);
    EXPECT_FALSE(s.accounts.contains("root")) << "a removed default account stays removed";
    ASSERT_TRUE(s.accounts.contains("editor"));
    EXPECT_TRUE(s.accounts.value("editor").startsWith("$6$"));
    EXPECT_TRUE(CheckPassword(s.accounts.value("editor"), "pw"));
    EXPECT_FALSE(CheckPassword(s.accounts.value("editor"), "pW"));
    EXPECT_FALSE(CheckPassword(s.accounts.value("editor"), ""));
}

TEST(ServerSettings, PlacesFollowTheDescriptorLimit)
{
    struct Case {
        int maxConnections, maxLoginsWaiting, perAddress;  // as set (0: unset)
        qint64 descriptors;
        int places, waiting, fromOne;                      // as served
    } cases[] = {
        {0, 0, 0, 20000, 15335, 1533, 383},    // (20000 - 64) * 10 / 13 places, a socket each
        {0, 0, 0, 1024, 738, 73, 18},
        {0, 0, 0, 0, 1000000, 100000, 25000},  // no limit
        {20, 0, 0, 20000, 20, 4, 2},           // never fewer than a few for log-ins
        {100000, 0, 0, 20000, 15335, 1533, 383}, // set past what fits: lowered
        {3000, 50, 80, 20000, 3000, 50, 50},   // a share per address within the share in all
        {0, 0, 0, 100, 24, 4, 2},              // a tiny limit still serves someone
    };
    for (const Case& c : cases) {
        ServerSettings s;
        s.maxConnections = c.maxConnections;
        s.maxLoginsWaiting = c.maxLoginsWaiting;
        s.maxLoginsWaitingPerAddress = c.perAddress;
        FitPlacesToDescriptors(s, c.descriptors);
        EXPECT_EQ(s.maxConnections, c.places) << c.descriptors;
        EXPECT_EQ(s.maxLoginsWaiting, c.waiting) << c.descriptors;
        EXPECT_EQ(s.maxLoginsWaitingPerAddress, c.fromOne) << c.descriptors;
        // What they may hold together stays within the limit.
        if (c.descriptors > 0) {
            EXPECT_LE(qint64(s.maxConnections) + 3 * s.maxLoginsWaiting + kServerOwnDescriptors, c.descriptors);
        }
    }
}

TEST(ServerSettings, AFileThatCannotBeReadIsToldAndLeavesTheBuiltInAccountOnThisMachineOnly)
{
    const QByteArray random = testsupport::NoiseBytes(4096);
    const struct {
        const char* what;
        QByteArray text;
        quint16 port;    // the file's own, when its [Server] section could be read
        const char* told;
    } cases[] = {
        {"random bytes", random, 3307, "it holds binary data, not settings"},
        {"text but no settings", "these are not\r\nsettings at all\r\n", 3307, "it holds no [section], only text"},
        {"cut before its accounts", "[Server]\r\nPort=4000\r\nListenAddress=0.0.0.0\r\n", 4000,
         "it has no [Accounts] section: the built-in account \"root\" with an empty password serves, on 127.0.0.1 only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString ini = testsupport::MakeTempFolder("damaged") + "/vlndb.ini";
        {
            QFile file(ini);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
        }
        testsupport::StandardErrorCapture said;
        const ServerSettings s = LoadServerSettings(ini);
        const QString text = QString::fromLocal8Bit(said.Text());
        said.Restore();
        EXPECT_EQ(s.port, c.port);
        EXPECT_EQ(s.listenAddress, "127.0.0.1");
        ASSERT_EQ(s.accounts.size(), 1);
        EXPECT_TRUE(CheckPassword(s.accounts.value("root"), ""));
        EXPECT_TRUE(text.contains("\"" + ini + "\" could not be read (" + QString::fromLatin1(c.told))) << text.toStdString();
        EXPECT_EQ(text.count("could not be read"), 1) << "told once, in one line: " << text.toStdString();
        // The file is left as it was, for someone to look at.
        QFile file(ini);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.text);
    }
}
