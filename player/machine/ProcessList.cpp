/*
 * Builds a snapshot by joining the window table to the process list on the process id; lookups
 * then read that copy until the next Refresh.
 */
#include "player/machine/ProcessList.h"

#include "platform/process/Process.h"
#include "platform/win/WindowTable.h"

#include <QHash>

tProcessList::tProcessList()
{
    Refresh();
}

void tProcessList::Refresh()
{
    // Destroys the earlier entries, so a pointer obtained from Get must not be kept across a
    // Refresh.
    items_.clear();
    // Windows come topmost first, so the first one seen for a process is its top window.
    QHash<qint64, win::HWND> firstWindow;
    for (const win::WindowEntry& w : win::WindowTable::Windows())
        if (w.topLevel && !firstWindow.contains(w.pid))
            firstWindow.insert(w.pid, w.hwnd);
    for (const platform::ProcessEntry& e : platform::ListProcesses()) {
        if (e.exeName.isEmpty())
            continue;
        auto p = std::make_unique<tProcess>();
        p->FileName = e.exeName.toUpper();
        p->ProcessID = e.pid;
        p->Window = firstWindow.value(e.pid, 0);
        items_.push_back(std::move(p));
    }
}

tProcess* tProcessList::Get(int index) const
{
    // The range test lets the -1 of IndexOfName be passed straight in and come back as null.
    return index >= 0 && index < Count() ? items_[size_t(index)].get() : nullptr;
}

int tProcessList::IndexOfName(const QString& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (items_[size_t(i)]->FileName.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
