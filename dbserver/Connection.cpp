#include "dbserver/Connection.h"

#include "dbserver/LoginThrottle.h"
#include "dbserver/MonotonicClock.h"
#include "dbserver/ServerLog.h"
#include "dbserver/StatementTranslator.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <unistd.h>

namespace dbserver {

namespace {

const qsizetype kMaxUserBytes = 256;
// Statements differ by the numbers written into them (a page's id), so a shared handle keeps
// many prepared ones: enough for every page of a large project; a client's own handle fewer.
const size_t kMaxPrepared = 64;
const size_t kMaxPreparedShared = 1024;
const quint32 kMaxPasswordBytes = 4096;
// A statement at least this large has its memory given back to the system once it has run.
const quint32 kTrimAfterBytes = 1024 * 1024;
// A statement longer than this (a literal of megabytes in its text) is prepared for its one run
// and not kept: a kept statement holds its text twice and its program besides.
const qsizetype kMaxKeptSqlBytes = 64 * 1024;

// Builds one reply in memory so that it leaves in a single write. Its items are many and small (a
// field per column): they are gathered in a small buffer of plain memory, without a container's
// checks per item, and go into the reply a few kilobytes at a time. A large reply grows in place,
// never held twice.
class Reply {
public:
    void Code(quint16 code) { qToLittleEndian(code, Reserve(2)); }
    void Number(quint16 code, quint32 value)
    {
        char* at = Reserve(6);
        qToLittleEndian(code, at);
        qToLittleEndian(value, at + 2);
    }
    void Text(quint16 code, const char* data, qsizetype size)
    {
        Number(code, static_cast<quint32>(size));
        Append(data, size);
    }
    void Text(quint16 code, const QByteArray& text) { Text(code, text.constData(), text.size()); }
    // Bytes written before, as they were.
    void Raw(const QByteArray& bytes) { Append(bytes.constData(), bytes.size()); }
    qsizetype Size() const { return bytes_.size() + staged_; }
    // What was written since the given size.
    QByteArray Since(qsizetype at)
    {
        Gather();
        return bytes_.mid(at);
    }
    // Asked before every item is added, so that no item is copied past a limit.
    enum Room { kFits, kTooLarge, kNoMemory };
    Room RoomFor(qint64 more, qint64 maxBytes, MemoryBudget::Lease& lease) const
    {
        const qint64 total = Size() + more;
        if (total > maxBytes)
            return kTooLarge;
        return lease.Cover(total) ? kFits : kNoMemory;
    }
    QByteArray Take()
    {
        Gather();
        return std::move(bytes_);
    }

private:
    static const qsizetype kStage = 4096;
    // Room for a small item (a code, a length) in the buffer.
    char* Reserve(qsizetype size)
    {
        if (staged_ + size > kStage)
            Gather();
        char* at = stage_ + staged_;
        staged_ += size;
        return at;
    }
    void Append(const char* data, qsizetype size)
    {
        if (size <= 0)
            return;
        if (staged_ + size > kStage)
            Gather();
        if (size > kStage) {
            bytes_.append(data, size);
            return;
        }
        std::memcpy(stage_ + staged_, data, size_t(size));
        staged_ += size;
    }
    void Gather()
    {
        if (staged_ > 0)
            bytes_.append(stage_, staged_);
        staged_ = 0;
    }

