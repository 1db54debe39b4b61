/*
 * Brings a SQLite database, reached through a server session, into line with a schema script
 * embedded as a resource. The script is cut into statements; each CREATE TABLE runs once for the
 * real table and once for a temporary copy, while indexes are first made on the copies alone. Then
 * each real table is compared with its copy: a differing definition rebuilds the table, keeping
 * the data of the columns both share, and missing or surplus indexes are created or dropped. The
 * copies belong to the connection, so one session must serve the whole run.
 */
#include "core/model/base/DatabaseSyncDBEngine.h"

#include "core/net/MySockets.h"
#include "core/net/sqlObjects.h"

#include <QCoreApplication>
#include <QFile>

#include <arpa/inet.h>

#include <exception>

// Compiled into this static library; registered once before the first read.
static void InitSchemaResources()
{
    // Q_INIT_RESOURCE must not be expanded inside a namespace, so this function stands at file
    // scope. The static local runs the lambda on the first call only.
    static const bool done = [] {
        Q_INIT_RESOURCE(schemas);
        return true;
    }();
    (void)done;
}

namespace {

// The temporary copy of "label" is "_synctmp_label". SyncTable cuts this prefix off by length to
// find the real table, and both prefixes are removed from SQL text by plain replacement, so no
// name or value in a schema may contain them.
const QString kTempPrefix = QStringLiteral("_synctmp_");
const QString kIndexPrefix = QStringLiteral("_syncindexprefix_");

bool SameWord(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Runs one statement; false with the session's error text.
bool Run(tSQLSession& session, const QString& statement, QString& error)
{
    // The error text is written on failure only, so a caller's string stays as it was after a
    // success.
    if (ReleaseResults(session.Query(statement)))
        return true;
    error = session.LastError();
    return false;
}

// Inserts text before the first case-insensitive occurrence of word (nothing when absent).
void InsertBefore(QString& statement, const QString& word, const QString& text)
{
    const qsizetype at = statement.indexOf(word, 0, Qt::CaseInsensitive);
    if (at >= 0)
        statement.insert(at, text);
}

// The column names of a table, read from an empty-or-not one-row query.
bool ColumnNames(tSQLSession& session, const QString& table, QStringList& names)
{
    auto r = session.Query(QStringLiteral("select * from \"%1\" limit 1;").arg(table));
    if (!r)
        return false;
    for (qint32 i = 0; i < r->ColumnCount(); ++i)
        names << r->ColumnName(i);
    return true;
}

bool RebuildTable(tSQLSession& session, const QString& realTable, const QString& tempTable,
                  const QString& newDefinition, QString& error);

}  // namespace

bool InstallMainSchema(const QString& host, const QString& user, const QString& password, QString& error)
{
    return InstallSchemaScript(QStringLiteral("VORLANESQLITE"), QStringLiteral("vorlane"), host, user, password,
                               QCoreApplication::arguments(), error);
}

bool InstallLoginsSchema(const QString& host, const QString& user, const QString& password, QString& error)
{
    return InstallSchemaScript(QStringLiteral("VORLANELOGINS"), QStringLiteral("vorlanelogins"), host, user,
                               password, QCoreApplication::arguments(), error);
}

bool InstallSchemaScript(const QString& resource, const QString& database, const QString& host, const QString& user,
                         const QString& password, const QStringList& programArguments, QString& error)
{
    // Argument 0 is the program itself, so the switch must be the first argument after it, in
    // upper or lower case. Without it the schema of a remote database is left alone, and that
    // counts as success.
    const bool forced =
        programArguments.size() > 1 && programArguments.at(1).toUpper() == QLatin1String("FORCEDBUPGRADE");
    if (!forced && !IsLocalDatabaseHost(host))
        return true;
    QStringList lines;
    if (!LoadSchemaResource(resource, lines, error))
        return false;
    try {
        return SyncDatabaseSchema(host, user, password, database, lines, error);
    } catch (...) {
        error = QStringLiteral("Unknown error loading database information");
        return false;
    }
}

bool LoadSchemaResource(const QString& name, QStringList& lines, QString& error)
{
    InitSchemaResources();
    QFile file(QStringLiteral(":/SQL/") + name);
    if (!file.exists()) {
        error = QStringLiteral("Unable to find database information");
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Unable to access database information");
        return false;
    }
    const QByteArray text = file.readAll();
    if (text.isEmpty()) {
        error = QStringLiteral("Unable to load database information");
        return false;
    }
    lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    }
    return true;
}

