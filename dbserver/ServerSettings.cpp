#include "dbserver/ServerSettings.h"

#include "platform/settings/IniFile.h"
#include "platform/settings/PasswordHash.h"
#include "platform/settings/SettingsProblems.h"
#include "platform/files/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <arpa/inet.h>

#include <climits>
#include <cstdio>

namespace dbserver {

namespace {
const QString kServer = QStringLiteral("Server");
const QString kAccounts = QStringLiteral("Accounts");
}  // namespace

bool IsLoopbackAddress(const QString& address)
{
    in_addr parsed{};
    return ::inet_pton(AF_INET, address.trimmed().toLatin1().constData(), &parsed) == 1 &&
           (ntohl(parsed.s_addr) >> 24) == 127;
}

bool ServedToPeer(const QByteArray& storedPassword, const QString& peerAddress)
{
    return !storedPassword.isEmpty() || IsLoopbackAddress(peerAddress);
}

ServerSettings LoadServerSettings(const QString& iniPath)
{
    ServerSettings s;
    platform::IniFile ini(iniPath);
    ini.KeepPrivate();
    if (!QFileInfo::exists(iniPath)) {
        // The defaults, written out for a person to change; the server runs on them either way.
        ini.BeginUpdate();
        ini.WriteInteger(kServer, QStringLiteral("Port"), s.port);
        ini.WriteString(kServer, QStringLiteral("ListenAddress"), s.listenAddress);
        ini.WriteString(kServer, QStringLiteral("DataFolder"), QStringLiteral("data"));
        ini.WriteInteger(kServer, QStringLiteral("IdleTimeout"), s.idleTimeoutMs / 1000);
        ini.WriteInteger(kServer, QStringLiteral("StatementTimeout"), s.statementTimeoutMs / 1000);
        ini.WriteString(kAccounts, QStringLiteral("root"), QString());
        if (!ini.EndUpdate())
            std::fprintf(stderr, "vlndb: the default settings file could not be written; its defaults are used: %s\n",
                         qPrintable(ini.LastError()));
    }
    const int port = ini.ReadInteger(kServer, QStringLiteral("Port"), s.port);
    if (port >= 0 && port <= 65535)
        s.port = static_cast<quint16>(port);
    s.listenAddress = ini.ReadString(kServer, QStringLiteral("ListenAddress"), s.listenAddress);
    QString data = ini.ReadString(kServer, QStringLiteral("DataFolder"), QStringLiteral("data"));
    if (QDir::isRelativePath(data))
        data = platform::ExeFolder() + data;
    s.dataFolder = QDir::cleanPath(data);
    s.maxBlockBytes = qBound<qint64>(qint64(1024), ini.ReadInteger(kServer, QStringLiteral("MaxStatementBytes"),
                                                           static_cast<int>(s.maxBlockBytes)),
                                     qint64(1) << 30);
    s.maxStatementMemory = qBound<qint64>(s.maxBlockBytes,
                                          ini.ReadInteger(kServer, QStringLiteral("MaxStatementMemory"),
                                                          static_cast<int>(s.maxStatementMemory)),
                                          qint64(INT_MAX));
    s.maxReplyBytes = qBound<qint64>(qint64(1024), ini.ReadInteger(kServer, QStringLiteral("MaxReplyBytes"),
                                                           static_cast<int>(s.maxReplyBytes)),
                                     qint64(1) << 30);
    // In seconds, as database servers count it; 0 keeps idle clients for ever.
    s.idleTimeoutMs = qBound(0, ini.ReadInteger(kServer, QStringLiteral("IdleTimeout"), s.idleTimeoutMs / 1000),
                             2000000) * 1000;
    s.maxReplyMemory = qBound<qint64>(qint64(1024 * 1024), ini.ReadInteger(kServer, QStringLiteral("MaxReplyMemory"),
                                                                    static_cast<int>(s.maxReplyMemory)),
                                      qint64(INT_MAX));
    s.writeTimeoutMs = qBound(1, ini.ReadInteger(kServer, QStringLiteral("WriteTimeout"), s.writeTimeoutMs / 1000),
                              2000000) * 1000;
    s.statementTimeoutMs = qBound(0, ini.ReadInteger(kServer, QStringLiteral("StatementTimeout"),
                                                     s.statementTimeoutMs / 1000),
                                  2000000) * 1000;
    s.maxLogBytes = qBound<qint64>(qint64(4096), ini.ReadInteger(kServer, QStringLiteral("MaxLogBytes"),
                                                                 static_cast<int>(s.maxLogBytes)),
                                   qint64(INT_MAX));
    s.loginTimeoutMs = qMax(100, ini.ReadInteger(kServer, QStringLiteral("LoginTimeout"), s.loginTimeoutMs));
    s.busyTimeoutMs = qMax(0, ini.ReadInteger(kServer, QStringLiteral("BusyTimeout"), s.busyTimeoutMs));
    s.maxConnections = qMax(0, ini.ReadInteger(kServer, QStringLiteral("MaxConnections"), s.maxConnections));
    s.maxLoginsWaiting = qMax(0, ini.ReadInteger(kServer, QStringLiteral("MaxLoginsWaiting"), s.maxLoginsWaiting));
    s.maxLoginsWaitingPerAddress =
        qMax(0, ini.ReadInteger(kServer, QStringLiteral("MaxLoginsWaitingPerAddress"), s.maxLoginsWaitingPerAddress));
    s.debugLog = ini.ReadInteger(kServer, QStringLiteral("LogLevel"), 0) >= 3;
    if (!ini.ReadSections().contains(kAccounts, Qt::CaseInsensitive)) {
        // A file that lost its accounts (damaged, cut short) leaves the server with the account
        // it is documented to have, as when it has no file, so that its clients log in again.
        // That account has no password: it is served to this machine only.
        s.accounts.insert(QByteArrayLiteral("root"), QByteArray());
        if (!IsLoopbackAddress(s.listenAddress))
            s.listenAddress = QStringLiteral("127.0.0.1");
        // A file that could not be read at all has been told already, in one line that says the
        // built-in settings serve; this is told only of a file read that lacks its accounts.
        if (ini.ReadProblem().isEmpty())
            platform::ReportSettingsProblem(iniPath, QStringLiteral("it has no [Accounts] section: the built-in account "
                                                                    "\"root\" with an empty password serves, on %1 only")
                                                         .arg(s.listenAddress));
        return s;
    }
    for (const QString& user : ini.ReadSection(kAccounts))
        s.accounts.insert(user.toUtf8(), ini.ReadString(kAccounts, user, QString()).toUtf8());
    return s;
}

void FitPlacesToDescriptors(ServerSettings& s, qint64 descriptorLimit)
{
    // Logged-in places and their share for log-ins (which may hold three times their share for
    // a moment) together within what the limit leaves past the server's own files, a socket each.
    qint64 fit = 1000000;
    if (descriptorLimit > 0) {
        const qint64 sockets = descriptorLimit - kServerOwnDescriptors;
        fit = sockets * 10 / 13;
        if (fit + 3 * qMax<qint64>(4, fit / 10) > sockets)
            fit = sockets - 3 * 4;  // the log-ins' share is its smallest
        fit = qMax<qint64>(11, fit);
    }
    s.maxConnections = static_cast<int>(s.maxConnections > 0 ? qMin<qint64>(s.maxConnections, fit) : fit);
    const int share = qMax(4, s.maxConnections / 10);
    s.maxLoginsWaiting = s.maxLoginsWaiting > 0 ? qMin(s.maxLoginsWaiting, share) : share;
    const int fromOne = qMax(2, s.maxLoginsWaiting / 4);
    s.maxLoginsWaitingPerAddress =
        qMin(s.maxLoginsWaiting, s.maxLoginsWaitingPerAddress > 0 ? s.maxLoginsWaitingPerAddress : fromOne);
}

QByteArray HashPassword(const QByteArray& password)
{
    if (password.isEmpty())
        return {};
    return platform::HashPassword(QString::fromUtf8(password)).toUtf8();
}

bool CheckPassword(const QByteArray& stored, const QByteArray& given)
{
    // An account without a stored hash has the empty password.
    if (stored.isEmpty())
        return given.isEmpty();
    return platform::CheckPasswordHash(QString::fromUtf8(stored), QString::fromUtf8(given));
}

bool SetAccountPassword(const QString& iniPath, const QByteArray& user, const QByteArray& password)
{
    const QByteArray hash = HashPassword(password);
    if (!password.isEmpty() && hash.isEmpty())
        return false;
    platform::IniFile ini(iniPath);
    ini.KeepPrivate();
    ini.WriteString(kAccounts, QString::fromUtf8(user), QString::fromUtf8(hash));
    return ini.ReadString(kAccounts, QString::fromUtf8(user), QStringLiteral("-")) == QString::fromUtf8(hash);
}

}  // namespace dbserver
