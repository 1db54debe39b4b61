#pragma once
// Watches one point of the real screen through a page change, the way a viewer sees it: the
// change starts on the first screen where the point has left the colour of the page going, and
// from settleMs after that every screen up to watchMs must pass the check (the item there drawn,
// never an empty dark box). Header only: the player's and the plug-in's end-to-end tests use it.
#include "testsupport/screen/VirtualDisplay.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QRgb>
#include <QString>
#include <QThread>

#include <cstdlib>
#include <functional>

namespace playnor_rig {

struct tStageWatch {
    bool started = false;   // the page change was seen within the limit
    int screens = 0;        // screens checked after the settling time
    int failedAtMs = -1;    // the first screen that failed the check, from the change's start
    QRgb failedColour = 0;  // what the point showed then
};

inline bool StageNear(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// From now on: every screen from settleMs to watchMs must pass the check (failedAtMs counts
// from now).
inline tStageWatch WatchStage(testsupport::tVirtualDisplay& display, QPoint at, int settleMs, int watchMs,
                              const std::function<bool(QRgb)>& drawn)
{
    tStageWatch watch;
    watch.started = true;
    QElapsedTimer sinceStart;
    sinceStart.start();
    while (sinceStart.elapsed() < watchMs) {
        const qint64 at0 = sinceStart.elapsed();
        const quint32 p = display.Pixel(at.x(), at.y());
        if (at0 >= settleMs && p != 0xFFFFFFFFu) {
            ++watch.screens;
            if (!drawn(QRgb(p)) && watch.failedAtMs < 0) {
                watch.failedAtMs = int(at0);
                watch.failedColour = QRgb(p);
            }
        }
        QThread::msleep(10);
    }
    return watch;
}

inline tStageWatch WatchStageFromPageChange(testsupport::tVirtualDisplay& display, QPoint at, QRgb goingColour,
                                            int startLimitMs, int settleMs, int watchMs,
                                            const std::function<bool(QRgb)>& drawn)
{
    tStageWatch watch;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < startLimitMs) {
        const quint32 p = display.Pixel(at.x(), at.y());
        if (p != 0xFFFFFFFFu && !StageNear(QRgb(p), goingColour, 30)) {
            watch.started = true;
            break;
        }
        QThread::msleep(2);
    }
    if (!watch.started)
        return watch;
    return WatchStage(display, at, settleMs, watchMs, drawn);
}

inline QString StageColourText(QRgb c)
{
    return QStringLiteral("(%1,%2,%3)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c));
}

}  // namespace playnor_rig
