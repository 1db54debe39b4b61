// Choosing the next page of a flattened script of 1,000 lines: page lines, a plain sub-script and
// a sub-script played two lines per loop, as a project's script might hold them.
#include "player/FlatternedScript.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// Holds just an id and a duration, so making a page inside the timed loop costs one small object
// and no file reading.
class BenchPage : public tScriptPage {
public:
    explicit BenchPage(QString id) : id(std::move(id)) {}
    QString PageID() const override { return id; }
    int32_t Duration() const override { return duration; }
    void SetDuration(int32_t seconds) override { duration = seconds; }

private:
    QString id;
    int32_t duration = 10;
};

// Every page exists; nothing is logged.
class BenchEnvironment : public tFlatScriptEnvironment {
public:
    // A load never fails here, so a null page counted as missing below has some other cause.
    std::unique_ptr<tScriptPage> LoadPage(const QString& pageId) override { return std::make_unique<BenchPage>(pageId); }
    void Log(int, const QString&) override {}
    QString ExpandVariables(const QString& text) override { return text; }
    void SetVariable(const QString&, const QString&) override {}
    bool CountPlays() override { return false; }
    // Counts up from 1 in each new environment, so whatever is seeded from it repeats from run to
    // run.
    quint64 RandomSeed() override { return seed++; }
    quint64 seed = 1;
};

// Writes the page lines first, numbered from 0 after the prefix, then one sub-script line for each
// name in extra. A different prefix per script keeps the page ids apart.
void WriteScript(const QString& file, int lines, const QString& prefix, int mode, const QStringList& extra = {})
{
    tVorlaneScript script;
    for (int i = 0; i < lines; ++i) {
        auto line = std::make_unique<TVorlaneScriptLine>();
        line->SetPageID(prefix + QString::number(i));
        script.AddLine(std::move(line));
    }
    for (const QString& name : extra) {
        auto line = std::make_unique<TVorlaneScriptLine>();
        line->SetSubScript(name);
        script.AddLine(std::move(line));
    }
    script.Mode = uint8_t(mode);
    script.LinesPerLoop = 2;
    script.SaveToFile(file);
}

void BM_NextPageOf1000Lines(benchmark::State& state)
{
    QTemporaryDir dir;
    // The main script has 899 page lines and 2 sub-script lines, 901 in all; the sub-scripts bring
    // 100 and 50 page lines of their own. Only loop.vls is written with mode 1.
    WriteScript(dir.filePath("plain.vls"), 100, "s", 0);
    WriteScript(dir.filePath("loop.vls"), 50, "l", 1);
    WriteScript(dir.filePath("main.vls"), 899, "p", 0, {"plain.vls", "loop.vls"});
    // Declared before the script, which is given its address, so that it is destroyed after it.
    BenchEnvironment environment;
    tFlatternedScript flat(dir.path(), &environment);
    if (!flat.Load(dir.filePath("main.vls"), QString(), false)) {
        state.SkipWithError("script not loaded");
        return;
    }
    // With argument 1 the script is shuffled once, ahead of the loop, so the shuffle itself is not
    // timed.
    if (state.range(0))
        flat.Shuffle();
    // Read once: each choice gets the same moment, and reading the clock stays out of the figure.
    const QDateTime now = QDateTime::currentDateTime();
    int64_t missing = 0;
    for (auto _ : state) {
        auto page = flat.NextPage(now);
        missing += page ? 0 : 1;
        benchmark::DoNotOptimize(page);
    }
    state.counters["lines"] = flat.Count();
    state.counters["missing"] = double(missing);
}
BENCHMARK(BM_NextPageOf1000Lines)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
