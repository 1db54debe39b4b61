#pragma once
#include <QPoint>
#include <QRect>
#include <QSize>

// The monitor for the start-up splash: the "/MONITOR=" switch as it is when given; otherwise
// "screen" of the settings file's "Settings" section limited to the monitors there are. Reading
// the file also applies its "DisableAero" and "SilentStart" values, before the settings exist.
int SplashMonitor(int monitorCount);

// The splash sits centred across the monitor and a little above its middle, leaving room for
// the status lines below the picture.
QPoint SplashTopLeft(const QRect& monitor, const QSize& image);
