/*
 * Tests the FLV panel first through reports passed in by hand, then with generated clips and a
 * local server. The hand-fed reports check default values and scaling with no stream at all; the
 * clips check loading, playing, resizing, the end and stopping; the server cuts a stream short to
 * check how failure changes the state. Positions move in real time, so the tests wait with time
 * limits and compare lengths within a tolerance.
 */
#include "core/controls/media/FLVPlayer.h"

#include "platform/media/MediaEngine.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/env/WaitUntil.h"
#include "testsupport/servers/HttpServer.h"

#include <QFile>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Each call makes its clip in a temporary folder it asks for anew. The length of four seconds is
// what the duration checks below rely on.
QString FlvFile(testsupport::TestMediaKind kind, const QString& name)
{
    testsupport::TestMediaSpec spec;
    spec.kind = kind;
    spec.seconds = 4;
    return testsupport::MakeTestMedia(testsupport::MakeTempFolder(QStringLiteral("flv")), name, spec);
}

TEST(FLVPlayer, MetadataDefaultsAndTheVolumeScale)
{
    TFLVPlayer player;
    EXPECT_EQ(player.Duration(), 120000);
    EXPECT_EQ(player.Volume(), 100);
    player.HandleMetadata(QStringLiteral("duration"), QStringLiteral("0"));
    EXPECT_EQ(player.Duration(), 120000) << "a duration of 0 keeps the default";
    player.HandleMetadata(QStringLiteral(" Duration "), QStringLiteral(" 12.3456 "));
    // Spaces and letter case do not matter, and 12.3456 s is 12345.6 ms, which rounds to 12346.
    EXPECT_EQ(player.Duration(), 12346);
    QImage bitmap;
    player.PaintToBitmap(bitmap);
    EXPECT_EQ(bitmap.size(), QSize(320, 240)) << "no width or height reported";
    player.HandleMetadata(QStringLiteral("WIDTH"), QStringLiteral("160"));
    player.PaintToBitmap(bitmap);
    EXPECT_EQ(bitmap.size(), QSize(320, 240)) << "only a width";
    player.HandleMetadata(QStringLiteral("height"), QStringLiteral("120"));
    player.PaintToBitmap(bitmap);
    EXPECT_EQ(bitmap.size(), QSize(160, 120));

    // Each value is divided by 656 without rounding: 32768 / 656 is 49.95 and is kept as 49, 656
    // is the first to give 1, and 70000 is cut to 65535 first.
    const struct {
        int in, kept;
    } volumes[] = {{65535, 99}, {655, 0}, {656, 1}, {32768, 49}, {0, 0}, {70000, 99}};
    for (const auto& v : volumes) {
        player.SetVolume(v.in);
        EXPECT_EQ(player.Volume(), v.kept) << v.in;
        EXPECT_DOUBLE_EQ(player.Engine().Volume(), v.kept / 100.0);
    }
}

TEST(FLVPlayer, LoadsPausedAtTheStartAndFailsForMissingOrBrokenStreams)
{
    TFLVPlayer player;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(player.LoadVideo(QStringLiteral("/no/such/video.flv")));
    // Without the wait of a stream that may still start (5 s and more).
    EXPECT_LT(clock.elapsed(), 4000) << "a missing local file fails at once";

    const QString sound = FlvFile(testsupport::TestMediaKind::Wav, QStringLiteral("sound.wav"));
    ASSERT_TRUE(player.LoadVideo(sound));
    // A sound has no picture, so no size is reported and the bitmap keeps its default size, while
    // the duration does come from the stream.
    EXPECT_EQ(player.VideoWidth(), 0);
    EXPECT_NEAR(double(player.Duration()), 4000.0, 80.0);
    QImage bitmap;
    player.PaintToBitmap(bitmap);
    EXPECT_EQ(bitmap.size(), QSize(320, 240));

    player.HandleStatus(QStringLiteral("NetStream.Play.StreamNotFound"));
    EXPECT_FALSE(player.Started());
}

