#include "testsupport/env/ProgramWatch.h"

#include "testsupport/env/TestEnv.h"

#include <QFile>

#include <cstdio>

namespace testsupport {

namespace {

// What a failure quotes of the program's standard error: its end.
constexpr qint64 kQuoted = 4000;

}  // namespace

tProgramWatch::tProgramWatch(QProcess& process, QString name)
    : process_(process), name_(std::move(name)),
      errorFile_(MakeTempFolder(QStringLiteral("stderr")) + QStringLiteral("/") + name_ + QStringLiteral(".txt"))
{
    process_.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process_.setStandardErrorFile(errorFile_);
}

tProgramWatch::~tProgramWatch()
{
    guard_.reset();
    QFile file(errorFile_);
    if (file.open(QIODevice::ReadOnly) && file.size() > 0) {
        const QByteArray all = file.readAll();
        std::fprintf(stderr, "-- %s's standard error:\n", qPrintable(name_));
        std::fwrite(all.constData(), 1, size_t(all.size()), stderr);
        std::fflush(stderr);
    }
}

QString tProgramWatch::StandardErrorTail() const
{
    QFile file(errorFile_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() > kQuoted)
        file.seek(file.size() - kQuoted);
    return QString::fromLocal8Bit(file.readAll()).trimmed();
}

void tProgramWatch::Arm()
{
    const qint64 pid = process_.processId();
    if (pid <= 0)
        return;
    guard_ = std::make_unique<tWaitGuard>([this, pid] {
        if (!ProcessEnded(pid))
            return QString();
        // Reaped, so that its exit is known. A program that closes as it should (the test clicked
        // its OK) ends with 0; one that cannot reach its display aborts.
        process_.waitForFinished(5000);
        if (process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0)
            return QString();
        const QString exit = process_.exitStatus() == QProcess::CrashExit
                                 ? QStringLiteral("crashed")
                                 : QStringLiteral("ended (exit code %1)").arg(process_.exitCode());
        const QString said = StandardErrorTail();
        return QStringLiteral("%1 %2 while the test waited on it; its standard error: %3")
            .arg(name_, exit, said.isEmpty() ? QStringLiteral("(nothing)") : said);
    }, tWaitGuard::Tell::Output);
}

}  // namespace testsupport
