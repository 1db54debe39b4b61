#include "core/net/sqlObjects.h"

#include <QStringEncoder>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <atomic>
#include <optional>

namespace {

// Codes of the server's replies.
enum : quint16 {
    kLoginAccepted = 901,
    kClear = 1000,
    kIgnored = 1001,
    kNewRow = 1002,
    kField = 1003,
    kColumn = 1004,
    kInsertId = 1005,
    kCountA1 = 1006,
    kCountA2 = 1007,
    kCountB = 1008,
    kErrorValue = 1009,
    kMessage = 1010,
    kEnd = 1011,
};

const char kProduct[] = "Vorlane Database Engine";
const int kMaxGreetingBytes = 4096;
// The most a reply may bring, on the wire or held: a page is a few kilobytes, the largest list
// a few megabytes; a server that goes on past this is broken. The bound lies far below the
// memory a program that runs unattended allows itself (the player ends itself past 500 MB by
// default), so that a server that floods its replies costs a lost connection, never the
// program. It is counted as the reply is read, with the room its lists have taken.
const qint64 kMaxReplyBytes = 32ll * 1024 * 1024;
// No single field or message is larger; a length above it is a broken stream, not a value.
const quint32 kMaxTextBlock = quint32(kMaxReplyBytes);
const qsizetype kReadChunk = 1024 * 1024;
// Room a result keeps beyond its fields' bytes, and a statement buffer the session keeps.
const qsizetype kKeptSlackBytes = 4096;
const qsizetype kKeptSendBytes = 64 * 1024;

const QString kReceiveFailed = QStringLiteral("An error occured receiving the data from the server...");
const QString kLostConnection = QStringLiteral("Lost connection to database.");
const QString kReplyTooLarge = QStringLiteral("Lost connection to database. The reply passed %1 MB.").arg(kMaxReplyBytes >> 20);

// Room in the reply's bytes for more of them: doubling as a reply grows (so that many small
// texts cost few copies), but not past the reply's bound, which a reply that needs more passes.
void ReserveReplyBytes(std::string& bytes, size_t more)
{
    const size_t needed = bytes.size() + more;
    if (needed > bytes.capacity())
        bytes.reserve(std::max(needed, std::min(bytes.capacity() * 2, size_t(kMaxReplyBytes))));
}

// One limit for an exchange with the server (a log-in, or a statement and its whole reply),
// counted from its start; whatever nests inside sets its own and the outer one comes back.
class ExchangeDeadline {
public:
    ExchangeDeadline(tMySocket& socket, int seconds) : socket_(socket), outer_(socket.Deadline())
    {
        socket_.SetDeadline(seconds > 0 ? QDeadlineTimer(qint64(seconds) * 1000) : QDeadlineTimer(QDeadlineTimer::Forever));
    }
    ~ExchangeDeadline() { socket_.SetDeadline(outer_); }
    ExchangeDeadline(const ExchangeDeadline&) = delete;
    ExchangeDeadline& operator=(const ExchangeDeadline&) = delete;

private:
    tMySocket& socket_;
    QDeadlineTimer outer_;
};

std::atomic<quint16> g_defaultPort{3307};

// Column names are looked up by hashing their ASCII letters folded to lower case; a name with
// any other character is compared the slow way (Unicode folding can make such a name equal
// to a plain one).
template <typename Unit>
char16_t SqlColumnNameUnit(Unit c)
{
    if constexpr (std::is_same_v<Unit, QChar>)
        return c.unicode();
    else
        return char16_t(uchar(c));
}

bool SqlColumnNameIsAscii(QAnyStringView name)
{
    return name.visit([](auto view) {
        for (auto c : view) {
            if (SqlColumnNameUnit(c) >= 0x80)
                return false;
        }
        return true;
    });
}

size_t SqlColumnNameHash(QAnyStringView name)
{
    return name.visit([](auto view) {
        size_t hash = 1469598103934665603ull;
        for (auto c : view) {
            char16_t u = SqlColumnNameUnit(c);
            if (u >= 'A' && u <= 'Z')
                u = char16_t(u + ('a' - 'A'));
            hash = (hash ^ u) * 1099511628211ull;
        }
        return hash;
    });
}
std::atomic<int> g_defaultReceiveTimeout{120};

}  // namespace

