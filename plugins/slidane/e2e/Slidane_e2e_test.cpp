// The real Playnor plays a page that holds a slide show: every slide's media is logged as shown
// (906) and as ended (907) in the show's order, and the show's loop-end action ends the page.
#include "e2e/PlaynorRig.h"

#include "core/plugins/PluginParams.h"
#include "plugins/slidane/Slides.h"
#include "testsupport/fixtures/TestMedia.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using playnor_rig::tPlaynorRig;

// Builds the show's media and parameter block in a scratch player home, starts the player on a
// two-page script and judges the run by its log. The plug-in is linked in and the pictures are
// written before Start, because the player then runs on its own and the test just polls. The slide
// list becomes bytes through WriteParameterData, which the page item carries in encoded form. The
// arrival of the second page marks the end of the show, and the logged lines are compared after
// that.
TEST(SlidaneE2E, APageShowsItsSlidesInOrderAndEndsByTheLoopEndAction)
{
    tPlaynorRig rig;
    QString error;
    ASSERT_TRUE(rig.StartDatabase(error)) << error.toStdString();
    rig.settings[QStringLiteral("logginglevel")] = QStringLiteral("3");
    rig.settings[QStringLiteral("MaxInstances")] = QStringLiteral("100");
    QDir().mkpath(rig.home + "/vln");
    ASSERT_TRUE(QFile::link(testsupport::BinFolder() + "/vln/Slidane.vln", rig.home + "/vln/Slidane.vln"));

    // Three pictures and a video, with transitions; the pictures stay a second, the video until it ends.
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    slidane::TSlideList list;
    for (int i = 0; i < 3; ++i) {
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(colours[i]);
        const QString name = QStringLiteral("pic%1.jpg").arg(i + 1);
        ASSERT_TRUE(picture.save(rig.home + "/media/" + name));
        slidane::TSlide slide;
        slide.FileName = name;
        slide.Schedule = 1;
        slide.DisplayTime = 1;
        // The pictures get transitions 3, 4 and 5 and the video gets 2, so each slide comes in by
        // a different one.
        slide.TransitionNumber = std::uint8_t(3 + i);
        slide.TransitionTime = 300;
        list.Add(slide);
    }
    testsupport::TestMediaSpec spec;
    spec.seconds = 2;
    spec.sound = false;
    ASSERT_FALSE(testsupport::MakeTestMedia(rig.home + "/media", "clip.avi", spec).isEmpty());
    slidane::TSlide video;
    video.FileName = "clip.avi";
    video.Schedule = 1;
    // DisplayTime is left at its default here, since the clip's own two seconds decide how long
    // this slide stays.
    video.WaitForMedia = 1;
    video.TransitionNumber = 2;
    video.TransitionTime = 300;
    list.Add(video);
    slidane::TSlidaneParams block{};
    // One pass takes about five seconds of media, three pictures of one second and a two-second
    // clip, plus 300 ms for a transition.
    block.LoopCount = 1;
    block.LoopEndAction = 2;
    const QByteArray params = slidane::WriteParameterData(block, list);

    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    // The show's page would stay a minute: only the loop-end action ends it early.
    ASSERT_GT(rig.MakePage(project, QStringLiteral("SHOW"), 0x000000, 60,
                           [&](tVorlaneProduct& page) {
                               auto item = MediaItem(QStringLiteral("Slidane.vln"), 100, 200, 320, 240, 2);
                               item->SetPluginParams(EncodePluginParams(params));
                               item->name = QStringLiteral("slides");
                               page.AddItem(std::move(item));
                           }),
              0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("NEXT"), 0x00FF00, 60), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("SHOW NEXT")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    // Reads the log afresh at each call and keeps the lines that name a slide, so that 906 and 907
    // lines of other media cannot upset the comparison.
    auto slideLines = [&] {
        QStringList lines;
        for (const playnor_rig::LogLine& line : rig.Log())
            if ((line.code == 906 || line.code == 907) && (line.text.startsWith("pic") || line.text == "clip.avi"))
                lines << QString::number(line.code) + u' ' + line.text;
        return lines;
    };
    // The limit of 20 seconds lies well under the page's 60, so a page that merely ran out its
    // time would fail here.
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return rig.PagesShown().contains("NEXT"); }, 20000)) << rig.LogDump().toStdString();
    EXPECT_EQ(slideLines(), QStringList({"906 pic1.jpg", "907 pic1.jpg", "906 pic2.jpg", "907 pic2.jpg", "906 pic3.jpg",
                                         "907 pic3.jpg", "906 clip.avi", "907 clip.avi"}))
        << rig.LogDump().toStdString();
    // Compares the first two pages alone, so pages shown later do not matter.
    EXPECT_EQ(rig.PagesShown().mid(0, 2), QStringList({"SHOW", "NEXT"})) << rig.LogDump().toStdString();
}

}  // namespace
