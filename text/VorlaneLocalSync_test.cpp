/*
 * Exercises the finder against real windows, each run by a SyncPeer that plays another player and
 * records what reaches it. The tests cover which windows get listed and which count as ready, how
 * a closed window leaves the lists, and how a text jump arrives. Other players may be open on the
 * same desktop, so the list checks look for particular handles or compare sizes instead of
 * expecting fixed contents.
 */
#include "text/VorlaneLocalSync.h"

#include "platform/win/Messages.h"
#include "testsupport/screen/WindowThread.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <mutex>

using namespace win;

namespace {

// Another player's control window on a thread of its own; answers readiness as told and keeps
// the slave jumps it receives.
struct SyncPeer {
    // The caption is fixed but the class can be chosen, which lets a test build a window that
    // matches by caption alone.
    explicit SyncPeer(LRESULT readiness, const QString& className = kPlayerControlClass)
        : readiness(readiness),
          thread(className, kPlayerControlCaption, [this](HWND, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
              // The handler runs on the window's thread while the test reads jumps from its own,
              // so both sides take the lock.
              std::lock_guard lock(mutex);
              if (msg == kMsgRemoteQuery && wp == kQueryPlayerReady)
                  return this->readiness;
              if (msg == kMsgRemoteQuery && wp == kQueryRescanPlayers)
                  ++rescans;
              if (msg == WM_COPYDATA) {
                  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
                  // Stored as the sender's handle, a space and the text; cbData gives the length
                  // because no terminator is sent.
                  if (cds->dwData == kCopyDataSlaveJump)
                      jumps << QString::number(wp) + u' ' +
                                   QString::fromUtf8(static_cast<const char*>(cds->lpData), cds->cbData);
              }
              return 0;
          })
    {
    }
    QStringList Jumps()
    {
        std::lock_guard lock(mutex);
        return jumps;
    }

    LRESULT readiness;
    std::mutex mutex;
    QStringList jumps;
    int rescans = 0;
    // Declared last so that it is built after the members its handler uses and destroyed before
    // them.
    testsupport::WindowThread thread;
};

TEST(LocalSyncFinder, ListsOtherPlayersOnlyAndKnowsWhichAreReady)
{
    // Matches in class and caption, so only the finder's comparison with its own handle keeps it
    // out.
    SyncPeer self(kAnswerPlayerReady);
    SyncPeer ready(kAnswerPlayerReady);
    // Answers the query with 0 instead of 100, so it is listed but not ready.
    SyncPeer silent(0);
    SyncPeer impostor(kAnswerPlayerReady, QStringLiteral("TOtherForm"));
    TVorlaneLocalSync finder(self.thread.Handle());
    finder.FindPlayers(nullptr, true);
    EXPECT_FALSE(finder.Players().contains(self.thread.Handle())) << "never itself";
    EXPECT_FALSE(finder.Players().contains(impostor.thread.Handle())) << "the caption alone is not enough";
    EXPECT_TRUE(finder.Players().contains(ready.thread.Handle()));
    EXPECT_TRUE(finder.Players().contains(silent.thread.Handle()));
    EXPECT_TRUE(finder.ReadyPlayers().contains(ready.thread.Handle()));
    EXPECT_FALSE(finder.ReadyPlayers().contains(silent.thread.Handle()));

    // A second scan adds nothing twice.
    const qsizetype count = finder.Players().size();
    finder.FindPlayers(nullptr, true);
    EXPECT_EQ(finder.Players().size(), count);
}

TEST(LocalSyncFinder, AClosedPlayerLeavesBothListsAndIsReportedLost)
{
    auto gone = std::make_unique<SyncPeer>(kAnswerPlayerReady);
    SyncPeer stays(kAnswerPlayerReady);
    const HWND goneHandle = gone->thread.Handle();
    // With 0 as own handle no window is excluded, so both peers can be listed.
    TVorlaneLocalSync finder(0);
    finder.FindPlayers(nullptr, true);
    ASSERT_TRUE(finder.ReadyPlayers().contains(goneHandle));
    gone.reset();
    QList<HWND> lost;
    // Without a scan this call only prunes, so nothing new can enter the lists.
    finder.FindPlayers(&lost, false);
    EXPECT_EQ(lost, QList<HWND>{goneHandle});
    EXPECT_FALSE(finder.Players().contains(goneHandle));
    EXPECT_FALSE(finder.ReadyPlayers().contains(goneHandle));
    EXPECT_TRUE(finder.Players().contains(stays.thread.Handle()));
}

TEST(LocalSyncFinder, JumpsAndAnnouncementsReachEveryListedPlayer)
{
    SyncPeer a(kAnswerPlayerReady);
    SyncPeer b(kAnswerPlayerReady);
    SyncPeer master(kAnswerPlayerReady);
    TVorlaneLocalSync finder(master.thread.Handle());
    // The text goes without a terminator, as its bytes, with the sender's window.
    finder.SendTextToAll(QStringLiteral("lobby.sync"));
    const QString expected = QString::number(master.thread.Handle()) + QStringLiteral(" lobby.sync");
    // Can be checked at once, since each send waits for the peer's handler to return.
    EXPECT_EQ(a.Jumps(), QStringList{expected});
    EXPECT_EQ(b.Jumps(), QStringList{expected});
    EXPECT_TRUE(master.Jumps().isEmpty());
}

}  // namespace
