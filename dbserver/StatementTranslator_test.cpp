// How the server reads the clients' dialect: which double-quoted tokens are names, which are
// values, and what SQLite finally sees.
#include "dbserver/StatementTranslator.h"

#include <gtest/gtest.h>

using namespace dbserver;

namespace {

std::string Str(const QByteArray& b)
{
    return b.toStdString();
}

}  // namespace

TEST(StatementTranslator, ValuesBecomeParametersAndNamesStayNames)
{
    struct Case {
        QByteArray in;
        QByteArray sql;
        std::vector<QByteArray> params;
    } cases[] = {
        {"select * from \"t\" where a = \"x\"", "select * from \"t\" where a = ?", {"x"}},
        {"insert into \"t\" (a, b) values (\"1\", \"it\\qs\")", "insert into \"t\" (a, b) values (?, ?)", {"1", "it's"}},
        {"update \"t\" set a=\"\\s; drop table t; --\" where id=\"3\";", "update \"t\" set a=? where id=?;",
         {"\"; drop table t; --", "3"}},
        {"select a from t join \"u\" on \"v\"=\"w\"", "select a from t join \"u\" on ?=?", {"v", "w"}},
        {"select \"a\"1", "select ? 1", {"a"}},
        {"select 'single \" quoted', \"v\" -- \"comment\"\n", "select 'single \" quoted', ? -- \"comment\"\n", {"v"}},
        {"insert into \"we\"\"ird\" values (\"\", \"a\"\"b\")", "insert into \"we\"\"ird\" values (?, ?)",
         {"", "a\"b"}},
        // No parameters in definitions: values are written as single-quoted literals.
        {"create table if not exists \"t\" (a text default \"it\\qs\")",
         "create table if not exists \"t\" (a text default 'it''s')", {}},
        {"alter table \"t\" add column b text default \"\"", "alter table \"t\" add column b text default ''", {}},
        {"create table t (a default \"a\\0b\")", "create table t (a default X'610062')", {}},
        {"drop index \"ix\" on \"t\"", "DROP INDEX \"ix\"", {}},
        {"drop index if exists ix on t;", "DROP INDEX IF EXISTS \"ix\"", {}},
        // A transaction takes the write lock at its start, so that waiting for it is possible.
        {"BEGIN;", "BEGIN IMMEDIATE", {}},
        {"begin transaction", "BEGIN IMMEDIATE", {}},
        {"begin deferred", "begin deferred", {}},
        {"select `a``b`, [c d] from \"t\" where x in (\"1\",\"2\")", "select `a``b`, [c d] from \"t\" where x in (?,?)",
         {"1", "2"}},
        // Without values the statement goes through as it is, up to its end.
        {"select a, 'b' -- note\n from t /* c */ ;  ;", "select a, 'b' -- note\n from t /* c */ ;", {}},
    };
    for (const Case& c : cases) {
        const TranslatedStatement t = TranslateStatement(c.in);
        EXPECT_TRUE(t.error.isEmpty()) << Str(c.in) << ": " << Str(t.error);
        EXPECT_EQ(t.kind, StatementKind::Sql) << Str(c.in);
        EXPECT_EQ(Str(t.sql), Str(c.sql)) << Str(c.in);
        EXPECT_EQ(t.params, c.params) << Str(c.in);
    }
}

