#pragma once
#include <QByteArray>
#include <QMap>
#include <QString>

namespace dbserver {

// What "vlndb.ini" holds. Account passwords are kept as salted hashes; an empty value is the
// empty password (the default account "root" has one, as the editors expect).
struct ServerSettings {
    quint16 port = 3307;
    QString listenAddress = QStringLiteral("127.0.0.1");
    QString dataFolder;                       // absolute; the databases' files
    QMap<QByteArray, QByteArray> accounts;    // user -> password hash ("" = empty password)
    qint64 maxBlockBytes = 64 * 1024 * 1024;  // longest statement block accepted
    int loginTimeoutMs = 10000;               // a client that stalls in log-in is dropped
    int busyTimeoutMs = 10000;                // how long a statement waits for another's lock
    qint64 maxReplyBytes = 256 * 1024 * 1024; // largest reply built for one statement
    int idleTimeoutMs = 8 * 3600 * 1000;      // a logged-in client idle this long is dropped (0: never)
    // Far above what a site uses; when every place is taken the longest idle connection outside
    // a transaction makes room for the new client.
    int maxConnections = 1000;
    bool debugLog = false;                    // statements are logged only at debug level
};

// Reads the settings file, writing the defaults into it when it does not exist yet.
ServerSettings LoadServerSettings(const QString& iniPath);

// The stored form of a password: empty for the empty password, else a salted SHA-512 crypt hash.
QByteArray HashPassword(const QByteArray& password);
bool CheckPassword(const QByteArray& stored, const QByteArray& given);

// Stores an account's password (hashed) in the settings file.
bool SetAccountPassword(const QString& iniPath, const QByteArray& user, const QByteArray& password);

}  // namespace dbserver
