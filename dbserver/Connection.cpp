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
#include <climits>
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
    // Asked before every item is added, so that no item is copied past a limit.
    enum Room { kFits, kTooLarge, kNoMemory };
    Room RoomFor(qint64 more, qint64 maxBytes, ReplyBudget::Lease& lease) const
    {
        const qint64 total = bytes_.size() + more;
        if (total > maxBytes)
            return kTooLarge;
        return lease.Cover(total) ? kFits : kNoMemory;
    }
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
                       LoginThrottle* throttle, ConnectionActivity* activity, ReplyBudget* budget)
    : transport_(transport),
      settings_(settings),
      log_(log),
      peer_(peer),
      throttle_(throttle),
      activity_(activity),
      lease_(budget)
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
    // A client that stops reading would otherwise hold its reply (and this thread) for ever.
    transport_.SetWriteTimeout(settings_.writeTimeoutMs);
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
        QByteArray reply = Execute(statement);
        statement = QByteArray();
        MarkIdle();
        const qint64 writeStart = MonotonicMs();
        const bool written = transport_.Write(reply.constData(), reply.size());
        reply = QByteArray();
        lease_.Release();
        if (!written) {
            if (MonotonicMs() - writeStart >= settings_.writeTimeoutMs)
                log_.Write(QStringLiteral("%1: reply not taken within %2 s, connection closed")
                               .arg(peer_)
                               .arg(settings_.writeTimeoutMs / 1000));
            break;
        }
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
    // A read that failed: the client went, or it was too slow, or its place was wanted.
    auto cutShort = [&] {
        if (activity_ && activity_->login == ConnectionActivity::kDropped)
            TurnAway(QStringLiteral("log-in not completed, dropped to make room"),
                     "Too many connections waiting to log in");
        else if (clock.elapsed() >= settings_.loginTimeoutMs)
            // Dropped as before, without a word: a client that stalls is not reading either.
            log_.Refusal(QStringLiteral("no log-in in time, connection dropped"),
                         QStringLiteral("%1: no log-in in time, connection dropped").arg(peer_));
        return false;
    };
    char c = 0;
    if (!read(&c, 1))
        return cutShort();
    if (c != 0x05) {
        log_.Refusal(QStringLiteral("no log-in, connection dropped"),
                     QStringLiteral("%1: no log-in, connection dropped").arg(peer_));
        return false;
    }
    QByteArray user;
    for (;;) {
        if (!read(&c, 1))
            return cutShort();
        if (c == '\n')
            break;
        if (user.size() >= kMaxUserBytes) {
            log_.Refusal(QStringLiteral("user name too long"),
                         QStringLiteral("%1: user name too long, connection dropped").arg(peer_));
            return false;
        }
        user.append(c);
    }
    char head[4];
    if (!read(head, 4))
        return cutShort();
    const quint32 length = qFromLittleEndian<quint32>(head);
    if (length > kMaxPasswordBytes) {
        log_.Refusal(QStringLiteral("password block too long"),
                     QStringLiteral("%1: password block too long, connection dropped").arg(peer_));
        return false;
    }
    QByteArray password(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (length > 0 && !read(password.data(), length))
        return cutShort();
    transport_.SetReadTimeout(0);
    // Every byte is in: from here on the server no longer takes this place for another client.
    int waiting = ConnectionActivity::kWaiting;
    if (activity_ && !activity_->login.compare_exchange_strong(waiting, ConnectionActivity::kChecking))
        return cutShort();

    const auto account = settings_.accounts.constFind(user);
    const bool known = account != settings_.accounts.constEnd();
    const bool ok = known && CheckPassword(account.value(), password);
    password.fill('\0');
    if (throttle_) {
        // Only a refusal waits, and only this client's thread: a right password is answered at once.
        const QString address = peer_.section(QLatin1Char(':'), 0, 0);
        const QByteArray counted = known ? user : QByteArray();
        if (ok) {
            throttle_->Succeeded(address, counted);
        } else if (!throttle_->Wait(throttle_->FailureDelayMs(address, counted))) {
            return false;  // the server is stopping
        }
    }
    if (!ok) {
        char code[2];
        qToLittleEndian<quint16>(kLoginRefused, code);
        transport_.Write(code, 2);
        log_.Refusal(QStringLiteral("log-in refused"),
                     QStringLiteral("%1: log-in refused for user \"%2\"").arg(peer_, Printable(user)));
        return false;
    }
    if (activity_ && activity_->admit && !activity_->admit()) {
        TurnAway(QStringLiteral("too many connections, refused"), "Too many connections");
        return false;
    }
    if (activity_)
        activity_->login = ConnectionActivity::kLoggedIn;
    MarkIdle();
    char code[2];
    qToLittleEndian<quint16>(kLoginAccepted, code);
    transport_.Write(code, 2);
    user_ = user;
    return true;
}

