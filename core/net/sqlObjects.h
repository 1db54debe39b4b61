#pragma once
#include "core/net/MySockets.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class tSQLSession;

// One reply of the database server: column names, rows of text fields, the id of an inserted
// row, and the error state. It reads only what was already received.
class tSQLResults {
public:
    ~tSQLResults();
    tSQLResults(const tSQLResults&) = delete;
    tSQLResults& operator=(const tSQLResults&) = delete;

    qint64 RowCount() const { return static_cast<qint64>(rowFirstField_.size()); }
    qint32 ColumnCount() const { return static_cast<qint32>(columns_.size()); }
    qint64 LastInsertID() const { return lastInsertId_; }
    void SetRow(qint64 row);
    qint64 GetRow() const { return row_; }
    bool Next();
    // Column names match whatever their case; the first of two equal names wins.
    QString FieldByName(const QString& column) const { return FieldByIndex(ColumnIndex(column)); }
    QString FieldByName(QLatin1StringView column) const { return FieldByIndex(ColumnIndex(column)); }
    QString FieldByIndex(qint32 index) const;
    // -1 when there is no such column.
    qint32 ColumnIndex(QAnyStringView column) const;
    QString ColumnName(qint32 index) const;

    qint32 Error() const { return error_; }
    QString ErrorText() const { return errorText_; }
    QString InfoText() const { return infoText_; }
    QString Statement() const { return statement_; }

private:
    friend class tSQLSession;
    // Reads one reply from the session's socket.
    tSQLResults(tSQLSession* session, const QString& statement);
    void Fail(const QString& text);
    void ClearRows();
    void IndexColumns();
    // The reply's column names from their items (code, length and name each).
    void TakeColumns(const QByteArray& items);

    tSQLSession* session_;  // not owned; cleared when the session goes first
    qint64 countB_ = 0;
    qint64 countA_ = 0;
    qint64 lastInsertId_ = 0;
    QString infoText_;
    QStringList columns_;
    qint64 row_ = 0;
    qint32 error_ = 0;
    QString errorText_;
    // The reply's bytes as they came, in which the fields lie, so that a reply of thousands of
    // rows costs a few allocations and copies, not one per field. A row is the run of fields
    // from its first to the next row's first.
    std::string data_;
    struct FieldSpan {
        qsizetype start;
        qsizetype size;
    };
    std::vector<FieldSpan> fields_;
    std::vector<size_t> rowFirstField_;
    // Open-addressed table of column numbers + 1 (0: free) by a hash of the case-folded name;
    // none when some name is not plain ASCII, and lookups then compare name by name. Shared
    // with the session's later replies of the same columns.
    std::shared_ptr<const std::vector<qint32>> columnTable_;
    QString statement_;
};

// A connection to the database server: log-in, one statement at a time under a lock, silent
// reconnect with the last database selection replayed.
//
// Results belong to the caller. The session keeps a list of those still alive only so that it
// can let go of them when it ends or disconnects: it never frees a result a caller still holds.
class tSQLSession {
public:
    explicit tSQLSession(bool asynchronous = false);
    ~tSQLSession();
    tSQLSession(const tSQLSession&) = delete;
    tSQLSession& operator=(const tSQLSession&) = delete;

    bool Connect(const QString& host, const QString& user, const QString& password, const QString& database);
    std::unique_ptr<tSQLResults> Query(const QString& statement);
    QString LastError();
    bool UseDatabase(const QString& name);
    static void EscapeString(QString& text, QString* copy = nullptr);
    void Disconnect();
    qint32 ErrorState();
    QString ConnectStatus() const { return connectStatus_; }
    QString ServerVersion() const { return serverVersion_; }

    // How long a log-in, or a statement and its whole reply, may take before the connection
    // counts as lost (seconds, 0 = for ever).
    void SetReceiveTimeout(int seconds);
    int ReceiveTimeout() const { return receiveTimeout_; }
    // "host:port" of the server, for a line that says which one failed.
    QString ServerName() const { return host_ + u':' + QString::number(port_); }
    // The server's port; new sessions take the process-wide default (3307 unless changed).
    void SetPort(quint16 port) { port_ = port; }
    quint16 Port() const { return port_; }
    static void SetDefaultPort(quint16 port);
    static quint16 DefaultPort();
    static void SetDefaultReceiveTimeout(int seconds);
    // Work of the calling thread while a statement waits for the server (see tMySocket). The
    // session's statements are not re-entered from it: a statement asked for by that work
    // fails at once and leaves the connection, and the waiting statement's outcome, alone.
    void SetWaitHandler(std::function<void()> handler);
    // Whether a statement of this session is waiting for the server and its wait handler runs.
    bool Waiting() const { return waiting_ > 0; }

    tMySocket& Socket() { return *socket_; }

    // Wire steps, also used by the results reader.
    bool SendString(const QByteArray& text);
    bool SendStatement(QStringView statement);
    bool ReceiveString(QByteArray& text);
    // Appends the text to the end of buffer and gives its length; nothing stays appended when
    // the read fails. A text longer than maxSize is a broken stream: the connection closes.
    bool ReceiveStringAppend(std::string& buffer, qsizetype& length, quint32 maxSize = 0xFFFFFFFFu);
    quint16 ReceiveCode();
    bool ReceiveNumber(quint32& value);

private:
    friend class tSQLResults;
    std::unique_ptr<tSQLResults> ReadResults(const QString& statement);
    void ForgetResults(tSQLResults* results);
    void DetachResults();
    void Refresh();

    // The last reply's columns: a reply of the same columns takes its names and their table.
    struct ColumnNames {
        QByteArray items;
        QStringList names;
        std::shared_ptr<const std::vector<qint32>> table;
    };

    std::unique_ptr<tMySocket> socket_;
    QByteArray sendBuffer_;
    ColumnNames lastColumns_;
    std::mutex registryLock_;
    std::vector<tSQLResults*> results_;  // not owned
    QString serverVersion_ = QStringLiteral("Unknown");
    QString lastError_;
    qint32 lastErrorFlag_ = 0;
    QString host_, user_, password_, database_;
    QString lastUse_;
    std::recursive_mutex lock_;
    QString connectStatus_;
    quint16 port_;
    int receiveTimeout_;
    int waiting_ = 0;  // depth of wait handlers running on the statement's thread
};

// The escaped form of a text value, to stand between double quotes in a statement.
QString EscapeSQLText(const QString& text);

// "host" or "host:port" of a server setting: the host, and the port (when given) in *port.
QString SplitServerAddress(const QString& server, quint16* port);
// "host:port" of the server a session made for that setting reaches (tSQLSession::ServerName):
// the default port when the setting names none, "localhost" when it names no host.
QString ServerAddressName(const QString& server);
