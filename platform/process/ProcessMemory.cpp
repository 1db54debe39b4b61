/*
 * Reads memory figures from a process's /proc status file and tracks the highest private memory of
 * this process. Each query parses the file afresh through StatusFields. The sampler thread and
 * callers of Peak both raise the atomic peak_, while mutex_ and wake_ serve only to stop the
 * thread.
 */
#include "platform/process/ProcessMemory.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

#include <chrono>

namespace platform {

namespace {

// The memory fields of a process's status, in bytes (the file gives kB); empty when unreadable.
QHash<QByteArray, qint64> StatusFields(qint64 pid)
{
    QHash<QByteArray, qint64> fields;
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return fields;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !line.endsWith(" kB"))
            continue;
        bool ok = false;
        // The 4 is the colon plus " kB": for "RssAnon:  512 kB" the colon is at 7 and the size 16,
        // so 5 characters are taken, giving 512 and 524288 bytes.
        const qint64 kb = line.mid(colon + 1, line.size() - colon - 4).trimmed().toLongLong(&ok);
        if (ok)
            fields.insert(line.left(colon), kb * 1024);
    }
    return fields;
}

}  // namespace

qint64 PrivateMemoryBytes(qint64 pid)
{
    // RssAnon: anonymous pages resident now; VmSwap: anonymous pages swapped out.
    const QHash<QByteArray, qint64> fields = StatusFields(pid);
    if (!fields.contains("RssAnon"))
        return -1;
    return fields.value("RssAnon") + fields.value("VmSwap");
}

qint64 ProcessStatusBytes(const char* field, qint64 pid)
{
    return StatusFields(pid).value(QByteArray(field), -1);
}

PrivateMemoryPeak::PrivateMemoryPeak(int intervalMs)
{
    Sample();
    sampler_ = std::thread([this, intervalMs] {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(intervalMs), [this] { return stop_; }))
            Sample();
    });
}

PrivateMemoryPeak::~PrivateMemoryPeak()
{
    {
        // Setting stop_ under the mutex keeps the sampler from missing the wake between its check
        // and its sleep, which would delay the join by up to one interval.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    sampler_.join();
}

qint64 PrivateMemoryPeak::Peak()
{
    Sample();
    return peak_.load();
}

void PrivateMemoryPeak::Sample()
{
    const qint64 now = PrivateMemoryBytes();
    qint64 seen = peak_.load();
    // A failed exchange reloads seen, so a higher peak from another thread ends the loop.
    while (now > seen && !peak_.compare_exchange_weak(seen, now)) {
    }
}

}  // namespace platform
