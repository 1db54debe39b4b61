// The real player, offscreen, against a real vlndb: media items as pages made elsewhere store
// them, and media that go wrong while they play. Read back from the player's log.
#include "e2e/PlaynorRig.h"

#include "core/plugins/PluginParams.h"
#include "testsupport/fixtures/BrokenFiles.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/fixtures/TestPlugins.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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
    // Long enough that on a loaded machine the cut still comes well before the video's end.
    const QString path = MakeVideo(QStringLiteral("cut.webm"), testsupport::TestMediaKind::WebM, 30);
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(PlayCountedVideo(QStringLiteral("cut.webm")));
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("ITEM")); }, 30000))
        << rig.LogDump().toStdString();
    const qint64 size = QFileInfo(path).size();
    ASSERT_TRUE(QFile::resize(path, size / 3));

    // At the latest when the video would have ended.
    EXPECT_TRUE(Logged(885, QStringLiteral("Media failed while playing clip (Media File: cut.webm) - the file was cut short"),
                       60000))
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

// Plug-in files cut short, or no plug-ins for this machine, in the program folder's "vln" folder,
// made from the real slide-show plug-in: the player keeps its plug-ins loaded from the start and
// plays on, each such file named once in its log with why; a page that names them shows each item's
// error as for a missing plug-in, and the next page comes. A library without the plug-in's entries
// loads but is no plug-in: its item fails the same way.
TEST_F(PlaynorMediaE2E, BrokenPluginFilesAreNamedAndLeftOutAndThePlayerPlaysOn)
{
    const QByteArray slidane = playnor_rig::ReadWholeFile(testsupport::BinFolder() + QStringLiteral("/vln/Slidane.vln"));
    ASSERT_GT(slidane.size(), 100000);
    const QString vln = rig.home + QStringLiteral("/vln/");
    ASSERT_TRUE(QDir().mkpath(vln));
    const auto broken = testsupport::BrokenLibraryCopies(slidane);
    for (const auto& b : broken)
        ASSERT_TRUE(playnor_rig::WriteWholeFile(vln + QLatin1String(b.name), b.bytes)) << b.name;
    const QString system = QFile::exists(QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1"))
                               ? QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1")
                               : QStringLiteral("/usr/lib/x86_64-linux-gnu/libz.so.1");
    ASSERT_TRUE(QFile::copy(system, vln + QStringLiteral("NoEntries.vln")));
    QStringList names{QStringLiteral("NoEntries.vln")};
    for (const auto& b : broken)
        names << QLatin1String(b.name);

    // A page for each file (a page ends at its first item that fails), all of them in a row.
    rig.settings[QStringLiteral("MaxPageErrorsInARow")] = QStringLiteral("100");
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    QStringList script;
    for (int i = 0; i < names.size(); ++i) {
        const QString key = QStringLiteral("BROKEN%1").arg(i);
        ASSERT_GT(rig.MakePage(project, key, 0x202020, 10,
                               [&](tVorlaneProduct& p) {
                                   auto item = ::MediaItem(names[i], 100, 100, 320, 240, 2);
                                   item->name = names[i];
                                   p.AddItem(std::move(item));
                               }),
                  0);
        script << key;
    }
    ASSERT_GT(rig.MakePage(project, QStringLiteral("AFTER"), 0x400000, 30), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), script.join(u' ') + QStringLiteral(" AFTER")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("AFTER")); }, 60000))
        << rig.LogDump().toStdString();
    const QStringList told = rig.Texts(0);
    const QStringList itemErrors = rig.Texts(885);
    for (const auto& b : broken) {
        SCOPED_TRACE(b.name);
        const QString path = vln + QLatin1String(b.name);
        const QStringList lines = told.filter(QStringLiteral("The plug-in \"%1\" is not loaded: ").arg(path));
        ASSERT_EQ(lines.size(), 1) << rig.LogDump().toStdString();
        EXPECT_TRUE(lines.front().contains(QLatin1String(b.reason))) << lines.front().toStdString();
        const QStringList errors = itemErrors.filter(QStringLiteral(" (VLN File - "))
                                       .filter(QRegularExpression(QStringLiteral(" - File: ") + QRegularExpression::escape(path) + u'$'));
        EXPECT_EQ(errors.size(), 1) << itemErrors.join(u'\n').toStdString();
    }
    // Loaded, but no plug-in: nothing to say of its file, its item fails as before.
    EXPECT_TRUE(told.filter(QStringLiteral("NoEntries.vln")).isEmpty()) << told.join(u'\n').toStdString();
    EXPECT_EQ(itemErrors.filter(QStringLiteral("(VLN File) - File: ") + vln + QStringLiteral("NoEntries.vln")).size(), 1)
        << itemErrors.join(u'\n').toStdString();
}

}  // namespace
