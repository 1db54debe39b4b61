#pragma once
// The desktop's table of windows, shared by every process of the desktop: which process and
// thread own a handle, its class, caption, whether it is top-level, and its place in the z-order.
// Entries of processes that ended without tidying up (crashed, killed) are swept on every read.
#include "platform/win/WinTypes.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace win {

struct WindowEntry {
    HWND hwnd = 0;
    qint64 pid = 0;
    quint64 startTime = 0;  // of the owning process, so a reused pid is not taken for the owner
    qint64 tid = 0;
    QString className;
    QString caption;
    bool topLevel = true;
    quint64 z = 0;          // higher is nearer the top
};

class WindowTable {
public:
    // Adds a window of this process on top of the z-order; returns its new handle, 0 on failure.
    // `beforeShown` gets the handle while no other process can see the window yet, so that what
    // a peer sends as soon as it finds the window already has somewhere to go.
    static HWND Add(const QString& className, const QString& caption, bool topLevel, qint64 tid,
                    const std::function<void(HWND)>& beforeShown = {});
    static void Remove(HWND hwnd);
    // Removes every window of a process (this one on exit).
    static void RemoveProcess(qint64 pid);
    static bool SetCaption(HWND hwnd, const QString& caption);
    static std::optional<WindowEntry> Find(HWND hwnd);
    // Every live window, the topmost first.
    static QList<WindowEntry> Windows();
};

// The start time of a process (clock ticks after boot), 0 when it does not run.
quint64 ProcessStartTime(qint64 pid);
// True while the process of that pid and start time runs.
bool IsProcessAlive(qint64 pid, quint64 startTime);

// The window that stands for the desktop itself (a valid target of nothing, a marker in wParam).
HWND GetDesktopWindow();

// Null class or caption (QString()) matches any; an empty but non-null one matches only empty.
// Both compare without regard to case. Only top-level windows are found.
HWND FindWindow(const QString& className, const QString& caption);
// Top-level windows from the topmost down, until the callback returns false.
bool EnumWindows(const std::function<bool(HWND)>& callback);
BOOL IsWindow(HWND hwnd);
QString GetWindowText(HWND hwnd);
BOOL SetWindowText(HWND hwnd, const QString& text);
QString GetClassName(HWND hwnd);
// The owning thread's id; the process id goes to pid when given. 0 for no such window.
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid = nullptr);

}  // namespace win
