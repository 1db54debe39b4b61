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
    // What the statements of every client hold together while they arrive and run (their blocks;
    // small ones are not counted): a statement past it is refused, so that many clients sending
    // large statements at once cannot take the machine's memory. At least one block's worth.
    qint64 maxStatementMemory = 128 * 1024 * 1024;
    // From the greeting to the last byte of the password: a client that stalls in log-in is
    // dropped. Short, as a client logs in at once; a stalled one would hold a place meanwhile.
    int loginTimeoutMs = 3000;
    int busyTimeoutMs = 10000;                // how long a statement waits for another's lock
    qint64 maxReplyBytes = 256 * 1024 * 1024; // largest reply built for one statement
    // What every reply built or waiting to be sent may hold together: past it statements fail
    // rather than the machine running out of memory.
    qint64 maxReplyMemory = 512 * 1024 * 1024;
    int writeTimeoutMs = 30000;               // a reply not taken this long closes its connection
    int statementTimeoutMs = 30000;           // a statement running this long is stopped (0: never)
    // A logged-in client idle this long is closed (0: never); it reconnects when it needs the
    // server again. Nobody is closed for another client's sake.
    int idleTimeoutMs = 600 * 1000;
    // Logged-in clients served at once; past it a new client is refused before its log-in.
    // 0: as many as the process's descriptor limit carries.
    int maxConnections = 0;
    // Connections that have not logged in yet, in all and from one address: a small share of
    // the places (0: a tenth of them, and a quarter of that). When they are taken, the one
    // waiting longest for its log-in makes room, so a client that logs in promptly always gets through.
    int maxLoginsWaiting = 0;
    int maxLoginsWaitingPerAddress = 0;
    qint64 maxLogBytes = 10 * 1024 * 1024;    // the log file is renamed to ".1.log" past this size
    bool debugLog = false;                    // statements are logged only at debug level
};

// Descriptors the server keeps for itself whatever its clients do: standard streams, its log,
// the listening socket, its event sets, the shared memory of each database, and a margin for
// the handles its statements open on the databases, which are counted as they are opened.
inline constexpr qint64 kServerOwnDescriptors = 64;

// Fits the places to a descriptor limit (0: none): a client holds its socket, whether logging in
// or logged in; what its own database handle holds besides is counted when it is opened (see
// DatabasePool::DescriptorsHeld). Fills in the places left at 0 (as many as fit; a tenth of them,
// at least 4, for clients logging in; a quarter of those, at least 2, from one address) and
// lowers the ones set past what fits.
void FitPlacesToDescriptors(ServerSettings& settings, qint64 descriptorLimit);

// Reads the settings file, writing the defaults into it when it does not exist yet. The file
// holds the accounts' password hashes: the server writes it readable by its owner only.
ServerSettings LoadServerSettings(const QString& iniPath);

// Whether an IPv4 address in dotted form is one of this machine's loopback addresses (127.0.0.0/8).
bool IsLoopbackAddress(const QString& address);

// An account with the empty password is served to clients on this machine's loopback only: a
// host that reaches the port must not log in as it without a password.
bool ServedToPeer(const QByteArray& storedPassword, const QString& peerAddress);

// The stored form of a password: empty for the empty password, else a salted SHA-512 crypt hash.
QByteArray HashPassword(const QByteArray& password);
bool CheckPassword(const QByteArray& stored, const QByteArray& given);

// Stores an account's password (hashed) in the settings file.
bool SetAccountPassword(const QString& iniPath, const QByteArray& user, const QByteArray& password);

}  // namespace dbserver