QString EscapeSQLText(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case 0: out += QLatin1String("\\0"); break;
        case 9: out += QLatin1String("\\b"); break;
        case 10: out += QLatin1String("\\n"); break;
        case 13: out += QLatin1String("\\r"); break;
        case 26: out += QLatin1String("\\z"); break;
        case '"': out += QLatin1String("\\s"); break;
        case '%': out += QLatin1String("\\%"); break;
        case '\'': out += QLatin1String("\\q"); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '_': out += QLatin1String("\\_"); break;
        default: out += c; break;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

tSQLResults::tSQLResults(tSQLSession* session, const QString& statement) : session_(session), statement_(statement)
{
    tMySocket& socket = session->Socket();
    // The column items (code, length and name each) are made into names once the reply is whole:
    // the same columns as the session's last reply share that reply's names. They are compared
    // with the last reply's as they come and copied only from the first difference on.
    const tSQLSession::ColumnNames& lastColumns = session->lastColumns_;
    QByteArray columnItems;
    qsizetype columnsSame = 0;  // bytes of the items so far that equal the last reply's
    bool columnsDiffer = false;
    int columnCount = 0;
    auto takeColumnItems = [&](const char* items, qsizetype size) {
        if (!columnsDiffer) {
            if (columnsSame + size <= lastColumns.items.size() &&
                std::memcmp(lastColumns.items.constData() + columnsSame, items, size_t(size)) == 0) {
                columnsSame += size;
                return;
            }
            columnsDiffer = true;
            columnItems = lastColumns.items.left(columnsSame);
        }
        columnItems.append(items, size);
    };
    auto clearColumns = [&] {
        if (!columnItems.isNull())
            columnItems.clear();
        columnsSame = 0;
        columnsDiffer = false;
        columnCount = 0;
    };
    // Room for a row's fields at once: a row of sixty fields would otherwise grow the list six
    // times.
    auto newRow = [&] {
        const size_t needed = fields_.size() + size_t(columnCount);
        if (needed > fields_.capacity())
            fields_.reserve(std::max(needed, fields_.capacity() * 2));
        rowFirstField_.push_back(fields_.size());
    };
    bool ended = false;
    // Whole items already received are decoded where they lie; an item not yet whole in them
    // is read item by item from the socket, which waits for its bytes.
    auto decodeReceived = [&] {
        if (socket.OnReceiveProgress)
            return;
        const char* at = nullptr;
        const qsizetype have = socket.Peek(at);
        if (have < 2)
            return;
        const char* const begin = at;
        const char* const end = at + have;
        // The whole items taken are copied at once, and the fields are found where they lie in
        // them: a field's start counts from the start of the copy.
        const qsizetype base = qsizetype(data_.size());
        auto finish = [&] {
            ReserveReplyBytes(data_, size_t(at - begin));
            data_.append(begin, size_t(at - begin));
            socket.Skip(at - begin);
        };
        // The whole item of that code at p, or null: its end.
        auto wholeText = [end](const char* p, quint16 code) -> const char* {
            if (end - p < 6 || qFromLittleEndian<quint16>(p) != code)
                return nullptr;
            const quint32 size = qFromLittleEndian<quint32>(p + 2);
            return size <= kMaxTextBlock && end - (p + 6) >= qint64(size) ? p + 6 + size : nullptr;
        };
        while (!ended && end - at >= 2) {
            const quint16 code = qFromLittleEndian<quint16>(at);
            // The bulk of a reply: runs of fields (a row's) and of column names, taken a run at a
            // time.
            if (code == kField && !rowFirstField_.empty()) {
                const char* next = wholeText(at, kField);
                if (!next)
                    break;
                do {
                    fields_.push_back({base + (at + 6 - begin), next - at - 6});
                    at = next;
                } while ((next = wholeText(at, kField)) != nullptr);
                continue;
            }
            if (code == kColumn) {
                const char* const from = at;
                // The last reply's columns, whole: one compare.
                const QByteArray& last = lastColumns.items;
                if (columnsSame == 0 && !columnsDiffer && !last.isEmpty() && end - at >= last.size() &&
                    std::memcmp(at, last.constData(), size_t(last.size())) == 0 &&
                    (end - at - last.size() < 2 || qFromLittleEndian<quint16>(at + last.size()) != kColumn)) {
                    columnsSame = last.size();
                    columnCount = int(lastColumns.names.size());
                    at += last.size();
                    continue;
                }
                for (const char* next = wholeText(at, kColumn); next; next = wholeText(at, kColumn)) {
                    ++columnCount;
                    at = next;
                }
                if (at == from)
                    break;
                takeColumnItems(from, at - from);
                continue;
            }
            const char* item = at + 2;
            quint32 number = 0;
            // A length or number follows these codes, and a text that length long these.
            if (code >= kField && code <= kMessage) {
                if (end - item < 4)
                    break;
                number = qFromLittleEndian<quint32>(item);
                item += 4;
                if (code == kField || code == kMessage) {
                    if (number > kMaxTextBlock || end - item < qint64(number))
                        break;
                    item += number;
                }
            }
            const char* const text = at + 6;
            switch (code) {
            case kClear:
                clearColumns();
                // The rows go (their bytes stay until the reply's end).
                fields_.clear();
                rowFirstField_.clear();
                break;
            case kNewRow:
                newRow();
                break;
            case kField:  // before any row
                at = item;
                finish();
                Fail(QStringLiteral("A field arrived before any row"));
                return;
            case kInsertId:
                lastInsertId_ = number;
                break;
            case kCountA1:
            case kCountA2:
                if (number != 0)
                    countA_ = number;
                break;
            case kCountB:
                if (number != 0)
                    countB_ = number;
                break;
            case kErrorValue:
                error_ = static_cast<qint32>(number);
                break;
            case kMessage:
                errorText_ = QString::fromUtf8(text, qsizetype(number));
                break;
            case kEnd:
                ended = true;
                break;
            default:  // kIgnored and unknown codes: nothing follows them
                break;
            }
            at = item;
        }
        finish();
    };
    // A reply that goes on and on is cut at the bound, as a lost connection: what it sent, and
    // what it holds: its bytes (whose room never grows past the bound) and the room taken by the
    // lists that find its fields and by its column names.
    const qint64 receivedBefore = socket.BytesReceived();
    auto heldBytes = [&] {
        return qint64(data_.size() + fields_.capacity() * sizeof(FieldSpan) +
                      rowFirstField_.capacity() * sizeof(size_t) + size_t(columnItems.capacity()));
    };
    bool tooLarge = false;
    auto overBound = [&] {
        if (socket.BytesReceived() - receivedBefore <= kMaxReplyBytes && heldBytes() <= kMaxReplyBytes)
            return false;
        tooLarge = true;
        socket.Close();
        return true;
    };
    for (;;) {
        decodeReceived();
        if (ended || socket.GetState() != tMySocket::IsConnected || overBound())
            break;
        const quint16 code = session->ReceiveCode();
        QByteArray text;
        quint32 number = 0;
        switch (code) {
        case kClear:
            clearColumns();
            ClearRows();
            break;
        case kNewRow:
            newRow();
            break;
        case kField: {
            qsizetype length = 0;
            const qsizetype start = qsizetype(data_.size());
            if (session->ReceiveStringAppend(data_, length, quint32(qMax<qint64>(0, kMaxReplyBytes - heldBytes())))) {
                if (rowFirstField_.empty())
                    Fail(QStringLiteral("A field arrived before any row"));
                else
                    fields_.push_back({start, length});
            }
            break;
        }
        case kColumn:
            if (session->ReceiveString(text)) {
                text.prepend(6, '\0');
                qToLittleEndian<quint16>(kColumn, text.data());
                qToLittleEndian<quint32>(quint32(text.size() - 6), text.data() + 2);
                ++columnCount;
                takeColumnItems(text.constData(), text.size());
            }
            break;
        case kInsertId:
            if (session->ReceiveNumber(number))
                lastInsertId_ = number;
            break;
        case kCountA1:
        case kCountA2:
            if (session->ReceiveNumber(number) && number != 0)
                countA_ = number;
            break;
        case kCountB:
            if (session->ReceiveNumber(number) && number != 0)
                countB_ = number;
            break;
        case kErrorValue:
            if (session->ReceiveNumber(number))
                error_ = static_cast<qint32>(number);
            break;
        case kMessage:
            if (session->ReceiveString(text))
                errorText_ = QString::fromUtf8(text);
            break;
        case kEnd:
            ended = true;
            break;
        default:  // kIgnored, unknown codes and a failed read (0): nothing follows them
            break;
        }
        if (!ended && (socket.GetState() != tMySocket::IsConnected || overBound()))
            break;
    }
    if (!ended || socket.GetState() != tMySocket::IsConnected) {
        error_ = 1;
        errorText_ = tooLarge ? kReplyTooLarge : socket.TimedOut() ? kLostConnection : kReceiveFailed;
    }
    if (error_ != 0) {
        columns_.clear();
        ClearRows();
    } else {
        infoText_ = errorText_;
        errorText_.clear();
        // A result may be kept for long: room left over from reading goes, unless it is little.
        if (data_.capacity() - data_.size() > size_t(kKeptSlackBytes))
            data_.shrink_to_fit();
        if (!columnsDiffer && columnsSame == lastColumns.items.size() && lastColumns.table) {
            columns_ = lastColumns.names;
            columnTable_ = lastColumns.table;
        } else {
            TakeColumns(columnsDiffer ? columnItems : lastColumns.items.left(columnsSame));
        }
    }
}

void tSQLResults::TakeColumns(const QByteArray& items)
{
    columns_.clear();
    const QByteArrayView view(items);
    for (qsizetype at = 0; at + 6 <= view.size();) {
        quint32 size = 0;
        std::memcpy(&size, view.data() + at + 2, sizeof size);
        size = qFromLittleEndian(size);
        columns_.append(QString::fromUtf8(view.sliced(at + 6, qsizetype(size))));
        at += 6 + qsizetype(size);
    }
    IndexColumns();
    tSQLSession::ColumnNames& last = session_->lastColumns_;
    last.items = items;
    last.names = columns_;
    last.table = columnTable_;
}

tSQLResults::~tSQLResults()
{
    if (session_)
        session_->ForgetResults(this);
}

void tSQLResults::Fail(const QString& text)
{
    errorText_ = text;
    error_ = 1;
    session_->Socket().Close();
}

void tSQLResults::SetRow(qint64 row)
{
    if (row < 0)
        row = 0;
    if (row >= RowCount())
        row = RowCount() - 1;
    row_ = row;
}

bool tSQLResults::Next()
{
    ++row_;
    return row_ < RowCount();
}

void tSQLResults::ClearRows()
{
    data_ = std::string();
    fields_.clear();
    rowFirstField_.clear();
}

void tSQLResults::IndexColumns()
{
    columnTable_.reset();
    for (const QString& name : std::as_const(columns_))
        if (!SqlColumnNameIsAscii(name))
            return;
    size_t tableSize = 8;
    while (tableSize < size_t(columns_.size()) * 2)
        tableSize *= 2;
    auto table = std::make_shared<std::vector<qint32>>(tableSize, 0);
    for (qint32 i = 0; i < qint32(columns_.size()); ++i) {
        const QString& name = columns_.at(i);
        for (size_t slot = SqlColumnNameHash(name) & (tableSize - 1);; slot = (slot + 1) & (tableSize - 1)) {
            const qint32 taken = (*table)[slot];
            if (taken == 0) {
                (*table)[slot] = i + 1;
                break;
            }
            if (columns_.at(taken - 1).compare(name, Qt::CaseInsensitive) == 0)
                break;  // a later column of the same name is never the one found
        }
    }
    columnTable_ = std::move(table);
}

qint32 tSQLResults::ColumnIndex(QAnyStringView column) const
{
    if (!columnTable_ || !SqlColumnNameIsAscii(column)) {
        for (qsizetype i = 0; i < columns_.size(); ++i) {
            if (QAnyStringView::compare(columns_.at(i), column, Qt::CaseInsensitive) == 0)
                return static_cast<qint32>(i);
        }
        return -1;
    }
    const std::vector<qint32>& table = *columnTable_;
    const size_t mask = table.size() - 1;
    for (size_t slot = SqlColumnNameHash(column) & mask;; slot = (slot + 1) & mask) {
        const qint32 taken = table[slot];
        if (taken == 0)
            return -1;
        if (QAnyStringView::compare(columns_.at(taken - 1), column, Qt::CaseInsensitive) == 0)
            return taken - 1;
    }
}

QString tSQLResults::FieldByIndex(qint32 index) const
{
    if (row_ < 0 || row_ >= RowCount() || index < 0)
        return QString();
    const size_t row = static_cast<size_t>(row_);
    const size_t first = rowFirstField_[row];
    const size_t end = row + 1 < rowFirstField_.size() ? rowFirstField_[row + 1] : fields_.size();
    if (size_t(index) >= end - first)
        return QString();
    const FieldSpan& field = fields_[first + size_t(index)];
    if (field.size == 0)
        return QString();
    return QString::fromUtf8(data_.data() + field.start, field.size);
}

QString tSQLResults::ColumnName(qint32 index) const
{
    return index >= 0 && index < columns_.size() ? columns_.at(index) : QString();
}

// ---------------------------------------------------------------------------------------------

tSQLSession::tSQLSession(bool asynchronous)
    : socket_(std::make_unique<tMySocket>(asynchronous, 0)),
      port_(g_defaultPort.load()),
      receiveTimeout_(g_defaultReceiveTimeout.load())
{
    socket_->SetNeverUseProxy(true);
    socket_->SetNagle(false);
    socket_->SetTimeout(receiveTimeout_);
}

tSQLSession::~tSQLSession()
{
    DetachResults();
}

void tSQLSession::SetDefaultPort(quint16 port)
{
    g_defaultPort = port;
}

quint16 tSQLSession::DefaultPort()
{
    return g_defaultPort;
}

void tSQLSession::SetDefaultReceiveTimeout(int seconds)
{
    g_defaultReceiveTimeout = qMax(0, seconds);
}

void tSQLSession::SetReceiveTimeout(int seconds)
{
    receiveTimeout_ = qMax(0, seconds);
    socket_->SetTimeout(receiveTimeout_);
}

void tSQLSession::SetWaitHandler(std::function<void()> handler)
{
    if (!handler) {
        socket_->SetWaitHandler(nullptr);
        return;
    }
    socket_->SetWaitHandler([this, handler = std::move(handler)] {
        struct Depth {
            int& n;
            explicit Depth(int& depth) : n(depth) { ++n; }
            ~Depth() { --n; }
        } depth(waiting_);
        handler();
    });
}

void tSQLSession::Refresh()
{
    socket_->Recreate();
    socket_->SetNeverUseProxy(true);
    socket_->SetNagle(false);
    socket_->SetTimeout(receiveTimeout_);
}

bool tSQLSession::Connect(const QString& host, const QString& user, const QString& password, const QString& database)
{
    host_ = host.isEmpty() ? QStringLiteral("localhost") : host;
    user_ = user;
    password_ = password;
    database_ = database;
    connectStatus_ = QStringLiteral("Unknown Connection Error");

    if (socket_->Connected())
        Disconnect();
    Refresh();
    // The whole log-in within the time-out, however slowly the server hands out its bytes.
    std::optional<ExchangeDeadline> deadline(std::in_place, *socket_, receiveTimeout_);

    if (!socket_->Connect(port_, host_) || !socket_->WaitConnected()) {
        connectStatus_ = QStringLiteral("Database server not responding");
        return false;
    }
    // Greeting line, up to LF (a CR before it stays).
    QByteArray greeting;
    for (;;) {
        char c = 0;
        if (greeting.size() > kMaxGreetingBytes || !socket_->ReceiveBuffer(&c, 1)) {
            socket_->Close();
            connectStatus_ = QStringLiteral("Error communicating with server");
            return false;
        }
        if (c == '\n')
            break;
        greeting.append(c);
    }
    if (!greeting.startsWith(kProduct)) {
        socket_->Close();
        connectStatus_ = QStringLiteral("Server responded but is NOT vorlane database server");
        return false;
    }
    // Log-in prompt: everything up to ": ".
    char previous = 0;
    for (int n = 0;; ++n) {
        char c = 0;
        if (n > kMaxGreetingBytes || !socket_->ReceiveBuffer(&c, 1)) {
            socket_->Close();
            connectStatus_ = QStringLiteral("Error communicating with server, maybe busy");
            return false;
        }
        if (previous == ':' && c == ' ')
            break;
        previous = c;
    }
    const QString line = QString::fromUtf8(greeting);
    const qsizetype v = line.indexOf(QLatin1String(": v"));
    serverVersion_.clear();
    if (v >= 0) {
        const QString rest = line.mid(v + 3);
        const qsizetype comma = rest.indexOf(u',');
        if (comma >= 0)
            serverVersion_ = rest.left(comma);
    }
    QByteArray login;
    login.append('\x05');
    login.append(user_.toUtf8());
    login.append('\n');
    // A log-in cut short leaves the server out of step with us: the socket goes, so that the next
    // statement starts a fresh connection instead of talking into the broken one.
    if (!socket_->SendBuffer(login.constData(), login.size())) {
        socket_->Close();
        connectStatus_ = QStringLiteral("Error communicating with server, maybe very busy");
        return false;
    }
    if (!SendString(password_.toUtf8())) {
        socket_->Close();
        connectStatus_ = QStringLiteral("Error communicating with server, maybe very very busy");
        return false;
    }
    if (ReceiveCode() != kLoginAccepted) {
        socket_->Close();
        connectStatus_ = QStringLiteral("Invalid username/password.");
        return false;
    }
    connectStatus_ = QStringLiteral("Connected OK");
    deadline.reset();
    if (database_.trimmed().isEmpty())
        return true;
    return UseDatabase(database_);
}

bool tSQLSession::UseDatabase(const QString& name)
{
    if (!socket_->Connected())
        return false;
    return Query(QStringLiteral("use \"") + EscapeSQLText(name) + QLatin1Char('"')) != nullptr;
}

std::unique_ptr<tSQLResults> tSQLSession::Query(const QString& statement)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Asked for by the waiting thread's own work (the lock lets that thread in again): sending
    // it now would put two statements on one connection and read the other's reply.
    if (waiting_ > 0)
        return nullptr;
    if (statement.startsWith(QLatin1String("USE "), Qt::CaseInsensitive))
        lastUse_ = statement;
    lastError_.clear();
    lastErrorFlag_ = 0;

    if (!socket_->Connected()) {
        if (host_.isEmpty())
            return nullptr;
        // Connect selects the stored database through Query, which would overwrite the
        // selection made since; the later one is the one to restore.
        const QString selection = lastUse_;
        const bool reconnected = Connect(host_, user_, password_, database_);
        lastUse_ = selection;
        if (!reconnected) {
            // Logged in but without the stored database: the statement must not run elsewhere,
            // and the next one tries the whole connect again.
            socket_->Close();
            lastError_ = kLostConnection;
            lastErrorFlag_ = 1;
            return nullptr;
        }
        // The replay's result is of no use to anyone, so it goes at once. When the selection
        // cannot be made again, the caller's statement fails with its reason rather than run
        // against whatever database the connection has now.
        if (!lastUse_.isEmpty() && !Query(lastUse_)) {
            const QString reason = lastError_;
            const qint32 flag = lastErrorFlag_;
            socket_->Close();
            lastError_ = reason;
            lastErrorFlag_ = flag != 0 ? flag : 1;
            return nullptr;
        }
        lastError_.clear();
        lastErrorFlag_ = 0;
    }
    // The statement and its whole reply within the time-out: a server that drips its reply a
    // byte at a time is as lost as a silent one.
    std::unique_ptr<tSQLResults> results;
    {
        ExchangeDeadline deadline(*socket_, receiveTimeout_);
        SendStatement(statement);
        results = ReadResults(statement);
    }
    lastErrorFlag_ = results->error_;
    lastError_ = results->errorText_;
    if (results->error_ != 0)
        return nullptr;
    return results;
}

