#pragma once
#include "dbserver/ReplyBudget.h"
#include "dbserver/ServerSettings.h"

#include <QByteArray>
#include <QHashFunctions>

#include <atomic>
#include <functional>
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
    // How long one Write may wait for the client to take the bytes; 0: for ever.
    virtual void SetWriteTimeout(int) {}
    // True once the client has hung up (asked while a statement runs, so it can be stopped).
    virtual bool PeerGone() { return false; }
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

    // How far the log-in has come. The server may claim a connection still waiting for its
    // log-in bytes (kWaiting -> kDropped) to make room; the connection claims it for itself
    // once the bytes are in (kWaiting -> kChecking), so only one of them wins.
    enum LogIn : int { kWaiting, kChecking, kLoggedIn, kDropped };
    std::atomic<int> login{kWaiting};
    // Set when the server stops: the running statement ends at once.
    std::atomic<bool> stop{false};
    // Asked after a right password: true when a place for one more logged-in connection is
    // free or was made. Unset: always.
    std::function<bool()> admit;
};

// One client from greeting to goodbye: log-in, then one reply for every statement block read.
// It owns the client's SQLite handle (current database, transaction, temporary tables, last
// insert id); whatever the client leaves open is rolled back when it goes.
class Connection {
public:
    // throttle, activity and budget may be null (no log-in delays, no one watching, no shared
    // limit on reply memory).
    Connection(Transport& transport, const ServerSettings& settings, ServerLog& log, const QString& peer,
               LoginThrottle* throttle = nullptr, ConnectionActivity* activity = nullptr,
               ReplyBudget* budget = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Run();

    // One statement's reply (used by Run, and by the fuzz target without a log-in).
    QByteArray Execute(const QByteArray& statement);

private:
    // Why the running statement was stopped before its end.
    enum class Stopped { No, TimeLimit, ClientGone, ServerStopping };

    bool LogIn();
    // Tells a client that is not let in why (a refusal and an error reply), and logs it.
    void TurnAway(const QString& why, const QByteArray& told);
    static int Progress(void* self);
    static int BusyWait(void* self, int count);
    bool ShouldStop();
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
    ReplyBudget::Lease lease_;  // the share of the reply memory the current reply holds
    qint64 statementStart_ = 0;
    qint64 busySince_ = 0;
    qint64 peerCheckedAt_ = 0;
    Stopped stopped_ = Stopped::No;
    // Prepared statements by their text: values travel as parameters, so a client that repeats a
    // query with other values sends the same text and skips SQLite's parsing.
    std::unordered_map<QByteArray, sqlite3_stmt*> prepared_;
};

}  // namespace dbserver
