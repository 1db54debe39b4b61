// The script edit form with a script of 1,000 lines at 1920x1080 on the "Month" scale (a day per
// cell, the widest span of time): opening (from the call to the first drawing of the grid) and
// scrolling (from the step to the grid drawn again), down the lines and forward in time, as
// median, 99th percentile and worst. A frame of a 60 Hz screen is 16.7 ms. On a screen (see the
// "screen" line of the output).
#include "bench/PlayerBenchMain.h"
#include "bench/editor/PaintCounter.h"

#include "core/model/records/VorlaneProduct.h"
#include "core/model/records/VorlaneProject.h"
#include "scripteditor/ProductPageLookup.h"
#include "scripteditor/scriptform/ScriptEdit.h"
#include "scripteditor/scriptform/ScriptGrid.h"
#include "scripts/DurationCalculator.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct tBenchProject {
    QTemporaryDir folder;
    tVorlaneProject project{nullptr};
    tVorlaneProductList pages{nullptr};
    std::unique_ptr<tProductPageLookup> lookup;
    std::unique_ptr<TProjectDurationManager> durations;
    QString file;

    tBenchProject()
    {
        project.name = QStringLiteral("Bench");
        project.scripts = folder.path() + u'/';
        for (int i = 0; i < 100; ++i) {
            auto page = std::make_unique<tVorlaneProduct>(nullptr);
            page->pageId = QStringLiteral("PAGE%1").arg(i);
            page->title = QStringLiteral("A page with a longer title, number %1").arg(i);
            page->time = 10 + i;
            page->iconid = i % 8;
            pages.Add(std::move(page));
        }
        lookup = std::make_unique<tProductPageLookup>(&pages);
        durations = std::make_unique<TProjectDurationManager>(project.scripts, lookup.get());
        tVorlaneScript script;
        script.Name = QStringLiteral("Thousand lines");
        for (int i = 0; i < 1000; ++i) {
            auto line = std::make_unique<TVorlaneScriptLine>();
            line->SetPageID(QStringLiteral("PAGE%1").arg(i % 100));
            // A mix of rules, so the cells are active, partly active and inactive.
            if (i % 3 == 1)
                line->DaysOfWeek[1 + i % 7] = false;
            if (i % 5 == 2)
                for (int q = 0; q < 40; ++q)
                    line->QuarterHours[size_t(q)] = false;
            if (i % 7 == 3) {
                line->End.Valid = true;
                line->End.Date = QDate::currentDate().addDays(i % 30);
            }
            script.AddLine(std::move(line));
        }
        file = folder.filePath(QStringLiteral("thousand.vls"));
        script.SaveToFile(file);
    }
    tScriptEditContext Context() { return {durations.get(), &project, &pages, nullptr, QString()}; }
};

// The median, the 99th percentile and the worst of the samples, as counters named prefix + ...
void Record(benchmark::State& state, std::vector<double>& samples, const std::string& prefix = {})
{
    std::sort(samples.begin(), samples.end());
    if (samples.empty())
        return;
    state.counters[prefix + "median_ms"] = samples[samples.size() / 2];
    state.counters[prefix + "p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    state.counters[prefix + "worst_ms"] = samples.back();
}

// Opens the form on the bench's script on the "Month" scale at 1920x1080 and shows it.
bool OpenFullHd(TScriptEdit& form, tBenchProject& bench)
{
    if (!form.Open(bench.Context(), bench.file, nullptr, true))
        return false;
    form.SetScale(tTimeScale::Month);
    form.resize(1920, 1080);
    form.show();
    return true;
}

void BM_OpenThousandLines(benchmark::State& state)
{
    tBenchProject bench;
    std::vector<double> samples;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        TScriptEdit form;
        tPaintCounter counter;
        form.vtSchedules()->viewport()->installEventFilter(&counter);
        if (!OpenFullHd(form, bench)) {
            state.SkipWithError("the script did not open");
            return;
        }
        if (!PaintedSince(counter, 0)) {
            state.SkipWithError("the grid was never drawn");
            return;
        }
        samples.push_back(timer.nsecsElapsed() / 1e6);
        form.hide();
        state.PauseTiming();
        form.vtSchedules()->viewport()->removeEventFilter(&counter);
        state.ResumeTiming();
    }
    Record(state, samples);
}
BENCHMARK(BM_OpenThousandLines)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_ScrollThousandLines(benchmark::State& state)
{
    tBenchProject bench;
    TScriptEdit form;
    if (!OpenFullHd(form, bench)) {
        state.SkipWithError("the script did not open");
        return;
    }
    QApplication::processEvents();
    TScriptGrid* grid = form.vtSchedules();
    tPaintCounter counter;
    grid->viewport()->installEventFilter(&counter);
    QScrollBar* bar = grid->verticalScrollBar();
    std::vector<double> down, ahead;
    for (auto _ : state) {
        // Down the lines a wheel step (three rows) at a time, back to the top at the end ...
        const int before = counter.paints;
        QElapsedTimer timer;
        timer.start();
        bar->setValue(bar->value() >= bar->maximum() ? 0 : bar->value() + 3 * grid->RowHeight());
        if (!PaintedSince(counter, before)) {
            state.SkipWithError("the grid was not drawn again");
            return;
        }
        down.push_back(timer.nsecsElapsed() / 1e6);
        // ... and forward in time by what one tick of the handle, pulled all the way, moves.
        const int before2 = counter.paints;
        timer.restart();
        grid->SetDisplayStart(MoveDisplayStart(grid->DisplayStart(), tTimeScale::Month, 100));
        if (!PaintedSince(counter, before2)) {
            state.SkipWithError("the grid was not drawn again");
            return;
        }
        ahead.push_back(timer.nsecsElapsed() / 1e6);
    }
    Record(state, down, "rows_");
    Record(state, ahead, "time_");
}
BENCHMARK(BM_ScrollThousandLines)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunPlayerBenchmarks(argc, argv, tBenchScreen::Display);
}
