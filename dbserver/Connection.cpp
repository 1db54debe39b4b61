#include "dbserver/Connection.h"

#include "dbserver/LoginThrottle.h"
#include "dbserver/ServerLog.h"
#include "dbserver/StatementTranslator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtEndian>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace dbserver {

namespace {

const qsizetype kMaxUserBytes = 256;
const quint32 kMaxPasswordBytes = 4096;
const long long kMaxMmapBytes = 64LL * 1024 * 1024;

// Builds one reply in memory so that it leaves in a single write.
class Reply {
public:
    void Code(quint16 code)
    {
        char b[2];
        qToLittleEndian(code, b);
        bytes_.append(b, 2);
    }
    void Number(quint16 code, quint32 value)
    {
        Code(code);
        char b[4];
        qToLittleEndian(value, b);
        bytes_.append(b, 4);
    }
    void Text(quint16 code, const char* data, qsizetype size)
    {
        Number(code, static_cast<quint32>(size));
        if (size > 0)
            bytes_.append(data, size);
    }
    void Text(quint16 code, const QByteArray& text) { Text(code, text.constData(), text.size()); }
    qsizetype Size() const { return bytes_.size(); }
    QByteArray Take() { return std::move(bytes_); }

private:
    QByteArray bytes_;
};

QByteArray ErrorReply(const QByteArray& message, quint32 value = 1)
{
    Reply r;
    r.Code(kReplyStart);
    r.Number(kErrorValue, value ? value : 1);
    r.Text(kMessage, message);
    r.Code(kReplyEnd);
    return r.Take();
}

QByteArray OkReply(const QByteArray& message = QByteArray())
{
    Reply r;
    r.Code(kReplyStart);
    r.Number(kErrorValue, 0);
    if (!message.isEmpty())
        r.Text(kMessage, message);
    r.Code(kReplyEnd);
    return r.Take();
}

qint64 MonotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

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
// process or for how a database is stored (which every other connection shares).
int Authorise(void*, int action, const char* arg1, const char* arg2, const char*, const char*)
{
    switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
        return SQLITE_DENY;
    case SQLITE_FUNCTION:
        // fts3_tokenizer with two arguments installs a pointer taken from the statement.
        return NameIs(arg2, "fts3_tokenizer") || NameIs(arg2, "load_extension") ? SQLITE_DENY : SQLITE_OK;
    case SQLITE_PRAGMA: {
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

QString Printable(const QByteArray& bytes)
{
    QString s = QString::fromUtf8(bytes.left(200));
    for (QChar& c : s) {
        if (c.unicode() < 32)
            c = u'?';
    }
    return s;
}

}  // namespace

QByteArray GreetingText()
{
    return QByteArrayLiteral("Vorlane Database Engine: v1.0.0, vlndb ready\nLogin: ");
}

Connection::Connection(Transport& transport, const ServerSettings& settings, ServerLog& log, const QString& peer,
                       LoginThrottle* throttle, ConnectionActivity* activity)
    : transport_(transport), settings_(settings), log_(log), peer_(peer), throttle_(throttle), activity_(activity)
{
}

Connection::~Connection()
{
    CloseDatabase();
}

void Connection::Run()
{
    if (!transport_.Write(GreetingText().constData(), GreetingText().size()))
        return;
    if (!LogIn())
        return;
    log_.Write(QStringLiteral("%1: user \"%2\" logged in").arg(peer_, Printable(user_)));
    // A logged-in client that sends nothing for this long is dropped; it reconnects when it
    // needs the server again.
    transport_.SetReadTimeout(settings_.idleTimeoutMs);
    for (;;) {
        const qint64 idleSince = MonotonicMs();
        char head[4];
        if (!transport_.Read(head, 4)) {
            if (settings_.idleTimeoutMs > 0 && MonotonicMs() - idleSince >= settings_.idleTimeoutMs)
                log_.Write(QStringLiteral("%1: idle for %2 s, connection closed").arg(peer_).arg(settings_.idleTimeoutMs / 1000));
            break;
        }
        // Chosen meanwhile to make room for a new client: what arrived is not run.
        if (activity_ && activity_->idleSince.exchange(ConnectionActivity::kBusy) == ConnectionActivity::kClosing)
            break;
        const quint32 length = qFromLittleEndian<quint32>(head);
        if (length > settings_.maxBlockBytes) {
            // The rest of the block is not read: the connection cannot go on in step, so it ends.
            log_.Write(QStringLiteral("%1: statement of %2 bytes refused, connection closed").arg(peer_).arg(length));
            const QByteArray reply = ErrorReply("Statement too large");
            transport_.Write(reply.constData(), reply.size());
            break;
        }
        // Grown as the bytes arrive, so a length that promises more than is sent costs nothing.
        QByteArray statement;
        bool complete = true;
        for (qsizetype have = 0; have < qsizetype(length);) {
            const qsizetype part = qMin<qsizetype>(1024 * 1024, qsizetype(length) - have);
            statement.resize(have + part);
            if (!transport_.Read(statement.data() + have, part)) {
                complete = false;
                break;
            }
            have += part;
        }
        if (!complete)
            break;
        if (statement == "QUIT")
            break;
        const QByteArray reply = Execute(statement);
        statement = QByteArray();
        MarkIdle();
        if (!transport_.Write(reply.constData(), reply.size()))
            break;
    }
    log_.Write(QStringLiteral("%1: connection closed").arg(peer_));
}

void Connection::MarkIdle()
{
    // Marked before the answer leaves, so that whatever the client does after reading it finds
    // this connection idle.
    if (!activity_)
        return;
    activity_->inTransaction = db_ && !sqlite3_get_autocommit(db_);
    activity_->idleSince = MonotonicMs();
}

bool Connection::LogIn()
{
    // One deadline for the whole log-in, so a client cannot hold a thread by trickling bytes.
    QElapsedTimer clock;
    clock.start();
    auto read = [&](char* data, qsizetype size) {
        const qint64 left = settings_.loginTimeoutMs - clock.elapsed();
        if (left <= 0)
            return false;
        transport_.SetReadTimeout(static_cast<int>(left));
        return transport_.Read(data, size);
    };
    char c = 0;
    if (!read(&c, 1) || c != 0x05) {
        log_.Write(QStringLiteral("%1: no log-in, connection dropped").arg(peer_));
        return false;
    }
    QByteArray user;
    for (;;) {
        if (!read(&c, 1))
            return false;
        if (c == '\n')
            break;
        if (user.size() >= kMaxUserBytes) {
            log_.Write(QStringLiteral("%1: user name too long, connection dropped").arg(peer_));
            return false;
        }
        user.append(c);
    }
    char head[4];
    if (!read(head, 4))
        return false;
    const quint32 length = qFromLittleEndian<quint32>(head);
    if (length > kMaxPasswordBytes) {
        log_.Write(QStringLiteral("%1: password block too long, connection dropped").arg(peer_));
        return false;
    }
    QByteArray password(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (length > 0 && !read(password.data(), length))
        return false;
    transport_.SetReadTimeout(0);

    const auto account = settings_.accounts.constFind(user);
    const bool ok = account != settings_.accounts.constEnd() && CheckPassword(account.value(), password);
    password.fill('\0');
    if (throttle_) {
        // Only a refusal waits, and only this client's thread: a right password is answered at once.
        const QString address = peer_.section(QLatin1Char(':'), 0, 0);
        if (ok) {
            throttle_->Succeeded(address);
        } else if (!throttle_->Wait(throttle_->FailureDelayMs(address))) {
            return false;  // the server is stopping
        }
    }
    if (ok)
        MarkIdle();
    char code[2];
    qToLittleEndian<quint16>(ok ? kLoginAccepted : kLoginRefused, code);
    transport_.Write(code, 2);
    if (!ok) {
        log_.Write(QStringLiteral("%1: log-in refused for user \"%2\"").arg(peer_, Printable(user)));
        return false;
    }
    user_ = user;
    return true;
}

void Connection::ForgetPrepared()
{
    for (auto& entry : prepared_)
        sqlite3_finalize(entry.second);
    prepared_.clear();
}

void Connection::CloseDatabase()
{
    ForgetPrepared();
    if (!db_)
        return;
    if (!sqlite3_get_autocommit(db_)) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        log_.Write(QStringLiteral("%1: open transaction rolled back").arg(peer_));
    }
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Connection::OpenDatabase(const QByteArray& name, QByteArray& error)
{
    QString path = QStringLiteral(":memory:");
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (!name.isEmpty()) {
        path = settings_.dataFolder + QLatin1Char('/') + QString::fromLatin1(name.toLower()) + QStringLiteral(".db");
        if (!QFile::exists(path)) {
            error = "Unknown database '" + name + "'";
            return false;
        }
    } else {
        flags |= SQLITE_OPEN_CREATE;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags, nullptr) != SQLITE_OK) {
        error = db ? QByteArray(sqlite3_errmsg(db)) : QByteArray("Out of memory");
        sqlite3_close_v2(db);
        return false;
    }
    // A statement that meets another connection's lock waits up to the busy time-out before it
    // gives up with "database is locked".
    sqlite3_busy_timeout(db, settings_.busyTimeoutMs);
    // Defensive mode keeps statements from corrupting the file's own structures; neither
    // extensions nor the FTS3 tokenizer pointer are available to clients.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, static_cast<int>(kMaxStatementValues));
    sqlite3_set_authorizer(db, Authorise, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    CloseDatabase();
    db_ = db;
    return true;
}

QByteArray Connection::RunSql(const QByteArray& sql, const std::vector<QByteArray>& params)
{
    const size_t kMaxPrepared = 64;
    sqlite3_stmt* stmt = nullptr;
    auto cached = prepared_.find(sql);
    if (cached != prepared_.end()) {
        stmt = cached->second;
    } else {
        const int rc = sqlite3_prepare_v3(db_, sql.constData(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                          &stmt, nullptr);
        if (rc != SQLITE_OK)
            return ErrorReply(sqlite3_errmsg(db_), static_cast<quint32>(sqlite3_errcode(db_)));
        if (!stmt)
            return OkReply();
        if (prepared_.size() >= kMaxPrepared)
            ForgetPrepared();
        prepared_.emplace(sql, stmt);
    }
    // Leaves the statement ready for its next use, whatever happens below.
    struct Reset {
        sqlite3_stmt* s;
        ~Reset()
        {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    } reset{stmt};
    int rc = SQLITE_OK;
    for (size_t i = 0; i < params.size(); ++i) {
        const QByteArray& v = params[i];
        sqlite3_bind_text(stmt, static_cast<int>(i + 1), v.constData(), static_cast<int>(v.size()), SQLITE_STATIC);
    }
    // The first step comes before the columns are read: a statement kept from before a schema
    // change is prepared again by that step, and only then shows its current columns.
    rc = sqlite3_step(stmt);
    Reply r;
    r.Code(kReplyStart);
    const int columns = sqlite3_column_count(stmt);
    for (int c = 0; c < columns; ++c) {
        const char* name = sqlite3_column_name(stmt, c);
        r.Text(kColumnName, name ? QByteArray(name) : QByteArray());
    }
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
        if (r.Size() > settings_.maxReplyBytes)
            return ErrorReply("Result too large: more than " + QByteArray::number(settings_.maxReplyBytes) + " bytes");
        r.Code(kRowStart);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                r.Text(kField, nullptr, 0);
                break;
            case SQLITE_BLOB: {
                const void* data = sqlite3_column_blob(stmt, c);
                r.Text(kField, static_cast<const char*>(data), sqlite3_column_bytes(stmt, c));
                break;
            }
            default: {
                const unsigned char* text = sqlite3_column_text(stmt, c);
                r.Text(kField, reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, c));
                break;
            }
            }
        }
    }
    if (rc != SQLITE_DONE)
        return ErrorReply(sqlite3_errmsg(db_), static_cast<quint32>(sqlite3_errcode(db_)));
    r.Number(kLastInsertId, static_cast<quint32>(sqlite3_last_insert_rowid(db_)));
    r.Number(kRowsChanged, static_cast<quint32>(sqlite3_changes(db_)));
    r.Number(kErrorValue, 0);
    r.Code(kReplyEnd);
    return r.Take();
}

QByteArray Connection::Execute(const QByteArray& statement)
{
    if (log_.DebugEnabled())
        log_.Debug(peer_ + QStringLiteral(": ") + Printable(statement));
    QByteArray error;
    if (!db_ && !OpenDatabase(QByteArray(), error))
        return ErrorReply(error);
    const TranslatedStatement t = TranslateStatement(statement);
    if (!t.error.isEmpty())
        return ErrorReply(t.error);
    switch (t.kind) {
    case StatementKind::Empty:
        return OkReply();
    case StatementKind::Use:
        if (!OpenDatabase(t.name, error))
            return ErrorReply(error);
        return OkReply();
    case StatementKind::CreateDatabase: {
        QDir().mkpath(settings_.dataFolder);
        const QString path = settings_.dataFolder + QLatin1Char('/') + QString::fromLatin1(t.name.toLower()) +
                             QStringLiteral(".db");
        // Made exclusively, so of two clients creating the same database one is told it exists.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST && t.ifNotExists)
                return OkReply();
            return ErrorReply(errno == EEXIST ? "Can't create database '" + t.name + "'; database exists"
                                              : "Can't create database '" + t.name + "'");
        }
        ::close(fd);
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, settings_.busyTimeoutMs);
            sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
        }
        sqlite3_close_v2(db);
        if (rc != SQLITE_OK)
            return ErrorReply("Can't create database '" + t.name + "'");
        log_.Write(QStringLiteral("%1: database %2 created").arg(peer_, QString::fromLatin1(t.name)));
        return OkReply();
    }
    case StatementKind::ShowCreateTable:
        return RunSql("SELECT name AS \"Table\", sql AS \"Create Table\" FROM ("
                      "SELECT name, sql, 0 AS o FROM sqlite_temp_master WHERE type='table' AND name=?1 COLLATE NOCASE "
                      "UNION ALL SELECT name, sql, 1 FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE"
                      ") ORDER BY o LIMIT 1",
                      {t.name});
    case StatementKind::ShowIndex:
        // Indexes SQLite makes by itself (for keys and unique columns) have no text and are left out.
        return RunSql("SELECT tbl_name AS \"Table\", name AS \"Key_name\", sql AS \"Create Index\" FROM ("
                      "SELECT tbl_name, name, sql FROM sqlite_temp_master WHERE type='index' AND sql IS NOT NULL "
                      "AND tbl_name=?1 COLLATE NOCASE UNION ALL SELECT tbl_name, name, sql FROM sqlite_master "
                      "WHERE type='index' AND sql IS NOT NULL AND tbl_name=?1 COLLATE NOCASE) ORDER BY name",
                      {t.name});
    case StatementKind::Sql:
        break;
    }
    return RunSql(t.sql, t.params);
}

}  // namespace dbserver