void Connection::TurnAway(const QString& why, const QByteArray& told)
{
    log_.Refusal(why, peer_ + QStringLiteral(": ") + why);
    char code[2];
    qToLittleEndian<quint16>(kLoginRefused, code);
    const QByteArray bytes = QByteArray(code, 2) + ErrorReply(told);
    transport_.Write(bytes.constData(), bytes.size());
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
    // The rollback runs to its end, whatever stopped the connection.
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    sqlite3_busy_timeout(db_, settings_.busyTimeoutMs);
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
    // gives up with "database is locked"; a statement runs at most its time limit, and neither
    // outlives its client or a stop of the server.
    sqlite3_busy_handler(db, &Connection::BusyWait, this);
    sqlite3_progress_handler(db, 1000, &Connection::Progress, this);
    // Defensive mode keeps statements from corrupting the file's own structures; neither
    // extensions nor the FTS3 tokenizer pointer are available to clients.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, static_cast<int>(kMaxStatementValues));
    // No value may grow past what one reply can carry: SQLite refuses it before making it.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(qMin<qint64>(settings_.maxReplyBytes, INT_MAX)));
    sqlite3_set_authorizer(db, Authorise, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    CloseDatabase();
    db_ = db;
    return true;
}

int Connection::Progress(void* self)
{
    return static_cast<Connection*>(self)->ShouldStop() ? 1 : 0;
}

int Connection::BusyWait(void* self, int count)
{
    auto* c = static_cast<Connection*>(self);
    const qint64 now = MonotonicMs();
    if (count == 0)
        c->busySince_ = now;
    if (c->ShouldStop() || now - c->busySince_ >= c->settings_.busyTimeoutMs)
        return 0;
    ::usleep(count < 10 ? 2000 : 10000);
    return 1;
}

bool Connection::ShouldStop()
{
    if (stopped_ != Stopped::No)
        return true;
    if (activity_ && activity_->stop) {
        stopped_ = Stopped::ServerStopping;
        return true;
    }
    const qint64 now = MonotonicMs();
    if (settings_.statementTimeoutMs > 0 && now - statementStart_ >= settings_.statementTimeoutMs) {
        stopped_ = Stopped::TimeLimit;
        return true;
    }
    // A system call, so only now and then.
    if (now - peerCheckedAt_ >= 100) {
        peerCheckedAt_ = now;
        if (transport_.PeerGone()) {
            stopped_ = Stopped::ClientGone;
            return true;
        }
    }
    return false;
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
    // Every item is measured before it is added: a reply past either limit fails, and its bytes
    // so far are let go at once.
    auto fail = [&](const QByteArray& error) {
        r = Reply();
        lease_.Release();
        return error;
    };
    auto refuse = [&](Reply::Room room) {
        if (room == Reply::kTooLarge)
            return fail(ErrorReply("Result too large: more than " + QByteArray::number(settings_.maxReplyBytes) +
                                   " bytes"));
        log_.Refusal(QStringLiteral("reply memory spent"),
                     QStringLiteral("%1: statement failed, replies hold all the memory allowed").arg(peer_));
        return fail(ErrorReply("Server busy: replies waiting to be sent hold more than " +
                               QByteArray::number(settings_.maxReplyMemory) + " bytes; try again later"));
    };
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
        Reply::Room room = r.RoomFor(2, settings_.maxReplyBytes, lease_);
        if (room != Reply::kFits)
            return refuse(room);
        r.Code(kRowStart);
        for (int c = 0; c < columns; ++c) {
            const char* data = nullptr;
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                break;
            case SQLITE_BLOB:
                data = static_cast<const char*>(sqlite3_column_blob(stmt, c));
                break;
            default:
                data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                break;
            }
            const qsizetype size = data ? sqlite3_column_bytes(stmt, c) : 0;
            room = r.RoomFor(6 + qint64(size), settings_.maxReplyBytes, lease_);
            if (room != Reply::kFits)
                return refuse(room);
            r.Text(kField, data, size);
        }
    }
    if (stopped_ != Stopped::No && rc != SQLITE_DONE) {
        switch (stopped_) {
        case Stopped::TimeLimit:
            log_.Write(QStringLiteral("%1: statement stopped after %2 s").arg(peer_).arg(settings_.statementTimeoutMs / 1000));
            return fail(ErrorReply("Statement stopped: it ran longer than " +
                                   QByteArray::number(settings_.statementTimeoutMs / 1000) + " s"));
        case Stopped::ClientGone:
            log_.Write(QStringLiteral("%1: client gone, its statement stopped").arg(peer_));
            return fail(ErrorReply("Statement stopped: the client has gone"));
        default:
            return fail(ErrorReply("Statement stopped: the server is stopping"));
        }
    }
    if (rc == SQLITE_TOOBIG)
        return fail(ErrorReply("Value too large: a value may hold at most " +
                               QByteArray::number(settings_.maxReplyBytes) + " bytes", SQLITE_TOOBIG));
    if (rc != SQLITE_DONE)
        return fail(ErrorReply(sqlite3_errmsg(db_), static_cast<quint32>(sqlite3_errcode(db_))));
    r.Number(kLastInsertId, static_cast<quint32>(sqlite3_last_insert_rowid(db_)));
    r.Number(kRowsChanged, static_cast<quint32>(sqlite3_changes(db_)));
    r.Number(kErrorValue, 0);
    r.Code(kReplyEnd);
    return r.Take();
}

QByteArray Connection::Execute(const QByteArray& statement)
{
    lease_.Release();
    statementStart_ = MonotonicMs();
    peerCheckedAt_ = statementStart_;
    stopped_ = Stopped::No;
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
