/*
 * Checks the row, address and route choices of IPHelper against data whose right answers are
 * written out beside it. Rows built in memory go to the two Select functions, a temporary folder
 * of small text files takes the place of the kernel's interface folder, and a literal text takes
 * the place of the route table. The last test runs on the real machine and compares the answer
 * with what the ip tool prints.
 */
#include "core/lang/IPHelper.h"

#include <gtest/gtest.h>

#include "testsupport/env/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>

using namespace lang;

namespace {

// physAddrLen is write position and count at once, so an empty list leaves it 0. physAddr has room
// for 8 bytes, so the list may hold no more.
InterfaceRow Row(quint32 type, quint32 oper, std::initializer_list<quint8> address)
{
    InterfaceRow row;
    row.type = type;
    row.operStatus = oper;
    for (quint8 b : address)
        row.physAddr[row.physAddrLen++] = b;
    return row;
}

// Lays out one interface as a folder with one small file per property, each value ended by a
// newline. The return type must stay void because ASSERT_TRUE leaves with a plain return; a failed
// open ends this helper but not the test that called it.
void WriteInterface(const QString& root, const QString& name, const QByteArray& index, const QByteArray& type,
                    const QByteArray& address, const QByteArray& operstate, const QByteArray& flags)
{
    const QString folder = root + '/' + name;
    QDir().mkpath(folder);
    const std::pair<const char*, QByteArray> files[] = {
        {"ifindex", index}, {"type", type}, {"address", address}, {"operstate", operstate}, {"flags", flags}};
    for (const auto& [file, content] : files) {
        // Going out of scope closes f on each pass, so the content is written out before the table
        // is read.
        QFile f(folder + '/' + file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content + '\n');
    }
}

}  // namespace

TEST(IPHelper, MacAddressText)
{
    // Nine bytes, one more than the limit, so a missing cap would show as a trailing "-FF".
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
    // State 1 is neither of the two named states. If it counted as operational, the third case
    // below would give the 07 address instead of ethDown's.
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
    // The indexes are chosen so that neither the order of creation (lo, wlan0, eth0, tun0) nor the
    // order by name (eth0, lo, tun0, wlan0) gives the expected lo, eth0, wlan0, tun0.
    WriteInterface(root, "lo", "1", "772", "00:00:00:00:00:00", "unknown", "0x9");
    WriteInterface(root, "wlan0", "3", "1", "aa:bb:cc:dd:ee:ff", "up", "0x1003");
    WriteInterface(root, "eth0", "2", "1", "00:1a:2b:3c:4d:5e", "down", "0x1003");
    WriteInterface(root, "tun0", "4", "65534", "", "unknown", "0x10d1");
    // wlan0 and eth0 both have type 1; this subfolder is what makes wlan0 a wireless interface.
    QDir().mkpath(root + "/wlan0/wireless");

    QList<InterfaceRow> rows;
    ASSERT_TRUE(GetInterfaceTable(rows, root));
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].name, "lo");
    EXPECT_EQ(rows[0].type, kIfTypeSoftwareLoopback);
    EXPECT_EQ(rows[1].name, "eth0");
    EXPECT_EQ(rows[1].type, kIfTypeEthernet);
    EXPECT_EQ(rows[1].operStatus, kIfOperStatusDisconnected);
    // eth0 is switched on while its operstate is "down", so the two statuses must be read
    // separately.
    EXPECT_EQ(rows[1].adminStatus, 1u);
    EXPECT_EQ(QByteArray(MacAddressToText(rows[1].physAddr, int(rows[1].physAddrLen))), "00-1A-2B-3C-4D-5E");
    EXPECT_EQ(rows[2].type, kIfTypeIeee80211);
    EXPECT_EQ(rows[2].operStatus, kIfOperStatusOperational);
    EXPECT_EQ(rows[3].type, kIfTypeTunnel);
    EXPECT_EQ(rows[3].operStatus, kIfOperStatusOperational);  // up and running though its state is unknown
    EXPECT_EQ(rows[3].physAddrLen, 0u);
    // eth0 has the lower index but is not operational, so the choice falls on wlan0, which comes
    // before tun0.
    EXPECT_EQ(SelectMacAddress(rows), "AA-BB-CC-DD-EE-FF");

    // rows still holds the four entries from above, so this also shows that a failed read clears
    // the list.
    EXPECT_FALSE(GetInterfaceTable(rows, root + "/missing"));
    EXPECT_TRUE(rows.isEmpty());
}

