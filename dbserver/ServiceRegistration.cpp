/*
 * Joins a program and its arguments into one command line, quoting part by part, and brings the
 * service's registry value in line with it.
 */
#include "dbserver/ServiceRegistration.h"

#include "platform/Registry.h"

namespace dbserver {

namespace {

QString Quote(const QString& part)
{
    // An empty part must not pass here: quoted as "" it keeps its place, where bare it would leave
    // only a blank in the joined line.
    if (!part.isEmpty() && !part.contains(u' ') && !part.contains(u'\t') && !part.contains(u'"'))
        return part;
    QString escaped = part;
    escaped.replace(QStringLiteral("\""), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

}  // namespace

QString JoinCommandLine(const QString& program, const QStringList& arguments)
{
    QStringList parts{Quote(program)};
    for (const QString& a : arguments)
        parts << Quote(a);
    return parts.join(u' ');
}

bool RegisterService(const QString& program, const QStringList& arguments)
{
    const QString commandLine = JoinCommandLine(program, arguments);
    platform::Registry reg(platform::RootKey::HKEY_LOCAL_MACHINE);
    if (!reg.OpenKey(QStringLiteral("SYSTEM\\CurrentControlSet\\Services\\") + QLatin1String(kServiceName), true))
        return false;
    // Compares the exact text, so a difference in quoting alone also leads to a write.
    if (reg.ReadString(QStringLiteral("ImagePath")) == commandLine)
        return true;
    reg.WriteString(QStringLiteral("ImagePath"), commandLine);
    return reg.LastError().isEmpty();
}

}  // namespace dbserver
