#include "core/lang/IPHelper.h"

#include <QDir>
#include <QFile>

#include <algorithm>

#include <arpa/inet.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lang {

namespace {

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
    return kIfOperStatusDisconnected;
}

}  // namespace

bool GetInterfaceTable(QList<InterfaceRow>& rows, const QString& interfaceFolder)
{
    rows.clear();
    const QDir dir(interfaceFolder);
    if (!dir.exists())
        return false;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
        const QString base = dir.filePath(name) + u'/';
        bool ok = false;
        InterfaceRow row;
        row.name = name;
        row.index = ReadSysFile(base + "ifindex").toUInt(&ok);
        if (!ok)
            continue;
        const unsigned flags = ReadSysFile(base + "flags").toUInt(nullptr, 16);
        row.type = InterfaceType(ReadSysFile(base + "type").toInt(), QFileInfo::exists(base + "wireless"));
        const qint64 mbits = ReadSysFile(base + "speed").toLongLong(&ok);
        row.speed = ok && mbits > 0 ? quint32(std::min<qint64>(mbits * 1000000, 0xFFFFFFFFLL)) : 0;
        const QList<QByteArray> octets = ReadSysFile(base + "address").split(':');
        for (const QByteArray& octet : octets) {
            if (row.physAddrLen >= 8 || octet.isEmpty())
                break;
            row.physAddr[row.physAddrLen++] = quint8(octet.toUInt(nullptr, 16));
        }
        row.adminStatus = (flags & IFF_UP) ? 1 : 2;
        row.operStatus = OperationalStatus(ReadSysFile(base + "operstate"), flags);
        rows.append(row);
    }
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
        out += QByteArray::number(bytes[i], 16).rightJustified(2, '0').toUpper();
    }
    return out;
}

QString SelectMacAddress(const QList<InterfaceRow>& rows)
{
    QString operational;
    QString fallback;
    for (const InterfaceRow& row : rows) {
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

QString GetLocalIPAddressText()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        return QString();
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return QString();
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    const bool ok = ::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
    ::freeaddrinfo(found);
    return ok ? QString::fromLatin1(text) : QString();
}

}  // namespace lang
