// The real player's page on a real desktop: under a window manager with a task bar at the bottom of
// the screen, and with none, the screen's bottom rows show what the player shows (a playing page,
// the page of a page whose item is broken, the out-of-order screen), never the task bar over it.
// Read back from the virtual screen. Skipped where no Xvfb is installed (or icewm, for the cases
// under a window manager).
#include "e2e/PlaynorXvfbFixture.h"
#include "e2e/StageWatch.h"
#include "e2e/WindowManager.h"

#include "core/model/testdata/DisplayItems.h"
#include "platform/win/Messages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QThread>

#include <ostream>

namespace {

using playnor_rig::StageNear;
using playnor_rig::tPlaynorRig;

enum class tShown { PlayingPage, BrokenPage, OutOfOrder };

struct tCoverCase {
    const char* name;
    bool windowManager;
    tShown shown;
};

const tCoverCase kCases[] = {
    {"PlayingPageUnderATaskBar", true, tShown::PlayingPage},
    {"BrokenPageUnderATaskBar", true, tShown::BrokenPage},
    {"OutOfOrderUnderATaskBar", true, tShown::OutOfOrder},
    {"PlayingPageWithoutAWindowManager", false, tShown::PlayingPage},
    {"BrokenPageWithoutAWindowManager", false, tShown::BrokenPage},
    {"OutOfOrderWithoutAWindowManager", false, tShown::OutOfOrder},
};

void PrintTo(const tCoverCase& c, std::ostream* os)
{
    *os << c.name;
}

// The rows checked at the bottom of the screen: more than the task bar takes in its theme (26).
constexpr int kBottomRows = 40;

class PlaynorFullScreen : public playnor_rig::tPlaynorXvfbFixture<::testing::TestWithParam<tCoverCase>> {
protected:
    PlaynorFullScreen() : tPlaynorXvfbFixture(QSize(1366, 768)) {}

    void SetUp() override
    {
        tPlaynorXvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure() || !GetParam().windowManager)
            return;
        if (!playnor_rig::tWindowManager::Installed())
            GTEST_SKIP() << "icewm is not installed";
        QString error;
        ASSERT_TRUE(windowManager.Start(display.Display(), rig.home, rig.workingFolder, true, error)) << error.toStdString();
        // The task bar is up once the window manager takes the bottom rows out of the work area.
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] {
            const QRect work = windowManager.WorkArea();
            return !work.isNull() && work.bottom() < screen.bottom();
        }, 10000, 100)) << "the window manager shows no task bar";
    }
    void TearDown() override
    {
        tPlaynorXvfbFixture::TearDown();
        windowManager.Stop();
    }

    // The first of the bottom rows' pixels that is not near colour, as text; empty when all are.
    QString BottomRowsOtherThan(QRgb colour)
    {
        const QImage shot = display.Screen();
        if (shot.isNull())
            return QStringLiteral("no screen");
        for (int y = shot.height() - kBottomRows; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                if (!StageNear(shot.pixel(x, y), colour, 24))
                    return QStringLiteral("%1,%2 shows %3").arg(x).arg(y).arg(shot.pixel(x, y) & 0xFFFFFF, 6, 16, QLatin1Char('0'));
        return {};
    }

    const QRect screen{0, 0, 1366, 768};
    playnor_rig::tWindowManager windowManager;
};

TEST_P(PlaynorFullScreen, TheBottomRowsOfTheScreenShowWhatThePlayerShows)
{
    const tCoverCase& c = GetParam();
    // Stored colours keep red in the low byte: the page is blue, the out-of-order picture orange.
    const QRgb blue = qRgb(0, 0, 255), orange = qRgb(255, 140, 0);
    QImage ooo(64, 48, QImage::Format_RGB32);
    ooo.fill(orange);
    ASSERT_TRUE(ooo.save(rig.home + QStringLiteral("/media/ooo.png")));
    {
        QFile broken(rig.home + QStringLiteral("/media/broken.png"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(4096, 'x'));
    }
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"), [](tVorlaneProject& p) { p.ooostr = QStringLiteral("ooo.png"); });
    ASSERT_GT(project, 0);
    const auto whole = [&](tVorlaneProduct& page) {
        page.width = screen.width();
        page.height = screen.height();
        if (c.shown == tShown::BrokenPage)
            page.AddItem(MediaItem(QStringLiteral("broken.png"), 600, 300, 200, 100, 2));
    };
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0xFF0000, 30, whole), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));
    rig.settings[QStringLiteral("OOORestart")] = QStringLiteral("0");
    // The broken page comes round again and again, never taken for too many pages with errors.
    rig.settings[QStringLiteral("MaxPageErrorsInARow")] = QStringLiteral("1000000");
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    QRgb expected = blue;
    if (c.shown == tShown::OutOfOrder) {
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !rig.PagesShown().isEmpty(); }, 20000)) << LogDump().toStdString();
        const win::HWND control = tPlaynorRig::ControlOf(pid);
        ASSERT_NE(control, 0u);
        ASSERT_TRUE(win::PostMessage(control, 0x0400 + 12, 0, 0));
        expected = orange;
    }
    if (c.shown == tShown::BrokenPage) {
        // A page whose item failed stands black until the next page comes.
        expected = qRgb(0, 0, 0);
        ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !rig.Texts(756).isEmpty(); }, 20000)) << LogDump().toStdString();
    }
    // What the player shows is up in the middle of the screen...
    QRgb seen = 0;
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] {
        seen = display.Pixel(screen.center().x(), screen.center().y() - 200);
        return StageNear(seen, expected, 24);
    }, 20000, 50)) << "the screen shows " << std::hex << seen << std::dec << "\n" << LogDump().toStdString();
    // ...and, once a window manager has had its time to stack the windows, at the bottom too.
    QString other;
    const bool covered = tPlaynorRig::WaitFor([&] {
        other = BottomRowsOtherThan(expected);
        return other.isEmpty();
    }, 5000, 100);
    const QString shots = testsupport::BinFolder() + QStringLiteral("/../screenshots");
    QDir().mkpath(shots);
    display.Screen().save(shots + QStringLiteral("/fullscreen_%1.png").arg(QLatin1String(c.name)));
    EXPECT_TRUE(covered) << other.toStdString() << "\n" << LogDump().toStdString();
    // And it stays so for a while (a window manager that raised its panel again would show here).
    QThread::msleep(1500);
    EXPECT_EQ(BottomRowsOtherThan(expected).toStdString(), "");
}

INSTANTIATE_TEST_SUITE_P(Desktops, PlaynorFullScreen, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<tCoverCase>& info) { return std::string(info.param.name); });

}  // namespace
