/*
 * Keeps both sides of the count of programs sharing a helper. The client side records which helper
 * and user windows it has announced in gUses, sends or posts the registered messages, and holds
 * gUsesLock just while it touches that set, not while it waits for an answer. The helper side,
 * tHelperUsers, groups the windows by process id and takes no lock of its own.
 */
#include "text/HelperUse.h"

#include "platform/process/Process.h"
#include "platform/win/Messages.h"

#include <QStringList>

#include <algorithm>
#include <mutex>
#include <set>
#include <utility>

namespace {

// Limits the wait for one answer. A stop asks its helpers one after another, so silent ones add
// up: three can take about 6 seconds.
constexpr win::UINT kUseTimeoutMs = 2000;

// The uses this program told: helper window, user window.
std::mutex gUsesLock;
std::set<std::pair<win::HWND, win::HWND>> gUses;

// Gives 0 for a null window or when no process is found; callers treat 0 as no program.
qint64 ProcessOf(win::HWND window)
{
    win::DWORD pid = 0;
    if (window)
        win::GetWindowThreadProcessId(window, &pid);
    return qint64(pid);
}

}  // namespace

win::UINT HelperUseMessage()
{
    return win::RegisterWindowMessage(QStringLiteral("VORLANE_HELPER_USE"));
}

win::UINT HelperQuitMessage()
{
    return win::RegisterWindowMessage(QStringLiteral("VORLANE_HELPER_QUIT"));
}

bool UseHelper(win::HWND helper, win::HWND user)
{
    if (!helper || !user)
        return false;
    {
        std::lock_guard lock(gUsesLock);
        // The lock is released before the message goes out, so two threads may both announce the
        // same pair; the set still keeps it once.
        if (gUses.count({helper, user}))
            return true;
    }
    win::DWORD_PTR others = 0;
    if (!win::SendMessageTimeout(helper, HelperUseMessage(), user, kHelperUseBegin, win::SMTO_ABORTIFHUNG, kUseTimeoutMs,
                                 &others))
        return false;
    std::lock_guard lock(gUsesLock);
    // A helper window that has gone leaves no use behind for a later one that gets its handle.
    std::erase_if(gUses, [](const auto& use) { return !win::IsWindow(use.first); });
    gUses.insert({helper, user});
    return true;
}

void ReleaseHelper(win::HWND helper, win::HWND user)
{
    if (!helper)
        return;
    {
        std::lock_guard lock(gUsesLock);
        std::erase_if(gUses, [&](const auto& use) { return use.first == helper; });
    }
    win::PostMessage(helper, HelperQuitMessage(), user, 0);
}

QList<win::HWND> UsedHelpers()
{
    std::lock_guard lock(gUsesLock);
    QList<win::HWND> helpers;
    for (const auto& use : gUses)
        if (!helpers.contains(use.first) && win::IsWindow(use.first))
            helpers << use.first;
    return helpers;
}

void ForgetHelperUses()
{
    std::lock_guard lock(gUsesLock);
    gUses.clear();
}

int OtherHelperUsers(win::HWND helper, win::HWND asker, win::UINT timeoutMs)
{
    win::DWORD_PTR others = 0;
    if (!helper ||
        !win::SendMessageTimeout(helper, HelperUseMessage(), asker, 0, win::SMTO_ABORTIFHUNG, timeoutMs, &others))
        return 0;
    return int(others);
}

std::vector<qint64> ReleaseHelpersAtStop()
{
    std::set<std::pair<win::HWND, win::HWND>> uses;
    {
        std::lock_guard lock(gUsesLock);
        // Takes all uses at once, so the waits below run without the lock and a second call finds
        // nothing left to release.
        uses.swap(gUses);
    }
    std::vector<qint64> staying;
    for (const auto& [helper, user] : uses) {
        if (!win::IsWindow(helper))
            continue;
        win::PostMessage(helper, HelperQuitMessage(), user, 0);
        // Asked for the others than this program, the answer holds whether or not the helper
        // has read the quit yet.
        const qint64 pid = ProcessOf(helper);
        if (pid > 0 && OtherHelperUsers(helper, user, kUseTimeoutMs) > 0 &&
            std::find(staying.begin(), staying.end(), pid) == staying.end())
            staying.push_back(pid);
    }
    return staying;
}

void tHelperUsers::Add(win::HWND window)
{
    const qint64 pid = ProcessOf(window);
    if (pid <= 0)
        return;
    std::vector<win::HWND>& windows = users_[pid];
    if (std::find(windows.begin(), windows.end(), window) == windows.end())
        windows.push_back(window);
}

// Drops the whole entry of the program, including other windows it named.
void tHelperUsers::Remove(win::HWND window)
{
    // The window may have gone by the time its quit is read (a client freed right after it
    // posted): the program is found by the windows it named.
    for (auto it = users_.begin(); it != users_.end(); ++it) {
        if (std::find(it->second.begin(), it->second.end(), window) != it->second.end()) {
            users_.erase(it);
            return;
        }
    }
    const qint64 pid = ProcessOf(window);
    if (pid > 0)
        users_.erase(pid);
}

std::vector<qint64> tHelperUsers::Programs(win::HWND except)
{
    // With no window to except this is 0, which matches no entry, because Add refuses such ids.
    const qint64 excepted = ProcessOf(except);
    std::vector<qint64> programs;
    for (auto it = users_.begin(); it != users_.end();) {
        std::erase_if(it->second, [](win::HWND window) { return !win::IsWindow(window); });
        if (it->second.empty()) {
            // erase gives the next entry, so the loop must skip its own step here.
            it = users_.erase(it);
            continue;
        }
        if (it->first != excepted)
            programs.push_back(it->first);
        ++it;
    }
    return programs;
}

QString tHelperUsers::Names(const std::vector<qint64>& programs)
{
    const QList<platform::ProcessEntry> running = platform::ListProcesses();
    QStringList names;
    for (const qint64 pid : programs) {
        // Stays as the name if the process is no longer in the list: ids 42 and 43 with only 42
        // running give "x (process 42), process 43", x being its program name.
        QString name = QStringLiteral("process %1").arg(pid);
        for (const platform::ProcessEntry& p : running)
            if (p.pid == pid)
                name = QStringLiteral("%1 (process %2)").arg(p.exeName).arg(pid);
        names << name;
    }
    return names.join(QStringLiteral(", "));
}
