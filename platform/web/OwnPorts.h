#pragma once
// The ports the programs of the suite listen on (the player's debugging and trigger ports, the
// database server's port): a page, wherever it comes from, reaches none of them at any address
// of this machine. Any other port, of this machine or another, is the web's.
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>

namespace vln::web {

// The program's own ports, asked again whenever a page asks for a port of this machine, since
// they may change while the program runs.
using OwnPortsSource = std::function<QList<quint16>()>;
void SetOwnPorts(OwnPortsSource source);

// The variable through which a program hands its ports down to a process it starts that shows
// pages of its own (a comma-separated list).
inline constexpr char kOwnPortsVariable[] = "VORLANE_OWN_PORTS";

// The program's own ports, with those its starter handed down.
QList<quint16> OwnPorts();
// The environment for a process this program starts that shows pages: its ports, handed down.
QMap<QString, QString> OwnPortsEnvironment();

// The port a request for url (http, https, ws, wss) goes to, its scheme's own when it names none;
// 0 for another scheme.
int WebPortOf(const QUrl& url);

// Whether a request for url (http, https, ws, wss) goes to one of OwnPorts at an address of this
// machine. A host name counts by what it resolves to; a name not resolved within a second counts
// as this machine until its answer comes.
bool ReachesOwnPort(const QUrl& url);

// Whether an address names this machine: a loopback or unspecified address (IPv4, IPv6, or IPv4
// within IPv6), or an address of one of its network interfaces.
bool IsAddressOfThisMachine(const QString& host);

}  // namespace vln::web
