// Schema scripts and their sync against a real vlndb: install, re-run, migration, failed rebuild,
// forced upgrade; and the restart of the server's service.
#include "core/model/base/DatabaseSyncDBEngine.h"

#include "core/model/base/TextConversions.h"
#include "core/model/base/WinSvcHelper.h"
#include "core/model/testdata/QueryColumn.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "platform/process/Services.h"
#include "testsupport/servers/VlndbServer.h"
#include "testsupport/env/WaitUntil.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace {

// Splits at LF alone, so a CR LF script keeps its CR at the end of each line. The case with "\r\n"
// below relies on this to show that SchemaStatements copes with it.
QStringList Lines(const char* text)
{
    return QString::fromUtf8(text).split(QLatin1Char('\n'));
}

// Uses EXPECT because ASSERT can't be used in a function that returns a value. A failed load
// therefore marks the test as failed, and the caller goes on with whatever lines there are.
QStringList Resource(const char* name)
{
    QStringList lines;
    QString error;
    EXPECT_TRUE(LoadSchemaResource(QString::fromLatin1(name), lines, error)) << error.toStdString();
    return lines;
}

// Gives each test its own server and points the process-wide default port at it, because the
// functions under test take a host but no port. SetUp must start the server before it asks for the
// port, and TearDown puts the fixed default back for tests that run later in the same process.
class SchemaSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        tSQLSession::SetDefaultPort(server.Port());
    }
    void TearDown() override { tSQLSession::SetDefaultPort(3307); }

    // Returns a session object even when the connect failed. The failure is recorded here with the
    // connect status, and later statements on that session fail in their own checks.
    std::unique_ptr<tSQLSession> Session(const QString& database)
    {
        auto s = std::make_unique<tSQLSession>();
        EXPECT_TRUE(s->Connect("127.0.0.1", "root", "", database)) << s->ConnectStatus().toStdString();
        return s;
    }
    bool Sync(const QString& database, const QStringList& lines)
    {
        // Emptied first so that a message left by an earlier sync can't satisfy a later check that
        // error is filled.
        error.clear();
        return SyncDatabaseSchema("127.0.0.1", "root", "", database, lines, error);
    }
    // One column of every row.
    static QStringList Column(tSQLSession& s, const QString& statement)
    {
        // Checked apart from the values, so that a failed statement is reported with its text and
        // the server's message instead of looking like a result without rows.
        bool ok = false;
        const QStringList values = QueryColumn(&s, statement, &ok);
        EXPECT_TRUE(ok) << statement.toStdString() << ": " << s.LastError().toStdString();
        return values;
    }
    // A set, because sqlite_master promises no order. Temporary tables are kept in a separate
    // SQLite catalog, so a name found here belongs to a permanent table or index.
    static QSet<QString> Names(tSQLSession& s, const char* type)
    {
        // SQLite reads a double-quoted word as a string when no column has that name, which is why
        // "table" and "index" work as values here.
        const QStringList names =
            Column(s, QStringLiteral("select name from sqlite_master where type = \"%1\"").arg(type));
        return QSet<QString>(names.begin(), names.end());
    }
    // Grows whenever the main database's schema changes (a table dropped or made, an index...).
    static int SchemaVersion(tSQLSession& s) { return Column(s, "pragma main.schema_version").value(0).toInt(); }

    testsupport::VlndbServer server;
    QString error;
};

// A service counts as running a fixed time after its start, which a slow machine (or a sanitizer
// build) may pass before the server listens: wait until it answers, within a bound.
bool SchemaSyncServiceAnswers()
{
    // Each try makes a new session and names no database, so it can succeed before any schema has
    // been installed.
    return testsupport::WaitUntil([] { return tSQLSession().Connect("127.0.0.1", "root", "", ""); }, 30000);
}

}  // namespace

