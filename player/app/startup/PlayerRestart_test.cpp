#include "player/app/startup/PlayerRestart.h"

#include <gtest/gtest.h>

#include "platform/win/Messages.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(PlayerRestart, LaunchProgramPassesEachArgumentWholeAndWaitsWhenAsked)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("args.txt");
    // The arguments reach the program as they are: blanks, quotes and shell characters included.
    const QStringList args{"-c", "printf '%s\\n' \"$@\" > \"$0\"", out, "my settings.ini", "a \"q\" $HOME;x", ""};
    ASSERT_TRUE(LaunchProgram("/bin/sh", args, true, false));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("my settings.ini\na \"q\" $HOME;x\n\n"));

    EXPECT_FALSE(LaunchProgram(dir.filePath("no such program"), {}, true, false));
}

TEST(PlayerRestart, NoRestartEndsThePlayerAndSaysWhy)
{
    QStringList logged;
    EXPECT_TRUE(RestartPlayer(true, [&](int code, const QString& text) { logged << QString::number(code) + " " + text; }));
    EXPECT_FALSE(WatchdogWindowExists());
    EXPECT_EQ(logged, QStringList{"999 Exiting without starting a new player (NoRestart is set)"});
}

TEST(PlayerRestart, WatchdogWindowTakesOverTheRestart)
{
    win::MessageWindow watchdog(QStringLiteral("tWatchdogMainWindow"), QStringLiteral("Hollisk - Watchdog Control Panel"),
                                true, [](win::HWND h, win::UINT m, win::WPARAM w, win::LPARAM l) {
                                    return win::DefWindowProc(h, m, w, l);
                                });
    ASSERT_TRUE(WatchdogWindowExists());
    QStringList logged;
    // With NoRestart off the player would start itself again; the watchdog's presence wins.
    EXPECT_TRUE(RestartPlayer(false, [&](int code, const QString& text) { logged << QString::number(code) + " " + text; }));
    EXPECT_EQ(logged, QStringList{"999 Exiting and waiting for Watchdog/Wardane to restart us"});
}

}  // namespace
