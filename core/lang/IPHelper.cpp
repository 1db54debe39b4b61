/*
 * Finds one hardware address and one IPv4 address for the machine and returns them as text. The
 * hardware path reads a folder per interface into rows ordered by index and picks among them by
 * state. The IPv4 path walks the system's address list, ranks interfaces by their default routes
 * and takes an address from the best match. Gathering is kept apart from choosing: the selection
 * functions and the route parser work purely on data passed in, and a failure to gather yields
 * empty text.
 */
#include "core/lang/IPHelper.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <functional>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lang {

namespace {

// An unreadable file looks the same as an empty one, so callers rely on number parsing to notice
// it. Trimming removes the final newline, without which comparisons such as operstate == "up"
// would fail.
QByteArray ReadSysFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll().trimmed();
}

// Kernel hardware types (ARPHRD_*) to interface-table types.
quint32 InterfaceType(int arpType, bool wireless)
{
    switch (arpType) {
    // Wireless cards report the same hardware type as wired ones, so the caller's check for a
    // "wireless" entry has to tell them apart.
    case 1: return wireless ? kIfTypeIeee80211 : kIfTypeEthernet;
    case 512: return kIfTypePpp;
    case 772: return kIfTypeSoftwareLoopback;
    case 768: case 769: case 776: case 778: case 65534: return kIfTypeTunnel;
    default: return kIfTypeOther;
    }
}

quint32 OperationalStatus(const QByteArray& operstate, unsigned flags)
{
    if (operstate == "up")
        return kIfOperStatusOperational;
    // Virtual devices that cannot report a link state say "unknown"; they carry traffic when up and running.
    if (operstate == "unknown" && (flags & IFF_UP) && (flags & IFF_RUNNING))
        return kIfOperStatusOperational;
    if (operstate == "dormant")
        return 1;
    if (operstate == "testing")
        return 3;
    // Everything else ends here, including "down", an unreadable state, and "unknown" on a device
    // that is not both up and running.
    return kIfOperStatusDisconnected;
}

}  // namespace

bool GetInterfaceTable(QList<InterfaceRow>& rows, const QString& interfaceFolder)
{
    // Cleared before the folder check, so a false return leaves no rows from an earlier call.
    rows.clear();
    const QDir dir(interfaceFolder);
    if (!dir.exists())
        return false;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString base = dir.filePath(name) + u'/';
        bool ok = false;
        InterfaceRow row;
        row.name = name;
        // An entry without a readable index is left out, since the index is what orders the table.
        row.index = ReadSysFile(base + "ifindex").toUInt(&ok);
        if (!ok)
            continue;
        const unsigned flags = ReadSysFile(base + "flags").toUInt(nullptr, 16);
        row.type = InterfaceType(ReadSysFile(base + "type").toInt(), QFileInfo::exists(base + "wireless"));
        const qint64 mbits = ReadSysFile(base + "speed").toLongLong(&ok);
        // The file gives megabits per second and the row holds bits in 32 bits: 1000 becomes
        // 1000000000, while 10000 would overflow and is capped at 4294967295. A missing, zero or
        // negative speed becomes 0.
        row.speed = ok && mbits > 0 ? quint32(std::min<qint64>(mbits * 1000000, 0xFFFFFFFFLL)) : 0;
        const QList<QByteArray> octets = ReadSysFile(base + "address").split(':');
        for (const QByteArray& octet : octets) {
            // At most eight octets are kept, and longer addresses are cut there. An empty file
            // splits into one empty piece, which leaves the length at 0.
            if (row.physAddrLen >= 8 || octet.isEmpty())
                break;
            row.physAddr[row.physAddrLen++] = quint8(octet.toUInt(nullptr, 16));
        }
        row.adminStatus = (flags & IFF_UP) ? 1 : 2;
        row.operStatus = OperationalStatus(ReadSysFile(base + "operstate"), flags);
        rows.append(row);
    }
    // Folder entries are not listed by index. SelectMacAddress takes the first match, so this
    // order makes it prefer the lowest index.
    std::sort(rows.begin(), rows.end(), [](const InterfaceRow& a, const InterfaceRow& b) { return a.index < b.index; });
    return true;
}

QByteArray MacAddressToText(const quint8* bytes, int length)
{
    if (length <= 0)
        return "00-00-00-00-00-00";
    QByteArray out;
    for (int i = 0; i < std::min(length, 8); ++i) {
        if (i > 0)
            out += '-';
        // Padding keeps two digits per octet: 10 is "a" in hexadecimal and is written "0A".
        out += QByteArray::number(bytes[i], 16).rightJustified(2, '0').toUpper();
    }
    return out;
}