bool IsLocalDatabaseHost(const QString& host)
{
    if (host.trimmed().isEmpty())
        return true;
    quint32 address = 0;
    if (!ResolveHostAddress(host, address))
        return false;
    // Both sides are compared in network byte order. A name that does not resolve has already
    // counted as remote, which makes InstallSchemaScript skip the update unless it is forced.
    return address == htonl(INADDR_LOOPBACK) || address == GetLocalIPAddress();
}

bool SyncDatabaseSchema(const QString& host, const QString& user, const QString& password, const QString& database,
                        const QStringList& lines, QString& error)
{
    try {
        // Closing the socket at the end is enough: no "QUIT" is needed.
        tSQLSession session(false);
        // No database is named while connecting, because it may not exist yet; it is selected
        // afterwards, and created first if that fails.
        if (!session.Connect(host, user, password, QString())) {
            error = session.ConnectStatus();
            return false;
        }
        if (!session.UseDatabase(database)) {
            // Names come from our own scripts, never from outside input.
            if (!Run(session, QStringLiteral("create database ") + database, error))
                return false;
            if (!session.UseDatabase(database)) {
                error = session.LastError();
                return false;
            }
        }
        return RunSchemaScript(session, lines, error);
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
        return false;
    } catch (...) {
        error = QStringLiteral("Unknown error");
        return false;
    }
}

// Works in two passes: the first strips comments line by line, the second joins lines until a
// semicolon ends the statement. Text after the last semicolon is not returned, so the final
// statement of a script needs one too.
QStringList SchemaStatements(const QStringList& lines)
{
    QStringList cleaned;
    for (const QString& raw : lines) {
        QString line = raw.trimmed();
        // Quoted text is blanked on a work copy, so a "--" inside a value is not a comment.
        QString work = line;
        // Each replacement is as long as what it replaces, so a position found in the work copy is
        // valid in the line itself. For "a text default '--', -- note" the copy reads "a text
        // default '!!', -- note", and the cut falls at the second "--".
        work.replace(QStringLiteral("\\\""), QStringLiteral("!!"));
        work.replace(QStringLiteral("\\'"), QStringLiteral("!!"));
        bool inside = false;
        // Double quotes go first: an apostrophe inside double-quoted text is blanked by then and
        // can't open a quotation in the second turn.
        for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')}) {
            for (QChar& c : work) {
                if (c == quote)
                    inside = !inside;
                else if (inside)
                    c = QLatin1Char('!');
            }
        }
        const qsizetype comment = work.indexOf(QStringLiteral("--"));
        if (comment >= 0)
            line = line.left(comment).trimmed();
        // CollapseSpaces joins runs of spaces only, so tabs have to become spaces before
        // definitions are compared.
        line.replace(QLatin1Char('\t'), QLatin1Char(' '));
        cleaned << line;
    }

    QStringList statements;
    QString pending;
    for (const QString& line : cleaned) {
        const qsizetype end = line.indexOf(QLatin1Char(';'));
        if (end < 0) {
            // The added space keeps the last word of this line apart from the first word of the
            // next.
            pending += line + QLatin1Char(' ');
            continue;
        }
        pending += line.left(end + 1);
        statements << pending.trimmed();
        pending = line.mid(end + 1).trimmed();
    }
    return statements;
}

