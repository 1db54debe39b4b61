#include "platform/process/Services.h"

#include "platform/process/CommandLine.h"
#include "platform/process/Process.h"
#include "platform/settings/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <unistd.h>

namespace platform {

namespace {

thread_local QString t_lastError;

const QString kImagePath = QStringLiteral("ImagePath");
const QString kProcessId = QStringLiteral("ProcessId");
const QString kIdentity = QStringLiteral("ProcessIdentity");
const QString kStatus = QStringLiteral("Status");
const QString kStartToken = QStringLiteral("StartToken");

// What Start hands the service's process, so that it (and only the process of this start) can
// report that it serves.
constexpr char kServiceNameVariable[] = "VORLANE_SERVICE";
constexpr char kStartTokenVariable[] = "VORLANE_SERVICE_START";

QString keyOf(const QString& name)
{
    return QStringLiteral("\\SYSTEM\\CurrentControlSet\\Services\\") + name;
}

// Opens the service's key; false (with the error set) when the name is not a registered service.
bool openService(Registry& reg, const QString& name)
{
    if (name.isEmpty() || name.contains(u'\\') || !reg.OpenKey(keyOf(name), false) || !reg.ValueExists(kImagePath)) {
        t_lastError = QStringLiteral("The specified service does not exist as an installed service.");
        return false;
    }
    return true;
}

// The recorded process when it still runs (and is the one recorded, not a later one with its id).
qint64 livePid(const Registry& reg)
{
    const qint64 pid = reg.ReadInteger(kProcessId);
    if (pid <= 0 || !IsProcessRunning(pid))
        return 0;
    // Every start records the id with its process's identity; an id without one proves nothing,
    // since the process may have ended before it was read and the id been given to another.
    const QString identity = reg.ReadString(kIdentity);
    if (identity.isEmpty() || identity != ProcessIdentity(pid))
        return 0;
    return pid;
}

// The registry folder, made absolute and resolved, that a process's environment gives it (as
// RegistryFolder() reads its own).
QString registryFolderOf(qint64 pid)
{
    QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!environ.open(QIODevice::ReadOnly))
        return {};
    QString registry, config, home;
    for (const QByteArray& entry : environ.readAll().split('\0')) {
        if (entry.startsWith("VORLANE_REGISTRY="))
            registry = QFile::decodeName(entry.mid(17));
        else if (entry.startsWith("XDG_CONFIG_HOME="))
            config = QFile::decodeName(entry.mid(16));
        else if (entry.startsWith("HOME="))
            home = QFile::decodeName(entry.mid(5));
    }
    if (registry.isEmpty())
        registry = (config.isEmpty() ? home + QStringLiteral("/.config") : config) + QStringLiteral("/vorlane/registry");
    const QString cwd = QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(pid));
    const QString absolute = QDir::cleanPath(QDir(cwd).absoluteFilePath(registry));
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    return canonical.isEmpty() ? absolute : canonical;
}

// A process of the service's program that works with this registry (the one table of services
// it would record itself in) and that no start of the service recorded: one started by hand, or
// by a start whose record could not be written. 0 when there is none.
qint64 unrecordedPid(const QString& program)
{
    const QString wanted = QFileInfo(program).canonicalFilePath();
    if (wanted.isEmpty())
        return 0;
    QString ours = QDir::cleanPath(QDir::current().absoluteFilePath(RegistryFolder()));
    if (const QString canonical = QFileInfo(ours).canonicalFilePath(); !canonical.isEmpty())
        ours = canonical;
    for (const ProcessEntry& p : ListProcesses()) {
        if (p.pid == qint64(::getpid()) || p.exePath != wanted)
            continue;
        if (registryFolderOf(p.pid) == ours)
            return p.pid;
    }
    return 0;
}

void clearProcess(Registry& reg)
{
    reg.WriteInteger(kProcessId, 0);
    reg.WriteString(kIdentity, QString());
    reg.WriteString(kStartToken, QString());  // nothing left of that start can report it running
    reg.WriteInteger(kStatus, int(ServiceState::Stopped));
}

}  // namespace

bool RegisterService(const QString& name, const QString& program, const QStringList& arguments)
{
    t_lastError.clear();
    if (name.isEmpty() || name.contains(u'\\') || program.isEmpty()) {
        t_lastError = QStringLiteral("The name or program of the service is invalid.");
        return false;
    }
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(keyOf(name), true)) {
        t_lastError = reg.LastError();
        return false;
    }
    reg.WriteString(kImagePath, JoinCommandLine(QStringList{program} + arguments));
    if (!reg.ValueExists(kStatus))
        reg.WriteInteger(kStatus, int(ServiceState::Stopped));
    t_lastError = reg.LastError();
    return t_lastError.isEmpty();
}

