#include "player/text/threaddedScroll.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <gtest/gtest.h>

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
        UpdaterRig rig;
        rig.Add(true);
        rig.updater->BuildLabels();
        rig.updater->Start();
        rig.now += 1000 + round;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 3);
        rig.updater->ClearLabels();
        rig.now += 10;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 3);
    }
    SUCCEED();
}

}  // namespace