QString tSQLSession::LastError()
{
    // A failure's own text wins: it says more than the state of the socket after it.
    if (!lastError_.isEmpty())
        return lastError_;
    if (!socket_->Connected())
        return QStringLiteral("Not connected to database");
    return lastError_;
}

qint32 tSQLSession::ErrorState()
{
    return socket_->Connected() ? lastErrorFlag_ : -1;
}

void tSQLSession::EscapeString(QString& text, QString* copy)
{
    text = EscapeSQLText(text);
    if (copy)
        *copy = text;
}

void tSQLSession::Disconnect()
{
    if (socket_->Connected()) {
        SendString(QByteArrayLiteral("QUIT"));
        socket_->Close();
    }
    DetachResults();
}

void tSQLSession::DetachResults()
{
    std::lock_guard<std::mutex> guard(registryLock_);
    for (tSQLResults* r : results_)
        r->session_ = nullptr;
    results_.clear();
}

std::unique_ptr<tSQLResults> tSQLSession::ReadResults(const QString& statement)
{
    std::unique_ptr<tSQLResults> results(new tSQLResults(this, statement));
    std::lock_guard<std::mutex> guard(registryLock_);
    results_.push_back(results.get());
    return results;
}

void tSQLSession::ForgetResults(tSQLResults* results)
{
    std::lock_guard<std::mutex> guard(registryLock_);
    results_.erase(std::remove(results_.begin(), results_.end(), results), results_.end());
}

