// The page list control over a project of 5,000 pages in 50 categories on a real vlndb: opening
// it (pages, categories, tree and list; thumbnails load only when an item is drawn), until both
// the tree and the list have been painted with the project's pages, and filtering it by one typed
// letter at a time, until the list has been painted again. On a screen (see the "screen" line of
// the output).
#include "core/model/base/DatabaseSyncDBEngine.h"
#include "core/model/base/ModelTransaction.h"
#include "core/model/records/VorlaneCategory.h"
#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "core/net/sqlObjects.h"
#include "editor/library/pagelist/PageListModel.h"
#include "editor/library/pagelist/VorlanePageListing.h"
#include "testsupport/servers/VlndbServer.h"

#include "bench/PlayerBenchMain.h"
#include "bench/editor/PaintCounter.h"

#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <memory>

namespace {

constexpr int kBenchPages = 5000;
constexpr int kBenchCategories = 50;

struct PageListBenchSetup {
    testsupport::VlndbServer server;
    std::unique_ptr<tVorlaneSession> session;
    tVorlaneProject* project = nullptr;  // owned by the session
    bool ok = false;

    PageListBenchSetup()
    {
        if (!server.Start())
            return;
        tSQLSession::SetDefaultPort(server.Port());
        QStringList lines;
        QString error;
        if (!LoadSchemaResource("VORLANESQLITE", lines, error) ||
            !SyncDatabaseSchema("127.0.0.1", "root", "", "vorlane", lines, error))
            return;
        session = std::make_unique<tVorlaneSession>("127.0.0.1", "root", "", "");
        project = new tVorlaneProject(session.get());
        project->name = "Bench";
        if (!project->Save())
            return;
        std::vector<int> categories;
        for (int c = 0; c < kBenchCategories; ++c) {
            auto* category = new tVorlaneCategory(session.get());
            category->project = project->id;
            category->name = QStringLiteral("Category %1").arg(c);
            if (!category->Save())
                return;
            categories.push_back(category->id);
        }
        tModelTransaction transaction(session->GetSQLSession(), true);
        if (!transaction.Begin())
            return;
        const char* words[] = {"Menu", "Offer", "Weather", "News", "Welcome", "Sale", "Events", "Map"};
        for (int i = 0; i < kBenchPages; ++i) {
            tVorlaneProduct page(session.get());
            page.project = project->id;
            page.title = QStringLiteral("%1 %2").arg(QString::fromLatin1(words[i % 8])).arg(i);
            page.pageId = QStringLiteral("PG%1").arg(i, 5, 10, QLatin1Char('0'));
            page.info = QStringLiteral("screen %1").arg(i % 17);
            page.width = 1280;
            page.height = 720;
            page.category = categories[size_t(i % kBenchCategories)];
            if (!page.Save(true, false))
                return;
        }
        ok = transaction.Commit();
    }
};

PageListBenchSetup& BenchSetup()
{
    static PageListBenchSetup setup;
    return setup;
}

void BM_OpenPageList(benchmark::State& state)
{
    PageListBenchSetup& setup = BenchSetup();
    if (!setup.ok) {
        state.SkipWithError("no database");
        return;
    }
    for (auto _ : state) {
        TVorlanePageList list;
        tPaintCounter listPaints, treePaints;
        list.ListView()->viewport()->installEventFilter(&listPaints);
        list.Tree()->viewport()->installEventFilter(&treePaints);
        list.resize(1000, 700);
        list.show();
        list.LoadProject(setup.project, false);
        // Paints from here on show the loaded project: the first screen of pages and thumbnails.
        if (list.Model()->rowCount() == 0 || !PaintedSince(listPaints, 0, 60000) || !PaintedSince(treePaints, 0, 60000)) {
            state.SkipWithError("the project's pages were not drawn");
            return;
        }
        state.PauseTiming();
        list.hide();
        list.Clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenPageList)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part of opening that is the model's: reading the project's pages from the server.
void BM_LoadPagesOnly(benchmark::State& state)
{
    PageListBenchSetup& setup = BenchSetup();
    if (!setup.ok) {
        state.SkipWithError("no database");
        return;
    }
    for (auto _ : state) {
        std::unique_ptr<tVorlaneProductList> pages = setup.session->TakeOver(setup.session->GetProductList(setup.project->id));
        benchmark::DoNotOptimize(pages->Count());
    }
}
BENCHMARK(BM_LoadPagesOnly)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FilterKeystroke(benchmark::State& state)
{
    PageListBenchSetup& setup = BenchSetup();
    if (!setup.ok) {
        state.SkipWithError("no database");
        return;
    }
    TVorlanePageList list;
    list.resize(1000, 700);
    list.show();
    list.LoadProject(setup.project, false);
    tPaintCounter listPaints;
    list.ListView()->viewport()->installEventFilter(&listPaints);
    PaintedSince(listPaints, 0);
    const QString typed = QStringLiteral("weather 1");
    int n = 0;
    int unpainted = 0;
    for (auto _ : state) {
        // One more letter of the typed text, then back to empty once it is all there.
        n = n % (typed.size() + 1) + 1;
        const int before = listPaints.paints;
        list.SetFilter(typed.left(n % (typed.size() + 1)));
        unpainted += PaintedSince(listPaints, before, 1000) ? 0 : 1;
        benchmark::DoNotOptimize(list.Model()->rowCount());
    }
    state.counters["unpainted_keystrokes"] = unpainted;
}
BENCHMARK(BM_FilterKeystroke)->MinTime(1.0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // A folder of its own for the thumbnails the control looks for.
    QTemporaryDir home;
    qputenv("VORLANE_HOME", home.path().toLocal8Bit());
    return RunScreenBenchmarks(argc, argv);
}
