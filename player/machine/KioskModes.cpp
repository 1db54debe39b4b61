/*
 * Waits while events are still handled, checks process capabilities and passes volume on to the
 * platform mixer, while the shell and composition calls are stubs with fixed answers. Apart from
 * the one-time flag in DisableAeroOnce, no state is kept here.
 */
#include "player/machine/KioskModes.h"

#include "platform/machine/MasterVolume.h"
#include "platform/machine/TickCount.h"
#include "platform/win/MulDiv.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <atomic>
#include <cstdlib>

// Event handlers run inside this call, so a caller must expect its own state to change, or to be
// entered again, before it returns.
void BusyWait(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    const quint32 start = platform::TickCount();
    // Unsigned 32-bit subtraction survives a wrap of the counter: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    while (platform::TickCount() - start < quint32(milliseconds)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);   // keeps the wait from taking a whole core
    }
}

bool IsVistaOrLater()
{
    return true;
}

void ShowStartButton(bool) {}
void ShowTaskbar() {}
void EnableTaskbar() {}

bool EnablePrivilege(const QString& privilegeName)
{
    int capability = -1;
    if (privilegeName.compare(QLatin1String("SeSystemtimePrivilege"), Qt::CaseInsensitive) == 0)
        capability = 25;   // CAP_SYS_TIME
    else if (privilegeName.compare(QLatin1String("SeShutdownPrivilege"), Qt::CaseInsensitive) == 0)
        capability = 22;   // CAP_SYS_BOOT
    if (capability < 0)
        return false;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    while (!status.atEnd()) {
        const QByteArray line = status.readLine();
        if (line.startsWith("CapEff:")) {
            bool ok = false;
            // The mask is hexadecimal with one bit per capability: 2000000 shifted right by 25
            // leaves 1, so CAP_SYS_TIME is held.
            const quint64 caps = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (caps >> capability) & 1u;
        }
    }
    return false;
}

void LoadDwmFunctions() {}
void EnableMMCSS(bool) {}

bool CanControlComposition()
{
    return false;
}

void EnableComposition(bool) {}

bool DisableAeroOnce()
{
    static std::atomic<bool> done{false};
    // The atomic exchange lets exactly one caller through, even when several threads call at once.
    if (done.exchange(true))
        return false;
    EnableComposition(false);
    return true;
}

void SetMasterVolume(int left, int right)
{
    SetMasterVolumePercent(win::MulDiv(left, 100, 255), win::MulDiv(right, 100, 255));
}

void SetMasterVolumePercent(int left, int right)
{
    platform::SetMasterVolumePercent(left, right);
}

void GetMasterVolumePercent(int& left, int& right)
{
    platform::MasterVolumePercent(left, right);
}
