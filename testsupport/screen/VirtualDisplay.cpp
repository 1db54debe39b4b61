#include "testsupport/screen/VirtualDisplay.h"

#include "testsupport/env/TestEnv.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <csignal>

#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Why the display number is chosen here rather than by the server alone: a server that picks its own
// number (-displayfd without one) takes the lowest one free in its network namespace and leaves no
// lock file. Its abstract socket belongs to that namespace, but the socket file in /tmp/.X11-unix and
// the keymap it compiles (server-<number>.xkm) are the whole machine's. Tests run under `unshare -n`
// (for port 3307) beside tests of other namespaces then got servers of the same number: each unlinked
// the other's socket file, and both wrote one keymap file at once, which ends one of them at start or
// at a reset ("Failed to compile keymap"). A client of the server gone falls back to the socket file
// and reaches the other namespace's server, or waits there for ever.
// So each display takes its number with the X lock file /tmp/.X<n>-lock, made whole or not at all,
// which every display of the tests (and every X server given a number without -displayfd) honours in
// any namespace; the server is given that number and still says on descriptor 1 when it is ready.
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

// Takes display n for this process with its lock file, as an X server takes it (its process id in
// ten characters and a line end); false when another holds it.
bool TakeNumber(int n)
{
    const QByteArray path = QFile::encodeName(LockFile(n));
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
    if (fd < 0)
        return false;
    const QByteArray pid = QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n';
    const bool written = ::write(fd, pid.constData(), size_t(pid.size())) == pid.size();
    ::close(fd);
    if (!written)
        ::unlink(path.constData());
    return written;
}

}  // namespace

bool tVirtualDisplay::Start(int width, int height)
{
    Stop();
    display_.clear();
    folder_ = testsupport::MakeTempFolder(QStringLiteral("xvfb"));
    server_.setProgram(QStandardPaths::findExecutable(QStringLiteral("Xvfb")));
    // The server says on its output when it is ready; its messages go to the test's output
    // (nothing, unless something is wrong).
    server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server ends with the test, even when the test is killed at its time limit.
    server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // Tests starting at the same moment start at different numbers.
    int n = kFirstNumber + int(QRandomGenerator::global()->bounded(kNumbers));
    for (int attempt = 0; attempt < kAttempts; ++attempt, n = kFirstNumber + (n - kFirstNumber + 1) % kNumbers) {
        // A socket file means a server of this number lives somewhere (a server that picked its
        // own number leaves no lock), or died without clearing up.
        if (QFileInfo::exists(SocketFile(n)) || !TakeNumber(n))
            continue;
        lockFile_ = LockFile(n);
        server_.setArguments({QStringLiteral(":%1").arg(n), QStringLiteral("-displayfd"), QStringLiteral("1"),
                              QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(width).arg(height),
                              QStringLiteral("-fbdir"), folder_, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                              // A server resets when its last client leaves (a program of the test,
                              // or one xdotool call between two), and a client that connects while
                              // it resets is dropped with the rest: the next program of the test
                              // "could not connect to display" though the server runs on.
                              QStringLiteral("-noreset")});
        server_.start();
        if (!server_.waitForStarted(10000)) {
            Stop();
            return false;
        }
        // The number comes once the server takes connections; a server that cannot listen there
        // (its socket taken in this namespace) ends, and the next number is tried.
        QByteArray said;
        QElapsedTimer waited;
        waited.start();
        while (!said.contains('\n') && server_.state() == QProcess::Running && waited.elapsed() < 30000) {
            server_.waitForReadyRead(200);
            said += server_.readAllStandardOutput();
        }
        said += server_.readAllStandardOutput();
        if (said.contains('\n') && said.trimmed() == QByteArray::number(n)) {
            display_ = QStringLiteral(":%1").arg(n);
            const qint64 pid = server_.processId();
            guard_ = std::make_unique<tWaitGuard>([this, pid] {
                if (!ProcessEnded(pid))
                    return QString();
                return QStringLiteral("the virtual display %1 has gone: its X server (process %2) has ended, so "
                                      "no program of the test can draw or be reached there any more")
                    .arg(display_)
                    .arg(pid);
            });
            return true;
        }
        const bool ended = server_.state() == QProcess::NotRunning;
        Stop();
        if (!ended)
            return false;
    }
    return false;
}

void tVirtualDisplay::Stop()
{
    // Ending it here is meant.
    guard_.reset();
    screenFile_.close();
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(3000)) {
            server_.kill();
            server_.waitForFinished(3000);
        }
    }
    // The number is free again once its server has gone.
    if (!lockFile_.isEmpty())
        QFile::remove(lockFile_);
    lockFile_.clear();
}

}  // namespace testsupport
