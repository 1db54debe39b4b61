// Simple selects per second: over one connection to vlndb (in this process, over loopback TCP),
// and the same statement straight on SQLite for comparison. Goal: 20,000 per second over the wire.
#include "core/net/sqlObjects.h"
#include "dbserver/Connection.h"
#include "dbserver/DatabasePool.h"
#include "dbserver/Server.h"
#include "dbserver/ServerLog.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

struct Setup {
    QTemporaryDir folder;
    dbserver::ServerLog log;
    std::unique_ptr<dbserver::Server> server;
    tSQLSession session;

    Setup()
    {
        dbserver::ServerSettings settings;
        settings.port = 0;
        settings.dataFolder = folder.path();
        settings.accounts.insert("root", QByteArray());
        server = std::make_unique<dbserver::Server>(settings, log);
        server->Start(nullptr);
        session.SetPort(server->Port());
        session.Connect("127.0.0.1", "root", "", "");
        session.Query("create database bench");
        session.UseDatabase("bench");
        session.Query("create table products (id integer primary key, bar text, name text)");
        session.Query("BEGIN;");
        for (int i = 1; i <= 1000; ++i)
            session.Query(QStringLiteral("insert into products (bar, name) values (\"%1\", \"Page %1\")").arg(i));
        session.Query("COMMIT;");
    }
};

Setup& Shared()
{
    static Setup setup;
    return setup;
}

void BM_SelectOverWire(benchmark::State& state)
{
    Setup& s = Shared();
    int i = 0;
    for (auto _ : state) {
        auto r = s.session.Query(QStringLiteral("select id, name from products where id = \"%1\"").arg(i++ % 1000 + 1));
        if (!r || r->RowCount() != 1)
            state.SkipWithError("select failed");
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelectOverWire)->MinTime(2.0)->UseRealTime();

void BM_SelectSqliteInProcess(benchmark::State& state)
{
    Setup& s = Shared();
    sqlite3* db = nullptr;
    sqlite3_open_v2((s.folder.path() + "/bench.db").toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    int i = 0;
    for (auto _ : state) {
        // Prepared afresh each time, as a server must for every statement text it is sent.
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, "select id, name from products where id = ?1", -1, &stmt, nullptr);
        const QByteArray bar = QByteArray::number(i++ % 1000 + 1);
        sqlite3_bind_text(stmt, 1, bar.constData(), static_cast<int>(bar.size()), SQLITE_STATIC);
        int rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(stmt, 1));
            ++rows;
        }
        sqlite3_finalize(stmt);
        if (rows != 1)
            state.SkipWithError("select failed");
    }
    sqlite3_close_v2(db);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelectSqliteInProcess)->MinTime(2.0)->UseRealTime();

// The server's own work for one statement, without the sockets: a page row of the model's shape
// (some sixty columns, most of them numbers, eight of them too large for an integer) selected by
// its id, as a player selects it, translated, run on a kept statement and written as a reply.
void BM_ExecuteWideRowInProcess(benchmark::State& state)
{
    Setup& s = Shared();
    QByteArray columns = "id integer primary key, title varchar(50) not null default \"Page\", info text not null default \"\"";
    for (int i = 1; i <= 8; ++i)
        columns += ", big" + QByteArray::number(i) + " bigint unsigned not null default 18446744073709551615";
    for (int i = 1; i <= 40; ++i)
        columns += ", n" + QByteArray::number(i) + " integer not null default " + QByteArray::number(i * 37);
    for (int i = 1; i <= 8; ++i)
        columns += ", t" + QByteArray::number(i) + " text not null default \"text " + QByteArray::number(i) + "\"";
    s.session.Query(QString::fromLatin1("create table if not exists wide (" + columns + ")"));
    s.session.Query("BEGIN;");
    for (int i = 1; i <= 200; ++i)
        s.session.Query(QStringLiteral("insert into wide (id) values (%1)").arg(i));
    s.session.Query("COMMIT;");
    dbserver::ServerSettings settings;
    settings.dataFolder = s.folder.path();
    dbserver::DatabasePool pool(settings);
    dbserver::Connection connection(settings, s.log, pool, QStringLiteral("bench"));
    connection.Execute("use bench");
    const QByteArray select = "select * from wide where id=7 limit 1";
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray reply = connection.Execute(select);
        bytes += reply.size();
        benchmark::DoNotOptimize(reply.constData());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ExecuteWideRowInProcess)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
