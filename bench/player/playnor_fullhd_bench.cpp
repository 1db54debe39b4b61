// The real player on a virtual 1920x1080 X display against a real vlndb, pages of eight full-screen
// pictures and two texts changed by trigger with a 500 ms fade. Measured from the moment the
// trigger is sent, by reading the screen: the first transition frame (the first change of the
// old page's pixels on screen) and the new page complete (its "New page visible" line, after the
// change's wait). A trigger is sent only once the change before it has ended, since the player
// takes no trigger while a page change runs.
// Each page is triggered twice: its first showing and a showing of a page shown before. Runs from
// any folder; VORLANE_BIN=<folder> measures the Playnor and vlndb of another build.
// Goal: the first transition frame within 150 ms for a triggered page of eight full-screen pictures.
// The first change after the start is also reported alone (it pays for what the player does the
// first time), and the time from the player's launch to its first page on screen.
// The transition's frames are timed by the changes of one pixel: their pace is the share of
// intervals within 4 ms of the display's period.
#include "bench/PlayerBenchMain.h"
#include "e2e/PlaynorRig.h"
#include "testsupport/screen/VirtualDisplay.h"

#include "platform/process/ProcessMemory.h"
#include "platform/imaging/Jpeg.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>

namespace {

using playnor_rig::FreePort;
using playnor_rig::SendTrigger;
using playnor_rig::tPlaynorRig;
using testsupport::tVirtualDisplay;
using Clock = std::chrono::steady_clock;

constexpr int kPages = 6;
constexpr int kTransitionMs = 500;
const QPoint kProbe(960, 1000);

QRgb PageColour(int page)
{
    return QColor::fromHsv(page * 360 / kPages, 255, 230).rgb() & 0xFFFFFFu;
}

bool Near(quint32 a, quint32 b)
{
    const auto d = [](quint32 x, quint32 y, int shift) { return std::abs(int((x >> shift) & 0xFF) - int((y >> shift) & 0xFF)); };
    return std::max({d(a, b, 0), d(a, b, 8), d(a, b, 16)}) <= 12;
}

// Eight full-screen pictures, the top one of the page's colour, and two texts.
bool MakePages(tPlaynorRig& rig, int project)
{
    for (int p = 0; p < kPages; ++p) {
        for (int i = 0; i < 8; ++i) {
            QImage picture(1920, 1080, QImage::Format_RGB32);
            picture.fill(i == 7 ? QColor(PageColour(p)) : QColor::fromHsv((p * 8 + i) * 7 % 360, 120, 200));
            QPainter(&picture).fillRect(100 + i * 40, 100, 600, 300, Qt::white);
            QFile file(rig.home + QStringLiteral("/media/p%1_%2.jpg").arg(p).arg(i));
            if (!file.open(QIODevice::WriteOnly) || file.write(platform::EncodeJpeg(picture, 90)) <= 0)
                return false;
        }
        const int id = rig.MakePage(project, QStringLiteral("P%1").arg(p), 0, -1, [&](tVorlaneProduct& page) {
            page.width = 1920;
            page.height = 1080;
            page.transin = 1;
            page.transtime = kTransitionMs;
            for (int i = 0; i < 8; ++i) {
                auto item = std::make_unique<tDisplayItem>();
                item->SetItemType(itMedia);
                item->SetMediaFileName(QStringLiteral("p%1_%2.jpg").arg(p).arg(i));
                item->x = 0;
                item->y = 0;
                item->w = 1920;
                item->h = 1080;
                item->depth = 10 + i;
                page.AddItem(std::move(item));
            }
            auto text = std::make_unique<tDisplayItem>();
            text->SetItemType(itText);
            text->SetFileName(QStringLiteral("TEXT:\"Arial\",60,b,16777215:Second text of page %1").arg(p));
            text->x = 100;
            text->y = 600;
            text->w = 1700;
            text->h = 150;
            text->depth = 30;
            page.AddItem(std::move(text));
        });
        if (id <= 0)
            return false;
    }
    return true;
}

struct Figures {
    std::vector<double> firstFrame;
    std::vector<double> complete;
};

void Report(benchmark::State& state, const char* name, std::vector<double> values)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    state.counters[std::string(name) + "_median_ms"] = values[values.size() / 2];
    state.counters[std::string(name) + "_worst_ms"] = values.back();
}

// A field of the player's /proc status in MB (VmRSS: resident now, VmHWM: the most resident).
double ResidentMb(qint64 pid, const char* field)
{
    const qint64 bytes = platform::ProcessStatusBytes(field, pid);
    return bytes < 0 ? -1 : double(bytes) / (1024.0 * 1024.0);
}