TEST(IPHelper, TheMachinesAddressIsThatOfItsNetworkNotTheLoopback)
{
    auto row = [](const char* name, quint32 index, bool up, bool running, bool loopback, const char* address) {
        AddressRow r;
        r.interfaceName = QString::fromLatin1(name);
        r.index = index;
        r.up = up;
        r.running = running;
        r.loopback = loopback;
        r.address = QString::fromLatin1(address);
        return r;
    };
    const AddressRow lo = row("lo", 1, true, true, true, "127.0.0.1");
    const AddressRow eth = row("eth0", 2, true, true, false, "192.168.1.20");
    const AddressRow wlan = row("wlan0", 3, true, true, false, "10.0.0.7");
    // docker0 is up but not running, which separates the "up and running" choice from the "up"
    // one.
    const AddressRow docker = row("docker0", 4, true, false, false, "172.17.0.1");
    const AddressRow down = row("eth1", 5, false, false, false, "192.168.9.9");
    struct Case {
        const char* what;
        QList<AddressRow> rows;
        QStringList routes;
        const char* expected;
    };
    // Each case changes one condition of the choice. In the last one wlan0 (index 3) is listed
    // before eth0 (index 2), and eth0 must still win.
    const Case cases[] = {
        {"nothing at all", {}, {}, ""},
        {"only the loopback", {lo}, {}, "127.0.0.1"},
        {"the loopback comes first but is passed over", {lo, eth, wlan}, {}, "192.168.1.20"},
        {"the default route's interface wins", {lo, eth, wlan}, {"wlan0"}, "10.0.0.7"},
        {"a route through a missing interface is passed over", {lo, wlan}, {"ppp0"}, "10.0.0.7"},
        {"a link without carrier only when nothing else runs", {docker, lo}, {}, "172.17.0.1"},
        {"an interface that is down never", {down, lo}, {}, "127.0.0.1"},
        {"order by index, not by listing", {wlan, eth}, {}, "192.168.1.20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SelectIPv4Address(c.rows, c.routes), QString::fromLatin1(c.expected)) << c.what;

    // Only two lines count as default routes: wlan0 with metric 600 and the second eth0 line with
    // metric 100. The first eth0 line has a destination other than zero. tun0 has metric 0 and
    // would come first if its flags did not rule it out.
    const QByteArray table = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
                             "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                             "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                             "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                             "tun0\t00000000\t00000000\t0000\t0\t0\t0\t00000000\t0\t0\t0\n"
                             "broken line\n";
    EXPECT_EQ(DefaultRouteInterfaces(table), (QStringList{"eth0", "wlan0"})) << "lowest metric first; a route not up is none";
    EXPECT_TRUE(DefaultRouteInterfaces(QByteArray()).isEmpty());
}

// This machine: whatever network it is on, the address given is one of its own and not the
// loopback's while another interface is up (the kernel's list, read with the ip tool, is the
// independent witness).
TEST(IPHelper, ThisMachinesAddressIsOneOfItsNetworkAddresses)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), {QStringLiteral("-4"), QStringLiteral("-o"), QStringLiteral("addr"), QStringLiteral("show"), QStringLiteral("up")});
    // False also when the tool could not be started or took longer than five seconds; the test is
    // then skipped, not failed.
    if (!ip.waitForFinished(5000) || ip.exitCode() != 0)
        GTEST_SKIP() << "the ip tool is not available";
    QStringList network;
    for (const QString& line : QString::fromLocal8Bit(ip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList f = line.simplified().split(u' ');
        const qsizetype at = f.indexOf(QStringLiteral("inet"));
        if (at >= 0 && at + 1 < f.size() && f[1] != QLatin1String("lo"))
            network << f[at + 1].section(u'/', 0, 0);
    }
    const QString address = GetLocalIPAddressText();
    // Which address is right depends on the machine's routes, so being one of the listed ones is
    // enough. With no network address, an empty answer and a loopback one are both accepted.
    if (network.isEmpty())
        EXPECT_TRUE(address.isEmpty() || address.startsWith(QLatin1String("127."))) << address.toStdString();
    else
        EXPECT_TRUE(network.contains(address)) << address.toStdString() << " not in " << network.join(u' ').toStdString();
}
