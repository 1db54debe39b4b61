#include "core/plugins/PluginLibraryCheck.h"

#include "core/plugins/VorlaneMediaType.h"
#include "platform/files/Paths.h"
#include "platform/settings/SettingsProblems.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/BrokenFiles.h"
#include "testsupport/fixtures/TestPlugins.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile::remove(path);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

class PluginFileCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = platform::ExeFolder() + QStringLiteral("vln/");
        QDir().mkpath(folder_);
        good_ = ReadAll(testsupport::TestPluginFolder() + QStringLiteral("/TestPluginFull.vln"));
        ASSERT_GT(good_.size(), 4096);
        platform::SetSettingsProblemHandler([this](const QString& text) { told_ << text; },
                                            platform::SettingsProblemDelivery::AtOnce);
        told_.clear();
    }
    void TearDown() override { platform::SetSettingsProblemHandler(nullptr); }
    QStringList ToldAbout(const QString& path) const { return told_.filter(QDir::toNativeSeparators(path)); }

    QString folder_;
    QByteArray good_;
    QStringList told_;
};

// Each damaged or foreign file is refused with its reason before any of it is mapped, by the check
// and by a page's plug-in item alike: the item fails as for a missing plug-in, says why, and the
// program's log names the file once. A cut-short copy mapped by the loader would end this process.
TEST_F(PluginFileCheck, DamagedAndForeignLibrariesAreRefusedBeforeTheyAreMapped)
{
    QString fault;
    ASSERT_TRUE(CheckPluginLibraryFile(testsupport::TestPluginFolder() + QStringLiteral("/TestPluginFull.vln"), &fault))
        << fault.toStdString();
    for (const testsupport::BrokenFile& bad : testsupport::BrokenLibraryCopies(good_)) {
        SCOPED_TRACE(bad.name);
        const QString path = folder_ + QString::fromLatin1(bad.name);
        ASSERT_TRUE(WriteAll(path, bad.bytes));
        EXPECT_FALSE(CheckPluginLibraryFile(path, &fault));
        EXPECT_TRUE(fault.contains(QLatin1String(bad.reason))) << fault.toStdString();

        for (const bool threaded : {false, true}) {
            tVorlaneMediaFile item(nullptr, threaded);
            EXPECT_FALSE(item.LoadPlugin(false, path, QString(), nullptr, nullptr, nullptr, QString(), false, false));
            EXPECT_FALSE(item.LibraryLoaded());
            EXPECT_EQ(item.LoadError(), fault);
        }
        const QStringList told = ToldAbout(path);
        ASSERT_EQ(told.size(), 1) << told.join(u'\n').toStdString();
        EXPECT_TRUE(told.front().contains(fault)) << told.front().toStdString();
    }
}

// Names that are no regular file are refused without waiting: a pipe would hold the reader.
TEST_F(PluginFileCheck, PipesFoldersAndDevicesAreRefusedAtOnce)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder_ + "Pipe.vln").constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(folder_ + "Folder.vln"));
    ASSERT_TRUE(QFile::link("/dev/zero", folder_ + "Zero.vln"));
    for (const char* name : {"Pipe.vln", "Folder.vln", "Zero.vln"}) {
        SCOPED_TRACE(name);
        QString fault;
        EXPECT_FALSE(CheckPluginLibraryFile(folder_ + name, &fault));
        EXPECT_TRUE(fault.startsWith("not a regular file")) << fault.toStdString();
        tVorlaneMediaFile item(nullptr, false);
        EXPECT_FALSE(item.LoadPlugin(false, folder_ + name, QString(), nullptr, nullptr, nullptr, QString(), false, false));
    }
}

// The verdict holds for the file as it stands: a good copy put in place of a cut one loads at once,
// and a later cut is seen again.
TEST_F(PluginFileCheck, AFileReplacedIsCheckedAgain)
{
    const QString path = folder_ + "Replaced.vln";
    ASSERT_TRUE(WriteAll(path, good_.left(good_.size() / 2)));
    EXPECT_FALSE(PluginLibraryLoadable(path));
    EXPECT_FALSE(PluginLibraryLoadable(path));
    EXPECT_EQ(ToldAbout(path).size(), 1);
    ASSERT_TRUE(WriteAll(path, good_));
    QString fault;
    EXPECT_TRUE(PluginLibraryLoadable(path, &fault)) << fault.toStdString();
    void* library = OpenPluginLibrary(path, &fault);
    ASSERT_NE(library, nullptr) << fault.toStdString();
    ::dlclose(library);
    ASSERT_TRUE(WriteAll(path, good_.left(good_.size() - 1)));
    EXPECT_FALSE(PluginLibraryLoadable(path));
    EXPECT_EQ(ToldAbout(path).size(), 2);
}

}  // namespace
