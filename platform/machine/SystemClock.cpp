/*
 * Tries clock_settime first and, when that is refused, runs timedatectl and waits for its exit
 * code. The error text stays empty on success and otherwise holds the most specific reason at
 * hand.
 */
#include "platform/machine/SystemClock.h"

#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace platform {

bool SetSystemClock(const QDateTime& utc, QString& error)
{
    error.clear();
    if (!utc.isValid()) {
        error = QStringLiteral("no valid time was given");
        return false;
    }
    const qint64 ms = utc.toMSecsSinceEpoch();
    timespec when{};
    when.tv_sec = time_t(ms / 1000);
    // 1500 ms becomes 1 s and 500000000 ns.
    when.tv_nsec = long(ms % 1000) * 1000000L;
    if (clock_settime(CLOCK_REALTIME, &when) == 0)
        return true;
    // Taken at once, since later calls may overwrite errno.
    const QString direct = QString::fromLocal8Bit(std::strerror(errno));

    // The time service decides by its own policy; it is never allowed to ask for a password here.
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("timedatectl"));
    if (tool.isEmpty()) {
        error = direct;
        return false;
    }
    QProcess process;
    // The @ form counts seconds since the epoch, so the local time zone plays no part; the
    // milliseconds are dropped on this path.
    process.start(tool, {QStringLiteral("--no-ask-password"), QStringLiteral("set-time"),
                         QStringLiteral("@") + QString::number(ms / 1000)});
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(2000);
        error = QStringLiteral("the time service did not answer");
        return false;
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (error.isEmpty())
        error = direct;
    return false;
}

}  // namespace platform
