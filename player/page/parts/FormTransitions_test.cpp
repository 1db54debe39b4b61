#include "player/page/parts/FormTransitions.h"
#include "core/model/records/VorlaneProduct.h"
#include "platform/transitions/TransitionEffect.h"
#include "plugins/slidane/myTransitions.h"
#include "player/page/form/VorlaneForm.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>

namespace {

QImage SolidPicture(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TEST(FormTransitions, TheCoverPaintsTheFrameForTheTimePassedThenGivesWay)
{
    QWidget form;
    form.resize(120, 80);
    form.setAutoFillBackground(true);
    QPalette palette = form.palette();
    palette.setColor(QPalette::Window, Qt::green);
    form.setPalette(palette);
    auto effect = slidane::CreateTransitionEffect(1, 1000, false);  // blend
    ASSERT_TRUE(effect);
    // The old picture is half the size: frames are drawn stretched over the whole form.
    ASSERT_TRUE(effect->Prepare(SolidPicture({60, 40}, Qt::red), SolidPicture({60, 40}, Qt::green)));
    qint64 now = 5000;
    int finished = 0;
    TFormTransitions cover(&form, *effect, 1000, [&] { return now; }, [&] { ++finished; });
    EXPECT_FALSE(cover.isVisible());
    form.show();
    cover.Start();
    EXPECT_TRUE(cover.Running());
    EXPECT_EQ(cover.geometry(), form.rect());

    // Each frame is drawn for the time it reaches the screen, one display frame after it is
    // painted: the first one already moves away from the old picture.
    const int lead = cover.FrameMilliseconds();
    ASSERT_GE(lead, 1);
    ASSERT_LE(lead, 50);
    EXPECT_DOUBLE_EQ(cover.Progress(), lead / 1000.0) << "the frame painted as the cover shows";
    for (const qint64 at : {qint64(0), qint64(250), qint64(750), qint64(1000) - lead}) {
        SCOPED_TRACE(at);
        now = 5000 + at;
        cover.Step();
        const double progress = double(at + lead) / 1000.0;
        EXPECT_DOUBLE_EQ(cover.Progress(), progress);
        const int red = int(std::lround(255 * (1 - progress)));
        const QImage shot = form.grab().toImage();
        EXPECT_NEAR(qRed(shot.pixel(119, 79)), red, 3);
        EXPECT_NEAR(qGreen(shot.pixel(0, 0)), 255 - red, 3);
    }
    EXPECT_TRUE(cover.Running()) << "the last frame, the new picture whole, is shown until the time is up";
    EXPECT_EQ(finished, 0);
    form.resize(150, 90);
    EXPECT_EQ(cover.geometry(), form.rect()) << "the cover follows the form";
    now = 6000;
    cover.Step();
    EXPECT_FALSE(cover.Running());
    EXPECT_FALSE(cover.isVisible());
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(form.grab().toImage().pixel(60, 40), QColor(Qt::green).rgb()) << "the form itself shows";
    cover.Step();
    cover.Finish();
    EXPECT_EQ(finished, 1) << "the end is reported once";
}

TEST(FormTransitions, AnEffectThatCannotBePreparedShowsThePageAtOnce)
{
    tSettingsValues settings;
    QStringList debug;
    tPageFormHost host;
    host.LogDebug = [&](int, const QString& text) { debug << text; };
    TVorlaneFrm form(host, settings);
    form.resize(0, 0);  // nothing to grab: the effect refuses to prepare
    auto page = std::make_unique<tVorlaneProduct>(nullptr);
    page->transin = 1;
    page->transtime = 500;
    page->background = "colour:0";
    form.SetProduct(std::move(page));
    form.SetOldPicture(SolidPicture({100, 100}, Qt::red));
    form.ShowPage();
    EXPECT_NE(form.Transition(), nullptr);
    EXPECT_FALSE(form.TransitionRunning());
    EXPECT_TRUE(form.MediaStarted());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(debug.filter("Transition not shown").size(), 1) << debug.join('\n').toStdString();
}

}  // namespace