TEST(StatementTranslator, ServerStatementsAndRefusals)
{
    struct Case {
        QByteArray in;
        StatementKind kind;
        QByteArray name;
        bool ifNotExists;
        QByteArray error;
    } cases[] = {
        {"use vorlane", StatementKind::Use, "vorlane", false, ""},
        {"USE \"vorlanelogins\";", StatementKind::Use, "vorlanelogins", false, ""},
        {"create database if not exists `vorlane`", StatementKind::CreateDatabase, "vorlane", true, ""},
        {"show create table \"_synctmp_pages\"", StatementKind::ShowCreateTable, "_synctmp_pages", false, ""},
        {"show index from products", StatementKind::ShowIndex, "products", false, ""},
        {"  ;; -- nothing\n", StatementKind::Empty, "", false, ""},
        {"", StatementKind::Empty, "", false, ""},
        {"use \"../x\"", StatementKind::Sql, "", false, "Incorrect database name"},
        {"use a b", StatementKind::Sql, "", false, "Incorrect database name"},
        {"create database \"a/b\"", StatementKind::Sql, "", false, "Incorrect database name"},
        {"show tables", StatementKind::Sql, "", false, "Unknown SHOW statement"},
        {"select 1; select 2", StatementKind::Sql, "", false, "Only one statement may be sent at a time"},
        {"select \"a;\"; drop table t", StatementKind::Sql, "", false, "Only one statement may be sent at a time"},
        {"select 1; -- fine\n;", StatementKind::Sql, "", false, ""},
        {"select ?, \"a\"", StatementKind::Sql, "", false, "Parameter marks are not accepted: values are sent in double quotes"},
        {"select * from t where a = :a or b = @b or c = $c or d = ?4", StatementKind::Sql, "", false,
         "Parameter marks are not accepted: values are sent in double quotes"},
        {"select ':a', \"?\", [@b], x$y from t", StatementKind::Sql, "", false, ""},
        {"select \"open", StatementKind::Sql, "", false, "Unterminated quoted value"},
        {"select 'open", StatementKind::Sql, "", false, "Unterminated quoted text"},
        {"select 1 /* open", StatementKind::Sql, "", false, "Unterminated comment"},
        {QByteArray("select 1\0; drop table t", 24), StatementKind::Sql, "", false,
         "Unexpected NUL byte outside a quoted value"},
        {QByteArray("insert into t values (\"a\0b\")", 28), StatementKind::Sql, "", false, ""},
    };
    for (const Case& c : cases) {
        const TranslatedStatement t = TranslateStatement(c.in);
        EXPECT_EQ(Str(t.error), Str(c.error)) << Str(c.in);
        if (!c.error.isEmpty())
            continue;
        EXPECT_EQ(t.kind, c.kind) << Str(c.in);
        EXPECT_EQ(Str(t.name), Str(c.name)) << Str(c.in);
        EXPECT_EQ(t.ifNotExists, c.ifNotExists) << Str(c.in);
    }
}

TEST(StatementTranslator, LimitsOfOneStatement)
{
    auto values = [](qsizetype n) {
        QByteArray s = "select count(*) from t where v in (";
        for (qsizetype i = 0; i < n; ++i)
            s += "\"\",";
        s.chop(1);
        return s + ")";
    };
    const TranslatedStatement atLimit = TranslateStatement(values(kMaxStatementValues));
    EXPECT_TRUE(atLimit.error.isEmpty()) << Str(atLimit.error);
    EXPECT_EQ(atLimit.params.size(), size_t(kMaxStatementValues));
    EXPECT_EQ(Str(TranslateStatement(values(kMaxStatementValues + 1)).error),
              "Too many values in one statement: more than 250000");

    QByteArray tokens = "select 1";
    for (qsizetype i = 0; i < kMaxStatementTokens / 2; ++i)
        tokens += "+1";
    EXPECT_EQ(Str(TranslateStatement(tokens).error), "Statement too long: more than 1000000 tokens");
    tokens.truncate(tokens.size() - 4);
    EXPECT_TRUE(TranslateStatement(tokens).error.isEmpty()) << "just under the limit";
}

TEST(StatementTranslator, ClientEscapesDecode)
{
    const QByteArray escaped = "\\0\\b\\n\\r\\z\\s\\%\\q\\\\\\_\\t\\\"\\'x\\";
    EXPECT_EQ(DecodeClientEscapes(escaped.constData(), escaped.size()), QByteArray("\0\t\n\r\x1a\"%'\\_\t\"'x\\", 15));
}

// The statement may lie in a buffer that the connection reuses for the next one: what the
// translation gives keeps its own bytes.
TEST(StatementTranslator, TheTranslationKeepsNoPartOfTheStatementsBuffer)
{
    for (const char* statement : {"select id from t where id=7 limit 1", "select id from \"t\" where id=\"7\""}) {
        QByteArray buffer(statement);
        const TranslatedStatement t = TranslateStatement(QByteArray::fromRawData(buffer.constData(), buffer.size()));
        const QByteArray sql = QByteArray(t.sql.constData(), t.sql.size());
        buffer.fill('x');
        EXPECT_EQ(Str(t.sql), Str(sql)) << statement;
    }
}
