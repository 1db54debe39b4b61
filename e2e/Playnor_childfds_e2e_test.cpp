// What the real player hands the feed helper it starts: standard input, output and error, and
// nothing else of its own (no socket, pipe or file the player holds open).
#include "e2e/PlaynorRig.h"
#include "platform/process/Process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using playnor_rig::tPlaynorRig;

QString LinkText(const QString& path)
{
    char target[4096];
    const ssize_t n = ::readlink(path.toLocal8Bit().constData(), target, sizeof target);
    return n > 0 ? QString::fromLocal8Bit(target, int(n)) : QString();
}

// The open descriptors of a process: number -> what it points at (as /proc shows it, "socket:[N]",
// "pipe:[N]" or a path).
QMap<int, QString> Descriptors(qint64 pid)
{
    QMap<int, QString> found;
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot))
        found.insert(entry.toInt(), LinkText(folder + u'/' + entry));
    return found;
}

// A device and inode that names one open file, whoever holds it; empty for the kernel's anonymous
// files (event counters, timers), which all share one.
QString Identity(qint64 pid, int fd)
{
    if (LinkText(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd)).startsWith(QLatin1String("anon_inode:")))
        return {};
    struct stat st = {};
    if (::stat(QStringLiteral("/proc/%1/fd/%2").arg(pid).arg(fd).toLocal8Bit().constData(), &st) != 0)
        return {};
    return QStringLiteral("%1:%2").arg(st.st_dev).arg(st.st_ino);
}

TEST(PlaynorChildDescriptors, TheFeedHelperGetsOnlyTheStandardStreamsOfThePlayer)
{
    tPlaynorRig rig;
    QString error;
    ASSERT_TRUE(rig.StartDatabase(error)) << error.toStdString();
    rig.UseRunSettings();
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), 0x0000FF, 1), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));
    ASSERT_TRUE(QDir().mkpath(rig.home + QStringLiteral("/helpers")));
    ASSERT_TRUE(QFile::copy(testsupport::BinFolder() + QStringLiteral("/Feedorn"), rig.home + QStringLiteral("/helpers/Feedorn")));
    const qint64 player = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(player, 0);
    QList<qint64> helpers;
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !(helpers = rig.RunningHere(QStringLiteral("Feedorn"))).isEmpty(); }, 20000))
        << "the player started no feed helper";
    const qint64 helper = helpers.first();
    // Settled: the player plays its page.
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !rig.PagesShown().isEmpty(); }, 20000));

    // Everything the player holds open, by the file it is (a socket of the web engine, a pipe, its
    // log): the helper must hold none of it above its standard streams.
    QSet<QString> players;
    const QMap<int, QString> playerFds = Descriptors(player);
    for (auto it = playerFds.cbegin(); it != playerFds.cend(); ++it)
        if (const QString id = Identity(player, it.key()); !id.isEmpty())
            players.insert(id);
    const QMap<int, QString> helperFds = Descriptors(helper);
    for (int standard : {0, 1, 2})
        EXPECT_TRUE(helperFds.contains(standard)) << "the helper lacks descriptor " << standard;
    QStringList shared;
    for (auto it = helperFds.cbegin(); it != helperFds.cend(); ++it)
        if (const QString id = Identity(helper, it.key()); it.key() > 2 && !id.isEmpty() && players.contains(id))
            shared << QStringLiteral("%1 -> %2").arg(it.key()).arg(it.value());
    EXPECT_TRUE(shared.isEmpty()) << "the helper holds what the player holds:\n" << shared.join(u'\n').toStdString();

    ::kill(pid_t(player), SIGTERM);
    EXPECT_EQ(tPlaynorRig::WaitExit(player, 15000), 0);
    for (qint64 left : rig.RunningHere(QStringLiteral("Feedorn")))
        platform::StopProcess(left, 2000);
    rig.StopPlayers();
}

}  // namespace
