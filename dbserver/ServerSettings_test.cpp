#include "dbserver/ServerSettings.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "testsupport/TestEnv.h"

#include <gtest/gtest.h>

using namespace dbserver;

TEST(ServerSettings, DefaultsAreWrittenOnceAndSettingsOverrideThem)
{
    const QString ini = testsupport::MakeTempFolder("settings") + "/vlndb.ini";
    ServerSettings s = LoadServerSettings(ini);
    EXPECT_EQ(s.port, 3307);
    EXPECT_EQ(s.listenAddress, "127.0.0.1");
    EXPECT_EQ(s.dataFolder, platform::ExeFolder() + "data");
    EXPECT_EQ(s.idleTimeoutMs, 8 * 3600 * 1000);
    EXPECT_EQ(s.statementTimeoutMs, 30000);
    EXPECT_EQ(s.maxLoginsWaiting, 100) << "a tenth of the places";
    EXPECT_EQ(s.maxLoginsWaitingPerAddress, 25);
    ASSERT_EQ(s.accounts.size(), 1);
    EXPECT_TRUE(CheckPassword(s.accounts.value("root"), ""));
    EXPECT_FALSE(CheckPassword(s.accounts.value("root"), "x"));

    platform::IniFile file(ini);
    file.WriteInteger("Server", "Port", 4000);
    file.WriteString("Server", "DataFolder", "/srv/db");
    EXPECT_EQ(file.ReadInteger("Server", "IdleTimeout", -1), 28800) << "written with the defaults, in seconds";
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
    EXPECT_EQ(s.maxLoginsWaiting, 4) << "never fewer than a few";
    EXPECT_EQ(s.maxLoginsWaitingPerAddress, 2);
    EXPECT_FALSE(s.accounts.contains("root")) << "a removed default account stays removed";
    ASSERT_TRUE(s.accounts.contains("editor"));
    EXPECT_TRUE(s.accounts.value("editor").startsWith("$6$"));
    EXPECT_TRUE(CheckPassword(s.accounts.value("editor"), "pw"));
    EXPECT_FALSE(CheckPassword(s.accounts.value("editor"), "pW"));
    EXPECT_FALSE(CheckPassword(s.accounts.value("editor"), ""));
}