bool Services::Start(const QString& name)
{
    t_lastError.clear();
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    if (!openService(reg, name))
        return false;
    if (livePid(reg)) {
        t_lastError = QStringLiteral("An instance of the service is already running.");
        return false;
    }
    const QStringList command = SplitCommandLine(reg.ReadString(kImagePath));
    if (command.isEmpty()) {
        t_lastError = QStringLiteral("The service has no command line.");
        return false;
    }
    // Its program may run without this table knowing it: started by hand, or with a table that
    // could not be written. A second one would only fight it for its port and its files.
    if (unrecordedPid(command.front())) {
        t_lastError = QStringLiteral("An instance of the service is already running.");
        return false;
    }
    StartInfo info;
    info.program = command.front();
    info.arguments = command.mid(1);
    const QFileInfo exe(info.program);
    if (exe.isAbsolute())
        info.workingFolder = exe.absolutePath();
    info.newSession = true;  // it outlives the program that started it
    // Each start has its own token: a process of an earlier start cannot report this one running.
    // Everything is written before the process runs, since it may report at once.
    const QString token = QString::number(QRandomGenerator::system()->generate64(), 16);
    info.extraEnvironment.insert(QLatin1String(kServiceNameVariable), name);
    info.extraEnvironment.insert(QLatin1String(kStartTokenVariable), token);
    reg.WriteInteger(kProcessId, 0);
    reg.WriteString(kIdentity, QString());
    reg.WriteString(kStartToken, token);
    reg.WriteInteger(kStatus, int(ServiceState::StartPending));
    const qint64 pid = StartProcess(info);
    if (!pid) {
        clearProcess(reg);
        t_lastError = QStringLiteral("The service could not be started: %1 did not run.").arg(info.program);
        return false;
    }
    const QString identity = ProcessIdentity(pid);
    if (identity.isEmpty()) {
        // It ran and has already ended (and been reaped): the service is stopped, and no later
        // process that is given the id can pass for it.
        clearProcess(reg);
        return true;
    }
    reg.WriteInteger(kProcessId, int(pid));
    reg.WriteString(kIdentity, identity);
    return true;
}

bool Services::ReportRunning()
{
    t_lastError.clear();
    const QString name = qEnvironmentVariable(kServiceNameVariable);
    const QString token = qEnvironmentVariable(kStartTokenVariable);
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    if (name.isEmpty() || token.isEmpty() || !openService(reg, name) || reg.ReadString(kStartToken) != token) {
        t_lastError = QStringLiteral("This process was not started as a service.");
        return false;
    }
    // A stop that has begun wins over a late report.
    if (reg.ReadInteger(kStatus) == int(ServiceState::StartPending))
        reg.WriteInteger(kStatus, int(ServiceState::Running));
    t_lastError = reg.LastError();
    return t_lastError.isEmpty();
}

bool Services::Stop(const QString& name, int timeoutMs)
{
    t_lastError.clear();
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    if (!openService(reg, name))
        return false;
    const qint64 pid = livePid(reg);
    if (!pid) {
        clearProcess(reg);
        t_lastError = QStringLiteral("The service has not been started.");
        return false;
    }
    reg.WriteInteger(kStatus, int(ServiceState::StopPending));
    const bool stopped = StopProcess(pid, timeoutMs);
    if (!stopped) {
        t_lastError = QStringLiteral("The service did not stop.");
        return false;
    }
    clearProcess(reg);
    return true;
}

ServiceState Services::Query(const QString& name)
{
    t_lastError.clear();
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    if (!openService(reg, name))
        return ServiceState::NotInstalled;
    if (!livePid(reg))
        return ServiceState::Stopped;
    switch (reg.ReadInteger(kStatus)) {
    case int(ServiceState::StopPending): return ServiceState::StopPending;
    case int(ServiceState::Running): return ServiceState::Running;
    default: return ServiceState::StartPending;
    }
}

qint64 Services::ProcessId(const QString& name)
{
    t_lastError.clear();
    Registry reg(RootKey::HKEY_LOCAL_MACHINE);
    if (!openService(reg, name))
        return 0;
    return livePid(reg);
}

QString Services::LastError()
{
    return t_lastError;
}

}  // namespace platform
