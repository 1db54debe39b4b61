#include "testsupport/servers/VlndbServer.h"

#include "testsupport/env/TestEnv.h"

#include "platform/settings/IniFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <sys/resource.h>

namespace testsupport {

VlndbServer::VlndbServer() : home_(MakeTempFolder(QStringLiteral("vlndb"))) {}

VlndbServer::~VlndbServer()
{
    Stop();
}

bool VlndbServer::Start(quint16 port)
{
    Stop();
    const QString portFile = home_ + QStringLiteral("/port");
    QFile::remove(portFile);
    process_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORLANE_HOME"), home_);
    process_->setProcessEnvironment(env);
    process_->setProcessChannelMode(QProcess::ForwardedChannels);
    if (descriptorLimit_ > 0) {
        const rlim_t limit = rlim_t(descriptorLimit_);
        process_->setChildProcessModifier([limit] {
            const rlimit files{limit, limit};
            ::setrlimit(RLIMIT_NOFILE, &files);
        });
    }
    process_->start(BinFolder() + QStringLiteral("/vlndb"),
                    {QStringLiteral("--port"), QString::number(port), QStringLiteral("--data"), DataFolder(),
                     QStringLiteral("--port-file"), portFile});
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

bool VlndbServer::StartOnStandardPort(int waitMs)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        if (Start(3307))
            return true;
        if (waited.elapsed() >= waitMs)
            return false;
        QThread::sleep(1);
    }
}

void VlndbServer::Kill()
{
    if (!process_)
        return;
    process_->kill();
    process_->waitForFinished(5000);
    process_.reset();
}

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
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VORLANE_HOME"), home_);
    p.setProcessEnvironment(env);
    p.start(BinFolder() + QStringLiteral("/vlndb"), {QStringLiteral("--set-password"), user});
    if (!p.waitForStarted(5000))
        return false;
    p.write(password.toUtf8() + '\n');
    p.closeWriteChannel();
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool VlndbServer::Running() const
{
    return process_ && process_->state() == QProcess::Running;
}

qint64 VlndbServer::ProcessId() const
{
    return Running() ? process_->processId() : 0;
}

QString VlndbServer::LogText() const
{
    QString text;
    const QDir logs(home_ + QStringLiteral("/logs"));
    for (const QString& name : logs.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
        QFile f(logs.filePath(name));
        if (f.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(f.readAll());
    }
    return text;
}

}  // namespace testsupport
