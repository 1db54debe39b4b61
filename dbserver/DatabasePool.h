#pragma once
#include "dbserver/ServerSettings.h"

#include <QByteArray>
#include <QHashFunctions>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace dbserver {

// What the handles of one database file share: how many commits it has seen, and how many
// statements that may write run on it now.
struct DatabaseState {
    std::atomic<quint64> commits{0};
    std::atomic<int> writers{0};
    // When the log last said that the file is damaged (ms of a steady clock; -1: never).
    std::atomic<qint64> damageToldAtMs{-1};
    // When the log last said that a write was refused for want of room or by the disk (-1:
    // never), and how many were refused since without a line.
    std::atomic<qint64> refusalToldAtMs{-1};
    std::atomic<int> refusalsUntold{0};
};

class ServerLog;

// One SQLite handle on a database (or a private in-memory one), with the statements prepared on it.
struct DatabaseHandle {
    struct Prepared {
        sqlite3_stmt* stmt = nullptr;
        // Reads data and leaves nothing behind in the handle: no write, no transaction, no pragma.
        bool plainRead = false;
        quint64 lastUse = 0;
        // The reply's column names as last written, and the statement's count of automatic
        // preparations then: a schema change prepares the statement again, and its names anew.
        QByteArray columnNames;
        int columnNamesFor = -1;
    };
    DatabaseHandle() = default;
    ~DatabaseHandle();
    DatabaseHandle(const DatabaseHandle&) = delete;
    DatabaseHandle& operator=(const DatabaseHandle&) = delete;

    void ForgetPrepared();
    // Keeps at most this many prepared statements, letting the one unused longest go.
    void KeepPrepared(size_t most);

    sqlite3* db = nullptr;
    QByteArray name;  // lower case; empty: in memory
    std::unordered_map<QByteArray, Prepared> prepared;
    quint64 uses = 0;
    // Set by the authoriser while a statement is prepared: it touches the handle's own state.
    bool changesState = false;
    // A pooled handle keeps a read transaction open between statements, so that a read takes no
    // file lock of its own; readGeneration is the database's commit count when it began.
    bool holdsRead = false;
    quint64 readGeneration = 0;
    DatabaseState* state = nullptr;           // null: in memory
    qint64 idleSinceMs = 0;                   // when it went back to the pool
    std::atomic<int>* openOnFiles = nullptr;  // the pool's count of handles on files, while this one is
};

// The SQLite handles that connections borrow for their statements. A connection that only reads
// holds nothing of its own in a handle, so any idle handle on its database serves it: a few
// handles (one per statement running at once) serve thousands of such clients, and SQLite's
// memory grows with the statements running, not with the connections. A connection that writes,
// opens a transaction or sets a pragma keeps its handle for itself from then on (see Connection).
class DatabasePool {
public:
    explicit DatabasePool(const ServerSettings& settings);
    ~DatabasePool();
    DatabasePool(const DatabasePool&) = delete;
    DatabasePool& operator=(const DatabasePool&) = delete;

    // A handle on the database (lower-case name; empty: in memory): an idle pooled one, else a new
    // one. Null with the reason when the database cannot be opened.
    std::unique_ptr<DatabaseHandle> Take(const QByteArray& name, QByteArray& error);
    // A handle that holds nothing of a client's goes back for the next statement.
    void Give(std::unique_ptr<DatabaseHandle> handle);
    // A handle that may have committed: pooled readers of that database move on to the new data
    // before their next statement.
    static void Committed(DatabaseHandle& handle);
    // Readers begin a fresh snapshot (when something was committed since theirs) before a read.
    // While a statement that may write runs, reads take their own snapshot and keep none, as
    // without the pool: the writer then finds the log free to begin anew.
    static void PrepareRead(DatabaseHandle& handle);
    // Around a statement that may write on the handle's database (idle readers let go first).
    void BeginWrite(DatabaseHandle& handle);
    static void EndWrite(DatabaseHandle& handle);
    // Ends the read transaction a handle holds (before anything but a plain read runs on it).
    static void EndRead(DatabaseHandle& handle);
    // Ends the read transactions of handles idle for this long, so that old snapshots never keep
    // the log from being checkpointed.
    void EndIdleReads(qint64 idleMs);
    // The file of a database name (lower case), in the data folder.
    QString PathOf(const QByteArray& name) const;
    // After a statement failed on the handle: when SQLite found the file damaged (or not a
    // database), the log says so with the file's name: at once, then at most once an hour while
    // the file stays so, so that a log begun anew says it again.
    void ReportDamage(const DatabaseHandle& handle, ServerLog& log) const;
    // Logs, when the handle's last error is a full disk or a failure of the file system, that the
    // database refused a statement and why: the first at once, then at most a line a minute with
    // the count.
    void ReportStorageFailure(const DatabaseHandle& handle, ServerLog& log) const;
    // Logs that a database file could not be made or opened, with the file and why (a database
    // that does not exist is the client's affair and not logged): the first at once, then at most
    // a line a minute, as a client that retries would meet it again and again.
    void ReportRefusedOpen(const QByteArray& name, const QString& why, ServerLog& log, bool creating = false);
    // Descriptors that handles on database files hold now, pooled or a client's own: the file and
    // its log each, and the shared memory of every database opened.
    int DescriptorsHeld() const;

private:
    std::unique_ptr<DatabaseHandle> Open(const QByteArray& name, QByteArray& error);

    const ServerSettings& settings_;
    // Before the handles, which count themselves out when they go.
    std::atomic<int> openOnFiles_{0};
    std::atomic<int> databases_{0};
    std::atomic<qint64> openRefusalToldAtMs_{-1};
    std::atomic<int> openRefusalsUntold_{0};
    std::mutex lock_;
    std::map<QByteArray, std::vector<std::unique_ptr<DatabaseHandle>>> idle_;
    std::map<QByteArray, std::unique_ptr<DatabaseState>> states_;
};

}  // namespace dbserver
