// The play length of the script being edited, as the script edit form asks it after every change,
// with a play-length cache of 2,000 scripts: the time of one ask (milliseconds, median of the
// iterations). Writing the whole cache at each ask would cost far more than the sum itself.
#include "bench/PlayerBenchMain.h"

#include "scripts/DurationCalculator.h"
#include "scripts/VorlaneScriptEngine.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace {

class BenchPages : public tPageLookup {
public:
    std::optional<tPageTimes> FindPage(const QString&) const override { return tPageTimes{10, 0}; }
};

std::unique_ptr<tVorlaneScript> BenchScript(int lines)
{
    auto script = std::make_unique<tVorlaneScript>();
    script->Name = QStringLiteral("A script of the project");
    for (int i = 0; i < lines; ++i) {
        auto line = std::make_unique<TVorlaneScriptLine>();
        line->SetPageID(QStringLiteral("PAGE%1").arg(i));
        script->AddLine(std::move(line));
    }
    return script;
}

void BM_EditedScriptLength(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString scripts = folder.path() + u'/';
    QStringList names;
    const auto body = BenchScript(10);
    for (int i = 0; i < 2000; ++i) {
        names << QStringLiteral("script%1.vls").arg(i);
        body->SaveToFile(scripts + names.back());
    }
    BenchPages pages;
    TProjectDurationManager durations(scripts, &pages);
    durations.RefreshScripts(names);
    int lines = 1;
    for (auto _ : state) {
        // Each ask is of a changed script, as after an edit.
        const auto edited = BenchScript(lines++ % 50 + 1);
        benchmark::DoNotOptimize(durations.EditedScriptLength(*edited));
    }
}
BENCHMARK(BM_EditedScriptLength)->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv);
}
