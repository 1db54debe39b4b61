// The media-player kind of video control: its set-up, seeking and pausing as the page drives
// them, checked against the pictures of a clip whose every second has a known colour.
#include "player/page/parts/WmpPlayer.h"

#include "platform/media/MediaEngine.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"
#include "testsupport/fixtures/TestMedia.h"
#include "testsupport/servers/HttpServer.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using testsupport::TestMediaKind;

class WmpPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        folder_ = new QString(testsupport::MakeTempFolder(QStringLiteral("wmp")));
        testsupport::TestMediaSpec spec;
        spec.kind = TestMediaKind::WebM;
        spec.seconds = 6;
        clip_ = new QString(testsupport::MakeTestMedia(*folder_, QStringLiteral("clip.webm"), spec));
    }
    static void TearDownTestSuite()
    {
        delete clip_;
        delete folder_;
        clip_ = folder_ = nullptr;
    }
    static QColor Shown(TWMPNotifyPlayer& player) { return testsupport::CentreColour(player.Engine().CurrentFrame()); }
    static bool Shows(TWMPNotifyPlayer& player, int second)
    {
        return testsupport::CloseColour(Shown(player), testsupport::TestMediaColour(second));
    }
    static QString* folder_;
    static QString* clip_;
};
QString* WmpPlayerTest::folder_ = nullptr;
QString* WmpPlayerTest::clip_ = nullptr;

TEST_F(WmpPlayerTest, SetUpEndsReadyOnTheFirstPictureAndNotPlaying)
{
    ASSERT_FALSE(clip_->isEmpty());
    TWMPNotifyPlayer player;
    QList<int> states;
    player.OnPlayStateChange = [&](TWMPNotifyPlayer&, int state) { states << state; };
    EXPECT_EQ(WmpGetDuration(player), 0) << "no media yet";
    EXPECT_EQ(WmpGetImageWidth(player), 0);
    ASSERT_TRUE(PrepareWmpPlayer(player, *clip_));
    EXPECT_EQ(player.PlayState(), TWMPNotifyPlayer::wmppsReady);
    EXPECT_FALSE(player.ErrorMark);
    EXPECT_FALSE(player.isEnabled()) << "the control takes no input";
    EXPECT_EQ(states.value(states.size() - 1), TWMPNotifyPlayer::wmppsReady);
    EXPECT_FALSE(states.contains(TWMPNotifyPlayer::wmppsPlaying));
    EXPECT_NEAR(double(WmpGetDuration(player)), 6000.0, 100.0);
    EXPECT_EQ(WmpGetImageWidth(player), 160);
    EXPECT_EQ(WmpGetImageHeight(player), 120);
    EXPECT_TRUE(Shows(player, 0)) << Shown(player).name().toStdString();
    // Left alone it stays where it is.
    testsupport::WaitUntil([] { return false; }, 700);
    EXPECT_FALSE(player.Engine().IsPlaying());
    EXPECT_LT(WmpGetPosition(player), 100);
    EXPECT_TRUE(Shows(player, 0));

    TWMPNotifyPlayer missing;
    EXPECT_FALSE(PrepareWmpPlayer(missing, *folder_ + QStringLiteral("/missing.webm")));
    EXPECT_EQ(WmpGetDuration(missing), 0);
}

TEST_F(WmpPlayerTest, SeekingKeepsAPausedPlayerStillAndAPlayingOnePlaying)
{
    struct Case {
        const char* name;
        bool playing;  // before the seek
    } cases[] = {{"paused", false}, {"playing", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TWMPNotifyPlayer player;
        ASSERT_TRUE(PrepareWmpPlayer(player, *clip_));
        WmpPlay(player);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return WmpGetPosition(player) > 300; }, 8000));
        if (!c.playing) {
            WmpTogglePause(player);
            ASSERT_TRUE(IsWmpPaused(player));
        }
        WmpSeek(player, 3500);
        EXPECT_EQ(player.PlayState(), c.playing ? int(TWMPNotifyPlayer::wmppsPlaying) : int(TWMPNotifyPlayer::wmppsPaused));
        EXPECT_EQ(player.Engine().IsPlaying(), c.playing);
        // The picture of the new place shows in both cases.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return Shows(player, 3) || (c.playing && Shows(player, 4)); }, 4000))
            << Shown(player).name().toStdString();
        const qint64 after = WmpGetPosition(player);
        EXPECT_GE(after, 3400);
        if (c.playing) {
            EXPECT_TRUE(testsupport::WaitUntil([&] { return Shows(player, 4); }, 4000)) << "it plays on from there";
        } else {
            testsupport::WaitUntil([] { return false; }, 700);
            EXPECT_LT(WmpGetPosition(player), 3600) << "a paused player does not start";
            EXPECT_TRUE(Shows(player, 3));
        }
    }
}

TEST_F(WmpPlayerTest, TogglingTwiceReturnsToTheFirstState)
{
    TWMPNotifyPlayer player;
    ASSERT_TRUE(PrepareWmpPlayer(player, *clip_));
    WmpPlay(player);
    for (int first : {int(TWMPNotifyPlayer::wmppsPlaying), int(TWMPNotifyPlayer::wmppsPaused)}) {
        SCOPED_TRACE(first);
        if (player.PlayState() != first)
            WmpTogglePause(player);
        ASSERT_EQ(player.PlayState(), first);
        WmpTogglePause(player);
        EXPECT_NE(player.PlayState(), first);
        EXPECT_EQ(player.Engine().IsPlaying(), first != TWMPNotifyPlayer::wmppsPlaying);
        WmpTogglePause(player);
        EXPECT_EQ(player.PlayState(), first);
        EXPECT_EQ(player.Engine().IsPlaying(), first == TWMPNotifyPlayer::wmppsPlaying);
    }
}

TEST_F(WmpPlayerTest, AStreamCutOffWhilePlayingNoLongerCountsAsPlaying)
{
    // The server announces the whole clip, sends it at about its own pace and closes the
    // connection half way. The stream fails there; its end of stream, if one follows, comes only
    // once what was received has played, and the page must not wait for it.
    QFile file(*clip_);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    testsupport::HttpServer server;
    server.ServeCutHalfWay("/clip.webm", file.readAll(), "video/webm", 30);

    TWMPNotifyPlayer player;
    ASSERT_TRUE(PrepareWmpPlayer(player, server.Url("/clip.webm")));
    int stateAtFailure = -1;
    bool endedBeforeFailure = false;
    auto before = player.Engine().OnError;
    player.Engine().OnError = [&](const QString& error) {
        if (before)
            before(error);
        if (stateAtFailure < 0)
            stateAtFailure = player.PlayState();
    };
    player.OnPlayStateChange = [&](TWMPNotifyPlayer&, int state) {
        endedBeforeFailure = endedBeforeFailure || (state == TWMPNotifyPlayer::wmppsMediaEnded && stateAtFailure < 0);
    };
    WmpPlay(player);
    ASSERT_EQ(player.PlayState(), TWMPNotifyPlayer::wmppsPlaying);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return stateAtFailure >= 0; }, 20000)) << "the stream did not fail";
    EXPECT_FALSE(endedBeforeFailure);
    EXPECT_TRUE(player.ErrorMark);
    EXPECT_NE(stateAtFailure, int(TWMPNotifyPlayer::wmppsPlaying));
    EXPECT_FALSE(player.Engine().IsPlaying());
}

}  // namespace
