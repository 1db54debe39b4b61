#pragma once
// The machine's processes as /proc shows them, for tests and benchmarks that watch the processes
// a program starts (the browser engine's, for one).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <map>

#include <unistd.h>

namespace testsupport {

struct ProcessTimes {
    qint64 parent = 0;
    qint64 ticks = 0;      // processor time used so far, user and system, in clock ticks
    bool ended = false;  // a zombie: ended, not yet reaped by its parent
    qint64 residentKB = 0; // memory it holds in RAM now
};

// Every process readable now, by process id.
inline std::map<qint64, ProcessTimes> ReadProcessTable()
{
    std::map<qint64, ProcessTimes> table;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ... utime(14) stime(15): read after the command's closing bracket.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (f.size() < 22)
            continue;
        static const qint64 pageKB = ::sysconf(_SC_PAGESIZE) / 1024;
        table[pid] = ProcessTimes{f[1].toLongLong(), f[11].toLongLong() + f[12].toLongLong(), f[0] == "Z",
                                  f[21].toLongLong() * pageKB};
    }
    return table;
}

// Whether the process descends from ancestor (not counting itself).
inline bool DescendsFrom(const std::map<qint64, ProcessTimes>& table, qint64 pid, qint64 ancestor)
{
    for (auto it = table.find(pid); it != table.end() && it->second.parent > 1; it = table.find(it->second.parent))
        if (it->second.parent == ancestor)
            return true;
    return false;
}

}  // namespace testsupport
