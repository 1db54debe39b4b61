#pragma once
#include "dbserver/ServerSettings.h"

#include <QByteArray>
#include <QHashFunctions>

#include <atomic>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dbserver {

class LoginThrottle;
class ServerLog;

// Reply codes of the wire protocol.
enum ReplyCode : quint16 {
    kLoginAccepted = 901,
    kLoginRefused = 902,
    kReplyStart = 1000,
    kRowStart = 1002,
    kField = 1003,
    kColumnName = 1004,
    kLastInsertId = 1005,
    kRowsChanged = 1006,
    kErrorValue = 1009,
    kMessage = 1010,
    kReplyEnd = 1011,
};

// The greeting line and log-in prompt every client is sent first.
QByteArray GreetingText();

// Where a connection's bytes come from and go to.
class Transport {
public:
    virtual ~Transport() = default;
    // Exactly size bytes; false at the end of the stream, on an error or after the read time-out.
    virtual bool Read(char* data, qsizetype size) = 0;
    virtual bool Write(const char* data, qsizetype size) = 0;
    // 0: wait for ever.
    virtual void SetReadTimeout(int ms) = 0;
};

// What the server may read of a connection from another thread, to choose one to close when
// every place is taken.
struct ConnectionActivity {
    static constexpr qint64 kBusy = -1;     // not logged in yet, or running a statement
    static constexpr qint64 kClosing = -2;  // chosen to be closed; it runs nothing more
    // While the connection waits for its client's next statement: since when (ms of a
    // monotonic clock); else kBusy or kClosing.
    std::atomic<qint64> idleSince{kBusy};
    std::atomic<bool> inTransaction{false};
};

// One client from greeting to goodbye: log-in, then one reply for every statement block read.
// It owns the client's SQLite handle (current database, transaction, temporary tables, last
// insert id); whatever the client leaves open is rolled back when it goes.
class Connection {
public:
    // throttle and activity may be null (no log-in delays, no one watching).
    Connection(Transport& transport, const ServerSettings& settings, ServerLog& log, const QString& peer,
               LoginThrottle* throttle = nullptr, ConnectionActivity* activity = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Run();

    // One statement's reply (used by Run, and by the fuzz target without a log-in).
    QByteArray Execute(const QByteArray& statement);

private:
    bool LogIn();
    void MarkIdle();
    bool OpenDatabase(const QByteArray& name, QByteArray& error);
    void CloseDatabase();
    void ForgetPrepared();
    QByteArray RunSql(const QByteArray& sql, const std::vector<QByteArray>& params);

    Transport& transport_;
    const ServerSettings& settings_;
    ServerLog& log_;
    QString peer_;
    LoginThrottle* throttle_;
    ConnectionActivity* activity_;
    QByteArray user_;
    sqlite3* db_ = nullptr;
    // Prepared statements by their text: values travel as parameters, so a client that repeats a
    // query with other values sends the same text and skips SQLite's parsing.
    std::unordered_map<QByteArray, sqlite3_stmt*> prepared_;
};

}  // namespace dbserver
