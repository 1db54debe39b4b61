#pragma once
#include <QByteArray>
#include <vector>

namespace dbserver {

// What one statement block asks of the server.
enum class StatementKind {
    Sql,              // an SQLite statement with its values as parameters
    Empty,            // nothing but blanks, comments and ";"
    Use,              // use NAME
    CreateDatabase,   // create database [if not exists] NAME
    ShowCreateTable,  // show create table NAME
    ShowIndex,        // show index from NAME
};

struct TranslatedStatement {
    StatementKind kind = StatementKind::Sql;
    // For Sql: the text SQLite sees. Every double-quoted value of the client became a parameter
    // ("?", numbered in order), or a single-quoted literal where SQLite takes no parameters.
    QByteArray sql;
    std::vector<QByteArray> params;  // values, decoded, in parameter order
    QByteArray name;                 // database or table name of the other kinds
    bool ifNotExists = false;
    QByteArray error;                // not empty: the statement is refused with this text
};

// What one statement may hold. Translating keeps no object per token, so a statement costs about
// twice its own size here; the limits bound what SQLite then spends parsing it.
constexpr qsizetype kMaxStatementTokens = 1000000;  // words, numbers, values and signs
constexpr qsizetype kMaxStatementValues = 250000;   // double-quoted values bound as parameters

// Decodes the client's backslash escapes (\0 \b \n \r \z \s \% \q \\ \_ and the usual \t \" \').
QByteArray DecodeClientEscapes(const char* data, qsizetype size);

// Turns the client's dialect into a statement SQLite can run safely: values travel as data,
// never as SQL. Refuses more than one statement per block, and statements past the limits above.
TranslatedStatement TranslateStatement(const QByteArray& text);

// True for names of databases this server keeps ([A-Za-z0-9_]+).
bool IsValidDatabaseName(const QByteArray& name);

}  // namespace dbserver
