#include "player/text/threaddedScroll.h"

#include "platform/machine/MultimediaTimer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <condition_variable>

namespace {

struct UpdaterRig {
    QWidget page;
    std::atomic<qint64> now{5000};
    std::unique_ptr<tThreaddedScrollUpdate> updater;

    explicit UpdaterRig(bool verticalSync = false)
    {
        page.resize(400, 200);
        page.show();
        updater = std::make_unique<tThreaddedScrollUpdate>(&page, verticalSync, QString(), [this] { return now.load(); });
    }

    void Add(bool picture, int speed = 1000)
    {
        auto box = std::make_unique<tTextBoxData>();
        box->text = QStringLiteral("News of the day");
        box->speed = speed;
        box->loop = 1;
        box->font = QFont(QStringLiteral("DejaVu Sans"));
        box->font.setPixelSize(20);
        box->width = 300;
        box->height = 40;
        box->effects.pictureOn = picture;
        box->effects.backgroundColour = 0x202020;
        updater->AddTextBox(std::move(box));
    }
};

TEST(ThreaddedScrollUpdate, PlainLabelsStepEveryFifthTickOrThirdAfterIdle)
{
    UpdaterRig rig;
    rig.Add(false);
    rig.updater->BuildLabels();
    ASSERT_EQ(rig.updater->LabelCount(), 1);
    tScrollingTransparentLabel* label = rig.updater->Label(0);
    rig.updater->Start(); // one interface step: counter 1
    std::vector<int> stepsAt;
    for (int tick = 2; tick <= 10; ++tick) {
        rig.now += 15;
        const qint64 before = label->LastPosition();
        rig.updater->InterfaceStep();
        if (label->LastPosition() != before)
            stepsAt.push_back(tick);
    }
    EXPECT_EQ(stepsAt, (std::vector<int>{5, 10}));

    // After an idle event the third tick steps, once.
    stepsAt.clear();
    rig.updater->Kick();
    for (int tick = 1; tick <= 8; ++tick) {
        rig.now += 15;
        const qint64 before = label->LastPosition();
        rig.updater->InterfaceStep();
        if (label->LastPosition() != before)
            stepsAt.push_back(tick);
    }
    EXPECT_EQ(stepsAt, (std::vector<int>{3, 8}));
}

TEST(ThreaddedScrollUpdate, HiddenLabelWaitsAndCatchesUp)
{
    UpdaterRig rig;
    rig.Add(false);
    rig.updater->BuildLabels();
    tScrollingTransparentLabel* label = rig.updater->Label(0);
    rig.updater->Start();
    label->Window()->hide();
    for (int i = 0; i < 20; ++i) {
        rig.now += 15;
        rig.updater->InterfaceStep();
    }
    EXPECT_EQ(label->LastPosition(), 0);
    label->Window()->show();
    for (int i = 0; i < 5; ++i)
        rig.updater->InterfaceStep();
    EXPECT_EQ(label->LastPosition(), 30); // 300 ms at 100 px/s, in one jump
}

TEST(ThreaddedScrollUpdate, StopThenStartResetsTheClocks)
{
    UpdaterRig rig;
    rig.Add(false);
    rig.updater->BuildLabels();
    tScrollingTransparentLabel* label = rig.updater->Label(0);
    rig.updater->Start();
    rig.now += 2000;
    for (int i = 0; i < 5; ++i)
        rig.updater->InterfaceStep();
    EXPECT_EQ(label->LastPosition(), 200);
    rig.updater->Stop();
    rig.updater->InterfaceStep(); // not running: nothing moves
    EXPECT_EQ(label->LastPosition(), 200);
    rig.now += 100;
    rig.updater->Start();
    for (int i = 0; i < 5; ++i)
        rig.updater->InterfaceStep();
    EXPECT_EQ(label->LastPosition(), 0);
    rig.now += 100;
    for (int i = 0; i < 5; ++i)
        rig.updater->InterfaceStep();
    EXPECT_EQ(label->LastPosition(), 10);
}

// Off screen there is no OpenGL window to swap on the blank: with or without vertical sync the
// timer thread steps the picture labels and the GUI thread shows their frames.
TEST(ThreaddedScrollUpdate, PictureLabelsStepOnTheTimerThreadAndShowOnTheGuiThread)
{
    for (const bool verticalSync : {false, true}) {
        SCOPED_TRACE(verticalSync ? "vertical sync asked for" : "no vertical sync");
        UpdaterRig rig(verticalSync);
        rig.Add(true);
        rig.Add(false);
        rig.updater->BuildLabels();
        EXPECT_FALSE(rig.updater->SwapsOnBlank());
        EXPECT_EQ(rig.updater->PresentationText(),
                  verticalSync ? "Scrolling text paced to the vertical blank, shown by the user interface thread"
                               : "Scrolling text paced without vertical sync");
        tScrollingTransparentLabel* picture = rig.updater->Label(0);
        tScrollingTransparentLabel* plain = rig.updater->Label(1);
        rig.updater->Start();
        rig.now += 1000;
        QElapsedTimer waited;
        waited.start();
        while (picture->LastPosition() != 100 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(picture->LastPosition(), 100);
        EXPECT_EQ(plain->LastPosition(), 0); // only the interface timer steps it
        // The frame reaches the window through the GUI thread.
        waited.restart();
        while (picture->Window()->Frame() != picture->LastFrame() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(picture->Window()->Frame(), picture->LastFrame());
        // Freed while the timer thread runs: no step touches a freed label.
        rig.updater.reset();
    }
}

TEST(ThreaddedScrollUpdate, ManyStartsAndFreesWhileStepping)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        UpdaterRig rig;
        rig.Add(true);
        rig.updater->BuildLabels();
        tScrollingTransparentLabel* label = rig.updater->Label(0);
        ASSERT_NE(label, nullptr);
        rig.updater->Start();
        rig.now += 1000 + round;
        // The timer thread is stepping the label (100 px a second) when it is freed.
        QElapsedTimer waited;
        waited.start();
        while (label->LastPosition() < 100 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 3);
        EXPECT_GE(label->LastPosition(), 100);
        rig.updater->ClearLabels();
        EXPECT_EQ(rig.updater->LabelCount(), 0);
        EXPECT_EQ(rig.updater->Label(0), nullptr);
        // The timer goes on stepping, over no label, until the updater is freed.
        const qint64 steps = rig.updater->TimerSteps();
        rig.now += 10;
        waited.restart();
        while (rig.updater->TimerSteps() == steps && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 3);
        EXPECT_GT(rig.updater->TimerSteps(), steps);
        EXPECT_TRUE(rig.updater->Running());
    }
}

// One picture ticker on the system's clock, moving 1 px per ms, whose timer steps are recorded
// with the position each step reached.
struct TimedTickerRig {
    struct Step {
        tScrollStepTimes times;
        qint64 position = 0;
    };
    QWidget page;
    std::unique_ptr<tThreaddedScrollUpdate> updater;
    std::mutex lock;
    std::condition_variable stepped;
    std::vector<Step> steps;
    std::atomic<int> presents{0};

