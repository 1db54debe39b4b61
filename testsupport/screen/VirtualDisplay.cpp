#include "testsupport/screen/VirtualDisplay.h"

#include "testsupport/env/TestEnv.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <csignal>
#include <cstddef>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Why the display number is chosen here rather than by the server (-displayfd): a server that picks
// its own number takes the lowest one free in its network namespace and leaves no lock file. Its
// abstract socket belongs to that namespace, but the socket file in /tmp/.X11-unix and the keymap
// it compiles (server-<number>.xkm) are the whole machine's. Tests run under `unshare -n` (for port
// 3307) beside tests of other namespaces then got servers of the same number: each unlinked the
// other's socket file, and both wrote one keymap file at once, which ends one of them at start or at
// a reset ("Failed to compile keymap"). A client of the server gone falls back to the socket file
// and reaches the other namespace's server, or waits there for ever. A number given on the command
// line takes the lock file /tmp/.X<n>-lock, which every server started so checks in any namespace.
constexpr int kFirstNumber = 1000;  // far above the numbers that servers picking their own take
constexpr int kNumbers = 30000;
constexpr int kAttempts = 20;

QString LockFile(int n)
{
    return QStringLiteral("/tmp/.X%1-lock").arg(n);
}

QString SocketFile(int n)
{
    return QStringLiteral("/tmp/.X11-unix/X%1").arg(n);
}

// The process the lock file of display n names; 0 without one.
qint64 LockHolder(int n)
{
    QFile lock(LockFile(n));
    return lock.open(QIODevice::ReadOnly) ? lock.readAll().trimmed().toLongLong() : 0;
}

// Whether display n takes connections at its abstract socket in this namespace, where clients
// look first.
bool Listening(int n)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = SocketFile(n).toLatin1();
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));  // abstract: a leading 0
    const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + size_t(name.size()));
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

bool tVirtualDisplay::Start(int width, int height)
{
    Stop();
    display_.clear();
    folder_ = testsupport::MakeTempFolder(QStringLiteral("xvfb"));
    server_.setProgram(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
    // What the server says goes to the test's output (nothing, unless something is wrong).
    server_.setStandardOutputFile(QProcess::nullDevice());
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server ends with the test, even when the test is killed at its time limit.
    server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Tests starting at the same moment start at different numbers.
    int n = kFirstNumber + int(QRandomGenerator::global()->bounded(kNumbers));
    for (int attempt = 0; attempt < kAttempts; ++attempt, n = kFirstNumber + (n - kFirstNumber + 1) % kNumbers) {
        // A lock file or a socket file means a server of this number lives somewhere (a server that
        // picked its own number leaves only its socket file), or died without clearing up.
        if (QFileInfo::exists(LockFile(n)) || QFileInfo::exists(SocketFile(n)))
            continue;
        server_.setArguments({QStringLiteral(":%1").arg(n), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("%1x%2x24").arg(width).arg(height), QStringLiteral("-fbdir"), folder_,
                              QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        server_.start();
        if (!server_.waitForStarted(10000))
            return false;
        QElapsedTimer waited;
        waited.start();
        // Up once it holds the lock and takes connections; a server that finds the number taken
        // (another's lock, or its socket in this namespace) ends at once, and the next one is tried.
        while (server_.state() == QProcess::Running && waited.elapsed() < 30000) {
            if (LockHolder(n) == server_.processId() && Listening(n)) {
                display_ = QStringLiteral(":%1").arg(n);
                return true;
            }
            server_.waitForFinished(50);
        }
        if (server_.state() != QProcess::NotRunning) {
            Stop();
            return false;
        }
    }
    return false;
}

void tVirtualDisplay::Stop()
{
    screenFile_.close();
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(3000)) {
            server_.kill();
            server_.waitForFinished(3000);
        }
    }
}

}  // namespace testsupport