void BM_FullHdTriggeredPageChange(benchmark::State& state)
{
    if (!tVirtualDisplay::Available()) {
        state.SkipWithError("Xvfb is not installed");
        return;
    }
    tVirtualDisplay display;
    tPlaynorRig rig;
    QString error;
    if (!display.Start(1920, 1080) || !rig.StartDatabase(error)) {
        state.SkipWithError("no display or no database");
        return;
    }
    rig.display = display.Display();
    const int project = rig.MakeProject(1, QStringLiteral("P0"));
    if (project <= 0 || !MakePages(rig, project)) {
        state.SkipWithError("the project was not made");
        return;
    }
    rig.settings[QStringLiteral("logginglevel")] = QStringLiteral("3");
    rig.settings[QStringLiteral("MaxInstances")] = QStringLiteral("100");
    const quint16 trigger = FreePort();
    rig.settings[QStringLiteral("barreader")] = QStringLiteral("2");
    rig.settings[QStringLiteral("barcodeporttcp")] = QString::number(trigger);
    const auto launched = Clock::now();
    if (!rig.Start({QStringLiteral("-SILENTSTART")}) ||
        !tPlaynorRig::WaitFor([&] { return Near(display.Pixel(kProbe.x(), kProbe.y()), PageColour(0)); }, 30000)) {
        state.SkipWithError("Playnor did not come up");
        return;
    }
    // From the player's launch to its first page on screen.
    const double startMs = std::chrono::duration<double, std::milli>(Clock::now() - launched).count();
    // The first page's change goes on after its page shows (the fade's wait), and a trigger that
    // came in the meantime would be dropped: wait for its end.
    const auto changesEnded = [&] { return int(rig.Texts(999).count(QStringLiteral("DEBUG: Show Page Complete"))); };
    if (!tPlaynorRig::WaitFor([&] { return changesEnded() >= 1; }, 30000)) {
        state.SkipWithError("the first page change did not end");
        return;
    }
    Figures first, again;
    std::vector<double> intervals;
    int shown = int(rig.Texts(951).size());
    int ended = changesEnded();
    int change = 0;
    for (auto _ : state) {
        // Pages 1.. in turn, then all of them again: first showings, then pages shown before.
        const bool before = change >= kPages - 1;
        const int next = before ? (change - (kPages - 1)) % kPages : change + 1;
        ++change;
        QThread::msleep(300);  // the reader ignores a second scan within 200 ms
        const quint32 from = display.Pixel(kProbe.x(), kProbe.y());
        const auto start = Clock::now();
        if (!SendTrigger(trigger, QStringLiteral("P%1").arg(next).toLatin1())) {
            state.SkipWithError("the trigger was not sent");
            break;
        }
        double frameMs = -1;
        // Every change of the probe's colour is a new transition frame on screen.
        quint32 last = from;
        std::vector<double> frameTimes;
        const bool changed = tPlaynorRig::WaitFor(
            [&] {
                const quint32 now = display.Pixel(kProbe.x(), kProbe.y());
                const double at = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (frameMs < 0 && now != from)
                    frameMs = at;
                if (now != last && at < kTransitionMs * 3) {
                    frameTimes.push_back(at);
                    last = now;
                }
                // The page is complete only after the transition and its wait: the log is not
                // read before, since reading it takes long enough to blur the frames' times.
                return frameMs >= 0 && at >= frameMs + kTransitionMs && rig.Texts(951).size() > shown;
            },
            15000, 1);
        // Intervals between frames inside the transition (the last change is the new page itself).
        for (size_t i = 2; i + 1 < frameTimes.size(); ++i)
            intervals.push_back(frameTimes[i] - frameTimes[i - 1]);
        if (!changed) {
            state.SkipWithError("the page did not change");
            break;
        }
        const double completeMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        state.SetIterationTime(completeMs / 1000.0);
        (before ? again : first).firstFrame.push_back(frameMs);
        (before ? again : first).complete.push_back(completeMs);
        shown = int(rig.Texts(951).size());
        if (!tPlaynorRig::WaitFor([&] { return changesEnded() > ended; }, 15000)) {
            state.SkipWithError("the page change did not end");
            break;
        }
        ended = changesEnded();
    }
    state.counters["start_to_first_page_ms"] = startMs;
    if (!first.firstFrame.empty())
        state.counters["first_change_first_frame_ms"] = first.firstFrame.front();
    Report(state, "first_showing_first_frame", first.firstFrame);
    Report(state, "first_showing_complete", first.complete);
    Report(state, "shown_before_first_frame", again.firstFrame);
    Report(state, "shown_before_complete", again.complete);
    if (!intervals.empty()) {
        // The display's period is what most intervals are; the share within 4 ms of it tells the pace.
        std::vector<double> sorted = intervals;
        std::sort(sorted.begin(), sorted.end());
        const double period = sorted[sorted.size() / 2];
        const auto even = std::count_if(intervals.begin(), intervals.end(),
                                        [&](double v) { return std::abs(v - period) <= 4.0; });
        state.counters["frame_period_ms"] = period;
        state.counters["frames_within_4ms_pct"] = 100.0 * double(even) / double(intervals.size());
        state.counters["frame_interval_worst_ms"] = sorted.back();
        state.counters["frame_intervals"] = double(intervals.size());
    }
    if (!rig.started.isEmpty()) {
        state.counters["player_resident_mb"] = ResidentMb(rig.started.front(), "VmRSS");
        state.counters["player_resident_peak_mb"] = ResidentMb(rig.started.front(), "VmHWM");
    }
    rig.StopAll();
}
BENCHMARK(BM_FullHdTriggeredPageChange)->Iterations(2 * (kPages - 1))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return RunPlayerBenchmarks(argc, argv);
}
