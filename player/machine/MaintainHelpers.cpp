#include "player/machine/MaintainHelpers.h"

#include "player/machine/ProcessList.h"

#include "platform/files/Paths.h"
#include "platform/process/Process.h"
#include "platform/win/Messages.h"
#include "text/HelperUse.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace {

// A helper this player started. The identity tells the process from a later one that reuses
// its id, so only our own process is ever ended.
struct StartedHelper {
    QString fileName;
    qint64 pid = 0;
    QString identity;
};

// How long a helper that was asked to quit gets to say whether other programs still use it.
constexpr win::UINT kUsersAnswerMs = 1000;

std::mutex gHelpersLock;
std::vector<StartedHelper> gHelpers;
// Windows asked to quit since the last StopHelpers (under gHelpersLock).
std::set<win::HWND> gAsked;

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

QStringList AskHelpersToQuit(win::HWND self)
{
    const win::UINT quit = HelperQuitMessage();
    if (quit == 0)
        return {};
    std::vector<StartedHelper> started;
    {
        std::lock_guard l(gHelpersLock);
        started = gHelpers;
    }
    const qint64 me = QCoreApplication::applicationPid();
    const auto isStarted = [&](qint64 pid) {
        return std::any_of(started.begin(), started.end(), [&](const StartedHelper& h) { return h.pid == pid && StillOurs(h); });
    };
    // The shared helpers this player uses, then every window of what it started.
    QList<win::HWND> targets = UsedHelpers();
    ForgetHelperUses();
    std::map<qint64, bool> mine;
    for (const win::WindowEntry& w : win::WindowTable::Windows()) {
        if (!w.topLevel || w.pid == me || targets.contains(w.hwnd))
            continue;
        auto known = mine.find(w.pid);
        if (known == mine.end())
            known = mine.emplace(w.pid, isStarted(w.pid) || platform::ParentProcessId(w.pid) == me).first;
        if (known->second)
            targets << w.hwnd;
    }
    for (const win::HWND window : std::as_const(targets)) {
        {
            std::lock_guard l(gHelpersLock);
            if (!gAsked.insert(window).second)
                continue;
        }
        win::PostMessage(window, quit, self, 0);
    }
    // A started helper that others still use is theirs from now on. The question names this
    // player, so the answer does not depend on whether the helper has read its quit yet.
    QStringList staying;
    for (const StartedHelper& h : started) {
        if (!StillOurs(h))
            continue;
        for (const win::WindowEntry& w : win::WindowTable::Windows()) {
            if (w.pid != h.pid || !w.topLevel || OtherHelperUsers(w.hwnd, self, kUsersAnswerMs) <= 0)
                continue;
            staying << h.fileName;
            std::lock_guard l(gHelpersLock);
            std::erase_if(gHelpers, [&](const StartedHelper& g) { return g.pid == h.pid; });
            break;
        }
    }
    return staying;
}

int StopHelpers(int graceMs)
{
    std::vector<StartedHelper> helpers;
    {
        std::lock_guard l(gHelpersLock);
        helpers.swap(gHelpers);
        gAsked.clear();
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
