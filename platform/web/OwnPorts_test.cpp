#include "platform/web/OwnPorts.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QNetworkInterface>

namespace {

// Which addresses count as the programs' own ports: any way of naming this machine with one of
// the ports; the same port elsewhere, or another port here, is the web's.
TEST(OwnPortsTest, AnAddressOfThisMachineWithAnOwnPortIsOwn)
{
    vln::web::SetOwnPorts([] { return QList<quint16>{3307, 9000, 80}; });
    QString interfaceAddress;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol)
            interfaceAddress = a.toString();
    const struct {
        QString url;
        bool own;
    } cases[] = {
        {"http://127.0.0.1:3307/", true},
        {"ws://127.0.0.1:9000/x", true},
        {"wss://127.9.8.7:9000/", true},
        {"https://[::1]:3307/", true},
        {"http://[::ffff:127.0.0.1]:3307/", true},
        {"http://0.0.0.0:3307/", true},
        {"http://[::]:9000/", true},
        {"http://localhost:3307/", true},
        {"http://LOCALHOST.:3307/", true},
        {"http://any.name.localhost:9000/", true},
        // The scheme's own port.
        {"http://localhost/", true},
        {"http://127.0.0.1:3308/", false},
        {"https://localhost/", false},
        // Another machine (an address kept for documentation).
        {"http://192.0.2.10:3307/", false},
        // Not a request of the web.
        {"file:///tmp/x", false},
        {"vlnlocal://v1:3307/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vln::web::ReachesOwnPort(QUrl(c.url)), c.own) << c.url.toStdString();
    if (!interfaceAddress.isEmpty()) {
        EXPECT_TRUE(vln::web::ReachesOwnPort(QUrl(QStringLiteral("http://%1:9000/").arg(interfaceAddress))))
            << interfaceAddress.toStdString();
    }
    vln::web::SetOwnPorts({});
    EXPECT_FALSE(vln::web::ReachesOwnPort(QUrl(QStringLiteral("http://127.0.0.1:3307/"))));
}

// A program hands its ports down to a process it starts, which counts them as its own.
TEST(OwnPortsTest, PortsAreHandedDownThroughTheEnvironment)
{
    vln::web::SetOwnPorts([] { return QList<quint16>{9000, 19620, 0}; });
    const QMap<QString, QString> environment = vln::web::OwnPortsEnvironment();
    EXPECT_EQ(environment.value(QString::fromLatin1(vln::web::kOwnPortsVariable)), QStringLiteral("9000,19620"));
    vln::web::SetOwnPorts({});
}

}  // namespace
