#pragma once
#include "platform/win/WinTypes.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

// One running process of a snapshot.
class tProcess {
public:
    QString FileName;        // the program's file name, upper case, no folder
    qint64 ProcessID = 0;
    win::HWND Window = 0;    // its first top-level window from the top, 0 when it has none
};

// The processes running at the time of the last Refresh.
class tProcessList {
public:
    tProcessList();   // takes a snapshot
    void Refresh();
    int Count() const { return int(items_.size()); }
    tProcess* Get(int index) const;
    // The first process whose file name equals name without regard to case; -1 when none.
    int IndexOfName(const QString& name) const;

private:
    std::vector<std::unique_ptr<tProcess>> items_;
};
