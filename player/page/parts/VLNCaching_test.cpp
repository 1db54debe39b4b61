#include "player/page/parts/VLNCaching.h"

#include "platform/files/Paths.h"
#include "platform/settings/SettingsProblems.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

TEST(VLNCaching, LoadsTheLibrariesOfTheVlnFolderSkippingOthersAndFlushes)
{
    const QString vln = platform::ExeFolder() + "vln/";
    QDir().mkpath(vln);
    // Any real shared library stands for a plug-in here.
    const QString system = QFile::exists("/lib/x86_64-linux-gnu/libz.so.1") ? "/lib/x86_64-linux-gnu/libz.so.1"
                                                                           : "/usr/lib/x86_64-linux-gnu/libz.so.1";
    ASSERT_TRUE(QFile::copy(system, vln + "Good.vln"));
    QFile broken(vln + "Broken.vln");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a library");
    broken.close();
    // A copy cut short: mapped, it would end the player with a bus error.
    QFile library(system);
    ASSERT_TRUE(library.open(QIODevice::ReadOnly));
    QFile cut(vln + "Cut.vln");
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(library.readAll().left(library.size() / 2));
    cut.close();
    QStringList told;
    platform::SetSettingsProblemHandler([&](const QString& text) { told << text; }, platform::SettingsProblemDelivery::AtOnce);
    QFile other(vln + "other.dll");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();

    QStringList lines;
    QStringList asked;
    int cleared = 0;
    tPlayerLog log;
    log.Info = [&](int code, const QString& text) { lines << QString::number(code) + " " + text; };
    log.Debug = log.Info;
    log.Profile = [&](const QString& label, quint32) { lines << label; };
    tPluginCacheHooks hooks;
    hooks.AskThreadSafety = [&](const QString& path) { asked << path; };
    hooks.ClearThreadSafetyCache = [&] { ++cleared; };

    EXPECT_EQ(CachePlugins(log, hooks), 1);
    EXPECT_EQ(asked, QStringList{QDir(vln).absoluteFilePath("Good.vln")});
    EXPECT_EQ(CachedPlugins().size(), 1);
    EXPECT_EQ(cleared, 1);
    EXPECT_TRUE(lines.contains("999 Caching VLN Broken.vln"));
    EXPECT_TRUE(lines.contains("999 Caching VLN Cut.vln"));
    // Each file left out is named once, with why.
    EXPECT_EQ(told.filter(QRegularExpression("^The plug-in \".*/vln/(Broken|Cut).vln\" is not loaded: ")).size(), 2)
        << told.join(u'\n').toStdString();
    platform::SetSettingsProblemHandler(nullptr);
    EXPECT_TRUE(lines.contains("Caching VLNs Took "));
    EXPECT_EQ(lines.last(), "999 VLN Caching Complete");

    lines.clear();
    FlushPluginCache(log, hooks);
    EXPECT_TRUE(CachedPlugins().isEmpty());
    EXPECT_EQ(lines, (QStringList{"999 Closing VLN Good.vln", "999 VLN Caching Flush Complete"}));
    EXPECT_EQ(cleared, 2);
}

}  // namespace