// Fixes the text rules the rest of the sync builds on: "--" inside either kind of quotes is data,
// a line may hold the end of one statement and the start of the next, and text after the last ";"
// is dropped, as "create table dangling (" shows.
TEST(SchemaScript, LinesBecomeStatements)
{
    struct Case {
        const char* name;
        const char* script;
        QStringList statements;
    } cases[] = {
        {"comment after a quoted --",
         "create table t (\n\ta\tTEXT default \"x--y\", -- not part of it\n\tb INTEGER default '--' -- gone\n);",
         {"create table t ( a TEXT default \"x--y\", b INTEGER default '--' );"}},
        {"escaped quotes stay inside the value",
         "insert into t values (\"a\\\"--b\"); -- note",
         {"insert into t values (\"a\\\"--b\");"}},
        {"one line ends a statement and starts the next",
         "create table a (x INTEGER); create table b (\n y INTEGER\n);",
         {"create table a (x INTEGER);", "create table b (y INTEGER );"}},
        {"whole-line comments and a tail without ;",
         "-- header\r\ncreate database v;\r\nuse v;\r\ncreate table dangling (",
         {"create database v;", "use v;"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SchemaStatements(Lines(c.script)), c.statements) << c.name;

    // Blanks, TABs, brackets and ";" separate words, and letter case is kept. An underscore
    // separates too: "my_t(x)" gives "my", "t", "x", so a name taken by its position is whole only
    // when it has no underscore.
    EXPECT_EQ(SplitSQLWords("create\tINDEX files on mediahash(filename);"),
              QStringList({"create", "INDEX", "files", "on", "mediahash", "filename"}));
    EXPECT_EQ(SplitSQLWords("CREATE TABLE IF NOT EXISTS my_t(x)"),
              QStringList({"CREATE", "TABLE", "IF", "NOT", "EXISTS", "my", "t", "x"}));
    EXPECT_EQ(CollapseSpaces("  a   b c  "), "a b c");
    // The prefix is cut when present and a plain name comes back unchanged, so callers can pass
    // either form.
    EXPECT_EQ(StripIndexPrefix("_syncindexprefix_code"), "code");
    EXPECT_EQ(StripIndexPrefix("code"), "code");
}

// Guards the layout of the compiled-in scripts: the object's name must be the third word, so "if
// not exists" or an underscore in a name would break these checks. The lists compare in script
// order, so adding or moving a table or index means changing the expected lists as well.
TEST(SchemaScript, CompiledInScriptsKeepTheFormTheSyncReliesOn)
{
    struct Case {
        const char* resource;
        QStringList tables, indexes;
    } cases[] = {
        {"VORLANESQLITE",
         {"projects", "category", "products", "dispitem", "layouts", "layoutdata", "mediahash"},
         {"code", "projectindex", "prod", "layin", "files"}},
        {"VORLANELOGINS", {"user", "corvapasswords", "trail"}, {}},
    };
    for (const Case& c : cases) {
        const QStringList lines = Resource(c.resource);
        QStringList tables, indexes;
        for (const QString& statement : SchemaStatements(lines)) {
            const QStringList words = SplitSQLWords(statement);
            // value(0) gives an empty string for a statement without words, so such a statement is
            // skipped like one that doesn't start with "create".
            if (words.value(0).compare("create", Qt::CaseInsensitive) != 0)
                continue;
            // Protects the at(2) calls below, which must not go past the end of the list.
            ASSERT_GE(words.size(), 3) << statement.toStdString();
            if (words.at(1).compare("TABLE", Qt::CaseInsensitive) == 0)
                tables << words.at(2);
            // In "create INDEX files on mediahash(filename);" word 2 is the index, "files", and
            // word 4 its table, "mediahash".
            if (words.at(1).compare("INDEX", Qt::CaseInsensitive) == 0) {
                indexes << words.at(2);
                // Demands one blank on each side of "on" and the bracket directly after the table
                // name. "on mediahash (filename)" would split into the same words but fail here.
                EXPECT_TRUE(statement.contains(QRegularExpression(" ON " + words.at(4) + "\\(",
                                                                  QRegularExpression::CaseInsensitiveOption)))
                    << statement.toStdString();
            }
            EXPECT_TRUE(statement.endsWith(';'));
        }
        EXPECT_EQ(tables, c.tables) << c.resource;
        EXPECT_EQ(indexes, c.indexes) << c.resource;
    }
    QString error;
    QStringList lines;
    EXPECT_FALSE(LoadSchemaResource("NOSUCHSCRIPT", lines, error));
    EXPECT_EQ(error, "Unable to find database information");
}

TEST_F(SchemaSyncTest, BothSchemasInstallOnAnEmptyServerAndARerunChangesNothing)
{
    ASSERT_TRUE(InstallMainSchema("127.0.0.1", "root", "", error)) << error.toStdString();
    ASSERT_TRUE(InstallLoginsSchema("", "root", "", error)) << error.toStdString();

    auto main = Session("vorlane");
    EXPECT_EQ(Names(*main, "table"),
              QSet<QString>({"projects", "category", "products", "dispitem", "layouts", "layoutdata", "mediahash"}));
    EXPECT_EQ(Names(*main, "index"), QSet<QString>({"code", "projectindex", "prod", "layin", "files"}));
    auto logins = Session("vorlanelogins");
    EXPECT_EQ(Names(*logins, "table"), QSet<QString>({"user", "corvapasswords", "trail"}));

    // Defaults the model relies on: targeting masks, empty texts, rights granted.
    ASSERT_NE(main->Query("insert into products (title, info, background, width, height, transin, time, bar, "
                          "signoffdate, signoffby, project) values (\"p\", \"\", \"\", 1, 1, 0, 0, \"b\", 0, \"\", 1)"),
              nullptr)
        << main->LastError().toStdString();
    ASSERT_NE(main->Query("insert into category (project, name) values (1, \"c\")"), nullptr);
    auto page = main->Query("select demo1, demo8, demo9, demo32, ontimeout, aireditorenable, rules from products");
    ASSERT_NE(page, nullptr);
    // Masks are read through ParseInt64Text, so the unsigned text of 64 set bits would count as -1
    // too. The defaults change between columns: products has -1 for demo8 and 0 for demo9, while
    // category still has -1 for demo32.
    EXPECT_EQ(ParseInt64Text(page->FieldByName("demo1")), -1) << "all 64 bits set";
    EXPECT_EQ(ParseInt64Text(page->FieldByName("demo8")), -1);
    EXPECT_EQ(ParseInt64Text(page->FieldByName("demo9")), 0);
    EXPECT_EQ(ParseInt64Text(page->FieldByName("demo32")), 0);
    EXPECT_EQ(page->FieldByName("ontimeout"), "0");
    EXPECT_EQ(page->FieldByName("aireditorenable"), "1");
    EXPECT_EQ(page->FieldByName("rules"), "");
    // The index is the position in the select list, where demo8 comes second. A column that wasn't
    // selected and a null result both give -1.
    EXPECT_EQ(FindColumnIndex(page.get(), "DEMO8"), 1) << "column names match without regard to case";
    EXPECT_EQ(FindColumnIndex(page.get(), "demo2"), -1);
    EXPECT_EQ(FindColumnIndex(nullptr, "demo1"), -1);
    EXPECT_EQ(ParseInt64Text(Column(*main, "select demo32 from category").value(0)), -1);
    ASSERT_NE(logins->Query("insert into user (name) values (\"ann\")"), nullptr);
    EXPECT_EQ(Column(*logins, "select access_settings from user"), QStringList({"1"}));

    const int mainVersion = SchemaVersion(*main);
    const int loginsVersion = SchemaVersion(*logins);
    ASSERT_TRUE(InstallMainSchema("127.0.0.1", "root", "", error)) << error.toStdString();
    ASSERT_TRUE(InstallLoginsSchema("127.0.0.1", "root", "", error)) << error.toStdString();
    EXPECT_EQ(SchemaVersion(*main), mainVersion) << "no table rebuilt, no index made or dropped";
    EXPECT_EQ(SchemaVersion(*logins), loginsVersion);
    EXPECT_EQ(Column(*main, "select title from products"), QStringList({"p"}));
}

// Installs a script without the newest products column, fills 50 rows, then syncs the current
// script over it. Each row carries its own number in several columns, so a lost, swapped or
// renumbered row shows up.
TEST_F(SchemaSyncTest, AnAddedColumnMigratesAFilledDatabaseAndKeepsEveryRow)
{
    // The main script as it was before products had its last column.
    QStringList older;
    for (const QString& line : Resource("VORLANESQLITE")) {
        // Leaves out the column's line, which makes the iconid line the last one in the table.
        // That line still ends in a comma, which would be a syntax error before the closing
        // bracket, so it is cut below.
        if (line.contains("aireditorenable"))
            continue;
        older << line;
    }
    const qsizetype iconLine = older.indexOf(QRegularExpression(".*iconid\\tINTEGER NOT NULL default 0,$"));
    // indexOf gives -1 when no line matches, and the next line would then index outside the list.
    // A change to the iconid line in the script needs the same change in the pattern above.
    ASSERT_GE(iconLine, 0);
    older[iconLine].chop(1);
    ASSERT_TRUE(Sync("vorlane", older)) << error.toStdString();

    auto s = Session("vorlane");
    for (int i = 1; i <= 50; ++i) {
        // One arg call fills every %1, so for i = 7 the row gets title "page 7", width 7, bar "b7"
        // and demo9 "7".
        ASSERT_NE(s->Query(QStringLiteral("insert into products (title, info, background, width, height, transin, "
                                          "time, bar, signoffdate, signoffby, project, demo9) values (\"page %1\", "
                                          "\"x\", \"\", %1, 2, 0, -1, \"b%1\", 0, \"\", 1, \"%1\")")
                               .arg(i)),
                  nullptr)
            << s->LastError().toStdString();
    }
    // Proves that the starting point really is the old table; otherwise the sync below could pass
    // without migrating anything.
    ASSERT_EQ(s->Query("select aireditorenable from products"), nullptr) << "the old table lacks the column";
    const int before = SchemaVersion(*s);

    ASSERT_TRUE(Sync("vorlane", Resource("VORLANESQLITE"))) << error.toStdString();
    EXPECT_GT(SchemaVersion(*s), before) << "the table was rebuilt";
    // Ordered by id so that result row 0 is page 1, which the loop below counts on when it expects
    // row + 1.
    auto rows = s->Query("select id, title, width, bar, demo9, aireditorenable from products order by id");
    ASSERT_NE(rows, nullptr) << s->LastError().toStdString();
    ASSERT_EQ(rows->RowCount(), 50);
    for (qint64 row = 0; row < 50; ++row) {
        rows->SetRow(row);
        const QString n = QString::number(row + 1);
        EXPECT_EQ(rows->FieldByName("id"), n) << "row ids are kept, so display items still point at their page";
        EXPECT_EQ(rows->FieldByName("title"), "page " + n);
        EXPECT_EQ(rows->FieldByName("bar"), "b" + n);
        EXPECT_EQ(rows->FieldByName("demo9"), n);
        EXPECT_EQ(rows->FieldByName("aireditorenable"), "1") << "the new column has its default";
    }
    // SQLite drops a table's indexes together with the table, so finding "code" here means the
    // sync created it again after the rebuild.
    EXPECT_TRUE(Names(*s, "index").contains("code")) << "indexes of the rebuilt table are made again";
    EXPECT_FALSE(Names(*s, "table").contains("_synctmp_products"));

    // The definition stored by a rebuild must compare equal to the script's next time. If it
    // didn't, the table would be rebuilt on every sync.
    const int after = SchemaVersion(*s);
    ASSERT_TRUE(Sync("vorlane", Resource("VORLANESQLITE"))) << error.toStdString();
    EXPECT_EQ(SchemaVersion(*s), after) << "a rebuilt table is not rebuilt again";
}

// The second script swaps one column and one index for others. Title is in both versions and must
// keep its value, while the row's new note column must be filled from its default.
TEST_F(SchemaSyncTest, IndexesFollowTheScriptAndColumnsDroppedFromItGo)
{
    ASSERT_TRUE(Sync("vorlane", Lines("create table pages (\n\tid INTEGER PRIMARY KEY,\n\ttitle VARCHAR(50) not null "
                                      "default \"\",\n\told TEXT\n);\ncreate INDEX bytitle on pages(title);")))
        << error.toStdString();
    auto s = Session("vorlane");
    ASSERT_NE(s->Query("insert into pages (title, old) values (\"a\", \"gone\")"), nullptr);

    ASSERT_TRUE(Sync("vorlane", Lines("create table pages (\n\tid INTEGER PRIMARY KEY,\n\ttitle VARCHAR(50) not null "
                                      "default \"\",\n\tnote TEXT not null default \"n--\" -- comment\n);\n"
                                      "create INDEX bynote on pages(note);")))
        << error.toStdString();
    EXPECT_EQ(Names(*s, "index"), QSet<QString>({"bynote"})) << "bytitle dropped, bynote made";
    auto r = s->Query("select * from pages");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ColumnCount(), 3);
    EXPECT_EQ(r->FieldByName("title"), "a");
    // The dashes inside the quoted default survive, although the real comment behind it on the
    // same line is cut.
    EXPECT_EQ(r->FieldByName("note"), "n--");
}

// Calls CopyTableData directly, with the real table and its temporary copy made by hand.
// Everything runs on one session, because SQLite shows a temporary table only to the connection
// that created it.
TEST_F(SchemaSyncTest, AFailingRebuildKeepsTheOldTableAndItsRows)
{
    // Connects without a database, since "vorlane" doesn't exist until the next statement creates
    // it.
    auto s = Session("");
    ASSERT_NE(s->Query("create database vorlane"), nullptr);
    ASSERT_TRUE(s->UseDatabase("vorlane"));
    ASSERT_NE(s->Query("create table pages (id INTEGER PRIMARY KEY, title TEXT)"), nullptr);
    for (int i = 0; i < 20; ++i)
        ASSERT_NE(s->Query(QStringLiteral("insert into pages (title) values (\"t%1\")").arg(i)), nullptr);
    ASSERT_NE(s->Query("create temporary table _synctmp_pages (id INTEGER PRIMARY KEY, title TEXT, extra TEXT)"),
              nullptr);

    // The two cases fail at different steps. The first definition is cut off and can't create a
    // table; the second is valid but lacks title, which both the old table and the copy have, so
    // the failure comes when rows are put in.
    struct Case {
        const char* why;
        const char* definition;
    } cases[] = {
        {"the new definition does not run", "CREATE TABLE pages (id INTEGER PRIMARY KEY, title TEXT,"},
        {"the rows do not fit the new table", "CREATE TABLE pages (id INTEGER PRIMARY KEY)"},
    };
    for (const Case& c : cases) {
        QString failure;
        EXPECT_FALSE(CopyTableData(*s, "pages", "_synctmp_pages", c.definition, &failure)) << c.why;
        EXPECT_FALSE(failure.isEmpty()) << c.why;
        auto r = s->Query("select * from pages order by id");
        ASSERT_NE(r, nullptr) << c.why << ": " << s->LastError().toStdString();
        // Two columns and 20 rows mean that the old table itself is back, not an empty or
        // half-filled new one.
        EXPECT_EQ(r->ColumnCount(), 2) << c.why;
        EXPECT_EQ(r->RowCount(), 20) << c.why;
        EXPECT_EQ(r->FieldByName("title"), "t0");
        // The copy must be empty again after each failure, or the next case and the final
        // successful rebuild would start with leftover rows.
        EXPECT_EQ(Column(*s, "select count(*) from _synctmp_pages"), QStringList({"0"})) << "copy rolled back too";
    }
    // The session is usable afterwards: no transaction was left open.
    ASSERT_TRUE(CopyTableData(*s, "pages", "_synctmp_pages",
                              "CREATE TABLE pages (id INTEGER PRIMARY KEY, title TEXT, extra TEXT)"));
    // The old table had no extra column and the definition gives it no default, so all 20 rows
    // hold null there.
    EXPECT_EQ(Column(*s, "select count(*) from pages where extra is null"), QStringList({"20"}));
}

// Moves the server to an address that doesn't count as local and checks that the sync is skipped
// unless the forcing argument is given. A skipped sync still returns true, so only the presence of
// the database tells the cases apart.
TEST_F(SchemaSyncTest, ARemoteHostSyncsOnlyWhenForced)
{
    // A second loopback address counts as another machine.
    const QString remote = "127.0.0.3";
    if (IsLocalDatabaseHost(remote))
        GTEST_SKIP() << "this machine's own address is " << remote.toStdString();
    // The server is stopped while its settings change and then started again on the new address.
    // The port is read again afterwards, because the default must match the instance now running.
    server.Stop();
    server.SetSetting("Server", "ListenAddress", remote);
    server.SetSetting("Accounts", "root", "");
    ASSERT_TRUE(server.Start());
    tSQLSession::SetDefaultPort(server.Port());

    for (const char* host : {"127.0.0.1", "localhost", ""})
        EXPECT_TRUE(IsLocalDatabaseHost(host)) << host;
    // A name that can't be resolved counts as another machine, so it doesn't sync by default.
    EXPECT_FALSE(IsLocalDatabaseHost("no-such-host.invalid"));

    // The forced case must stay last: the database it creates remains on the server, and a later
    // case expecting none would fail. Its lower-case spelling also shows that the argument matches
    // without regard to case.
    struct Case {
        QStringList arguments;
        bool synced;
    } cases[] = {
        {{"Playnor"}, false},
        {{"Playnor", "/debug"}, false},
        {{"Playnor", "forcedbupgrade"}, true},
    };
    for (const Case& c : cases) {
        error.clear();
        EXPECT_TRUE(InstallSchemaScript("VORLANELOGINS", "vorlanelogins", remote, "root", "", c.arguments, error))
            << error.toStdString();
        tSQLSession probe;
        ASSERT_TRUE(probe.Connect(remote, "root", "", ""));
        // UseDatabase fails for a database that doesn't exist, which makes it the evidence of
        // whether the script ran.
        EXPECT_EQ(probe.UseDatabase("vorlanelogins"), c.synced) << c.arguments.join(' ').toStdString();
    }
}

// Covers a refused login, a statement the server rejects and one too short to carry a table name.
// Each must return false and leave a message for the user.
TEST_F(SchemaSyncTest, ConnectAndStatementFailuresAreReported)
{
    EXPECT_FALSE(SyncDatabaseSchema("127.0.0.1", "nobody", "", "vorlane", Resource("VORLANESQLITE"), error));
    EXPECT_EQ(error, "Invalid username/password.");

    // The comma before the bracket makes the second statement invalid. The script isn't one
    // transaction, so the table created by the first statement remains.
    EXPECT_FALSE(Sync("vorlane", Lines("create table good (x INTEGER);\ncreate table bad (x INTEGER,);")));
    EXPECT_FALSE(error.isEmpty());
    auto s = Session("vorlane");
    EXPECT_TRUE(Names(*s, "table").contains("good")) << "what came before the failure stays";

    // Splits into only two words, so there is no third word to take a table name from; the sync
    // has to report this as an error.
    EXPECT_FALSE(Sync("vorlane", Lines("create table;")));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(SchemaSyncTest, DatabaseServiceRestartsAndTheSessionReconnects)
{
    // The server registered itself as the service when it started; from now on the service
    // routines run it.
    server.Stop();
    // A destructor does the stopping, so the service doesn't outlive the test even when an ASSERT
    // returns early.
    struct StopAtEnd {
        ~StopAtEnd() { platform::Services::Stop("VlnDB"); }
    } stopAtEnd;
    ASSERT_TRUE(StartServiceAndWait("VlnDB"));
    // Started means serving, however long the server took to come up: no wait for the port.
    EXPECT_TRUE(tSQLSession().Connect("127.0.0.1", "root", "", ""));
    // The process id identifies one run of the service: an unchanged id means it was left alone, a
    // new one means a real restart, and 0 means it isn't running.
    const qint64 first = platform::Services::ProcessId("VlnDB");
    ASSERT_NE(first, 0);
    EXPECT_TRUE(StartServiceAndWait("VlnDB")) << "one that runs already counts as started";
    EXPECT_EQ(platform::Services::ProcessId("VlnDB"), first);
    ASSERT_TRUE(SchemaSyncServiceAnswers());

    ASSERT_TRUE(InstallMainSchema("127.0.0.1", "root", "", error)) << error.toStdString();
    tVorlaneSession session("127.0.0.1", "root", "", "");
    tSQLSession* sql = session.GetSQLSession();
    ASSERT_NE(sql, nullptr);
    ASSERT_NE(sql->Query("insert into layouts (name) values (\"kept\")"), nullptr) << sql->LastError().toStdString();

    RestartDatabaseService();
    const qint64 second = platform::Services::ProcessId("VlnDB");
    EXPECT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ(platform::Services::Query("VlnDB"), platform::ServiceState::Running);
    EXPECT_TRUE(tSQLSession().Connect("127.0.0.1", "root", "", ""));
    ASSERT_TRUE(SchemaSyncServiceAnswers());
    // The statement that meets the closed link reports it; the session reconnects for the next.
    auto r = sql->Query("select name from layouts");
    // Two outcomes are accepted: the first query already works, or it fails with exactly this
    // message and the second one works. A caller must therefore be ready to repeat a statement
    // after a restart.
    if (!r) {
        EXPECT_EQ(sql->LastError(), "Lost connection to database.");
        r = sql->Query("select name from layouts");
    }
    ASSERT_NE(r, nullptr) << sql->LastError().toStdString();
    EXPECT_EQ(r->FieldByIndex(0), "kept");
    // Reconnecting keeps the same tSQLSession object, so the pointer taken before the restart is
    // still the session's own.
    EXPECT_EQ(session.GetSQLSession(), sql);

    EXPECT_TRUE(StopServiceAndWait("VlnDB"));
    EXPECT_EQ(platform::Services::ProcessId("VlnDB"), 0);
    EXPECT_TRUE(StopServiceAndWait("VlnDB")) << "stopping a stopped service is no failure";
    // Neither an unknown service name nor a name on another machine that can't be reached may
    // count as started.
    EXPECT_FALSE(StartServiceAndWait("NoSuchService"));
    EXPECT_FALSE(StartServiceAndWait("VlnDB", "\\\\othermachine"));
}
