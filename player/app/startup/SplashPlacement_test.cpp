/*
 * Checks the choice of monitor against a real settings file in the program folder, and the splash
 * position by plain arithmetic. The first test works on process-wide state, namely the command
 * line, the silent flag and that file, so it sets them anew for each row and resets them at the
 * end.
 */
#include "player/app/startup/SplashPlacement.h"

#include "player/AppSettings.h"

#include "platform/files/Paths.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

TEST(SplashPlacement, MonitorComesFromTheSwitchOrTheSettingsFileWithinRange)
{
    struct Case {
        const char* name;
        QStringList args;
        const char* ini;  // nullptr: no settings file
        int monitors;
        int expected;
        bool silent;
    };
    const Case cases[] = {
        {"switch wins over the file", {"/MONITOR=1"}, "[Settings]\nscreen=0\n", 2, 1, false},
        {"switch used as it is", {"/monitor=5"}, "[Settings]\nscreen=0\n", 2, 5, false},
        {"file value", {}, "[Settings]\nscreen=1\n", 2, 1, false},
        {"file value above the monitors", {}, "[Settings]\nscreen=4\n", 2, 1, false},
        {"negative file value", {}, "[Settings]\nscreen=-2\n", 2, 0, false},
        {"no file", {}, nullptr, 3, 0, false},
        {"silent start from the file", {}, "[Settings]\nSilentStart=1\n", 1, 0, true},
        {"switch skips the file and its silent flag", {"/MONITOR=0"}, "[Settings]\nSilentStart=1\n", 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SplashMonitor only ever turns the flag on, so a row that set it would leak into the
        // next.
        SetSilentStart(false);
        tAppSettings::SetCommandLine(QStringList{"Playnor"} + c.args);
        const QString path = platform::ExeFolder() + "vorlane.ini";
        // Removed first, so that a row without a file does not read the one before it.
        QFile::remove(path);
        if (c.ini) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.ini);
        }
        EXPECT_EQ(SplashMonitor(c.monitors), c.expected);
        // Must follow the SplashMonitor call, which sets the flag as a side effect of reading the
        // file.
        EXPECT_EQ(IsSilentStart(), c.silent);
    }
    tAppSettings::SetCommandLine({QStringLiteral("Playnor")});
    SetSilentStart(false);
    QFile::remove(platform::ExeFolder() + "vorlane.ini");
}

TEST(SplashPlacement, CentresAcrossAndSitsAboveTheMiddle)
{
    struct Case { QRect monitor; QPoint expected; };
    const QSize image(600, 354);
    // 252 is (354 + 150) / 2. The rows cover monitors that start right of or above the origin, and
    // one smaller than the image, where the corner falls outside it: (500 - 600) / 2 = -50.
    const Case cases[] = {
        {QRect(0, 0, 1920, 1080), QPoint(660, 540 - 252)},
        {QRect(1920, 0, 1280, 1024), QPoint(1920 + 340, 512 - 252)},
        {QRect(0, -768, 1024, 768), QPoint(212, -768 + 384 - 252)},
        {QRect(0, 0, 500, 300), QPoint(-50, 150 - 252)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SplashTopLeft(c.monitor, image), c.expected) << c.monitor.x() << "," << c.monitor.y();
}

}  // namespace