bool RunSchemaScript(tSQLSession& session, const QStringList& lines, QString& error)
{
    return RunSchemaStatements(session, SchemaStatements(lines), error);
}

// Handles CREATE TABLE and CREATE INDEX and passes over other statements. An index statement runs
// against the temporary copy, so the script must create a table before its indexes. The real
// tables are compared only after the last statement, when the copies have all their indexes.
bool RunSchemaStatements(tSQLSession& session, const QStringList& statements, QString& error)
{
    QStringList tempTables;
    for (const QString& statement : statements) {
        const QStringList words = SplitSQLWords(statement);
        if (words.isEmpty() || !SameWord(words.at(0), "CREATE"))
            continue;
        qsizetype indexWord = -1;
        // INDEX may follow CREATE directly or come after a word such as UNIQUE, so a few positions
        // are tried.
        for (qsizetype i = 1; i <= 3 && i < words.size(); ++i) {
            if (SameWord(words.at(i), "INDEX")) {
                indexWord = i;
                break;
            }
        }
        if (indexWord > 0) {
            if (indexWord == words.size() - 1)
                continue;
            const QString indexName = words.at(indexWord + 1);
            QString tableName;
            for (qsizetype i = 0; i < words.size(); ++i) {
                if (SameWord(words.at(i), "ON")) {
                    if (i + 1 < words.size())
                        tableName = words.at(i + 1);
                    break;
                }
            }
            QString changed = statement;
            // "create index byname on label(name)" becomes "create index _syncindexprefix_byname
            // on _synctmp_label(name)". The prefix on the index name keeps it from clashing with
            // the real index.
            InsertBefore(changed, indexName, kIndexPrefix);
            if (!tableName.isEmpty())
                InsertBefore(changed, tableName, kTempPrefix);
            if (!Run(session, changed, error))
                return false;
            continue;
        }
        if (words.size() < 2 || !SameWord(words.at(1), "TABLE"))
            continue;

        // In "create table if not exists label" the words count from 0, so EXISTS is word 4 and
        // the name word 5; without that clause the name is word 2.
        const bool ifNotExists = words.size() > 4 && SameWord(words.at(4), "EXISTS");
        const qsizetype nameWord = ifNotExists ? 5 : 2;
        if (nameWord >= words.size()) {
            error = QStringLiteral("Table statement without a table name: ") + statement;
            return false;
        }
        const QString table = words.at(nameWord);
        if (!ReleaseResults(session.Query(statement))) {
            const QString text = session.LastError();
            // An existing table is the normal case on a later run. It keeps its old definition
            // here, and SyncTable finds the difference through the copy; any other error ends the
            // run.
            if (!text.toUpper().contains(QStringLiteral("TABLE ") + table.toUpper() + QStringLiteral(" ALREADY EXISTS"))) {
                error = text;
                return false;
            }
        }
        if (table.isEmpty())
            continue;
        QString temp = statement;
        const qsizetype create = temp.toUpper().indexOf(QStringLiteral("CREATE"));
        // CREATE has six letters, so the insertion lands right behind it: "create table label(a)"
        // turns into "create TEMPORARY  table label(a)", and the table prefix follows.
        temp.insert(create + 6, QStringLiteral(" TEMPORARY "));
        InsertBefore(temp, table, kTempPrefix);
        if (!Run(session, temp, error))
            return false;
        tempTables << kTempPrefix + table;
    }
    for (const QString& temp : tempTables) {
        if (!SyncTable(session, temp, error))
            return false;
    }
    return true;
}