TEST(FLVPlayer, ResizingAPlayingPlayerKeepsItPlayingAtItsPosition)
{
    const QString file = FlvFile(testsupport::TestMediaKind::Flv, QStringLiteral("clip.flv"));
    ASSERT_FALSE(file.isEmpty());
    TFLVPlayer player;
    int ends = 0;
    player.OnPlayEnd = [&](TFLVPlayer&) { ++ends; };
    player.resize(320, 240);
    player.show();
    ASSERT_TRUE(player.LoadVideo(file));
    EXPECT_TRUE(player.Paused());
    EXPECT_EQ(player.GetPlayPosition(), 0);
    EXPECT_EQ(player.VideoWidth(), 160);
    EXPECT_EQ(player.VideoHeight(), 120);
    EXPECT_NEAR(double(player.Duration()), 4000.0, 150.0);
    player.Play();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return player.GetPlayPosition() > 1200; }, 8000));
    const qint64 before = player.GetPlayPosition();
    // The resize comes first, while the picture still follows the panel; SetPlayerBounds then
    // fixes it. Both ways of moving the picture are thus tried during play.
    player.resize(200, 100);
    player.SetPlayerBounds(QRect(10, 10, 100, 80));
    EXPECT_EQ(player.PlayerBounds(), QRect(10, 10, 100, 80));
    EXPECT_FALSE(player.Paused());
    EXPECT_GE(player.GetPlayPosition(), before);
    // With the check above this gives a window: a restart would fall below before, a jump ahead
    // would pass the 500 ms.
    EXPECT_LT(player.GetPlayPosition(), before + 500);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return player.GetPlayPosition() > before + 300; }, 4000)) << "still playing";
    ASSERT_TRUE(testsupport::WaitUntil([&] { return ends == 1; }, 8000));

    player.Stop();
    EXPECT_TRUE(player.Paused());
    EXPECT_EQ(player.GetPlayPosition(), 0);
    QImage bitmap;
    player.PaintToBitmap(bitmap);
    // After the stop the engine's picture is that of the start, colour 0, while the widget is
    // expected to show colour 3 from the last second.
    EXPECT_TRUE(testsupport::CloseColour(testsupport::CentreColour(bitmap), testsupport::TestMediaColour(0)));
    // The screen keeps the last picture while the video waits at its start.
    testsupport::WaitUntil([] { return false; }, 300);
    const QColor shown = player.grab().toImage().pixelColor(player.PlayerBounds().center());
    EXPECT_TRUE(testsupport::CloseColour(shown, testsupport::TestMediaColour(3))) << shown.name().toStdString();
}

TEST(FLVPlayer, AStreamCutOffWhilePlayingIsNoLongerPlaying)
{
    // The server announces the whole video, sends its first half at about its own pace and closes
    // the connection once the player plays: the stream fails there, before any end of stream. The
    // cut waits for the test, since on a busy machine opening the stream can take longer than
    // sending half of it.
    const QString file = FlvFile(testsupport::TestMediaKind::Flv, QStringLiteral("cut.flv"));
    QFile source(file);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    testsupport::HttpServer server;
    server.ServeCutHalfWay("/cut.flv", source.readAll(), "video/x-flv", 20, true);

    TFLVPlayer player;
    int ends = 0;
    player.OnPlayEnd = [&](TFLVPlayer&) { ++ends; };
    int failures = 0;
    bool pausedAtFailure = false;
    int endsAtFailure = -1;
    // The player's own handler is kept and called first. Without it HandleStatus would not run,
    // and Paused would be read before the failure had been noted.
    auto before = player.Engine().OnError;
    player.Engine().OnError = [&](const QString& error) {
        if (before)
            before(error);
        if (failures++ == 0) {
            pausedAtFailure = player.Paused();
            endsAtFailure = ends;
        }
    };
    ASSERT_TRUE(player.LoadVideo(server.Url("/cut.flv")));
    player.Play();
    ASSERT_FALSE(player.Paused());
    testsupport::WaitUntil([] { return false; }, 300);
    // Shows that the stream was still good before the cut, so the failure below comes from the
    // cut.
    EXPECT_EQ(failures, 0) << "failed before the cut";
    EXPECT_FALSE(player.Paused());
    server.ReleaseCuts();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return failures > 0; }, 20000)) << "the stream did not fail";
    EXPECT_EQ(endsAtFailure, 0);
    EXPECT_TRUE(pausedAtFailure) << "a failed stream still counted as playing";
    EXPECT_FALSE(player.Started());
    // Played again, it plays.
    player.Play();
    EXPECT_FALSE(player.Paused());
}

}  // namespace
