/*
 * Runs the vlndb program as a child process with a home folder of its own, and lets tests set the
 * conditions it starts under. Limits, a full data disk or a separate network must be chosen before
 * Start, which applies them and learns the port from a file the server writes. Stop and Kill drop
 * the process but keep the home folder's path, so a later Start uses the same data folder.
 * StartOnStandardPort repeats Start on a fixed port and uses PortHolder to tell a taken port from
 * a server that fails by itself.
 */
#include "testsupport/servers/VlndbServer.h"

#include "testsupport/env/TestEnv.h"

#include "platform/settings/IniFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <thread>

namespace testsupport {

namespace {

// The program listening on 127.0.0.1 (or any address) at port, as "pid N (command line)"; empty
// when nothing of this network namespace listens there. Read from /proc: the socket's inode in the
// kernel's table, then the process holding a descriptor of that inode.
QString PortHolder(quint16 port)
{
    QByteArray inode;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : f.readAll().split('\n')) {
            // sl local_address rem_address st tx:rx tr:tm retrnsmt uid timeout inode
            const QList<QByteArray> fields = line.simplified().split(' ');
            // The inode is field 9, hence the minimum of ten. The table's heading line drops out
            // here too, as its fourth field is not 0A.
            if (fields.size() < 10 || fields[3] != "0A")  // 0A: listening
                continue;
            bool ok = false;
            const QByteArray local = fields[1];  // address:port, both in hex
            // For example, 0100007F:0CEB gives 0CEB, which is 3307. Taking the last colon serves
            // both the IPv4 and the IPv6 table.
            if (local.mid(local.lastIndexOf(':') + 1).toUInt(&ok, 16) == port && ok) {
                inode = fields[9];
                break;
            }
        }
        if (!inode.isEmpty())
            break;
    }
    if (inode.isEmpty())
        return QString();
    const QByteArray target = "socket:[" + inode + "]";
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Names that are not numbers, such as "self" or "net", convert to 0 and are skipped.
        if (pid.toLongLong() <= 0)
            continue;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        // A socket's descriptor is a link to no existing path, and QDir lists such broken links
        // only with the System filter.
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot)) {
            char link[64] = {};
            const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), link, sizeof link - 1);
            if (n > 0 && QByteArray(link, n) == target) {
                QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
                // The kernel separates the arguments with zero bytes, which become spaces for the
                // message.
                const QByteArray command = cmdline.open(QIODevice::ReadOnly) ? cmdline.readAll().replace('\0', ' ').trimmed() : QByteArray();
                return QStringLiteral("pid %1 (%2)").arg(pid, QString::fromLocal8Bit(command));
            }
        }
    }
    // The descriptors of another user's process cannot normally be read, so the inode is all there
    // is to report.
    return QStringLiteral("a process this test cannot see (socket inode %1)").arg(QString::fromLatin1(inode));
}

}  // namespace

VlndbServer::VlndbServer() : home_(MakeTempFolder(QStringLiteral("vlndb"))) {}

VlndbServer::~VlndbServer()
{
    Stop();
}

