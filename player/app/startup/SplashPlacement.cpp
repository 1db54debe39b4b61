/*
 * Picks the splash's monitor and its top left corner on it. A monitor switch returns before the
 * settings file is opened, so the file's other start-up values then stay unapplied.
 */
#include "player/app/startup/SplashPlacement.h"

#include "player/AppSettings.h"
#include "player/machine/KioskModes.h"

#include "platform/settings/IniFile.h"

#include <algorithm>

int SplashMonitor(int monitorCount)
{
    const int requested = GetMonitorSwitch();
    if (requested >= 0)
        return requested;
    int screen = 0;
    try {
        const platform::IniFile ini(GetSettingsFileName());
        const QString section = QStringLiteral("Settings");
        screen = ini.ReadInteger(section, QStringLiteral("screen"), 0);
        if (ini.ReadBool(section, QStringLiteral("DisableAero"), true))
            DisableAeroOnce();
        if (ini.ReadBool(section, QStringLiteral("SilentStart"), false))
            SetSilentStart(true);
    } catch (...) {
        // Values applied before the exception stay in force; only the monitor falls back to 0.
        screen = 0;
    }
    // The inner max keeps the upper bound at 0 when there are no monitors, as std::clamp needs low
    // <= high.
    return std::clamp(screen, 0, std::max(0, monitorCount - 1));
}

QPoint SplashTopLeft(const QRect& monitor, const QSize& image)
{
    // A 600 x 354 image on 1920 x 1080 lands at 660, 288: the 150 added to its height lifts it by
    // 75.
    return {monitor.left() + (monitor.width() - image.width()) / 2,
            monitor.top() + monitor.height() / 2 - (image.height() + 150) / 2};
}
