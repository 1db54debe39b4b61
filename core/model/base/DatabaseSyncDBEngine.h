#pragma once
// Brings a database on the server up to one of the schema scripts compiled into the program:
// creates what is missing, rebuilds a table whose definition changed (keeping its rows), and
// creates or drops indexes. Every table is created a second time as a temporary copy; the
// server's definitions of both are compared.

#include <QString>
#include <QStringList>

#include <memory>

class tSQLResults;
class tSQLSession;

// The main and the logins database. They sync only when the host is this machine or the
// program's first argument is FORCEDBUPGRADE; otherwise they return true without connecting.
bool InstallMainSchema(const QString& host, const QString& user, const QString& password, QString& error);
bool InstallLoginsSchema(const QString& host, const QString& user, const QString& password, QString& error);

// One compiled-in script into one database, as the two above do it; programArguments stands for
// the program's command line (the program first).
bool InstallSchemaScript(const QString& resource, const QString& database, const QString& host, const QString& user,
                         const QString& password, const QStringList& programArguments, QString& error);

// The text of a compiled-in schema script ("VORLANESQLITE", "VORLANELOGINS") split into lines;
// false with the install error text when it is missing or empty.
bool LoadSchemaResource(const QString& name, QStringList& lines, QString& error);

// True when the host resolves to this machine's own address or to 127.0.0.1 (empty: this machine).
bool IsLocalDatabaseHost(const QString& host);

// Connects (no database), selects or creates the database, and runs the script.
bool SyncDatabaseSchema(const QString& host, const QString& user, const QString& password, const QString& database,
                        const QStringList& lines, QString& error);

// The script's statements: comments cut, TABs blanked, lines joined up to each ";".
QStringList SchemaStatements(const QStringList& lines);
bool RunSchemaScript(tSQLSession& session, const QStringList& lines, QString& error);
bool RunSchemaStatements(tSQLSession& session, const QStringList& statements, QString& error);
// Brings the real table of a "_synctmp_" copy to the copy's definition and indexes.
bool SyncTable(tSQLSession& session, const QString& tempTable, QString& error);
// Rebuilds the real table with the new definition, keeping the rows (shared columns). All in one
// transaction: when any step fails, the real table and its rows stay as they were.
bool CopyTableData(tSQLSession& session, const QString& realTable, const QString& tempTable,
                   const QString& newDefinition, QString* error = nullptr);

// Helpers.
bool ReleaseResults(std::unique_ptr<tSQLResults> results);
int FindColumnIndex(const tSQLResults* results, const QString& column);
QString StripIndexPrefix(const QString& name);
bool IndexNameListed(const QString& name, tSQLResults& indexes);
QString CollapseSpaces(const QString& text);
QStringList SplitSQLWords(const QString& statement);
