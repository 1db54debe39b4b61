/*
 * Keeps two tables that map case-insensitive names to numbers from 0xC000 to 0xFFFF, one for
 * global atoms and one for window messages, each in its own shared file. Every change decodes the
 * whole table inside Edit, alters it and encodes it back; the callback returns false when it
 * leaves the bytes untouched. Names such as "#123" and atoms below 0xC000 are answered by
 * arithmetic in the atom functions and never reach a file.
 */
#include "platform/win/Atoms.h"

#include "platform/win/SharedFile.h"

#include <QDataStream>
#include <QHash>
#include <QSet>

#include <mutex>

namespace win {

namespace {

constexpr quint32 kAtomMagic = 0x564c4154;  // "VLAT"
constexpr ATOM kFirstAtom = 0xC000;
constexpr int kMaxName = 255;

struct AtomEntry {
    ATOM atom = 0;
    QString name;
    quint32 refs = 0;
};

struct AtomTable {
    ATOM next = kFirstAtom;
    QList<AtomEntry> entries;
};

// Empty bytes, a wrong magic or a cut-off header give an empty table that numbers from kFirstAtom.
// If the data ends inside an entry, the entries read whole before it are kept.
AtomTable decodeAtoms(const QByteArray& bytes)
{
    AtomTable t;
    if (bytes.isEmpty())
        return t;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    quint32 count = 0;
    in >> magic >> t.next >> count;
    if (magic != kAtomMagic || in.status() != QDataStream::Ok)
        return AtomTable{};
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        AtomEntry e;
        in >> e.atom >> e.name >> e.refs;
        if (in.status() == QDataStream::Ok)
            t.entries.append(e);
    }
    return t;
}

QByteArray encodeAtoms(const AtomTable& t)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Version, field order and field widths must match decodeAtoms, hence the cast of the 64-bit
    // size to the quint32 read there.
    out.setVersion(QDataStream::Qt_6_0);
    out << kAtomMagic << t.next << quint32(t.entries.size());
    for (const AtomEntry& e : t.entries)
        out << e.atom << e.name << e.refs;
    return bytes;
}

// "#123" names an integer atom (1..0xBFFF); returns it, or 0 when name is not of that form.
ATOM integerAtom(const QString& name, bool* isInteger)
{
    *isInteger = name.startsWith('#');
    if (!*isInteger)
        return 0;
    bool ok = false;
    const uint value = name.mid(1).toUInt(&ok);
    return ok && value >= 1 && value < kFirstAtom ? ATOM(value) : 0;
}

// The pointer leads into t.entries, so it must not be used after an entry is added or removed.
AtomEntry* findByName(AtomTable& t, const QString& name)
{
    for (AtomEntry& e : t.entries)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e;
    return nullptr;
}

// Adds a reference to name (a new entry when it is not there); 0 when the table is full.
ATOM addName(AtomTable& t, const QString& name)
{
    if (AtomEntry* e = findByName(t, name)) {
        ++e->refs;
        return e->atom;
    }
    // The range holds 0x10000 - 0xC000 = 16384 numbers. Stopping here when all are taken
    // guarantees that the search below finds a free one and ends.
    if (t.entries.size() >= 0x10000 - kFirstAtom)
        return 0;
    QSet<ATOM> used;
    for (const AtomEntry& e : t.entries)
        used.insert(e.atom);
    ATOM a = t.next < kFirstAtom ? kFirstAtom : t.next;
    while (used.contains(a))
        a = a == 0xFFFF ? kFirstAtom : ATOM(a + 1);
    // Moving on past the number just given delays its reuse: after 0xC000 is added and deleted,
    // the next name gets 0xC001. After 0xFFFF the search wraps to 0xC000.
    t.next = a == 0xFFFF ? kFirstAtom : ATOM(a + 1);
    t.entries.append(AtomEntry{a, name, 1});
    return a;
}

detail::SharedFile atomFile()
{
    return detail::SharedFile(QStringLiteral("atoms.tbl"));
}

detail::SharedFile messageFile()
{
    return detail::SharedFile(QStringLiteral("messages.tbl"));
}

bool validName(const QString& name)
{
    return !name.isEmpty() && name.size() <= kMaxName;
}

}  // namespace

ATOM GlobalAddAtom(const QString& name)
{
    if (!validName(name))
        return 0;
    bool isInteger = false;
    const ATOM number = integerAtom(name, &isInteger);
    // "#49152" is of integer form but out of range, so the result is 0 and the name is not stored
    // as a string.
    if (isInteger)
        return number;
    ATOM atom = 0;
    atomFile().Edit([&](QByteArray& data) {
        AtomTable t = decodeAtoms(data);
        atom = addName(t, name);
        if (atom == 0)
            return false;
        data = encodeAtoms(t);
        return true;
    });
    return atom;
}

ATOM GlobalFindAtom(const QString& name)
{
    if (!validName(name))
        return 0;
    bool isInteger = false;
    const ATOM number = integerAtom(name, &isInteger);
    if (isInteger)
        return number;
    QByteArray data;
    if (!atomFile().Read(data))
        return 0;
    AtomTable t = decodeAtoms(data);
    const AtomEntry* e = findByName(t, name);
    return e ? e->atom : 0;
}

QString GlobalGetAtomName(ATOM atom)
{
    if (atom == 0)
        return {};
    if (atom < kFirstAtom)
        return QStringLiteral("#%1").arg(atom);
    QByteArray data;
    if (!atomFile().Read(data))
        return {};
    for (const AtomEntry& e : decodeAtoms(data).entries)
        if (e.atom == atom)
            return e.name;
    return {};
}

// Returns 0 on success and the atom itself when no entry has it. An entry with two references
// survives the first call and is removed by the second.
ATOM GlobalDeleteAtom(ATOM atom)
{
    if (atom == 0)
        return atom;
    if (atom < kFirstAtom)
        return 0;
    bool found = false;
    atomFile().Edit([&](QByteArray& data) {
        AtomTable t = decodeAtoms(data);
        for (qsizetype i = 0; i < t.entries.size(); ++i) {
            AtomEntry& e = t.entries[i];
            if (e.atom != atom)
                continue;
            found = true;
            if (e.refs <= 1)
                t.entries.removeAt(i);
            else
                --e.refs;
            data = encodeAtoms(t);
            return true;
        }
        return false;
    });
    return found ? 0 : atom;
}

// Unlike the atom functions, this stores "#12" as an ordinary name. Repeated registration does not
// raise the reference count.
UINT RegisterWindowMessage(const QString& name)
{
    if (!validName(name))
        return 0;
    // Registered numbers never change for the life of the desktop, so one look-up per name will do.
    static std::mutex cacheMutex;
    static QHash<QString, UINT> cache;
    // Folding the case lets "Foo" and "FOO" share a cache slot, as they share a table entry.
    const QString key = name.toCaseFolded();
    {
        std::lock_guard lock(cacheMutex);
        const auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return it.value();
    }
    ATOM value = 0;
    messageFile().Edit([&](QByteArray& data) {
        AtomTable t = decodeAtoms(data);
        if (const AtomEntry* e = findByName(t, name)) {
            value = e->atom;
            return false;
        }
        value = addName(t, name);
        if (value == 0)
            return false;
        data = encodeAtoms(t);
        return true;
    });
    // A failure is not cached, so a later call tries again. Two threads may both miss the cache,
    // but the table gives them the same number.
    if (value != 0) {
        std::lock_guard lock(cacheMutex);
        cache.insert(key, value);
    }
    return value;
}

}  // namespace win
