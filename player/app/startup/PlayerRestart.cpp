#include "player/app/startup/PlayerRestart.h"

#include "player/app/startup/InstanceSlot.h"
#include "player/app/startup/RunMode.h"

#include "platform/process/Process.h"
#include "platform/win/WindowTable.h"

#include <QCoreApplication>
#include <QFileInfo>

bool LaunchProgram(const QString& path, const QStringList& arguments, bool wait, bool pumpMessages)
{
    const qint64 pid = platform::StartProcess(path, arguments, QFileInfo(path).absolutePath());
    if (pid == 0)
        return false;
    if (wait)
        platform::WaitForProcess(pid, -1, pumpMessages);
    return true;
}

bool WatchdogWindowExists()
{
    return win::FindWindow(QStringLiteral("tWatchdogMainWindow"), QStringLiteral("Hollisk - Watchdog Control Panel")) != 0;
}

bool RestartPlayer(bool noRestart, const std::function<void(int, const QString&)>& log)
{
    const bool watchdog = WatchdogWindowExists();
    if (watchdog && log)
        log(999, QStringLiteral("Exiting and waiting for Watchdog/Wardane to restart us"));
    // Without a watchdog the player ends for good unless something else starts it again: the log
    // says why it went, since nothing else will.
    else if (noRestart && log)
        log(999, QStringLiteral("Exiting without starting a new player (NoRestart is set)"));
    const bool ends = RestartEndsPlayer(watchdog, noRestart, QCoreApplication::arguments(), [](const QStringList& args) {
        // The successor takes this player's place among the desktop's players while this one
        // is still on its way out; a player whose successor never started keeps its place.
        ReleasePlayerInstance();
        if (LaunchProgram(QCoreApplication::applicationFilePath(), args, false, false))
            return true;
        ReclaimPlayerInstance();
        return false;
    });
    if (!ends && log)
        log(0, QStringLiteral("The player could not start itself again; it keeps running"));
    return ends;
}