// Compares one real table with its copy, first the definition, then the indexes by name. An index
// that keeps its name but changes its columns is not noticed unless the table is rebuilt.
bool SyncTable(tSQLSession& session, const QString& tempTable, QString& error)
{
    const QString realTable = tempTable.mid(kTempPrefix.size());
    auto realCreate = session.Query(QStringLiteral("show create table ") + realTable);
    if (!realCreate) {
        error = session.LastError();
        return false;
    }
    auto tempCreate = session.Query(QStringLiteral("show create table ") + tempTable);
    if (!tempCreate) {
        error = session.LastError();
        return false;
    }
    auto definition = [](tSQLResults& r) {
        if (r.RowCount() == 0)
            return QString();
        r.SetRow(0);
        return r.FieldByName(QStringLiteral("create table")).trimmed();
    };
    const QString realDefinition = CollapseSpaces(definition(*realCreate));
    QString tempDefinition = definition(*tempCreate);
    // Takes out what the copy's statement was given, so that only real differences remain: "create
    // TEMPORARY  table _synctmp_label(a)" ends up as "create table label(a)". The result also
    // serves as the statement that creates the rebuilt table.
    tempDefinition.replace(QStringLiteral(" TEMPORARY "), QStringLiteral(" "), Qt::CaseInsensitive);
    tempDefinition.replace(kTempPrefix, QStringLiteral(" "), Qt::CaseInsensitive);
    tempDefinition = CollapseSpaces(tempDefinition);
    if (realDefinition.compare(tempDefinition, Qt::CaseInsensitive) != 0) {
        if (!CopyTableData(session, realTable, tempTable, tempDefinition, &error))
            return false;
    }

    // Must be read after a rebuild: dropping the old table dropped its indexes as well, and this
    // list then shows them as missing, so the loop below creates them again.
    auto realIndexes = session.Query(QStringLiteral("show index from ") + realTable);
    if (!realIndexes) {
        error = session.LastError();
        return false;
    }
    auto tempIndexes = session.Query(QStringLiteral("show index from ") + tempTable);
    if (!tempIndexes) {
        error = session.LastError();
        return false;
    }
    for (qint64 row = 0; row < tempIndexes->RowCount(); ++row) {
        tempIndexes->SetRow(row);
        const QString key = tempIndexes->FieldByName(QStringLiteral("Key_name"));
        // The search moves the row of the other result set, not of this one, so "Create Index"
        // below is still read from the current row.
        if (IndexNameListed(StripIndexPrefix(key), *realIndexes))
            continue;
        QString create = tempIndexes->FieldByName(QStringLiteral("Create Index"));
        create.replace(kTempPrefix, QStringLiteral(" "));
        create.replace(kIndexPrefix, QStringLiteral(" "));
        if (!Run(session, create, error))
            return false;
    }
    // The list dates from before the new indexes were made, but those have counterparts on the
    // copy and would be kept anyway.
    for (qint64 row = 0; row < realIndexes->RowCount(); ++row) {
        realIndexes->SetRow(row);
        const QString key = realIndexes->FieldByName(QStringLiteral("Key_name")).trimmed();
        if (IndexNameListed(kIndexPrefix + key, *tempIndexes))
            continue;
        // Index names are unique within a database, so the name alone says which one goes.
        if (!Run(session, QStringLiteral("drop index \"%1\";").arg(key), error))
            return false;
    }
    return true;
}

bool CopyTableData(tSQLSession& session, const QString& realTable, const QString& tempTable,
                   const QString& newDefinition, QString* error)
{
    QString failure;
    // The text goes to a local first because the caller may pass null for the error; on success
    // the caller's string is not touched.
    const bool ok = RebuildTable(session, realTable, tempTable, newDefinition, failure);
    if (!ok && error)
        *error = failure;
    return ok;
}

