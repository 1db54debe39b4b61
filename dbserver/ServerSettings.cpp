#include "dbserver/ServerSettings.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

#include <crypt.h>

#include <cstring>

namespace dbserver {

namespace {
const QString kServer = QStringLiteral("Server");
const QString kAccounts = QStringLiteral("Accounts");
}  // namespace

ServerSettings LoadServerSettings(const QString& iniPath)
{
    ServerSettings s;
    platform::IniFile ini(iniPath);
    if (!QFileInfo::exists(iniPath)) {
        ini.WriteInteger(kServer, QStringLiteral("Port"), s.port);
        ini.WriteString(kServer, QStringLiteral("ListenAddress"), s.listenAddress);
        ini.WriteString(kServer, QStringLiteral("DataFolder"), QStringLiteral("data"));
        ini.WriteString(kAccounts, QStringLiteral("root"), QString());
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
    s.loginTimeoutMs = qMax(100, ini.ReadInteger(kServer, QStringLiteral("LoginTimeout"), s.loginTimeoutMs));
    s.busyTimeoutMs = qMax(0, ini.ReadInteger(kServer, QStringLiteral("BusyTimeout"), s.busyTimeoutMs));
    s.maxConnections = qMax(1, ini.ReadInteger(kServer, QStringLiteral("MaxConnections"), s.maxConnections));
    s.debugLog = ini.ReadInteger(kServer, QStringLiteral("LogLevel"), 0) >= 3;
    for (const QString& user : ini.ReadSection(kAccounts))
        s.accounts.insert(user.toUtf8(), ini.ReadString(kAccounts, user, QString()).toUtf8());
    return s;
}

QByteArray HashPassword(const QByteArray& password)
{
    if (password.isEmpty())
        return {};
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt))
        return {};
    crypt_data data;
    std::memset(&data, 0, sizeof data);
    const char* hash = crypt_r(password.constData(), salt, &data);
    return hash && hash[0] != '*' ? QByteArray(hash) : QByteArray();
}

bool CheckPassword(const QByteArray& stored, const QByteArray& given)
{
    if (stored.isEmpty())
        return given.isEmpty();
    if (given.contains('\0'))
        return false;
    crypt_data data;
    std::memset(&data, 0, sizeof data);
    const char* hash = crypt_r(given.constData(), stored.constData(), &data);
    if (!hash || hash[0] == '*')
        return false;
    const size_t len = std::strlen(hash);
    if (len != size_t(stored.size()))
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < len; ++i)
        diff |= static_cast<unsigned char>(hash[i] ^ stored[qsizetype(i)]);
    return diff == 0;
}

bool SetAccountPassword(const QString& iniPath, const QByteArray& user, const QByteArray& password)
{
    const QByteArray hash = HashPassword(password);
    if (!password.isEmpty() && hash.isEmpty())
        return false;
    platform::IniFile ini(iniPath);
    ini.WriteString(kAccounts, QString::fromUtf8(user), QString::fromUtf8(hash));
    return ini.ReadString(kAccounts, QString::fromUtf8(user), QStringLiteral("-")) == QString::fromUtf8(hash);
}

}  // namespace dbserver
