// The real player, offscreen against a real vlndb, given media and scripts far larger than usual:
// an animated GIF of thousands of frames and a script of twice the lines a script may have. The
// player plays on within its memory limit (500 MB, checked before each page), and says what it
// left out.
#include "e2e/PlaynorRig.h"

#include "platform/process/ProcessMemory.h"
#include "scripts/testdata/ManyScripts.h"
#include "testsupport/fixtures/GifWriter.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace {

using playnor_rig::tPlaynorRig;

class PlaynorBigMedia : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        project_ = rig.StartScriptProject(error);
        ASSERT_GT(project_, 0) << error.toStdString();
    }

    // The player's largest resident memory so far, in MB (-1 when it cannot be read).
    static qint64 PeakMb(qint64 pid)
    {
        const qint64 bytes = platform::ProcessStatusBytes("VmHWM", pid);
        return bytes < 0 ? -1 : bytes / (1024 * 1024);
    }

    int project_ = 0;
    tPlaynorRig rig;
};

TEST_F(PlaynorBigMedia, AGifOfThousandsOfFramesPlaysWithinTheMemoryLimit)
{
    // 5,000 frames on a 1000 x 1000 screen: a full first frame, then a small square moving over
    // it each 20 ms. Rendered whole at the item's size, they would take gigabytes.
    std::vector<QRgb> palette;
    for (int i = 0; i < 64; ++i)
        palette.push_back(qRgb(i * 4, 255 - i * 4, 128));
    std::vector<testsupport::GifTestFrame> frames;
    frames.push_back(testsupport::SolidFrame({0, 0, 1000, 1000}, 0, 2));
    for (int i = 1; i < 5000; ++i)
        frames.push_back(testsupport::SolidFrame({(i * 16) % 984, ((i * 16) / 984 * 16) % 984, 16, 16}, uint8_t(1 + i % 63), 2));
    const QByteArray gif = testsupport::MakeGif(QSize(1000, 1000), palette, frames, 0);
    {
        QFile file(rig.home + QStringLiteral("/media/long.gif"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(gif), gif.size());
    }
    ASSERT_GT(rig.MakePage(project_, QStringLiteral("GIF"), 0x000000, 3,
                           [](tVorlaneProduct& page) { page.AddItem(MediaItem(QStringLiteral("long.gif"), 0, 0, 800, 600, 2)); }),
              0);
    ASSERT_GT(rig.MakePage(project_, QStringLiteral("NEXT"), 0x00FF00, 1), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("GIF NEXT")));
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);

    // The GIF's page plays, then the next, then the GIF's again: built twice without a fault.
    const bool played = tPlaynorRig::WaitFor([&] { return rig.PagesShown().join(u' ').contains(QStringLiteral("GIF NEXT GIF")); },
                                             30000, 50);
    std::printf("player's peak resident memory: %lld MB\n", static_cast<long long>(PeakMb(pid)));
    ASSERT_TRUE(played) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(156).isEmpty()) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(885).isEmpty()) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.PagesPlayed().contains(QStringLiteral("GIF"))) << rig.LogDump().toStdString();
}

TEST_F(PlaynorBigMedia, AScriptOfTwiceTheLinesAllowedPlaysItsFirstLinesAndSaysTheRestIsLeftOut)
{
    // 200,000 page lines (about 40 MB) where a script and what it includes may have 100,000.
    for (const QString& key : {QStringLiteral("p0"), QStringLiteral("p1"), QStringLiteral("p2")})
        ASSERT_GT(rig.MakePage(project_, key, 0x0000FF, 1), 0);
    ManyScripts(rig.home + QStringLiteral("/scripts")).WritePages(QStringLiteral("main.vls"), QStringLiteral("p"), 200000);
    QElapsedTimer clock;
    clock.start();
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);

    const bool played = tPlaynorRig::WaitFor([&] { return rig.PagesShown().join(u' ').contains(QStringLiteral("p0 p1 p2")); },
                                             60000, 50);
    std::printf("first three pages shown %lld ms after the start; player's peak resident memory: %lld MB\n",
                static_cast<long long>(clock.elapsed()), static_cast<long long>(PeakMb(pid)));
    ASSERT_TRUE(played) << rig.LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(156).isEmpty()) << rig.LogDump().toStdString();
    const QStringList tooLarge = rig.Texts(893).filter(QStringLiteral("Script too large"));
    EXPECT_EQ(tooLarge.size(), 1) << rig.LogDump().toStdString();
}

}  // namespace
