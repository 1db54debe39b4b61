#include "dbserver/DatabasePool.h"

#include "dbserver/MonotonicClock.h"
#include "dbserver/ServerLog.h"
#include "dbserver/StatementTranslator.h"

#include <QFile>

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace dbserver {

namespace {

const long long kMaxMmapBytes = 64LL * 1024 * 1024;

// A pragma's numeric argument within [low, high]; text that is no number is out of range.
bool PragmaNumberWithin(const char* value, long long low, long long high)
{
    if (!value || !*value)
        return false;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(value, &end, 0);
    return errno == 0 && end && *end == '\0' && n >= low && n <= high;
}

bool NameIs(const char* name, const char* expected)
{
    return name && qstricmp(name, expected) == 0;
}

// What a client's statement may not do, whatever account it logged in with: reach files outside
// the data folder, load code, hand SQLite a pointer, or change settings that hold for the whole
// process or for how a database is stored (which every other connection shares). It also notes
// whether the statement touches the handle's own state, which decides who may use the handle next.
int Authorise(void* context, int action, const char* arg1, const char* arg2, const char*, const char*)
{
    auto* handle = static_cast<DatabaseHandle*>(context);
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
        handle->changesState = true;
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        // fts3_tokenizer with two arguments installs a pointer taken from the statement.
        return NameIs(arg2, "fts3_tokenizer") || NameIs(arg2, "load_extension") ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA: {
        // Even reading one may act (optimize, shrink_memory...): the handle is the client's from then on.
        handle->changesState = true;
        const char* name = arg1;
        // Process-wide, or a door to the files or the schema's raw form: refused even to read.
        for (const char* refused : {"temp_store_directory", "data_store_directory", "writable_schema",
                                    "soft_heap_limit", "hard_heap_limit"}) {
            if (NameIs(name, refused))
                return SQLITE_DENY;
        }
        if (!arg2)
            return SQLITE_OK;  // reading a setting
        // How the database is stored and locked, for every connection that shares it.
        for (const char* refused : {"journal_mode", "locking_mode", "page_size", "auto_vacuum", "encoding",
                                    "schema_version", "threads", "trusted_schema"}) {
            if (NameIs(name, refused))
                return SQLITE_DENY;
        }
        if (NameIs(name, "synchronous"))
            return NameIs(arg2, "off") || NameIs(arg2, "0") ? SQLITE_DENY : SQLITE_OK;
        // Memory of one connection: a mapping or a page cache of at most 64 MiB (databases are
        // made with 4 KiB pages, and their page size cannot be changed).
        if (NameIs(name, "mmap_size"))
            return PragmaNumberWithin(arg2, 0, kMaxMmapBytes) ? SQLITE_OK : SQLITE_DENY;
        if (NameIs(name, "cache_size"))
            return PragmaNumberWithin(arg2, -kMaxMmapBytes / 1024, kMaxMmapBytes / 4096) ? SQLITE_OK : SQLITE_DENY;
        return SQLITE_OK;
    }
    default:
        return SQLITE_OK;
    }
}

void Exec(DatabaseHandle& handle, const char* sql)
{
    sqlite3_exec(handle.db, sql, nullptr, nullptr, nullptr);
}

}  // namespace

DatabaseHandle::~DatabaseHandle()
{
    ForgetPrepared();
    if (db)
        sqlite3_close_v2(db);
    if (openOnFiles)
        --*openOnFiles;
}

void DatabaseHandle::ForgetPrepared()
{
    for (auto& entry : prepared)
        sqlite3_finalize(entry.second.stmt);
    prepared.clear();
}

void DatabaseHandle::KeepPrepared(size_t most)
{
    while (prepared.size() > most) {
        auto oldest = prepared.begin();
        for (auto it = prepared.begin(); it != prepared.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        }
        sqlite3_finalize(oldest->second.stmt);
        prepared.erase(oldest);
    }
}