    char stage_[kStage];
    qsizetype staged_ = 0;
    QByteArray bytes_;
};

// A number in decimal, as SQLite writes an integer as text; its length.
int Decimal(qint64 value, char* out)
{
    char digits[20];
    int n = 0;
    quint64 rest = value < 0 ? 0 - quint64(value) : quint64(value);
    do {
        digits[n++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest);
    int length = 0;
    if (value < 0)
        out[length++] = '-';
    while (n > 0)
        out[length++] = digits[--n];
    return length;
}

// Reals in SQLite's own text form, which only SQLite writes: the forms of the last few values seen
// are kept, since a table's reals are mostly a few values (defaults) repeated row after row.
class RealTexts {
public:
    // The text of column c's real value; valid until the next call.
    const char* Text(sqlite3_stmt* stmt, int c, qsizetype& size)
    {
        const double value = sqlite3_column_double(stmt, c);
        quint64 bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        Slot& slot = slots_[(bits ^ (bits >> 29) ^ (bits >> 47)) % kSlots];
        if (!slot.used || slot.bits != bits) {
            const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
            size = text ? sqlite3_column_bytes(stmt, c) : 0;
            if (!text || size > qsizetype(sizeof slot.text))
                return text;
            std::memcpy(slot.text, text, size_t(size));
            slot.size = quint8(size);
            slot.bits = bits;
            slot.used = true;
        }
        size = slot.size;
        return slot.text;
    }

private:
    struct Slot {
        quint64 bits = 0;
        bool used = false;
        quint8 size = 0;
        char text[32];
    };
    static const int kSlots = 16;
    Slot slots_[kSlots];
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

QByteArray Code(quint16 code)
{
    char b[2];
    qToLittleEndian(code, b);
    return QByteArray(b, 2);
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

Connection::Connection(const ServerSettings& settings, ServerLog& log, DatabasePool& pool, const QString& peer,
                       LoginThrottle* throttle, ConnectionActivity* activity, MemoryBudget* budget, int peerFd,
                       MemoryBudget* statementBudget)
    : settings_(settings),
      log_(log),
      pool_(pool),
      peer_(peer),
      throttle_(throttle),
      activity_(activity),
      peerFd_(peerFd),
      lease_(budget),
      received_(statementBudget)
{
}

Connection::~Connection()
{
    if (loggedIn_)
        log_.Write(QStringLiteral("%1: connection closed").arg(peer_));
    ReleaseOwn();
}

Connection::Next Connection::Take(const QByteArray& in, qsizetype& pos, QByteArray& out)
{
    return loggedIn_ ? TakeStatement(in, pos, out) : TakeLogIn(in, pos, out);
}

Connection::Next Connection::TakeLogIn(const QByteArray& in, qsizetype& pos, QByteArray& out)
{
    // Nothing is used until the whole log-in is in: the first byte, the user name up to its
    // line end, the password's length and the password.
    const char* data = in.constData() + pos;
    const qsizetype size = in.size() - pos;
    if (size < 1)
        return Next::Read;
    if (data[0] != 0x05) {
        log_.Refusal(QStringLiteral("no log-in, connection dropped"),
                     QStringLiteral("%1: no log-in, connection dropped").arg(peer_));
        return Next::Close;
    }
    const char* end = static_cast<const char*>(std::memchr(data + 1, '\n', size_t(qMin(size - 1, kMaxUserBytes + 1))));
    if (!end) {
        if (size - 1 > kMaxUserBytes) {
            log_.Refusal(QStringLiteral("user name too long"),
                         QStringLiteral("%1: user name too long, connection dropped").arg(peer_));
            return Next::Close;
        }
        return Next::Read;
    }
    const qsizetype userBytes = end - data - 1;
    const qsizetype head = 1 + userBytes + 1;
    if (size < head + 4)
        return Next::Read;
    const quint32 length = qFromLittleEndian<quint32>(data + head);
    if (length > kMaxPasswordBytes) {
        log_.Refusal(QStringLiteral("password block too long"),
                     QStringLiteral("%1: password block too long, connection dropped").arg(peer_));
        return Next::Close;
    }
    if (size < head + 4 + qsizetype(length))
        return Next::Read;
    pos += head + 4 + qsizetype(length);
    const QByteArray user(data + 1, userBytes);
    QByteArray password(data + head + 4, qsizetype(length));
    // Every byte is in: from here on the server no longer takes this place for another client.
    int waiting = ConnectionActivity::kWaiting;
    if (activity_ && !activity_->login.compare_exchange_strong(waiting, ConnectionActivity::kChecking)) {
        out += TurnAway(QStringLiteral("log-in not completed, dropped to make room"),
                        "Too many connections waiting to log in");
        return Next::Close;
    }

    const auto account = settings_.accounts.constFind(user);
    const bool known = account != settings_.accounts.constEnd();
    const bool ok = known && CheckPassword(account.value(), password);
    password.fill('\0');
    user_ = user;
    if (!ok) {
        // Only a refusal waits, and only this client: a right password is answered at once.
        refusalDelayMs_ = 0;
        if (throttle_)
            refusalDelayMs_ = throttle_->FailureDelayMs(peer_.section(QLatin1Char(':'), 0, 0), known ? user : QByteArray());
        return Next::Delay;
    }
    const QString address = peer_.section(QLatin1Char(':'), 0, 0);
    if (!ServedToPeer(account.value(), address)) {
        // Named in the log with the account and the address, so that whoever opened the server
        // to the network sees who was kept out and why.
        out += TurnAway(QStringLiteral("log-in without a password from another host refused"),
                        "Access denied: this account has no password and is served on the server's own machine only",
                        QStringLiteral("%1: log-in refused for user \"%2\" from %3: an account without a password is "
                                       "served on this machine only")
                            .arg(peer_, Printable(user_), address));
        return Next::Close;
    }
    if (throttle_)
        throttle_->Succeeded(address, user);
    if (activity_ && activity_->admit && !activity_->admit()) {
        out += TurnAway(QStringLiteral("too many connections, refused"), "Too many connections");
        return Next::Close;
    }
    if (activity_)
        activity_->login = ConnectionActivity::kLoggedIn;
    loggedIn_ = true;
    out += Code(kLoginAccepted);
    log_.Write(QStringLiteral("%1: user \"%2\" logged in").arg(peer_, Printable(user_)));
    return Next::Read;
}

QByteArray Connection::Refusal()
{
    log_.Refusal(QStringLiteral("log-in refused"),
                 QStringLiteral("%1: log-in refused for user \"%2\"").arg(peer_, Printable(user_)));
    return Code(kLoginRefused);
}

QByteArray Connection::TurnAway(const QString& why, const QByteArray& told, const QString& line)
{
    log_.Refusal(why, line.isEmpty() ? peer_ + QStringLiteral(": ") + why : line);
    return Code(kLoginRefused) + ErrorReply(told);
}

bool Connection::HasWholeBlock(const QByteArray& in, qsizetype pos) const
{
    if (!loggedIn_)
        return false;
    if (skipping_ > 0)
        return in.size() > pos;
    if (in.size() - pos < 4)
        return false;
    const quint32 length = qFromLittleEndian<quint32>(in.constData() + pos);
    return length > settings_.maxBlockBytes || in.size() - pos - 4 >= qsizetype(length);
}

bool Connection::HoldsBack(const QByteArray& in, qsizetype pos) const
{
    if (!loggedIn_)
        return false;
    if (skipping_ > 0)
        return true;
    if (blockCovered_ || in.size() - pos < 4)
        return false;
    return qFromLittleEndian<quint32>(in.constData() + pos) > MemoryBudget::kFreeBytes;
}

Connection::Next Connection::TakeStatement(const QByteArray& in, qsizetype& pos, QByteArray& out)
{
    // What is left of a refused block goes as it comes.
    const auto skip = [&] {
        const qint64 n = qMin<qint64>(skipping_, in.size() - pos);
        pos += n;
        skipping_ -= n;
    };
    if (skipping_ > 0) {
        skip();
        if (skipping_ > 0)
            return Next::Read;
    }
    if (in.size() - pos < 4)
        return Next::Read;
    const quint32 length = qFromLittleEndian<quint32>(in.constData() + pos);
    if (length > settings_.maxBlockBytes) {
        // The rest of the block is not read: the connection cannot go on in step, so it ends.
        log_.Write(QStringLiteral("%1: statement of %2 bytes refused, connection closed").arg(peer_).arg(length));
        out += ErrorReply("Statement too large");
        return Next::Close;
    }
    // Statements that arrive and run at once hold memory together: a large one takes its share
    // as soon as its length is known, before its bytes are kept. One that finds the memory
    // taken by others is answered at once and its bytes are let go as they arrive, so the
    // client, which sends its whole block before it reads, stays in step and may try again.
    if (!blockCovered_) {
        if (!received_.Cover(length)) {
            log_.Refusal(QStringLiteral("statement memory spent"),
                         QStringLiteral("%1: statement of %2 bytes refused, statements being received hold all the "
                                        "memory allowed")
                             .arg(peer_)
                             .arg(length));
            out += ErrorReply("Server busy: statements being received hold more than " +
                              QByteArray::number(settings_.maxStatementMemory) + " bytes; try again later");
            pos += 4;
            skipping_ = length;
            skip();
            return Next::Read;
        }
        blockCovered_ = true;
    }
    if (in.size() - pos - 4 < qsizetype(length))
        return Next::Read;
    const QByteArray statement = QByteArray::fromRawData(in.constData() + pos + 4, qsizetype(length));
    pos += 4 + qsizetype(length);
    const auto done = [&] {
        blockCovered_ = false;
        received_.Release();
        // A large statement leaves free memory in the allocator's heaps (its words, values
        // and SQLite's work): given back to the system at once, so the server's size after
        // such statements is what it keeps, not what they took.
        if (length >= kTrimAfterBytes)
            ::malloc_trim(0);
    };
    if (statement == "QUIT") {
        done();
        return Next::Close;
    }
    out += Execute(statement);
    done();
    return Next::Read;
}

void Connection::ReleaseOwn()
{
    if (!own_)
        return;
    sqlite3* db = own_->db;
    // The rollback runs to its end, whatever stopped the connection.
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    sqlite3_busy_timeout(db, settings_.busyTimeoutMs);
    if (!sqlite3_get_autocommit(db)) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        log_.Write(QStringLiteral("%1: open transaction rolled back").arg(peer_));
    }
    own_.reset();
}

DatabaseHandle* Connection::Borrow(QByteArray& error)
{
    DatabaseHandle* handle = own_.get();
    if (!handle) {
        borrowed_ = pool_.Take(database_, error);
        handle = borrowed_.get();
        if (!handle) {
            pool_.ReportRefusedOpen(database_, QString::fromUtf8(error), log_);
            return nullptr;
        }
    }
    // A statement that meets another connection's lock waits up to the busy time-out before it
    // gives up with "database is locked"; a statement runs at most its time limit, and neither
    // outlives its client or a stop of the server.
    sqlite3_busy_handler(handle->db, &Connection::BusyWait, this);
    sqlite3_progress_handler(handle->db, 1000, &Connection::Progress, this);
    return handle;
}

void Connection::GiveBack(DatabaseHandle* handle, bool plainRead)
{
    const bool autocommit = sqlite3_get_autocommit(handle->db) != 0;
    if (!plainRead && autocommit)
        DatabasePool::Committed(*handle);
    if (handle != borrowed_.get())
        return;
    if (handle->holdsRead && autocommit)
        handle->holdsRead = false;  // a failed read may have ended the transaction with it
    sqlite3_progress_handler(handle->db, 0, nullptr, nullptr);
    sqlite3_busy_handler(handle->db, nullptr, nullptr);
    if (plainRead && (handle->holdsRead || autocommit)) {
        pool_.Give(std::move(borrowed_));
        return;
    }
    // Something of the client's is in it now: it stays with the client.
    own_ = std::move(borrowed_);
    own_->KeepPrepared(kMaxPrepared);
    sqlite3_busy_handler(own_->db, &Connection::BusyWait, this);
    sqlite3_progress_handler(own_->db, 1000, &Connection::Progress, this);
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

bool Connection::PeerGone() const
{
    // The protocol has the client wait for each reply, so a hang-up is all it can send now.
    if (peerFd_ < 0)
        return false;
    pollfd p{peerFd_, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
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
        if (PeerGone()) {
            stopped_ = Stopped::ClientGone;
            return true;
        }
    }
    return false;
}

QByteArray Connection::RunSql(const QByteArray& sql, const std::vector<QByteArray>& params)
{
    QByteArray error;
    DatabaseHandle* handle = Borrow(error);
    if (!handle)
        return ErrorReply(error);
    sqlite3* db = handle->db;
    DatabaseHandle::Prepared* kept = nullptr;
    DatabaseHandle::Prepared once;  // a statement too long to keep, finalized after its run
    auto cached = handle->prepared.find(sql);
    if (cached != handle->prepared.end()) {
        cached->second.lastUse = ++handle->uses;
        kept = &cached->second;
    } else {
        DatabaseHandle::Prepared prepared;
        handle->changesState = false;
        const int rc = sqlite3_prepare_v3(db, sql.constData(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                                          &prepared.stmt, nullptr);
        if (rc != SQLITE_OK) {
            QByteArray reply = ErrorReply(sqlite3_errmsg(db), static_cast<quint32>(sqlite3_errcode(db)));
            // Reading the schema meets the disk too: a file that cannot be read or mapped fails here.
            pool_.ReportDamage(*handle, log_);
            pool_.ReportStorageFailure(*handle, log_);
            GiveBack(handle, true);
            return reply;
        }
        if (!prepared.stmt) {
            GiveBack(handle, true);
            return OkReply();
        }
        prepared.plainRead = sqlite3_stmt_readonly(prepared.stmt) && !handle->changesState;
        prepared.lastUse = ++handle->uses;
        if (sql.size() > kMaxKeptSqlBytes) {
            once = prepared;
            kept = &once;
        } else {
            handle->KeepPrepared((handle == borrowed_.get() ? kMaxPreparedShared : kMaxPrepared) - 1);
            kept = &handle->prepared.emplace(sql, prepared).first->second;
        }
    }
    // Kept statements stay until the handle is given back, below.
    DatabaseHandle::Prepared& prepared = *kept;
    sqlite3_stmt* stmt = prepared.stmt;
    // A pooled handle reads inside a transaction it keeps open, renewed only after a commit, so
    // a read takes no lock of its own and still sees every committed row; anything else runs as
    // the client sent it.
    if (handle == borrowed_.get()) {
        if (prepared.plainRead)
            DatabasePool::PrepareRead(*handle);
        else
            DatabasePool::EndRead(*handle);
    }
    // Anything that may write runs while readers keep no snapshot between reads, so that only
    // reads running at that moment keep the log from being checkpointed and begun anew.
    if (!prepared.plainRead)
        pool_.BeginWrite(*handle);
    // Leaves the statement ready for its next use and the handle where it belongs, whatever
    // happens below.
    struct Reset {
        Connection* c;
        DatabaseHandle* h;
        sqlite3_stmt* s;
        bool plainRead;
        bool finalize;
        ~Reset()
        {
            if (finalize) {
                sqlite3_finalize(s);
            } else {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
            if (!plainRead)
                DatabasePool::EndWrite(*h);
            c->GiveBack(h, plainRead);
        }
    } reset{this, handle, stmt, prepared.plainRead, kept == &once};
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
    const int preparations = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (prepared.columnNamesFor == preparations) {
        r.Raw(prepared.columnNames);
    } else {
        const qsizetype namesAt = r.Size();
        for (int c = 0; c < columns; ++c) {
            const char* name = sqlite3_column_name(stmt, c);
            r.Text(kColumnName, name, name ? qsizetype(std::strlen(name)) : 0);
        }
        prepared.columnNames = r.Since(namesAt);
        prepared.columnNamesFor = preparations;
    }
    // Every item is measured before it is added: a reply past either limit fails, and its bytes
    // so far are let go at once.
    auto fail = [&](const QByteArray& failure) {
        r = Reply();
        lease_.Release();
        return failure;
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
    static thread_local RealTexts realTexts;
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt)) {
        Reply::Room room = r.RoomFor(2, settings_.maxReplyBytes, lease_);
        if (room != Reply::kFits)
            return refuse(room);
        r.Code(kRowStart);
        for (int c = 0; c < columns; ++c) {
            const char* data = nullptr;
            qsizetype size = 0;
            char digits[24];
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                break;
            case SQLITE_INTEGER:
                // Written here rather than by SQLite, which would keep a text copy of each number.
                size = Decimal(sqlite3_column_int64(stmt, c), digits);
                data = digits;
                break;
            case SQLITE_FLOAT:
                data = realTexts.Text(stmt, c, size);
                break;
            case SQLITE_BLOB:
                data = static_cast<const char*>(sqlite3_column_blob(stmt, c));
                size = data ? sqlite3_column_bytes(stmt, c) : 0;
                break;
            default:
                data = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
                size = data ? sqlite3_column_bytes(stmt, c) : 0;
                break;
            }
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
    if (rc != SQLITE_DONE) {
        pool_.ReportDamage(*handle, log_);
        pool_.ReportStorageFailure(*handle, log_);
        return fail(ErrorReply(sqlite3_errmsg(db), static_cast<quint32>(sqlite3_errcode(db))));
    }
    r.Number(kLastInsertId, static_cast<quint32>(sqlite3_last_insert_rowid(db)));
    r.Number(kRowsChanged, static_cast<quint32>(sqlite3_changes(db)));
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
    const TranslatedStatement t = TranslateStatement(statement);
    if (!t.error.isEmpty())
        return ErrorReply(t.error);
    switch (t.kind) {
    case StatementKind::Empty:
        return OkReply();
    case StatementKind::Use: {
        // Opened once to be sure it can be: the client is told now, and keeps its database if not.
        const QByteArray name = t.name.toLower();
        std::unique_ptr<DatabaseHandle> handle = pool_.Take(name, error);
        if (!handle) {
            pool_.ReportRefusedOpen(name, QString::fromUtf8(error), log_);
            return ErrorReply(error);
        }
        pool_.Give(std::move(handle));
        ReleaseOwn();
        database_ = name;
        return OkReply();
    }
    case StatementKind::CreateDatabase: {
        QDir().mkpath(settings_.dataFolder);
        const QString path = pool_.PathOf(t.name.toLower());
        // Made exclusively, so of two clients creating the same database one is told it exists.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST && t.ifNotExists)
                return OkReply();
            if (errno == EEXIST)
                return ErrorReply("Can't create database '" + t.name + "'; database exists");
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            pool_.ReportRefusedOpen(t.name.toLower(), why, log_, true);
            return ErrorReply("Can't create database '" + t.name + "': " + why.toUtf8());
        }
        ::close(fd);
        // The file is a database once it holds its first page in the journal mode every
        // connection expects; a disk with no room for that leaves no empty file behind, so the
        // database can be made once there is room.
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, settings_.busyTimeoutMs);
            rc = sqlite3_exec(db, "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE; CREATE TABLE "
                                  "vlndb_made(x); DROP TABLE vlndb_made; COMMIT",
                              nullptr, nullptr, nullptr);
        }
        if (rc != SQLITE_OK) {
            QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
            if (const int system = db ? sqlite3_system_errno(db) : 0)
                why += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(std::strerror(system)));
            sqlite3_close_v2(db);
            for (const char* suffix : {"", "-wal", "-shm", "-journal"})
                QFile::remove(path + QLatin1String(suffix));
            pool_.ReportRefusedOpen(t.name.toLower(), why, log_, true);
            return ErrorReply("Can't create database '" + t.name + "': " + why.toUtf8());
        }
        sqlite3_close_v2(db);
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
