// The real player in script preview on a virtual 1920x1080 screen: the editor that started it keeps
// its waiting window up, and every click on the editor is refused, until the player's process has
// ended. So the player must end by itself once its preview is closed, with its log complete. How
// promptly it ends is a figure of bench/player/playnor_bench (BM_PlaynorScriptPreviewEnd): a
// loaded machine says nothing about it.
#include "e2e/PlaynorXvfbFixture.h"
#include "e2e/WaitingWindow.h"

#include "platform/process/Process.h"
#include "platform/win/Messages.h"
#include "platform/win/WindowTable.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace {

using playnor_rig::tPlaynorRig;
using playnor_rig::tWaitingWindow;

class PlaynorPreviewExit : public playnor_rig::tPlaynorXvfbFixture<> {};

TEST_F(PlaynorPreviewExit, AScriptPreviewEndsOnceItsWindowIsClosed)
{
    // The project's feed helper runs beside the preview, as in a project with feeds.
    ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/helpers")));
    ASSERT_TRUE(QFile::copy(testsupport::BinFolder() + QStringLiteral("/Feedorn"), rig.home + QStringLiteral("/helpers/Feedorn")));
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 30), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 30), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("show.vls"), QStringLiteral("A B")));

    tWaitingWindow waiting;
    const qint64 pid =
        rig.Start({QStringLiteral("SCRIPTPREVIEW"), QString::number(project), QStringLiteral("show.vls"), waiting.Handle()});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return waiting.answers > 0; }, 15000)) << LogDump().toStdString();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains(QStringLiteral("A")); }, 15000))
        << LogDump().toStdString();
    const win::HWND control = tPlaynorRig::ControlOf(pid);
    ASSERT_NE(control, 0u);
    // Settled: the page is up for a while, as a user looks at it before closing.
    QThread::msleep(1500);

    // What the Toolbox's "OK, Done" does: close the control form.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(win::PostMessage(control, win::WM_CLOSE, 0, 0));
    const int code = platform::WaitForProcess(pid, 10000 * tPlaynorRig::kLoadAllowance, false);
    const qint64 exitMs = clock.elapsed();
    ASSERT_EQ(code, 0) << LogDump().toStdString();
    std::printf("player ended %lld ms after its preview was closed\n", static_cast<long long>(exitMs));

    // Nothing is lost on the way out: the page's proof of play, the helper's last words and the
    // log's closing line are in the player's log, and the helper has gone with the player.
    EXPECT_TRUE(rig.PagesPlayed().contains(QStringLiteral("A"))) << LogDump().toStdString();
    EXPECT_TRUE(rig.Texts(776).contains(QStringLiteral("RSS: Vorlane signalled for all helpers to close [1]")))
        << LogDump().toStdString();
    EXPECT_FALSE(rig.Texts(306).isEmpty()) << LogDump().toStdString();
    EXPECT_TRUE(rig.RunningHere(QStringLiteral("Feedorn")).isEmpty());
}

}  // namespace