namespace {

bool RebuildTable(tSQLSession& session, const QString& realTable, const QString& tempTable,
                  const QString& newDefinition, QString& error)
{
    // With this setting SQLite reports column names even when a query yields no rows, which
    // ColumnNames needs for the copy, as it is still empty. The outcome of the statement itself is
    // ignored.
    ReleaseResults(session.Query(QStringLiteral("PRAGMA empty_result_callbacks = ON;")));
    QStringList realColumns, tempColumns;
    if (!ColumnNames(session, realTable, realColumns) || !ColumnNames(session, tempTable, tempColumns)) {
        error = session.LastError();
        return false;
    }
    // With real columns a, b, c and new columns a, b, d, just a and b are carried over: c is lost
    // with the old table, and d gets its default in the copy.
    QStringList shared;
    for (const QString& c : realColumns) {
        if (tempColumns.contains(c, Qt::CaseInsensitive))
            shared << c;
    }
    const QString columns = shared.join(QLatin1Char(','));

    // The old table is dropped before its replacement exists and its rows wait in the temporary
    // copy: one transaction, so that a failure anywhere leaves the old table and rows in place.
    if (!Run(session, QStringLiteral("BEGIN;"), error))
        return false;
    // The order matters: the rows must be in the copy before the drop, and the name must be free
    // before the new definition runs. The last step can use "select *" because the copy and the
    // new table come from the same definition and have the same column order.
    const QStringList steps = {
        QStringLiteral("insert into %1(%2) select %2 from %3;").arg(tempTable, columns, realTable),
        QStringLiteral("drop table \"%1\";").arg(realTable),
        newDefinition,
        QStringLiteral("insert into \"%1\" select * from \"%2\";").arg(realTable, tempTable),
    };
    for (const QString& step : steps) {
        if (!ReleaseResults(session.Query(step))) {
            // The failing statement's text is what the caller reports, not the roll-back's.
            error = session.LastError();
            ReleaseResults(session.Query(QStringLiteral("ROLLBACK;")));
            return false;
        }
    }
    // Run has stored the commit's error text before the roll-back is sent, so the roll-back can't
    // overwrite it.
    if (Run(session, QStringLiteral("COMMIT;"), error))
        return true;
    ReleaseResults(session.Query(QStringLiteral("ROLLBACK;")));
    return false;
}

}  // namespace

bool ReleaseResults(std::unique_ptr<tSQLResults> results)
{
    // The pointer is taken by value, so the result set is destroyed on return; null stands for a
    // failed statement.
    return results != nullptr;
}

int FindColumnIndex(const tSQLResults* results, const QString& column)
{
    if (!results)
        return -1;
    for (qint32 i = 0; i < results->ColumnCount(); ++i) {
        if (results->ColumnName(i).compare(column, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QString StripIndexPrefix(const QString& name)
{
    return name.startsWith(kIndexPrefix) ? name.mid(kIndexPrefix.size()) : name;
}

bool IndexNameListed(const QString& name, tSQLResults& indexes)
{
    const QString wanted = name.trimmed();
    bool found = false;
    // Stops at the first match, comparing without regard to case or outer spaces; an empty set
    // gives false.
    for (qint64 row = 0; row < indexes.RowCount() && !found; ++row) {
        indexes.SetRow(row);
        found = indexes.FieldByName(QStringLiteral("Key_name")).trimmed().compare(wanted, Qt::CaseInsensitive) == 0;
    }
    // Leaves the set behind its last row whatever was found, so a caller has to call SetRow before
    // reading from it again.
    indexes.SetRow(indexes.RowCount());
    return found;
}

QString CollapseSpaces(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Looks at what has been written, not at the input, so a run of any length shrinks to one
        // space.
        if (c == QLatin1Char(' ') && out.endsWith(QLatin1Char(' ')))
            continue;
        out += c;
    }
    return out.trimmed();
}

QStringList SplitSQLWords(const QString& statement)
{
    QString text = statement;
    // Quotes, brackets and commas turn into spaces, so "create table "label"(a)" gives create,
    // table, label, a. Words keep their case, which is why keywords are compared with SameWord.
    for (QChar& c : text) {
        const char16_t u = c.toUpper().unicode();
        if (!((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
            c = QLatin1Char(' ');
    }
    return text.trimmed().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}
