#pragma once
#include "dbserver/DatabasePool.h"
#include "dbserver/MemoryBudget.h"
#include "dbserver/ServerSettings.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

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

// What the server and a connection share across threads.
struct ConnectionActivity {
    // How far the log-in has come. The server may claim a connection still waiting for its
    // log-in bytes (kWaiting -> kDropped) to make room; the connection claims it for itself
    // once the bytes are in (kWaiting -> kChecking), so only one of them wins.
    enum LogIn : int { kWaiting, kChecking, kLoggedIn, kDropped };
    std::atomic<int> login{kWaiting};
    // Set when the server stops: the running statement ends at once.
    std::atomic<bool> stop{false};
    // Asked after a right password: true when a place for one more logged-in connection is
    // free. Unset: always.
    std::function<bool()> admit;
};

// One client from greeting to goodbye, fed the bytes that arrive and giving back what to send:
// the log-in, then one reply for every statement block. It has no socket of its own, so the
// server's event loop serves any number of clients with a few threads.
//
// Its statements run on a handle borrowed from the pool for each statement while the client
// only reads; once a statement leaves something in the handle (a write, a transaction, a
// temporary table, a pragma) the handle is the client's own, with its current database,
// transaction, temporary tables and last insert id, until it selects another database. What the
// client leaves open is rolled back when it goes.
class Connection {
public:
    // throttle, activity and the budgets may be null (no log-in delays, no one watching, no shared
    // limit on reply or statement memory). peerFd, when given, is asked whether the client hung
    // up while a statement runs.
    Connection(const ServerSettings& settings, ServerLog& log, DatabasePool& pool, const QString& peer,
               LoginThrottle* throttle = nullptr, ConnectionActivity* activity = nullptr,
               MemoryBudget* budget = nullptr, int peerFd = -1, MemoryBudget* statementBudget = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // What the server does next with the client.
    enum class Next {
        Read,   // send what was added to out, then wait for more bytes
        Close,  // send what was added to out, then close
        Delay,  // a wrong password: send Refusal() after RefusalDelayMs(), then close
    };
    // Takes the log-in, or one statement block, from in[pos...] (pos moves past what was used)
    // and adds its answer to out. Called again while whole blocks remain.
    Next Take(const QByteArray& in, qsizetype& pos, QByteArray& out);
    bool LoggedIn() const { return loggedIn_; }
    // Whether in[pos...] holds a whole block that Take would answer at once (or bytes of a
    // refused block that it lets go).
    bool HasWholeBlock(const QByteArray& in, qsizetype pos) const;
    // Whether the server should read no more for this client until Take has seen what is in: a
    // large block's length has come and its share of the statement memory is not settled yet,
    // or a refused block is being let go, which is read a chunk at a time and never held whole.
    bool HoldsBack(const QByteArray& in, qsizetype pos) const;
    int RefusalDelayMs() const { return refusalDelayMs_; }
    QByteArray Refusal();
    // Tells a client that is not let in why (a refusal and an error reply), and logs it: the
    // line given, else the peer and why (a flood of one why is counted rather than repeated).
    QByteArray TurnAway(const QString& why, const QByteArray& told, const QString& line = QString());
    // The reply just sent has left: its memory is no longer counted.
    void ReplySent() { lease_.Release(); }
    const QString& Peer() const { return peer_; }

    // One statement's reply (used by Take, and by the fuzz target without a log-in).
    QByteArray Execute(const QByteArray& statement);

private:
    // Why the running statement was stopped before its end.
    enum class Stopped { No, TimeLimit, ClientGone, ServerStopping };

    Next TakeLogIn(const QByteArray& in, qsizetype& pos, QByteArray& out);
    Next TakeStatement(const QByteArray& in, qsizetype& pos, QByteArray& out);
    static int Progress(void* self);
    static int BusyWait(void* self, int count);
    bool ShouldStop();
    bool PeerGone() const;
    // The handle for the next statement: the client's own, or one from the pool.
    DatabaseHandle* Borrow(QByteArray& error);
    // After a statement: a pooled handle that holds nothing of the client's goes back.
    void GiveBack(DatabaseHandle* handle, bool plainRead);
    void ReleaseOwn();
    QByteArray RunSql(const QByteArray& sql, const std::vector<QByteArray>& params);

    const ServerSettings& settings_;
    ServerLog& log_;
    DatabasePool& pool_;
    QString peer_;
    LoginThrottle* throttle_;
    ConnectionActivity* activity_;
    int peerFd_;
    bool loggedIn_ = false;
    int refusalDelayMs_ = 0;
    QByteArray user_;
    QByteArray database_;                    // current database, lower case (empty: in memory)
    std::unique_ptr<DatabaseHandle> own_;    // kept once a statement left something in it
    std::unique_ptr<DatabaseHandle> borrowed_;
    MemoryBudget::Lease lease_;  // the share of the reply memory the current reply holds
    // The share of the statement memory that the block at the front of the input holds while it
    // arrives and runs; blockCovered_ once it has it.
    MemoryBudget::Lease received_;
    bool blockCovered_ = false;
    qint64 skipping_ = 0;  // bytes of a refused block still to come, let go as they arrive
    qint64 statementStart_ = 0;
    qint64 busySince_ = 0;
    qint64 peerCheckedAt_ = 0;
    Stopped stopped_ = Stopped::No;
};

}  // namespace dbserver
