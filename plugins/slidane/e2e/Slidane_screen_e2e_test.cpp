// The real Playnor on a virtual 1920x1080 screen: a page holding a slide show comes in with its
// first slide drawn, read back from the screen itself. Skipped where no Xvfb is installed.
#include "e2e/PlaynorXvfbFixture.h"
#include "e2e/StageWatch.h"

#include "core/plugins/PluginParams.h"
#include "plugins/slidane/Slides.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

class SlidaneScreen : public playnor_rig::tPlaynorXvfbFixture<> {};

// Through the page's transition and after it the show's area shows slide 1 (blended in with the
// page going), never an empty dark box until the show starts playing.
TEST_F(SlidaneScreen, ASlideShowPageComesInWithItsFirstSlideDrawn)
{
    QDir().mkpath(rig.home + "/vln");
    ASSERT_TRUE(QFile::link(testsupport::BinFolder() + "/vln/Slidane.vln", rig.home + "/vln/Slidane.vln"));
    const QRgb slideColour = qRgb(230, 40, 40), back = qRgb(0, 0, 200);
    slidane::TSlideList list;
    for (const char* name : {"first.png", "second.png"}) {
        QImage picture(320, 180, QImage::Format_RGB32);
        picture.fill(slideColour);
        ASSERT_TRUE(picture.save(rig.home + "/media/" + name));
        slidane::TSlide slide;
        slide.FileName = QString::fromLatin1(name);
        slide.Schedule = 1;
        slide.DisplayTime = 5;
        slide.TransitionNumber = 3;
        slide.TransitionTime = 300;
        list.Add(slide);
    }
    slidane::TSlidaneParams block{};
    const QByteArray params = slidane::WriteParameterData(block, list);
    const QRect showAt(400, 200, 800, 450);
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    // Stored colours keep red in the low byte.
    const quint32 storedBack = quint32(qRed(back)) | (quint32(qGreen(back)) << 8) | (quint32(qBlue(back)) << 16);
    auto fullScreen = [](tVorlaneProduct& page) {
        page.width = 1920;
        page.height = 1080;
    };
    ASSERT_GT(rig.MakePage(project, QStringLiteral("A"), storedBack, 5, fullScreen), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("S"), storedBack, 30,
                           [&](tVorlaneProduct& page) {
                               fullScreen(page);
                               page.transin = 1;  // a blend
                               page.transtime = 900;
                               auto item = MediaItem(QStringLiteral("Slidane.vln"), showAt, 2);
                               item->SetPluginParams(EncodePluginParams(params));
                               item->name = QStringLiteral("slides");
                               page.AddItem(std::move(item));
                           }),
              0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A S")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    const QPoint probe = showAt.center();
    ASSERT_TRUE(playnor_rig::tPlaynorRig::WaitFor(
        [&] { return playnor_rig::StageNear(QRgb(display.Pixel(probe.x(), probe.y())), back, 10); }, 20000))
        << LogDump().toStdString();
    // From 300 ms into the change the blend is a third done: the slide's red shows by then.
    const playnor_rig::tStageWatch watch = playnor_rig::WatchStageFromPageChange(
        display, probe, back, 30000, 300, 2500, [](QRgb p) { return qRed(p) > 60; });
    ASSERT_TRUE(watch.started) << "the page never changed\n" << LogDump().toStdString();
    EXPECT_GT(watch.screens, 20);
    EXPECT_LT(watch.failedAtMs, 0) << "the show's area showed " << playnor_rig::StageColourText(watch.failedColour).toStdString()
                                   << " " << watch.failedAtMs << " ms into the page change";
}

}  // namespace