    explicit TimedTickerRig(bool verticalSync)
    {
        page.resize(400, 200);
        page.show();
        updater = std::make_unique<tThreaddedScrollUpdate>(&page, verticalSync, QString());
        auto box = std::make_unique<tTextBoxData>();
        box->text = QStringLiteral("Prices of the day");
        box->speed = 10000;
        box->loop = 1;
        box->font = QFont(QStringLiteral("DejaVu Sans"));
        box->font.setPixelSize(20);
        box->width = 300;
        box->height = 40;
        box->effects.pictureOn = true;
        updater->AddTextBox(std::move(box));
        updater->BuildLabels();
        tScrollingTransparentLabel* label = updater->Label(0);
        updater->SetTimingProbes(
            [this, label](const tScrollStepTimes& t) {
                std::lock_guard g(lock);
                steps.push_back({t, label->LastPosition()});
                stepped.notify_all();
            },
            [this](qint64, qint64) { ++presents; });
    }

    // Waits (bounded) until the timer thread has handed over that many frames, without letting
    // the GUI thread run.
    bool WaitForHandOvers(int count)
    {
        std::unique_lock g(lock);
        return stepped.wait_for(g, std::chrono::seconds(20), [&] {
            return std::count_if(steps.begin(), steps.end(), [](const Step& s) { return s.times.handedOver != 0; }) >= count;
        });
    }
};

// Every 2 ms tick keeps to a grid of absolute deadlines whatever the thread's wake-ups, and every
// frame is computed for the time it is shown: the tick itself, or with vertical sync the next
// blank (a grid of the display's period off screen), which the thread then sleeps to.
TEST(ThreaddedScrollUpdate, TimerStepsKeepTheirDeadlinesAndComputeFramesForTheirShowingTime)
{
    const qint64 period = qint64(1e9 / platform::ScreenRefreshRate());
    const qint64 tick = 2'000'000;
    for (const bool verticalSync : {false, true}) {
        SCOPED_TRACE(verticalSync ? "vertical sync" : "no vertical sync");
        TimedTickerRig rig(verticalSync);
        rig.updater->Start();
        ASSERT_TRUE(rig.WaitForHandOvers(12));
        rig.updater->Stop();
        std::vector<TimedTickerRig::Step> moved;
        for (const auto& step : rig.steps) {
            const tScrollStepTimes& t = step.times;
            EXPECT_GE(t.woke, t.due);
            if (verticalSync) {
                EXPECT_EQ(t.frameTime % period, 0);
                EXPECT_GT(t.frameTime, t.due);
                EXPECT_LE(t.frameTime - t.due, period);
                if (t.handedOver) {
                    EXPECT_GE(t.handedOver, t.frameTime);
                }
            } else {
                EXPECT_EQ(t.frameTime, t.due);
                EXPECT_EQ((t.due - rig.steps.front().times.due) % tick, 0);
            }
            if (t.handedOver)
                moved.push_back(step);
        }
        // After a frame waited for its blank, the next tick counts from that blank.
        for (size_t i = 1; verticalSync && i < rig.steps.size(); ++i) {
            const tScrollStepTimes& before = rig.steps[i - 1].times;
            const qint64 from = before.handedOver ? before.frameTime : before.due;
            EXPECT_GT(rig.steps[i].times.due, from);
            EXPECT_EQ((rig.steps[i].times.due - from) % tick, 0);
        }
        // The positions follow the frames' times (1 px per ms, to the nearest ms), not the
        // times the thread happened to run.
        ASSERT_GE(moved.size(), 2u);
        auto ms = [](qint64 ns) { return (ns + 500'000) / 1'000'000; };
        for (size_t i = 1; i < moved.size(); ++i)
            EXPECT_EQ(moved[i].position - moved[i - 1].position,
                      ms(moved[i].times.frameTime) - ms(moved[i - 1].times.frameTime));
    }
}

// A GUI thread that falls behind finds one request to show the frames, not one per step, and
// that request shows the newest frame.
TEST(ThreaddedScrollUpdate, TheGuiThreadGetsOnePendingPresentAtMost)
{
    TimedTickerRig rig(false);
    rig.updater->Start();
    tScrollingTransparentLabel* label = rig.updater->Label(0);
    ASSERT_TRUE(rig.WaitForHandOvers(8));
    rig.updater->Stop();
    EXPECT_EQ(rig.presents, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.presents, 1);
    EXPECT_EQ(label->Window()->Frame(), label->LastFrame());
}

}  // namespace