bool tSQLSession::SendString(const QByteArray& text)
{
    // Length and text leave in one send, so that a statement is one packet.
    QByteArray block(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(static_cast<quint32>(text.size()), block.data());
    block.append(text);
    return socket_->SendBuffer(block.constData(), block.size());
}

bool tSQLSession::SendStatement(QStringView statement)
{
    // As SendString with the statement's UTF-8, written straight into a buffer kept from one
    // statement to the next (a large one's is not kept).
    QStringEncoder utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    const qsizetype room = 4 + utf8.requiredSpace(statement.size());
    QByteArray large;
    QByteArray& block = room > kKeptSendBytes ? large : sendBuffer_;
    if (block.size() < room)
        block.resize(room);
    char* const text = block.data() + 4;
    const qsizetype length = utf8.appendToBuffer(text, statement) - text;
    // Text that is no proper UTF-16 is sent as it always was.
    if (utf8.hasError())
        return SendString(statement.toUtf8());
    qToLittleEndian<quint32>(static_cast<quint32>(length), block.data());
    return socket_->SendBuffer(block.constData(), 4 + length);
}

bool tSQLSession::ReceiveNumber(quint32& value)
{
    char b[4];
    if (!socket_->ReceiveBuffer(b, 4)) {
        socket_->Close();
        return false;
    }
    value = qFromLittleEndian<quint32>(b);
    return true;
}

bool tSQLSession::ReceiveString(QByteArray& text)
{
    text.clear();
    quint32 length = 0;
    if (!ReceiveNumber(length))
        return false;
    if (length > kMaxTextBlock) {
        socket_->Close();
        return false;
    }
    // Grown as the bytes arrive, so a false length costs no more memory than the data sent.
    qsizetype have = 0;
    while (have < qsizetype(length)) {
        const qsizetype part = qMin<qsizetype>(kReadChunk, qsizetype(length) - have);
        text.resize(have + part);
        if (!socket_->ReceiveBuffer(text.data() + have, part)) {
            socket_->Close();
            text.clear();
            return false;
        }
        have += part;
    }
    return true;
}

bool tSQLSession::ReceiveStringAppend(std::string& buffer, qsizetype& length, quint32 maxSize)
{
    length = 0;
    quint32 size = 0;
    if (!ReceiveNumber(size))
        return false;
    if (size > kMaxTextBlock || size > maxSize) {
        socket_->Close();
        return false;
    }
    // Grown as the bytes arrive, so a false length costs no more memory than the data sent.
    const size_t start = buffer.size();
    size_t have = 0;
    while (have < size) {
        const size_t part = std::min<size_t>(size_t(kReadChunk), size - have);
        ReserveReplyBytes(buffer, part);
        buffer.resize(start + have + part);
        if (!socket_->ReceiveBuffer(buffer.data() + start + have, qint64(part))) {
            socket_->Close();
            buffer.resize(start);
            return false;
        }
        have += part;
    }
    length = qsizetype(have);
    return true;
}

quint16 tSQLSession::ReceiveCode()
{
    char b[2];
    if (!socket_->ReceiveBuffer(b, 2)) {
        socket_->Close();
        return 0;
    }
    return qFromLittleEndian<quint16>(b);
}

QString ServerAddressName(const QString& server)
{
    quint16 port = tSQLSession::DefaultPort();
    const QString host = SplitServerAddress(server, &port);
    return (host.isEmpty() ? QStringLiteral("localhost") : host) + u':' + QString::number(port);
}

QString SplitServerAddress(const QString& server, quint16* port)
{
    const QString text = server.trimmed();
    const int colon = text.lastIndexOf(u':');
    if (colon > 0 && text.indexOf(u':') == colon) {
        bool ok = false;
        const uint value = text.mid(colon + 1).toUInt(&ok);
        if (ok && value > 0 && value <= 0xFFFF) {
            if (port)
                *port = quint16(value);
            return text.left(colon);
        }
    }
    return text;
}
