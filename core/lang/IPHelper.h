#pragma once
// The machine's network hardware address and IPv4 address, read from the Linux interface list.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace lang {

// Interface types and operational states in the numbering the interface table uses.
constexpr quint32 kIfTypeOther = 1;
constexpr quint32 kIfTypeEthernet = 6;
constexpr quint32 kIfTypePpp = 23;
constexpr quint32 kIfTypeSoftwareLoopback = 24;
constexpr quint32 kIfTypeIeee80211 = 71;
constexpr quint32 kIfTypeTunnel = 131;
constexpr quint32 kIfOperStatusDisconnected = 2;
constexpr quint32 kIfOperStatusOperational = 5;

// One row of the interface table.
struct InterfaceRow {
    QString name;
    quint32 index = 0;
    quint32 type = kIfTypeOther;
    quint32 speed = 0;  // bits per second
    quint32 physAddrLen = 0;
    quint8 physAddr[8] = {};
    quint32 adminStatus = 2;  // 1 up, 2 down
    quint32 operStatus = kIfOperStatusDisconnected;
};

// Fills rows with one row per network interface, in interface-index order, from the kernel's
// interface folder (normally /sys/class/net). False, with no rows, when it cannot be read.
bool GetInterfaceTable(QList<InterfaceRow>& rows, const QString& interfaceFolder = QStringLiteral("/sys/class/net"));

// The first length bytes (at most 8) as two upper-case hex digits each joined by "-";
// a length of 0 gives "00-00-00-00-00-00".
QByteArray MacAddressToText(const quint8* bytes, int length);

// The address of the first operational interface that is not the loopback, else that of the first
// other non-loopback interface, else empty.
QString SelectMacAddress(const QList<InterfaceRow>& rows);

// SelectMacAddress over this machine's interfaces.
QString GetMacAddressText();

// One IPv4 address of an interface of this machine.
struct AddressRow {
    QString interfaceName;
    quint32 index = 0;      // the interface's index
    bool up = false;
    bool running = false;   // the link carries traffic
    bool loopback = false;
    QString address;        // dotted
};

// The names of the interfaces that carry a default route in a kernel route table (the text of
// /proc/net/route), lowest metric first.
QStringList DefaultRouteInterfaces(const QByteArray& routeTable);

// The machine's address on its network: that of the interface of the default route, else of the
// first interface (by index) that is up and running, else of the first that is up, leaving the
// loopback out; the loopback's address only when nothing else is up. Empty when there is none.
QString SelectIPv4Address(const QList<AddressRow>& rows, const QStringList& defaultRouteInterfaces);

// SelectIPv4Address over this machine's interfaces and routes, dotted; empty when none. (A host
// name's own answer is no help here: on many systems it is a loopback address.)
QString GetLocalIPAddressText();

}  // namespace lang
