// The real player on a virtual X display put out of order while a page change is under way, read
// back from the screen. Skipped where no Xvfb is installed.
#include "e2e/PlaynorXvfbFixture.h"
#include "e2e/StageWatch.h"

#include "platform/win/Messages.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QThread>

namespace {

using playnor_rig::StageNear;
using playnor_rig::tPlaynorRig;

class PlaynorOutOfOrder : public playnor_rig::tPlaynorXvfbFixture<> {
protected:
    PlaynorOutOfOrder() : tPlaynorXvfbFixture(QSize(1024, 768)) {}

    // The page changes that reached the new page's showing (A's is the first).
    int ChangesBegun() const { return Count999(QStringLiteral("Page Change Step 10: NormalPlay")); }
    int ChangesDone() const { return Count999(QStringLiteral("Show Page Complete")); }
    int Count999(const QString& ending) const
    {
        int n = 0;
        for (const QString& text : rig.Texts(999))
            n += text.endsWith(ending) ? 1 : 0;
        return n;
    }
};

// Out of order that comes while the next page is coming in (its transition runs) wins: the screen
// shows the out-of-order notice, not the page that was coming, and goes on showing it.
TEST_F(PlaynorOutOfOrder, OutOfOrderDuringAPageChangeWinsOverThePageComingIn)
{
    // Stored colours keep red in the low byte: A is red, B green, both far from the notice's dark
    // blue-grey and black.
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0);
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 1), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("B"), 0x00FF00, 30,
                           [](tVorlaneProduct& page) {
                               page.transin = 1;  // a blend of three seconds
                               page.transtime = 3000;
                           }),
              0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A B")));
    // The notice stays: no restart ends the player meanwhile.
    rig.settings[QStringLiteral("OOORestart")] = QStringLiteral("0");
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    const win::HWND control = tPlaynorRig::ControlOf(pid);
    ASSERT_NE(control, 0u);
    // The change to B has begun its transition: A was the first change.
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return ChangesBegun() >= 2; }, 20000, 1)) << LogDump().toStdString();
    ASSERT_EQ(rig.PagesShown(), QStringList{QStringLiteral("A")}) << LogDump().toStdString();
    ASSERT_TRUE(win::PostMessage(control, 0x0400 + 12, 0, 0));
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !rig.Texts(759).isEmpty(); }, 5000)) << LogDump().toStdString();

    // A point of the pages' background: the notice's dark panel, neither page.
    const QPoint probe(20, 700);
    auto notice = [&](QRgb p) {
        return !StageNear(p, red, 60) && !StageNear(p, green, 60) && qRed(p) < 0x60 && qGreen(p) < 0x70 && qBlue(p) < 0x80;
    };
    // Once the transition would have ended (three seconds, more on a loaded machine), the notice
    // is up...
    QRgb seen = 0;
    ASSERT_TRUE(tPlaynorRig::WaitFor(
        [&] {
            seen = display.Pixel(probe.x(), probe.y());
            return ChangesDone() >= 2 && notice(seen);
        },
        15000, 50))
        << "the screen shows " << std::hex << seen << std::dec << "\n" << LogDump().toStdString();
    // ...and stays: B never comes back over it.
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < 3000) {
        seen = display.Pixel(probe.x(), probe.y());
        ASSERT_TRUE(notice(seen)) << "after " << watched.elapsed() << " ms the screen shows " << std::hex << seen;
        QThread::msleep(100);
    }
    EXPECT_TRUE(platform::IsProcessRunning(pid));
    EXPECT_EQ(rig.PagesShown(), QStringList{QStringLiteral("A")}) << LogDump().toStdString();
}

}  // namespace