QString SelectMacAddress(const QList<InterfaceRow>& rows)
{
    QString operational;
    QString fallback;
    for (const InterfaceRow& row : rows) {
        // Loopback is ruled out even as a fallback, so a table with nothing else gives empty text.
        if (row.type == kIfTypeSoftwareLoopback)
            continue;
        const QString text = QString::fromLatin1(MacAddressToText(row.physAddr, int(row.physAddrLen)));
        if (row.operStatus == kIfOperStatusOperational) {
            if (operational.isEmpty())
                operational = text;
        } else if (fallback.isEmpty()) {
            fallback = text;
        }
    }
    return operational.isEmpty() ? fallback : operational;
}

QString GetMacAddressText()
{
    QList<InterfaceRow> rows;
    if (!GetInterfaceTable(rows))
        return QString();
    return SelectMacAddress(rows);
}

QStringList DefaultRouteInterfaces(const QByteArray& routeTable)
{
    struct Route {
        QString name;
        qlonglong metric;
    };
    QList<Route> routes;
    const QList<QByteArray> lines = routeTable.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {  // the first line names the columns
        // Columns are padded with tabs and spaces; collapsing them makes the fixed field numbers
        // below valid. The empty piece after the last newline has too few fields and is dropped.
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 8)
            continue;
        // A failed parse returns 0, and 0 is exactly what marks a default route in destination and
        // mask. Without these flags a garbled line could pass for one.
        bool destOk = false, maskOk = false, flagsOk = false, metricOk = false;
        const quint32 destination = f[1].toUInt(&destOk, 16);
        const quint32 flags = f[3].toUInt(&flagsOk, 16);
        const qlonglong metric = f[6].toLongLong(&metricOk);
        const quint32 mask = f[7].toUInt(&maskOk, 16);
        // RTF_UP: the route is in use.
        if (destOk && maskOk && flagsOk && metricOk && destination == 0 && mask == 0 && (flags & 0x1))
            routes << Route{QString::fromLocal8Bit(f[0]), metric};
    }
    // The lowest metric comes first: a route with 100 goes before one with 600. Equal metrics keep
    // the order of the table.
    std::stable_sort(routes.begin(), routes.end(), [](const Route& a, const Route& b) { return a.metric < b.metric; });
    // An interface with several default routes is listed once, at the place of its lowest metric.
    QStringList names;
    for (const Route& r : routes)
        if (!names.contains(r.name))
            names << r.name;
    return names;
}

QString SelectIPv4Address(const QList<AddressRow>& rows, const QStringList& defaultRouteInterfaces)
{
    QList<AddressRow> sorted = rows;
    // Being stable, the sort leaves several addresses of one interface in the order they were
    // given.
    std::stable_sort(sorted.begin(), sorted.end(), [](const AddressRow& a, const AddressRow& b) { return a.index < b.index; });
    for (const QString& name : defaultRouteInterfaces)
        for (const AddressRow& row : sorted)
            if (row.interfaceName == name && row.up && !row.loopback)
                return row.address;
    // Used when no default route leads to a usable address. Each test is weaker than the one
    // before, and the last admits loopback, so a machine with no other interface up can still
    // report that address.
    const std::function<bool(const AddressRow&)> choices[] = {
        [](const AddressRow& r) { return r.up && r.running && !r.loopback; },
        [](const AddressRow& r) { return r.up && !r.loopback; },
        [](const AddressRow& r) { return r.up; },
    };
    // The tests form the outer loop, so a running interface with index 5 wins over one with index
    // 2 that is up but not running.
    for (const auto& choice : choices)
        for (const AddressRow& row : sorted)
            if (choice(row))
                return row.address;
    return QString();
}

QString GetLocalIPAddressText()
{
    QList<AddressRow> rows;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return QString();
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        // The list can hold entries without an address, so the pointer is tested before its family
        // is read. Entries of other families, such as IPv6, are skipped.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (!::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text))
            continue;
        AddressRow row;
        row.interfaceName = QString::fromLocal8Bit(a->ifa_name);
        row.index = ::if_nametoindex(a->ifa_name);
        row.up = (a->ifa_flags & IFF_UP) != 0;
        row.running = (a->ifa_flags & IFF_RUNNING) != 0;
        row.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        row.address = QString::fromLatin1(text);
        // The row holds its own copies of the name and address, so it stays valid once the list is
        // freed. Skipped entries use continue rather than return, so the list is still released
        // after the loop.
        rows << row;
    }
    ::freeifaddrs(list);
    // If the route table cannot be read, the parser gets empty input and returns no names, and the
    // choice falls to the interface flags.
    return SelectIPv4Address(rows, DefaultRouteInterfaces(ReadSysFile(QStringLiteral("/proc/net/route"))));
}

}  // namespace lang
