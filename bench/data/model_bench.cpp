// Loading and saving a page of 100 display items against a real vlndb over loopback TCP.
#include "core/model/base/DatabaseSyncDBEngine.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/net/sqlObjects.h"
#include "testsupport/servers/VlndbServer.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

namespace {

// Both benchmarks share this fixture: a started server, a session on it and the id of one saved
// page. `ok` stays false when the constructor returns early, and `session` may then be null, so
// test `ok` before using the rest.
struct Setup {
    testsupport::VlndbServer server;
    // Declared after `server`, so it is destroyed first, while the server object still exists.
    std::unique_ptr<tVorlaneSession> session;
    int pageId = 0;
    bool ok = false;

    Setup()
    {
        if (!server.Start())
            return;
        // The calls below name a host but no port, so the default port has to be set before them.
        tSQLSession::SetDefaultPort(server.Port());
        QStringList lines;
        QString error;
        if (!LoadSchemaResource("VORLANESQLITE", lines, error) ||
            !SyncDatabaseSchema("127.0.0.1", "root", "", "vorlane", lines, error))
            return;
        session = std::make_unique<tVorlaneSession>("127.0.0.1", "root", "", "");
        auto* page = new tVorlaneProduct(session.get());  // registered: the session owns it
        page->title = "Benchmark";
        page->pageId = "BENCH";
        for (int i = 0; i < 100; ++i) {
            auto item = std::make_unique<tDisplayItem>();
            item->depth = i;
            item->x = i * 3;
            item->name = QStringLiteral("item %1").arg(i);
            // Odd items are texts and even ones pictures, 50 of each: item 3 is a text at x 9,
            // item 4 a cropped picture at x 12.
            if (i % 2) {
                item->filename = tDisplayItem::DefaultPrefix(itText);
                item->SetText(QStringLiteral("Today's offer number %1: two for the price of one").arg(i));
                item->SetTextMovement({true, 0, 300, true});
            } else {
                item->filename = QStringLiteral("media\\picture%1.jpg").arg(i);
                item->SetCrop({1, 2, 3, 4, false});
                item->SetMediaSettings({});
            }
            page->AddItem(std::move(item));
        }
        ok = page->Save();
        pageId = page->id;
    }
};

// The static is built on the first call, which comes before a timed loop, so starting the server
// and saving the page are not measured.
Setup& Shared()
{
    static Setup setup;
    return setup;
}

void BM_LoadPage100Items(benchmark::State& state)
{
    Setup& s = Shared();
    if (!s.ok) {
        state.SkipWithError("no server");
        return;
    }
    for (auto _ : state) {
        tVorlaneProduct page(s.session.get());
        if (!page.Load(s.pageId) || page.ItemCount() != 100)
            state.SkipWithError("load failed");
    }
}
// Wall time is used because much of the work happens in the server, which this thread's CPU time
// would leave out.
BENCHMARK(BM_LoadPage100Items)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_SavePage100Items(benchmark::State& state)
{
    Setup& s = Shared();
    if (!s.ok) {
        state.SkipWithError("no server");
        return;
    }
    tVorlaneProduct page(s.session.get());
    if (!page.Load(s.pageId)) {
        state.SkipWithError("load failed");
        return;
    }
    for (auto _ : state) {
        if (!page.Save())
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SavePage100Items)->MinTime(2.0)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
