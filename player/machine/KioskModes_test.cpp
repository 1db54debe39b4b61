/*
 * Checks the volume conversion and its limits, the event handling of BusyWait and the fixed
 * answers of the shell calls. The volume test selects a mixer device that does not exist, so
 * values are kept and read back without touching real sound hardware.
 */
#include "player/machine/KioskModes.h"

#include "platform/machine/MasterVolume.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

namespace {

TEST(KioskVolume, ChannelsAreSetInPercentAndReadBack)
{
    platform::SetMixerDevice("hw:vorlane-no-such-card");   // the no-sound-card path, on any machine
    struct Case { int left, right, pctLeft, pctRight; };
    // 128 * 100 / 255 is 50.2, read back as 50; 300 and -5 fall outside the range and come back as
    // 100 and 0.
    const Case cases[] = {{255, 0, 100, 0}, {0, 0, 0, 0}, {128, 64, 50, 25}, {300, -5, 100, 0}};
    for (const Case& c : cases) {
        SetMasterVolume(c.left, c.right);
        int l = -1, r = -1;
        GetMasterVolumePercent(l, r);
        EXPECT_EQ(l, c.pctLeft) << c.left;
        EXPECT_EQ(r, c.pctRight) << c.right;
    }
    EXPECT_FALSE(platform::SetMasterVolumePercent(40, 60));
}

TEST(KioskVolume, PercentMapsOntoTheMixerRange)
{
    struct Case { int percent; long min, max, expected; };
    // Halves round up here: 50 percent of 87 is 43.5 and gives 44. Percentages outside 0 to 100
    // end at the nearer limit.
    const Case cases[] = {
        {0, 0, 65535, 0}, {100, 0, 65535, 65535}, {50, 0, 65535, 32768}, {50, 0, 87, 44},
        {100, -6000, 0, 0}, {0, -6000, 0, -6000}, {150, 0, 31, 31}, {-1, 10, 20, 10},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::PercentToMixerValue(c.percent, c.min, c.max), c.expected) << c.percent << " of " << c.min << ".." << c.max;
}

TEST(KioskShell, BusyWaitHandlesEventsForTheTimeAndZeroReturnsAtOnce)
{
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    // Returns before handling events, so even a timer that is already due must not have fired.
    BusyWait(0);
    EXPECT_FALSE(fired);
    QElapsedTimer t;
    t.start();
    BusyWait(60);
    EXPECT_TRUE(fired);
    // Allows one millisecond less than asked, since BusyWait measures with a different clock.
    EXPECT_GE(t.elapsed(), 59);
}

TEST(KioskShell, CompositionIsAbsentAndAeroIsDisabledOnce)
{
    EXPECT_FALSE(CanControlComposition());
    EnableComposition(true);
    EnableMMCSS(true);
    // Other tests of this program may have reached the one call already, so only what follows the
    // first call is certain: every later call does nothing.
    DisableAeroOnce();
    EXPECT_FALSE(DisableAeroOnce());
    EXPECT_FALSE(DisableAeroOnce());
    EXPECT_FALSE(EnablePrivilege("SeNoSuchPrivilege"));
}

}  // namespace
