/*
 * Decides whether a web address leads to one of the program's own ports on this machine. The ports
 * come from a registered source and from an environment variable, which also hands them on to a
 * started program. ReachesOwnPort compares the port first and only then the host: an address
 * literal is checked against the network interfaces, a name goes through a resolver thread whose
 * answers are kept in a map shared by requests. The source and the map each have a lock, and each
 * lookup has another.
 */
#include "platform/web/OwnPorts.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QNetworkInterface>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <netdb.h>
#include <sys/socket.h>

namespace vln::web {

namespace {

std::mutex gSourceLock;
OwnPortsSource gSource;

// The ports handed down by the program that started this one, read once.
const QList<quint16>& InheritedPorts()
{
    // Built on first use and fixed from then on, so a later change of the variable has no effect.
    // Items that are not ports are dropped: "80, x,70000" gives just 80.
    static const QList<quint16> ports = [] {
        QList<quint16> list;
        const QByteArray text = qgetenv(kOwnPortsVariable);
        for (const QByteArray& item : text.split(',')) {
            bool ok = false;
            const uint port = item.trimmed().toUInt(&ok);
            if (ok && port > 0 && port <= 65535)
                list << quint16(port);
        }
        return list;
    }();
    return ports;
}

// A name's lookup, which may outlast the request that started it: the request waits for it a
// while, a later one finds its answer.
struct NameLookup {
    std::mutex lock;
    std::condition_variable answeredNow;
    bool answered = false;
    std::vector<sockaddr_storage> addresses;
    // Started when the answer arrives, so it may be read only once answered is true.
    QElapsedTimer age;
};

// How long a request waits for a name's answer, and how long an answer is kept.
constexpr int kLookupWaitMs = 1000;
constexpr qint64 kLookupKeepMs = 60000;
constexpr size_t kLookupsKept = 256;

std::mutex gLookupsLock;
std::map<QString, std::shared_ptr<NameLookup>> gLookups;

// Resolved by the system's own resolver, as the engine resolves it, on a thread of its own: no
// page waits on a slow name server for longer than kLookupWaitMs.
void Resolve(const std::shared_ptr<NameLookup>& lookup, const QByteArray& name)
{
    // The thread holds its own reference, so the entry outlives a request that gave up waiting.
    std::thread([lookup, name] {
        std::vector<sockaddr_storage> found;
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* list = nullptr;
        if (::getaddrinfo(name.constData(), nullptr, &hints, &list) == 0) {
            for (addrinfo* a = list; a; a = a->ai_next) {
                sockaddr_storage address{};
                if (a->ai_addrlen <= sizeof address) {
                    std::memcpy(&address, a->ai_addr, a->ai_addrlen);
                    found.push_back(address);
                }
            }
            ::freeaddrinfo(list);
        }
        // Taken only after the resolver is done, so waiting requests can time out meanwhile. A
        // failed lookup is stored too, as an answer without addresses.
        const std::lock_guard guard(lookup->lock);
        lookup->addresses = std::move(found);
        lookup->answered = true;
        lookup->age.start();
        lookup->answeredNow.notify_all();
    }).detach();
}

bool NameIsThisMachine(const QString& name)
{
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost")))
        return true;
    std::shared_ptr<NameLookup> lookup;
    {
        // Finding and adding happen under one lock, so requests for the same name share one
        // lookup. The order is map lock, then entry lock; the resolver thread takes only the
        // latter.
        const std::lock_guard guard(gLookupsLock);
        const auto it = gLookups.find(name);
        if (it != gLookups.end()) {
            const std::lock_guard entry(it->second->lock);
            if (!it->second->answered || it->second->age.elapsed() < kLookupKeepMs)
                lookup = it->second;
        }
        if (!lookup) {
            if (gLookups.size() >= kLookupsKept) {
                for (auto old = gLookups.begin(); old != gLookups.end();) {
                    const std::lock_guard entry(old->second->lock);
                    old = old->second->answered && old->second->age.elapsed() >= kLookupKeepMs ? gLookups.erase(old)
                                                                                              : std::next(old);
                }
            }
            lookup = std::make_shared<NameLookup>();
            gLookups[name] = lookup;
            Resolve(lookup, name.toUtf8());
        }
    }
    // The map lock is released by now, so a slow name does not hold up requests for others.
    std::unique_lock wait(lookup->lock);
    // A name still unanswered after the wait counts as this machine.
    if (!lookup->answeredNow.wait_for(wait, std::chrono::milliseconds(kLookupWaitMs), [&] { return lookup->answered; }))
        return true;
    for (const sockaddr_storage& address : lookup->addresses)
        if (IsAddressOfThisMachine(QHostAddress(reinterpret_cast<const sockaddr*>(&address)).toString()))
            return true;
    return false;
}

}  // namespace

void SetOwnPorts(OwnPortsSource source)
{
    const std::lock_guard guard(gSourceLock);
    gSource = std::move(source);
}

QList<quint16> OwnPorts()
{
    OwnPortsSource source;
    {
        const std::lock_guard guard(gSourceLock);
        // Copied so that the source runs without the lock held and may itself call SetOwnPorts. If
        // it throws, the inherited ports still count.
        source = gSource;
    }
    QList<quint16> ports = InheritedPorts();
    if (source) {
        try {
            for (quint16 port : source())
                if (port != 0 && !ports.contains(port))
                    ports << port;
        } catch (...) {
        }
    }
    return ports;
}

QMap<QString, QString> OwnPortsEnvironment()
{
    QStringList ports;
    for (quint16 port : OwnPorts())
        ports << QString::number(port);
    // Written in the form InheritedPorts reads, inherited ports included, so they pass down
    // through several generations of programs.
    return {{QString::fromLatin1(kOwnPortsVariable), ports.join(u',')}};
}

bool IsAddressOfThisMachine(const QString& host)
{
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (isIPv4)
        address = QHostAddress(ipv4);
    if (address.isLoopback() || address == QHostAddress(QHostAddress::AnyIPv4) || address == QHostAddress(QHostAddress::AnyIPv6))
        return true;
    // Equality includes the scope, so it is cleared on both sides: "fe80::1%eth0" must match
    // "fe80::1".
    address.setScopeId(QString());
    for (QHostAddress own : QNetworkInterface::allAddresses()) {
        own.setScopeId(QString());
        if (own == address)
            return true;
    }
    return false;
}

int WebPortOf(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("ws"))
        return url.port(80);
    if (scheme == QLatin1String("https") || scheme == QLatin1String("wss"))
        return url.port(443);
    // Zero stands for a scheme without a web port, which ReachesOwnPort takes as no match.
    return 0;
}

bool ReachesOwnPort(const QUrl& url)
{
    const int port = WebPortOf(url);
    if (port <= 0 || !OwnPorts().contains(quint16(port)))
        return false;
    QString host = url.host().toLower();
    // "localhost." names the same host as "localhost", and the comparisons further on expect no
    // final dot.
    while (host.endsWith(u'.'))
        host.chop(1);
    if (host.isEmpty())
        return true;
    QHostAddress literal;
    if (literal.setAddress(host))
        return IsAddressOfThisMachine(host);
    return NameIsThisMachine(host);
}

}  // namespace vln::web