DatabasePool::DatabasePool(const ServerSettings& settings) : settings_(settings) {}

DatabasePool::~DatabasePool() = default;

int DatabasePool::DescriptorsHeld() const
{
    // Measured: a handle on a file holds the file and its write-ahead log; the log's shared
    // memory is one per database for the whole process.
    return 2 * openOnFiles_ + databases_;
}

QString DatabasePool::PathOf(const QByteArray& name) const
{
    return settings_.dataFolder + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".db");
}

void DatabasePool::ReportDamage(const DatabaseHandle& handle, ServerLog& log) const
{
    if (!handle.db || !handle.state)
        return;
    const int code = sqlite3_errcode(handle.db);
    if (code != SQLITE_CORRUPT && code != SQLITE_NOTADB)
        return;
    constexpr qint64 kRetellMs = 60 * 60 * 1000;
    const qint64 now = MonotonicMs();
    qint64 told = handle.state->damageToldAtMs.load();
    if (told >= 0 && now - told < kRetellMs)
        return;
    // One connection tells it, whichever gets there first.
    if (!handle.state->damageToldAtMs.compare_exchange_strong(told, now))
        return;
    log.Write(QStringLiteral("The database file \"%1\" is damaged: %2")
                  .arg(PathOf(handle.name), QString::fromUtf8(sqlite3_errmsg(handle.db))));
}

void DatabasePool::ReportStorageFailure(const DatabaseHandle& handle, ServerLog& log) const
{
    if (!handle.db || !handle.state)
        return;
    const int code = sqlite3_extended_errcode(handle.db) & 0xff;
    if (code != SQLITE_FULL && code != SQLITE_IOERR)
        return;
    // A full disk stays full for a while and every client's write meets it: one line now and
    // then, not one a statement, on a disk that may be the log's as well.
    constexpr qint64 kRetellMs = 60 * 1000;
    const qint64 now = MonotonicMs();
    qint64 told = handle.state->refusalToldAtMs.load();
    if ((told >= 0 && now - told < kRetellMs) || !handle.state->refusalToldAtMs.compare_exchange_strong(told, now)) {
        ++handle.state->refusalsUntold;
        return;
    }
    const int more = handle.state->refusalsUntold.exchange(0);
    QString why = QString::fromUtf8(sqlite3_errmsg(handle.db));
    if (const int system = sqlite3_system_errno(handle.db))
        why += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(system)));
    log.Write(QStringLiteral("The database \"%1\" (%2) refused a statement: %3%4")
                  .arg(QString::fromLatin1(handle.name), PathOf(handle.name), why,
                       more > 0 ? QStringLiteral("; %1 more refused since the last line").arg(more) : QString()));
}

void DatabasePool::ReportRefusedOpen(const QByteArray& name, const QString& why, ServerLog& log, bool creating)
{
    if (name.isEmpty() || why.startsWith(QLatin1String("Unknown database")))
        return;
    constexpr qint64 kRetellMs = 60 * 1000;
    const qint64 now = MonotonicMs();
    qint64 told = openRefusalToldAtMs_.load();
    if ((told >= 0 && now - told < kRetellMs) || !openRefusalToldAtMs_.compare_exchange_strong(told, now)) {
        ++openRefusalsUntold_;
        return;
    }
    const int more = openRefusalsUntold_.exchange(0);
    log.Write(QStringLiteral("The database \"%1\" (%2) could not be %3: %4%5")
                  .arg(QString::fromLatin1(name), PathOf(name), creating ? QStringLiteral("created") : QStringLiteral("opened"), why,
                       more > 0 ? QStringLiteral("; %1 more refused since the last line").arg(more) : QString()));
}

std::unique_ptr<DatabaseHandle> DatabasePool::Take(const QByteArray& name, QByteArray& error)
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = idle_.find(name);
        // The handle used last is taken first: its pages are the likeliest to be in its cache.
        if (found != idle_.end() && !found->second.empty()) {
            std::unique_ptr<DatabaseHandle> handle = std::move(found->second.back());
            found->second.pop_back();
            return handle;
        }
    }
    return Open(name, error);
}

