// The real player, offscreen, against a real vlndb: media items as pages made elsewhere store
// them, and media that go wrong while they play. Read back from the player's log.
#include "e2e/PlaynorRig.h"

#include "core/plugins/PluginParams.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/fixtures/TestPlugins.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

using playnor_rig::tPlaynorRig;

class PlaynorMediaE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(rig.StartDatabase(error)) << error.toStdString();
        rig.settings[QStringLiteral("logginglevel")] = QStringLiteral("3");
        rig.settings[QStringLiteral("MaxInstances")] = QStringLiteral("100");
    }

    bool Logged(int code, const QString& text, int timeoutMs)
    {
        return tPlaynorRig::WaitFor([&] { return !rig.Texts(code).filter(text).isEmpty(); }, timeoutMs);
    }

    // A project whose script plays the page of one item, then a plain page "AFTER".
    bool MakeItemPage(int seconds, std::unique_ptr<tDisplayItem> item)
    {
        const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
        if (project <= 0)
            return false;
        auto* held = item.release();
        const bool page = rig.MakePage(project, QStringLiteral("ITEM"), 0x202020, seconds, [held](tVorlaneProduct& p) {
            p.AddItem(std::unique_ptr<tDisplayItem>(held));
        }) > 0;
        return page && rig.MakePage(project, QStringLiteral("AFTER"), 0x400000, 30) > 0 &&
               rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("ITEM AFTER"));
    }

    // A video of the kind and length in the project's media folder; its path, empty when not made.
    QString MakeVideo(const QString& name, testsupport::TestMediaKind kind, int seconds)
    {
        testsupport::TestMediaSpec spec;
        spec.kind = kind;
        spec.seconds = seconds;
        return testsupport::MakeTestMedia(rig.home + QStringLiteral("/media"), name, spec);
    }

    // The player started on a page of display time 0 that the video, played once, holds until it ends.
    bool PlayCountedVideo(const QString& name)
    {
        auto item = MediaItem(name);
        item->loopCount = 1;
        item->initialLoopCount = 1;
        return MakeItemPage(0, std::move(item)) && rig.Start({QStringLiteral("-SILENTSTART")}) != 0;
    }

    static std::unique_ptr<tDisplayItem> MediaItem(const QString& file)
    {
        auto item = ::MediaItem(file, 100, 200, 320, 240, 2);
        item->name = QStringLiteral("clip");
        return item;
    }

    tPlaynorRig rig;
};

TEST_F(PlaynorMediaE2E, ACountedVideoWhoseStreamFailsPartWayEndsItsPageOfDisplayTimeZero)
{
    const QString path = MakeVideo(QStringLiteral("fails.avi"), testsupport::TestMediaKind::QuickTime, 6);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(testsupport::BreakQuickTimeSample(path, 30));
    ASSERT_TRUE(PlayCountedVideo(QStringLiteral("fails.avi")));

    EXPECT_TRUE(Logged(885, QStringLiteral("Media failed while playing clip (Media File: fails.avi) - "), 30000))
        << rig.LogDump().toStdString();
    // The page goes on as at the video's end: long before anything would release it otherwise.
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("AFTER")); }, 10000))
        << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(0).filter(QStringLiteral("PageMonitor")).isEmpty()) << rig.LogDump().toStdString();
}

// A video cut short while it plays (a copy being replaced, a disk that loses it): its page goes on
// as at the video's end, and the log names the file and says what became of it.
TEST_F(PlaynorMediaE2E, AVideoCutShortWhileItPlaysIsLoggedWithItsFileAndItsPageGoesOn)
{
    const QString path = MakeVideo(QStringLiteral("cut.webm"), testsupport::TestMediaKind::WebM, 8);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(PlayCountedVideo(QStringLiteral("cut.webm")));
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("ITEM")); }, 30000))
        << rig.LogDump().toStdString();
    const qint64 size = QFileInfo(path).size();
    ASSERT_TRUE(QFile::resize(path, size / 3));

    EXPECT_TRUE(Logged(885, QStringLiteral("Media failed while playing clip (Media File: cut.webm) - the file was cut short"),
                       30000))
        << rig.LogDump().toStdString();
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("AFTER")); }, 10000))
        << rig.LogDump().toStdString();
}

TEST_F(PlaynorMediaE2E, APluginStoredUnderAWindowsPathPlaysTheProgramsOwn)
{
    // The plug-in lies in the program's vln folder; the page names it as the machine it was made
    // on had it. When it plays it logs through the player's command callback.
    const QString name = QStringLiteral("TestPluginWidget.vln");
    ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/vln")));
    ASSERT_TRUE(QFile::copy(testsupport::TestPluginFolder() + u'/' + name, rig.home + QStringLiteral("/vln/") + name));
    auto item = MediaItem(QStringLiteral("C:\\Program Files\\Vorlane\\vln\\") + name);
    item->SetPluginParams(EncodePluginParams("SEND:LOG|77,plug-in played"));
    ASSERT_TRUE(MakeItemPage(3, std::move(item)));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    EXPECT_TRUE(Logged(77, QStringLiteral("plug-in played"), 20000)) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(885).isEmpty()) << rig.LogDump().toStdString();
}

}  // namespace
