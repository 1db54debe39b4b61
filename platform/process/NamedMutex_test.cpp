#include "platform/process/NamedMutex.h"

#include "platform/files/Paths.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QProcess>

#include <memory>

using platform::NamedMutex;

TEST(NamedMutex, FirstHolderCreatesLaterOpenersSeeItExist)
{
    const char* names[] = {"VorlanePlayerInstance", "Local\\with space", "../../escape/attempt", "caf\xC3\xA9%41"};
    for (const char* raw : names) {
        const QString name = QString::fromUtf8(raw);
        auto first = std::make_unique<NamedMutex>(name);
        EXPECT_FALSE(first->AlreadyExists()) << raw;
        EXPECT_TRUE(first->IsOwner()) << raw;
        NamedMutex second(name);
        EXPECT_TRUE(second.AlreadyExists()) << raw;
        EXPECT_FALSE(second.IsOwner()) << raw;
        EXPECT_TRUE(NamedMutex::Exists(name)) << raw;
        first.reset();
        EXPECT_FALSE(NamedMutex::Exists(name)) << raw;
        EXPECT_FALSE(NamedMutex(name).AlreadyExists()) << raw;
    }
    // Unnamed mutexes are never shared.
    NamedMutex unnamed("");
    EXPECT_FALSE(NamedMutex("").AlreadyExists());
    EXPECT_FALSE(NamedMutex::Exists(""));
    // Names differ by case, and "Global\" / "Local\" name the bare name.
    NamedMutex a("Instance");
    EXPECT_FALSE(NamedMutex("instance").AlreadyExists());
    EXPECT_TRUE(NamedMutex("Global\\Instance").AlreadyExists());
    EXPECT_TRUE(NamedMutex("Local\\Instance").AlreadyExists());
    EXPECT_FALSE(NamedMutex("%41").AlreadyExists());
    NamedMutex percent("A");
    EXPECT_FALSE(percent.AlreadyExists());  // "A" and an escaped "%41" stay apart
    // Every lock file stays inside the desktop folder.
    EXPECT_FALSE(QDir(platform::DesktopFolder() + "/../escape").exists());
}

TEST(NamedMutex, HeldAcrossProcessesAndReleasedWhenTheHolderDies)
{
    QProcess holder;
    holder.start(QCoreApplication::applicationDirPath() + "/platformprobe", {"mutex", "Vorlane Single Instance", "30000"});
    ASSERT_TRUE(holder.waitForReadyRead(10000));
    EXPECT_EQ(holder.readLine().trimmed(), "created");
    EXPECT_TRUE(NamedMutex("Vorlane Single Instance").AlreadyExists());

    QProcess second;
    second.start(QCoreApplication::applicationDirPath() + "/platformprobe", {"mutex", "Vorlane Single Instance", "0"});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.readAllStandardOutput().trimmed(), "exists");

    holder.kill();  // a crash: no clean-up runs
    ASSERT_TRUE(holder.waitForFinished(10000));
    NamedMutex after("Vorlane Single Instance");
    EXPECT_FALSE(after.AlreadyExists());
    EXPECT_TRUE(after.IsOwner());
}
