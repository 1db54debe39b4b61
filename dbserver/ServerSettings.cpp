#include "dbserver/ServerSettings.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <crypt.h>

#include <cstring>

namespace dbserver {

namespace {
const char* kServer = "Server";
const char* kAccounts = "Accounts";
}  // namespace

ServerSettings LoadServerSettings(const QString& iniPath)
{
    ServerSettings s;
    const bool existed = QFileInfo::exists(iniPath);
    QSettings ini(iniPath, QSettings::IniFormat);
    if (!existed) {
        ini.beginGroup(kServer);
        ini.setValue("Port", s.port);
        ini.setValue("ListenAddress", s.listenAddress);
        ini.setValue("DataFolder", "data");
        ini.endGroup();
        ini.beginGroup(kAccounts);
        ini.setValue("root", QString());
        ini.endGroup();
        ini.sync();
    }
    ini.beginGroup(kServer);
    const int port = ini.value("Port", s.port).toInt();
    if (port >= 0 && port <= 65535)
        s.port = static_cast<quint16>(port);
    s.listenAddress = ini.value("ListenAddress", s.listenAddress).toString();
    QString data = ini.value("DataFolder", "data").toString();
    if (QDir::isRelativePath(data))
        data = platform::ExeFolder() + data;
    s.dataFolder = QDir::cleanPath(data);
    s.maxBlockBytes = qBound<qint64>(1024, ini.value("MaxStatementBytes", s.maxBlockBytes).toLongLong(),
                                     qint64(1) << 30);
    s.loginTimeoutMs = qMax(100, ini.value("LoginTimeout", s.loginTimeoutMs).toInt());
    s.busyTimeoutMs = qMax(0, ini.value("BusyTimeout", s.busyTimeoutMs).toInt());
    s.maxConnections = qMax(1, ini.value("MaxConnections", s.maxConnections).toInt());
    s.debugLog = ini.value("LogLevel", 0).toInt() >= 3;
    ini.endGroup();
    ini.beginGroup(kAccounts);
    for (const QString& user : ini.childKeys())
        s.accounts.insert(user.toUtf8(), ini.value(user).toString().toUtf8());
    ini.endGroup();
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
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(kAccounts);
    ini.setValue(QString::fromUtf8(user), QString::fromUtf8(hash));
    ini.endGroup();
    ini.sync();
    return ini.status() == QSettings::NoError;
}

}  // namespace dbserver
