/*
 * Stores the list of windows in one shared file that is decoded afresh for each call, so nothing
 * is cached between calls. Changes go through edit, which decodes the table, drops the windows of
 * dead processes, applies the change and encodes the result; reads go through load, which writes
 * back only when it found dead entries. The lookup functions at the end are thin filters over Find
 * and Windows. A process is known by its pid together with its start time, since a pid alone can
 * be reused.
 */
#include "platform/win/WindowTable.h"

#include "platform/files/Paths.h"
#include "platform/win/SharedFile.h"

#include <QDataStream>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace win {

namespace {

constexpr quint32 kTableMagic = 0x564c5754;  // "VLWT"
constexpr HWND kDesktopWindow = 0x00010010;
constexpr HWND kFirstHandle = 0x00010020;

struct Table {
    HWND nextHandle = kFirstHandle;
    quint64 nextZ = 1;
    QList<WindowEntry> entries;
};

// Made on each use: the table is still needed while statics are torn down at exit.
detail::SharedFile tableFile()
{
    return detail::SharedFile(QStringLiteral("windows.tbl"));
}

// An empty file or one with a different magic gives a fresh table, whose handles start at
// kFirstHandle. A list that is cut short keeps the entries read whole before the break.
Table decodeWindows(const QByteArray& bytes)
{
    Table t;
    if (bytes.isEmpty())
        return t;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint32 count = 0;
    in >> magic >> t.nextHandle >> t.nextZ >> count;
    if (magic != kTableMagic || in.status() != QDataStream::Ok)
        return Table{};
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        // The fields must be read in the order encodeWindows writes them, with the same stream
        // version; a change to one side needs the same change on the other.
        WindowEntry e;
        in >> e.hwnd >> e.pid >> e.startTime >> e.tid >> e.className >> e.caption >> e.topLevel >> e.z;
        if (in.status() == QDataStream::Ok)
            t.entries.append(e);
    }
    return t;
}

QByteArray encodeWindows(const Table& t)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << kTableMagic << t.nextHandle << t.nextZ << quint32(t.entries.size());
    for (const WindowEntry& e : t.entries)
        out << e.hwnd << e.pid << e.startTime << e.tid << e.className << e.caption << e.topLevel << e.z;
    return bytes;
}

// Drops the windows of processes that are gone, and the sockets they left behind.
// True when something was dropped.
bool sweep(Table& t)
{
    QHash<qint64, bool> alive;
    bool changed = false;
    for (auto it = t.entries.begin(); it != t.entries.end();) {
        auto known = alive.find(it->pid);
        if (known == alive.end())
            known = alive.insert(it->pid, IsProcessAlive(it->pid, it->startTime));
        if (known.value()) {
            ++it;
            continue;
        }
        // Only a pid that no process holds any more may lose its socket: a reused pid owns it now.
        if (::kill(pid_t(it->pid), 0) != 0 && errno == ESRCH)
            QFile::remove(platform::DesktopFolder() + QStringLiteral("/%1.sock").arg(it->pid));
        it = t.entries.erase(it);
        changed = true;
    }
    return changed;
}

// Reads the table; when dead entries were found, writes the swept table back.
Table load()
{
    QByteArray bytes;
    if (!tableFile().Read(bytes))
        return {};
    Table t = decodeWindows(bytes);
    // The sweep works on a copy and its result is returned even if the write below fails, so the
    // caller does not see the dead entries either way.
    Table swept = t;
    if (!sweep(swept))
        return t;
    tableFile().Edit([](QByteArray& data) {
        // Another process may have changed the file since the read above. Sweeping the bytes
        // handed over here, instead of storing the earlier copy, keeps its changes.
        Table fresh = decodeWindows(data);
        if (!sweep(fresh))
            return false;
        data = encodeWindows(fresh);
        return true;
    });
    return swept;
}

bool edit(const std::function<bool(Table&)>& change)
{
    return tableFile().Edit([&](QByteArray& data) {
        Table t = decodeWindows(data);
        bool changed = sweep(t);
        // The change stands on the left of || so that it runs even when the sweep has already
        // changed the table. If it returns false after a sweep that dropped something, the table
        // is still written.
        changed = change(t) || changed;
        if (changed)
            data = encodeWindows(t);
        return changed;
    });
}

bool sameText(const QString& want, const QString& have)
{
    // Only a null text is a wildcard: QString() matches "Player", while an empty non-null text
    // does not.
    return want.isNull() || want.compare(have, Qt::CaseInsensitive) == 0;
}

}  // namespace

quint64 ProcessStartTime(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    // The command name may hold spaces and parentheses; fields resume after the last ')'.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    // close + 2 steps over the ')' and the space behind it, so index 0 is the state letter (field
    // 3) and field 22 lies at 22 - 3 = 19.
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Field 22 of the file is the start time; after the name the list starts at field 3.
    return fields.size() > 19 ? fields.at(19).toULongLong() : 0;
}

