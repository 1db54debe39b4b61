// The window managers the desktop tests run under: each starts on a virtual screen with its panel
// out of the work area, and restarts as a person restarts it.
#include "e2e/WindowManager.h"
#include "testsupport/screen/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

using playnor_rig::tWindowManager;
using playnor_rig::tWindowManagerKind;

class WindowManagerRig : public ::testing::TestWithParam<tWindowManagerKind> {};

TEST_P(WindowManagerRig, StartsWithItsPanelOutOfTheWorkAreaAndRestarts)
{
    if (!testsupport::tVirtualDisplay::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    if (!tWindowManager::Installed(GetParam()))
        GTEST_SKIP() << playnor_rig::WindowManagerName(GetParam()) << " is not installed";
    testsupport::tVirtualDisplay display;
    ASSERT_TRUE(display.Start(1366, 768));
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    tWindowManager wm;
    QString error;
    ASSERT_TRUE(wm.Start(GetParam(), display.Display(), home.path(), home.path(), true, error)) << error.toStdString();
    const QRect work = wm.WorkArea();
    // The panel takes some of the bottom rows, no more than a panel takes.
    EXPECT_EQ(work.top(), 0);
    EXPECT_EQ(work.width(), 1366);
    EXPECT_LT(work.height(), 768);
    EXPECT_GT(work.height(), 768 - 64);
    ASSERT_TRUE(wm.Restart(error)) << error.toStdString();
    EXPECT_TRUE(playnor_rig::tPlaynorRig::WaitFor([&] { return wm.WorkArea() == work; }, 10000, 100))
        << "the work area after the restart is not the one before it";
}

INSTANTIATE_TEST_SUITE_P(Kinds, WindowManagerRig,
                         ::testing::Values(tWindowManagerKind::IceWM, tWindowManagerKind::Openbox, tWindowManagerKind::Fluxbox),
                         [](const ::testing::TestParamInfo<tWindowManagerKind>& info) {
                             return std::string(playnor_rig::WindowManagerName(info.param));
                         });

}  // namespace
