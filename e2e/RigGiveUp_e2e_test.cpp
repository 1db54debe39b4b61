// The rig's waits when what a test waits on can no longer come: the virtual display's server has
// gone, or the program cannot reach its display. Each wait gives up at once and says why, where a
// wait of minutes would otherwise run into the test's time limit with no word.
#include "e2e/ArdentorXvfbFixture.h"
#include "e2e/PlaynorXvfbFixture.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <signal.h>

namespace {

using playnor_rig::tPlaynorRig;

// Far below the waits' own limits (minutes once stretched for load), far above what noticing an
// end takes even on a loaded machine.
constexpr qint64 kGivesUpWithinMs = 20000;
// Long enough that a wait which does not give up runs far past kGivesUpWithinMs.
constexpr int kLongWaitMs = 60000;

class PlayerRigGiveUpE2E : public playnor_rig::tPlaynorXvfbFixture<> {
protected:
    // The player playing page A of a script project on the virtual display.
    void StartPlaying()
    {
        rig.UseRunSettings();
        const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
        ASSERT_GT(project, 0);
        ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000ff, 600), 0);
        ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));
        ASSERT_NE(rig.Start({}), 0);
    }
    bool PageShown(const QString& key) const { return rig.PagesShown().contains(key); }
};

TEST_F(PlayerRigGiveUpE2E, AWaitOnThePlayerEndsAtOnceWhenItsDisplaysServerDies)
{
    StartPlaying();
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return PageShown(QStringLiteral("A")); }, 30000, 50)) << LogDump().toStdString();
    const qint64 server = display.ServerPid();
    ASSERT_GT(server, 0);
    ASSERT_EQ(::kill(pid_t(server), SIGKILL), 0);

    QElapsedTimer took;
    took.start();
    bool shown = true;
    // The display's end is always a fault of the run: the test that waits fails, and says so.
    EXPECT_NONFATAL_FAILURE(shown = tPlaynorRig::WaitFor([&] { return PageShown(QStringLiteral("B")); }, kLongWaitMs, 50),
                            "has gone: its X server");
    EXPECT_FALSE(shown);
    EXPECT_LT(took.elapsed(), kGivesUpWithinMs);
    EXPECT_TRUE(testsupport::WaitGivenUp().contains(display.Display())) << testsupport::WaitGivenUp().toStdString();
    // Every later wait of the test gives up as soon.
    took.restart();
    EXPECT_FALSE(tPlaynorRig::WaitFor([] { return false; }, kLongWaitMs));
    EXPECT_LT(took.elapsed(), kGivesUpWithinMs);
}

TEST_F(PlayerRigGiveUpE2E, AWaitOnAPlayerThatCannotReachItsDisplayEndsAtOnce)
{
    // A display name no server answers: the player cannot connect and ends.
    display.Stop();
    rig.display = QStringLiteral(":%1").arg(31999);
    StartPlaying();
    if (HasFatalFailure())
        return;
    QElapsedTimer took;
    took.start();
    EXPECT_FALSE(tPlaynorRig::WaitFor([&] { return PageShown(QStringLiteral("A")); }, kLongWaitMs, 50));
    EXPECT_LT(took.elapsed(), kGivesUpWithinMs);
    EXPECT_TRUE(testsupport::WaitGivenUp().contains(QStringLiteral("ended for its display"))) << testsupport::WaitGivenUp().toStdString();
    EXPECT_TRUE(LogDump().contains(QStringLiteral("a wait gave up"))) << LogDump().toStdString();
}

using EditorRigGiveUpE2E = playnor_rig::tArdentorXvfbFixture;

TEST_F(EditorRigGiveUpE2E, AWaitForTheEditorsWindowEndsAtOnceWhenTheEditorCannotReachItsDisplay)
{
    const int pageRow = MakeEmptyPage(QStringLiteral("GONE"), 0x202020);
    ASSERT_GT(pageRow, 0);
    // The display goes before the editor comes (ended as the test means, so the display itself
    // gives no wait up): the editor cannot connect and ends.
    display.Stop();
    StartEditor(pageRow);
    if (HasFatalFailure())
        return;
    QElapsedTimer took;
    took.start();
    EXPECT_TRUE(Window(QStringLiteral("Vorlane Page Designer")).isEmpty());
    EXPECT_LT(took.elapsed(), kGivesUpWithinMs);
    const QString why = testsupport::WaitGivenUp();
    EXPECT_TRUE(why.startsWith(QStringLiteral("Ardentor "))) << why.toStdString();
    // What the editor said about its display is in the reason.
    EXPECT_TRUE(why.contains(QStringLiteral("could not connect to display"))) << why.toStdString();
}

}  // namespace