bool IsProcessAlive(qint64 pid, quint64 startTime)
{
    if (pid <= 0)
        return false;
    // Signal 0 sends nothing and just tests the pid. A failure other than ESRCH, such as EPERM for
    // another user's process, means that the process exists.
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    const quint64 now = ProcessStartTime(pid);
    if (now == 0)
        return false;
    // A start time of 0 means that the caller does not know it; the pid alone then decides.
    if (startTime != 0 && now != startTime)
        return false;
    // A zombie holds its pid but no longer serves anything.
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray stat = f.readAll();
        const int close = stat.lastIndexOf(')');
        if (close >= 0 && close + 2 < stat.size() && (stat.at(close + 2) == 'Z' || stat.at(close + 2) == 'X'))
            return false;
    }
    return true;
}

HWND WindowTable::Add(const QString& className, const QString& caption, bool topLevel, qint64 tid,
                     const std::function<void(HWND)>& beforeShown)
{
    HWND handle = 0;
    static const quint64 myStart = ProcessStartTime(::getpid());
    const bool ok = edit([&](Table& t) {
        QSet<HWND> used;
        for (const WindowEntry& e : t.entries)
            used.insert(e.hwnd);
        // The search starts at the stored counter and steps by 2 over handles in use, going back
        // to kFirstHandle outside the range. With the counter at 0x00010020 and that handle taken,
        // the window gets 0x00010022 and the counter becomes 0x00010024. Because the counter is
        // kept in the table, a handle just removed is not given out again until the counter comes
        // round.
        HWND h = t.nextHandle;
        for (;;) {
            if (h < kFirstHandle || h >= 0xFFFFFF00u)
                h = kFirstHandle;
            if (!used.contains(h))
                break;
            h += 2;
        }
        t.nextHandle = h + 2;
        WindowEntry e;
        e.hwnd = h;
        e.pid = ::getpid();
        e.startTime = myStart;
        e.tid = tid;
        e.className = className;
        e.caption = caption;
        e.topLevel = topLevel;
        e.z = t.nextZ++;
        t.entries.append(e);
        handle = h;
        // Runs before edit encodes the table, so the new entry is not yet in the file when the
        // callback prepares for messages.
        if (beforeShown)
            beforeShown(h);
        return true;
    });
    // The handle was set before the table was written, so the result of edit decides whether it
    // counts.
    return ok ? handle : 0;
}

void WindowTable::Remove(HWND hwnd)
{
    edit([hwnd](Table& t) {
        return t.entries.removeIf([hwnd](const WindowEntry& e) { return e.hwnd == hwnd; }) > 0;
    });
}

void WindowTable::RemoveProcess(qint64 pid)
{
    edit([pid](Table& t) {
        return t.entries.removeIf([pid](const WindowEntry& e) { return e.pid == pid; }) > 0;
    });
}

bool WindowTable::SetCaption(HWND hwnd, const QString& caption)
{
    bool found = false;
    edit([&](Table& t) {
        for (WindowEntry& e : t.entries) {
            if (e.hwnd == hwnd) {
                e.caption = caption;
                found = true;
            }
        }
        return found;
    });
    return found;
}

std::optional<WindowEntry> WindowTable::Find(HWND hwnd)
{
    if (hwnd == 0)
        return std::nullopt;
    const Table t = load();
    for (const WindowEntry& e : t.entries)
        if (e.hwnd == hwnd)
            return e;
    return std::nullopt;
}

QList<WindowEntry> WindowTable::Windows()
{
    QList<WindowEntry> list = load().entries;
    // Add gives each new window the next z, so sorting downwards puts the window added last at the
    // front.
    std::stable_sort(list.begin(), list.end(), [](const WindowEntry& a, const WindowEntry& b) { return a.z > b.z; });
    return list;
}

HWND GetDesktopWindow()
{
    return kDesktopWindow;
}

HWND FindWindow(const QString& className, const QString& caption)
{
    for (const WindowEntry& e : WindowTable::Windows())
        if (e.topLevel && sameText(className, e.className) && sameText(caption, e.caption))
            return e.hwnd;
    return 0;
}

bool EnumWindows(const std::function<bool(HWND)>& callback)
{
    // The loop walks a list read once at the start: the callback may add or remove windows without
    // disturbing it, but a handle it receives may have been removed meanwhile.
    for (const WindowEntry& e : WindowTable::Windows())
        if (e.topLevel && !callback(e.hwnd))
            return false;
    return true;
}

BOOL IsWindow(HWND hwnd)
{
    return WindowTable::Find(hwnd).has_value();
}

QString GetWindowText(HWND hwnd)
{
    const auto e = WindowTable::Find(hwnd);
    return e ? e->caption : QString();
}

BOOL SetWindowText(HWND hwnd, const QString& text)
{
    return WindowTable::SetCaption(hwnd, text);
}

QString GetClassName(HWND hwnd)
{
    const auto e = WindowTable::Find(hwnd);
    return e ? e->className : QString();
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* pid)
{
    const auto e = WindowTable::Find(hwnd);
    if (pid)
        *pid = e ? DWORD(e->pid) : 0;
    return e ? DWORD(e->tid) : 0;
}

}  // namespace win
