// The script editor's start on a large scripts folder, from opening its main window (log-in,
// project, pages, script list, groups) to the window drawn at 1920x1080: with 20,000 scripts and
// their play-length cache made, with 20,000 scripts and no cache yet (each script read once, the
// reading shown with its progress), and with a cache that holds one script of 25,000 lines. On a
// screen (see the "screen" line of the output).
#include "bench/PlayerBenchMain.h"
#include "bench/editor/PaintCounter.h"

#include "core/controls/forms/VSTreeAdv.h"
#include "core/model/base/DatabaseSyncDBEngine.h"
#include "core/model/records/VorlaneProject.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "editor/library/EditorSettings.h"
#include "scripteditor/ScriptSelector.h"
#include "scripts/VorlaneScriptEngine.h"
#include "testsupport/servers/VlndbServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

namespace {

// A vlndb with the schemas and one project whose scripts folder is a fresh folder.
struct tBenchSite {
    testsupport::VlndbServer server;
    QTemporaryDir folder;
    std::unique_ptr<tVorlaneSession> session;
    int projectId = 0;
    QString scripts;

    bool Start()
    {
        if (!server.Start())
            return false;
        tSQLSession::SetDefaultPort(server.Port());
        QStringList lines;
        QString error;
        if (!LoadSchemaResource(QStringLiteral("VORLANESQLITE"), lines, error)
            || !SyncDatabaseSchema(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(), QStringLiteral("vorlane"), lines, error)
            || !InstallLoginsSchema(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString(), error))
            return false;
        session = std::make_unique<tVorlaneSession>(QStringLiteral("127.0.0.1"), QStringLiteral("root"), QString());
        auto* project = new tVorlaneProject(session.get());
        project->name = QStringLiteral("Bench");
        scripts = folder.path() + QStringLiteral("/scripts/");
        QDir().mkpath(scripts);
        project->scripts = scripts;
        if (!project->Save())
            return false;
        projectId = project->id;
        EditorSettings() = tEditorSettings();
        EditorSettings().server = QStringLiteral("localhost");
        EditorSettings().user = QStringLiteral("root");
        return true;
    }
};

// Many small scripts, written as the editor writes them (the same text, a name of its own).
void WriteScripts(const QString& folder, int count)
{
    tVorlaneScript script;
    script.Name = QStringLiteral("DESCRIPTION");
    for (int i = 0; i < 5; ++i) {
        auto line = std::make_unique<TVorlaneScriptLine>();
        line->SetPageID(QStringLiteral("PAGE%1").arg(i));
        script.AddLine(std::move(line));
    }
    script.SaveToFile(folder + QStringLiteral("template.txt"));
    QFile templ(folder + QStringLiteral("template.txt"));
    templ.open(QIODevice::ReadOnly);
    const QByteArray text = templ.readAll();
    templ.close();
    QFile::remove(folder + QStringLiteral("template.txt"));
    for (int i = 0; i < count; ++i) {
        QFile f(folder + QStringLiteral("script%1.vls").arg(i, 5, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(text).replace("DESCRIPTION", "Script%20" + QByteArray::number(i)));
    }
}

// One start: opened, shown at full HD, until the script list is drawn; milliseconds, or -1.
double StartOnce(int projectId)
{
    QElapsedTimer timer;
    timer.start();
    TScriptSelector form;
    tPaintCounter counter;
    form.vtScript()->viewport()->installEventFilter(&counter);
    if (form.Open(QString::number(projectId), QStringLiteral("anyone"), QString()) != TScriptSelector::tOpenResult::Opened)
        return -1;
    form.resize(1920, 1080);
    form.show();
    if (!PaintedSince(counter, 0, 120000))
        return -1;
    const double ms = timer.nsecsElapsed() / 1e6;
    form.vtScript()->viewport()->removeEventFilter(&counter);
    form.hide();
    return ms;
}

void Report(benchmark::State& state, std::vector<double>& samples)
{
    std::sort(samples.begin(), samples.end());
    if (samples.empty())
        return;
    if (samples.front() < 0) {
        state.SkipWithError("the script list was not drawn");
        return;
    }
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["worst_ms"] = samples.back();
}

void BM_Start20000ScriptsCacheMade(benchmark::State& state)
{
    tBenchSite site;
    if (!site.Start()) {
        state.SkipWithError("no database");
        return;
    }
    WriteScripts(site.scripts, 20000);
    StartOnce(site.projectId);  // makes the cache
    std::vector<double> samples;
    for (auto _ : state)
        samples.push_back(StartOnce(site.projectId));
    Report(state, samples);
}
BENCHMARK(BM_Start20000ScriptsCacheMade)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_Start20000ScriptsNoCache(benchmark::State& state)
{
    tBenchSite site;
    if (!site.Start()) {
        state.SkipWithError("no database");
        return;
    }
    WriteScripts(site.scripts, 20000);
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(site.scripts + QStringLiteral("_scriptcachedata.dat"));
        state.ResumeTiming();
        samples.push_back(StartOnce(site.projectId));
    }
    Report(state, samples);
}
BENCHMARK(BM_Start20000ScriptsNoCache)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_StartCacheOfOne25000LineScript(benchmark::State& state)
{
    tBenchSite site;
    if (!site.Start()) {
        state.SkipWithError("no database");
        return;
    }
    tVorlaneScript script;
    script.Name = QStringLiteral("Long");
    for (int i = 0; i < 25000; ++i) {
        auto line = std::make_unique<TVorlaneScriptLine>();
        line->SetPageID(QStringLiteral("PAGE%1").arg(i % 100));
        script.AddLine(std::move(line));
    }
    script.SaveToFile(site.scripts + QStringLiteral("long.vls"));
    StartOnce(site.projectId);  // makes the cache
    std::vector<double> samples;
    for (auto _ : state)
        samples.push_back(StartOnce(site.projectId));
    Report(state, samples);
}
BENCHMARK(BM_StartCacheOfOne25000LineScript)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunPlayerBenchmarks(argc, argv, tBenchScreen::Display);
}