// True once the server has reported a port other than 0. After a failure the process may still be
// held in process_; the next Start, Stop or the destructor ends it.
bool VlndbServer::Start(quint16 port)
{
    Stop();
    const QString portFile = home_ + QStringLiteral("/port");
    // A file left by an earlier run would otherwise be read at once and give the old port.
    QFile::remove(portFile);
    process_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORLANE_HOME"), home_);
    process_->setProcessEnvironment(env);
    process_->setProcessChannelMode(QProcess::ForwardedChannels);
    // A limit of 0 leaves the inherited one in place. The modifier runs in the child before the
    // program is executed, and the limits carry over to whatever it executes, including a server
    // started through a shell.
    if (descriptorLimit_ > 0 || fileSizeLimit_ > 0) {
        const rlim_t descriptors = rlim_t(descriptorLimit_);
        const rlim_t bytes = rlim_t(fileSizeLimit_);
        process_->setChildProcessModifier([descriptors, bytes] {
            if (descriptors > 0) {
                const rlimit files{descriptors, descriptors};
                ::setrlimit(RLIMIT_NOFILE, &files);
            }
            if (bytes > 0) {
                const rlimit size{bytes, bytes};
                ::setrlimit(RLIMIT_FSIZE, &size);
            }
        });
    }
    const QStringList arguments{QStringLiteral("--port"), QString::number(port), QStringLiteral("--data"), DataFolder(),
                                QStringLiteral("--port-file"), portFile};
    // The full disk takes precedence: when it is set, wrapper_ is not used.
    if (fullDataDisk_) {
        // A disk of 16 KB over the data folder, filled to the last byte before the server starts.
        QDir().mkpath(DataFolder());
        // The shell receives the data folder as $0 and the server's command as $@. The semicolon
        // after cat lets the script go on when the write fails for lack of space, and exec puts
        // the server in the shell's place, so signals and ProcessId reach the server itself.
        process_->start(QStringLiteral("unshare"),
                        QStringList{QStringLiteral("-rm"), QStringLiteral("sh"), QStringLiteral("-c"),
                                    QStringLiteral("mount -t tmpfs -o size=16k tmpfs \"$0\" || exit 1; "
                                                   "cat /dev/zero > \"$0/fill\" 2>/dev/null; exec \"$@\""),
                                    DataFolder(), BinFolder() + QStringLiteral("/vlndb")} +
                            arguments);
    } else if (!wrapper_.isEmpty()) {
        process_->start(wrapper_.first(), wrapper_.mid(1) + QStringList{BinFolder() + QStringLiteral("/vlndb")} + arguments);
    } else {
        process_->start(BinFolder() + QStringLiteral("/vlndb"), arguments);
    }
    if (!process_->waitForStarted(5000))
        return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        QFile f(portFile);
        if (f.open(QIODevice::ReadOnly)) {
            port_ = static_cast<quint16>(f.readAll().trimmed().toUInt());
            return port_ != 0;
        }
        if (process_->state() == QProcess::NotRunning)
            return false;
        QThread::msleep(5);
    }
    return false;
}

// Tries out whether this system lets the user create the namespaces, so that a test can be told
// beforehand. The disk itself is mounted by the next Start.
bool VlndbServer::UseFullDataDisk()
{
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-rm"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return false;
    fullDataDisk_ = true;
    return true;
}

namespace {

// Brings up the namespace's loopback and a veth pair, the first end holding the address.
QStringList OwnNetworkCommand(const QString& address)
{
    // The address becomes $0, and whatever the caller appends becomes $@: "true" for the probe,
    // the server with its arguments in Start.
    return {QStringLiteral("unshare"), QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("ip link set lo up && ip link add vlntest0 type veth peer name vlntest1 && "
                           "ip addr add \"$0\"/24 dev vlntest0 && ip link set vlntest0 up && ip link set vlntest1 up && "
                           "exec \"$@\""),
            address};
}

}  // namespace

