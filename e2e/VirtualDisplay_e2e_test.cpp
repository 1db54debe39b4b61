// The tests' virtual X displays when tests run in network namespaces of their own beside others, as
// developers run those that take port 3307: an X server's abstract socket is its namespace's, but
// its socket file and compiled keymap are named by its display number for the whole machine.
#include "testsupport/screen/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>

#include <memory>
#include <vector>

namespace {

TEST(VirtualDisplayRig, DisplaysStartedInNetworkNamespacesOfTheirOwnNeverShareANumber)
{
    if (!testsupport::tVirtualDisplay::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    if (QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("true")}) != 0)
        GTEST_SKIP() << "this machine makes no network namespace for the test";
    // Each namespace is new, so nothing of it says that the number is taken elsewhere.
    std::vector<std::unique_ptr<QProcess>> holders;
    QSet<QString> displays;
    for (int i = 0; i < 3; ++i) {
        auto& holder = holders.emplace_back(std::make_unique<QProcess>());
        holder->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder->start(QStringLiteral("unshare"), {QStringLiteral("-n"), QCoreApplication::applicationDirPath() + QStringLiteral("/vln_xvfbholder")});
        ASSERT_TRUE(holder->waitForStarted(10000));
        QByteArray line;
        while (!line.contains('\n') && holder->waitForReadyRead(60000))
            line += holder->readAllStandardOutput();
        const QString display = QString::fromLatin1(line).trimmed();
        ASSERT_TRUE(display.startsWith(u':')) << "display " << i << " did not come up";
        EXPECT_FALSE(displays.contains(display)) << display.toStdString() << " taken twice";
        displays.insert(display);
    }
    for (auto& holder : holders) {
        holder->closeWriteChannel();
        EXPECT_TRUE(holder->waitForFinished(10000));
    }
}

}  // namespace