void DatabasePool::Give(std::unique_ptr<DatabaseHandle> handle)
{
    if (handle->state && handle->state->writers > 0)
        EndRead(*handle);
    handle->idleSinceMs = MonotonicMs();
    std::lock_guard<std::mutex> guard(lock_);
    idle_[handle->name].push_back(std::move(handle));
}

void DatabasePool::Committed(DatabaseHandle& handle)
{
    if (handle.state)
        ++handle.state->commits;
}

void DatabasePool::BeginWrite(DatabaseHandle& handle)
{
    if (!handle.state)
        return;
    ++handle.state->writers;
    EndIdleReads(0);
}

void DatabasePool::EndWrite(DatabaseHandle& handle)
{
    if (handle.state)
        --handle.state->writers;
}

void DatabasePool::PrepareRead(DatabaseHandle& handle)
{
    if (!handle.state)
        return;  // in memory: nobody else writes it
    const quint64 now = handle.state->commits.load();
    if (handle.holdsRead && handle.readGeneration == now && handle.state->writers == 0)
        return;
    EndRead(handle);
    if (handle.state->writers > 0)
        return;
    // Counted before the snapshot begins (at the read's first step), so a commit in between
    // only makes the next read begin another.
    handle.readGeneration = now;
    Exec(handle, "BEGIN");
    handle.holdsRead = true;
}

void DatabasePool::EndRead(DatabaseHandle& handle)
{
    if (!handle.holdsRead)
        return;
    handle.holdsRead = false;
    if (!sqlite3_get_autocommit(handle.db))
        Exec(handle, "COMMIT");
}

void DatabasePool::EndIdleReads(qint64 idleMs)
{
    const qint64 now = MonotonicMs();
    std::lock_guard<std::mutex> guard(lock_);
    for (auto& entry : idle_) {
        for (auto& handle : entry.second) {
            if (handle->holdsRead && now - handle->idleSinceMs >= idleMs)
                EndRead(*handle);
        }
    }
}

std::unique_ptr<DatabaseHandle> DatabasePool::Open(const QByteArray& name, QByteArray& error)
{
    QString path = QStringLiteral(":memory:");
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (!name.isEmpty()) {
        path = PathOf(name);
        if (!QFile::exists(path)) {
            error = "Unknown database '" + name + "'";
            return nullptr;
        }
    } else {
        flags |= SQLITE_OPEN_CREATE;
    }
    auto handle = std::make_unique<DatabaseHandle>();
    handle->name = name;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &handle->db, flags, nullptr) != SQLITE_OK) {
        error = handle->db ? QByteArray(sqlite3_errmsg(handle->db)) : QByteArray("Out of memory");
        if (const int system = handle->db ? sqlite3_system_errno(handle->db) : 0)
            error += " (" + QByteArray(std::strerror(system)) + ')';
        return nullptr;
    }
    sqlite3* db = handle->db;
    // Defensive mode keeps statements from corrupting the file's own structures; neither
    // extensions nor the FTS3 tokenizer pointer are available to clients.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, static_cast<int>(kMaxStatementValues));
    // No value may grow past what one reply can carry: SQLite refuses it before making it.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(qMin<qint64>(settings_.maxReplyBytes, INT_MAX)));
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_set_authorizer(db, Authorise, handle.get());
    if (!name.isEmpty()) {
        std::lock_guard<std::mutex> guard(lock_);
        auto& state = states_[name];
        if (!state) {
            state = std::make_unique<DatabaseState>();
            ++databases_;
        }
        handle->state = state.get();
        handle->openOnFiles = &openOnFiles_;
        ++openOnFiles_;
    }
    return handle;
}

}  // namespace dbserver