bool VlndbServer::UseOwnNetwork(const QString& address)
{
    // The probe runs the whole setup, so a missing ip tool or a refused right shows here. Its
    // namespace is separate from the server's, so the interface names do not clash.
    QProcess probe;
    const QStringList command = OwnNetworkCommand(address);
    probe.start(command.first(), command.mid(1) + QStringList{QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return false;
    wrapper_ = command;
    return true;
}

// Runs work inside the network namespace of the running server and returns after it has ended.
// False means that work was not run.
bool VlndbServer::InServerNetwork(const std::function<void()>& work) const
{
    const qint64 pid = ProcessId();
    if (pid <= 0)
        return false;
    const int ns = ::open(QStringLiteral("/proc/%1/ns/net").arg(pid).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (ns < 0)
        return false;
    // A thread of its own: the namespace it enters is that thread's alone, and ends with it.
    bool entered = false;
    // Joining at once keeps ns and the captured references valid for as long as the thread uses
    // them.
    std::thread([&] {
        entered = ::setns(ns, CLONE_NEWNET) == 0;
        if (entered)
            work();
    }).join();
    ::close(ns);
    return entered;
}

// On failure whyNot holds the reason. mayPassOver becomes true in one case: outside CI, when
// another program kept the port for the whole wait.
bool VlndbServer::StartOnStandardPort(QString& whyNot, bool& mayPassOver)
{
    constexpr quint16 kPort = 3307;
    whyNot.clear();
    mayPassOver = false;
    const bool inCi = !qEnvironmentVariableIsEmpty("VORLANE_CI");
    const bool locked = !qEnvironmentVariableIsEmpty("VORLANE_PORT_3307_LOCK");
    if (inCi && !locked) {
        // Without the lock, ctest may run this test beside another that holds the port.
        whyNot = QStringLiteral("this test takes port 3307 without ctest's lock on it: name it among the "
                                "PORT_3307_TESTS of its folder's CMakeLists.txt");
        return false;
    }
    // Under the lock only a test that has just ended (its server still closing) or a program
    // outside the tests can hold the port.
    const int waitMs = locked ? 30000 : 90000;
    QElapsedTimer waited;
    waited.start();
    int failedOnFreePort = 0;
    for (;;) {
        if (Start(kPort))
            return true;
        const QString holder = PortHolder(kPort);
        // A holder that has just gone may have let the attempt fail: only a few in a row count.
        failedOnFreePort = holder.isEmpty() ? failedOnFreePort + 1 : 0;
        if (failedOnFreePort >= 3) {
            whyNot = QStringLiteral("vlndb did not start on port 3307, which nothing holds");
            return false;
        }
        // Checked after an attempt, so the total wait can exceed waitMs by the length of that
        // attempt.
        if (!holder.isEmpty() && waited.elapsed() >= waitMs) {
            whyNot = QStringLiteral("port 3307 stayed taken for %1 s, by %2").arg(waitMs / 1000).arg(holder);
            mayPassOver = !inCi;
            return false;
        }
        QThread::sleep(1);
    }
}

// Ends the server without letting it shut down, as in a crash; unlike Stop, it sends no request to
// terminate first.
void VlndbServer::Kill()
{
    if (!process_)
        return;
    process_->kill();
    process_->waitForFinished(5000);
    process_.reset();
}

// True when the server ended within 5 seconds of being asked, or when there was none; false when
// the wait failed and the kill followed.
bool VlndbServer::Stop()
{
    if (!process_)
        return true;
    process_->terminate();
    const bool ended = process_->waitForFinished(5000);
    if (!ended) {
        process_->kill();
        process_->waitForFinished(5000);
    }
    process_.reset();
    return ended;
}

void VlndbServer::SetSetting(const QString& section, const QString& key, const QString& value)
{
    platform::IniFile(IniPath()).WriteString(section, key, value);
}

bool VlndbServer::SetPassword(const QString& user, const QString& password)
{
    // Runs the program a second time on the same home folder, independently of process_.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORLANE_HOME"), home_);
    p.setProcessEnvironment(env);
    p.start(BinFolder() + QStringLiteral("/vlndb"), {QStringLiteral("--set-password"), user});
    if (!p.waitForStarted(5000))
        return false;
    // The password goes through standard input, which keeps it out of the process list; closing
    // the channel then tells the program that nothing follows.
    p.write(password.toUtf8() + '\n');
    p.closeWriteChannel();
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool VlndbServer::Running() const
{
    return process_ && process_->state() == QProcess::Running;
}

// 0 stands for no running server, which InServerNetwork takes as its sign to refuse.
qint64 VlndbServer::ProcessId() const
{
    return Running() ? process_->processId() : 0;
}

QString VlndbServer::LogText() const
{
    QString text;
    const QDir logs(home_ + QStringLiteral("/logs"));
    // Joins the files in order of name. A file that cannot be opened is left out, and a missing
    // folder gives an empty text.
    for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile f(logs.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    return text;
}

}  // namespace testsupport
