#include "core/lang/IPHelper.h"

#include <gtest/gtest.h>

#include "testsupport/env/TestEnv.h"

#include <QDir>
#include <QFile>

using namespace lang;

namespace {

InterfaceRow Row(quint32 type, quint32 oper, std::initializer_list<quint8> address)
{
    InterfaceRow row;
    row.type = type;
    row.operStatus = oper;
    for (quint8 b : address)
        row.physAddr[row.physAddrLen++] = b;
    return row;
}

void WriteInterface(const QString& root, const QString& name, const QByteArray& index, const QByteArray& type,
                    const QByteArray& address, const QByteArray& operstate, const QByteArray& flags)
{
    const QString folder = root + '/' + name;
    QDir().mkpath(folder);
    const std::pair<const char*, QByteArray> files[] = {
        {"ifindex", index}, {"type", type}, {"address", address}, {"operstate", operstate}, {"flags", flags}};
    for (const auto& [file, content] : files) {
        QFile f(folder + '/' + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content + '\n');
    }
}

}  // namespace

TEST(IPHelper, MacAddressText)
{
    const quint8 bytes[] = {0x00, 0x1a, 0x2b, 0x3c, 0x4d, 0x5e, 0xf0, 0x01, 0xff};
    EXPECT_EQ(MacAddressToText(bytes, 6), QByteArray("00-1A-2B-3C-4D-5E"));
    EXPECT_EQ(MacAddressToText(bytes, 1), QByteArray("00"));
    EXPECT_EQ(MacAddressToText(bytes, 9), QByteArray("00-1A-2B-3C-4D-5E-F0-01"));  // at most 8 bytes
    EXPECT_EQ(MacAddressToText(bytes, 0), QByteArray("00-00-00-00-00-00"));
}

TEST(IPHelper, AddressChoice)
{
    const InterfaceRow loopUp = Row(kIfTypeSoftwareLoopback, kIfOperStatusOperational, {0, 0, 0, 0, 0, 0});
    const InterfaceRow ethDown = Row(kIfTypeEthernet, kIfOperStatusDisconnected, {1, 2, 3, 4, 5, 6});
    const InterfaceRow wifiDown = Row(kIfTypeIeee80211, 1, {7, 7, 7, 7, 7, 7});
    const InterfaceRow ethUp = Row(kIfTypeEthernet, kIfOperStatusOperational, {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF});
    const InterfaceRow tunUp = Row(kIfTypeTunnel, kIfOperStatusOperational, {});
    struct C {
        QList<InterfaceRow> rows;
        const char* address;
    };
    for (const C& c : std::initializer_list<C>{
             {{}, ""},
             {{loopUp}, ""},
             {{loopUp, ethDown, wifiDown}, "01-02-03-04-05-06"},  // only the loopback works: first other one
             {{ethDown, ethUp}, "AA-BB-CC-DD-EE-FF"},
             {{loopUp, tunUp, ethUp}, "00-00-00-00-00-00"},       // the first operational one, even without address
         }) {
        EXPECT_EQ(SelectMacAddress(c.rows), QString(c.address));
    }
}

TEST(IPHelper, InterfaceTableFromKernelFolder)
{
    const QString root = testsupport::MakeTempFolder("net");
    WriteInterface(root, "lo", "1", "772", "00:00:00:00:00:00", "unknown", "0x9");
    WriteInterface(root, "wlan0", "3", "1", "aa:bb:cc:dd:ee:ff", "up", "0x1003");
    WriteInterface(root, "eth0", "2", "1", "00:1a:2b:3c:4d:5e", "down", "0x1003");
    WriteInterface(root, "tun0", "4", "65534", "", "unknown", "0x10d1");
    QDir().mkpath(root + "/wlan0/wireless");

    QList<InterfaceRow> rows;
    ASSERT_TRUE(GetInterfaceTable(rows, root));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].name, "lo");
    EXPECT_EQ(rows[0].type, kIfTypeSoftwareLoopback);
    EXPECT_EQ(rows[1].name, "eth0");
    EXPECT_EQ(rows[1].type, kIfTypeEthernet);
    EXPECT_EQ(rows[1].operStatus, kIfOperStatusDisconnected);
    EXPECT_EQ(rows[1].adminStatus, 1u);
    EXPECT_EQ(QByteArray(MacAddressToText(rows[1].physAddr, int(rows[1].physAddrLen))), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(rows[2].type, kIfTypeIeee80211);
    EXPECT_EQ(rows[2].operStatus, kIfOperStatusOperational);
    EXPECT_EQ(rows[3].type, kIfTypeTunnel);
    EXPECT_EQ(rows[3].operStatus, kIfOperStatusOperational);  // up and running though its state is unknown
    EXPECT_EQ(rows[3].physAddrLen, 0u);
    EXPECT_EQ(SelectMacAddress(rows), "AA-BB-CC-DD-EE-FF");

    EXPECT_FALSE(GetInterfaceTable(rows, root + "/missing"));
    EXPECT_TRUE(rows.isEmpty());
}
