#include "player/machine/MaintainHelpers.h"

#include "player/machine/ProcessList.h"

#include "platform/files/Paths.h"
#include "platform/process/Process.h"
#include "platform/win/Messages.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// A helper this player started. The identity tells the process from a later one that reuses
// its id, so only our own process is ever ended.
struct StartedHelper {
    QString fileName;
    qint64 pid = 0;
    QString identity;
};

std::mutex gHelpersLock;
std::vector<StartedHelper> gHelpers;

bool StillOurs(const StartedHelper& h)
{
    return h.pid > 0 && platform::IsProcessRunning(h.pid) && platform::ProcessIdentity(h.pid) == h.identity;
}

// Whether a process of that name runs for this user on this desktop. A helper of another user
// or another desktop serves the players there, not this one, which needs its own.
bool RunsInThisSession(const tProcessList& running, const QString& name)
{
    for (int i = 0; i < running.Count(); ++i) {
        const tProcess* p = running.Get(i);
        if (p->FileName.compare(name, Qt::CaseInsensitive) == 0 && platform::InThisSession(p->ProcessID))
            return true;
    }
    return false;
}

}  // namespace

int StartHelpers(const QString& helpersFolder)
{
    const QString folder = platform::IncludeTrailingSlash(platform::NativePath(helpersFolder));
    const QDir dir(folder);
    if (helpersFolder.isEmpty() || !dir.exists())
        return 0;
    const tProcessList running;
    int count = 0;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& f : entries) {
        if (!f.isFile() || !f.isExecutable())
            continue;
        const QString name = f.fileName();
        if (RunsInThisSession(running, name))
            continue;   // started by someone else (another player): not ours to start or end
        const qint64 pid = platform::StartProcess(f.absoluteFilePath(), {}, folder);
        std::lock_guard l(gHelpersLock);
        std::erase_if(gHelpers, [&](const StartedHelper& h) { return h.fileName.compare(name, Qt::CaseInsensitive) == 0; });
        gHelpers.push_back({name, pid, pid > 0 ? platform::ProcessIdentity(pid) : QString()});
        ++count;
    }
    return count;
}

void BroadcastHelperQuit()
{
    const win::UINT msg = win::RegisterWindowMessage(QStringLiteral("VORLANE_HELPER_QUIT"));
    if (msg != 0)
        win::PostMessage(win::HWND_BROADCAST, msg, 0, 0);
}

int StopHelpers(int graceMs)
{
    std::vector<StartedHelper> helpers;
    {
        std::lock_guard l(gHelpersLock);
        helpers.swap(gHelpers);
    }
    const auto anyRunning = [&] {
        return std::any_of(helpers.begin(), helpers.end(), StillOurs);
    };
    // The time given to the quit broadcast, cut short once every helper has gone. A helper on
    // its way out still tells the player what it does (its log lines): it is answered meanwhile,
    // else it would wait for the player as long as the player waits for it.
    if (anyRunning()) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < graceMs && anyRunning())
            win::WaitServingSentMessages(int(std::min<qint64>(10, graceMs - waited.elapsed())));
    }
    int count = 0;
    for (const StartedHelper& h : helpers)
        if (StillOurs(h) && TerminateProcessById(h.pid))
            ++count;
    return count;
}

bool TerminateProcessById(qint64 pid)
{
    if (!platform::IsProcessRunning(pid))
        return false;
    platform::TerminateProcess(pid);
    platform::WaitForProcess(pid, 10000, false);
    return true;
}

QStringList StartedHelperNames()
{
    std::lock_guard l(gHelpersLock);
    QStringList names;
    for (const StartedHelper& h : gHelpers)
        names << h.fileName;
    return names;
}
