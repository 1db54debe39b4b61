// The real player on a virtual X display: a video item whose clip has ended holds its last
// picture on the screen until its page has gone, and a looping one starts again.
#include "e2e/PlaynorXvfbFixture.h"
#include "e2e/StageWatch.h"

#include "testsupport/fixtures/TestMedia.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>

namespace {

using playnor_rig::StageColourText;
using playnor_rig::tPlaynorRig;

// Stored colours keep red in the low byte.
constexpr quint32 StoredColour(QRgb rgb)
{
    return quint32(qRed(rgb)) | (quint32(qGreen(rgb)) << 8) | (quint32(qBlue(rgb)) << 16);
}

class ClipEndE2E : public playnor_rig::tPlaynorXvfbFixture<> {
protected:
    const QRect clipAt{400, 200, 640, 360};
    const QRgb pageColour = qRgb(40, 40, 40);
    const QRgb nextColour = qRgb(0, 0, 0);

    // A clip of three seconds: red, then green, then blue (one colour a second); the page of its
    // item, ending when the clip has played loops times (for ever with 0), then a black page that
    // blends in over the first.
    void MakeClipPages(int loops, int seconds)
    {
        testsupport::TestMediaSpec spec;
        spec.seconds = 3;
        ASSERT_FALSE(testsupport::MakeTestMedia(rig.home + QStringLiteral("/media"), QStringLiteral("clip.webm"), spec).isEmpty());
        const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
        ASSERT_GT(project, 0);
        auto fullScreen = [](tVorlaneProduct& page) {
            page.width = 1920;
            page.height = 1080;
        };
        ASSERT_GT(rig.MakePage(project, QStringLiteral("CLIP"), StoredColour(pageColour), seconds,
                               [&](tVorlaneProduct& page) {
                                   fullScreen(page);
                                   auto clip = MediaItem(QStringLiteral("clip.webm"), clipAt, 2);
                                   clip->name = QStringLiteral("Video");
                                   clip->loopCount = clip->initialLoopCount = loops;
                                   page.AddItem(std::move(clip));
                               }),
                  0);
        ASSERT_GT(rig.MakePage(project, QStringLiteral("NEXT"), StoredColour(nextColour), 30,
                               [&](tVorlaneProduct& page) {
                                   fullScreen(page);
                                   page.transin = 1;  // a blend
                                   page.transtime = 900;
                               }),
                  0);
        ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("CLIP NEXT")));
    }

    QRgb ClipPixel() { return QRgb(display.Pixel(clipAt.center().x(), clipAt.center().y())); }
    static bool Shows(QRgb pixel, int second) { return testsupport::CloseColour(QColor(pixel), testsupport::TestMediaColour(second)); }
    // The clip's first colour, or a blend of it with a page: red well above the rest.
    static bool Reddish(QRgb pixel) { return qRed(pixel) > 60 && qRed(pixel) > qBlue(pixel) + 40 && qRed(pixel) > qGreen(pixel) + 40; }
};

// The page ends with its clip; from the clip's last picture until the next page has come in, the
// clip's area shows that last picture (or its blend into the next page), never the first again.
TEST_F(ClipEndE2E, AnEndedClipHoldsItsLastPictureUntilItsPageHasGone)
{
    MakeClipPages(1, 0);
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shows(ClipPixel(), 2); }, 30000, 2))
        << "the clip's last second never showed: " << StageColourText(ClipPixel()).toStdString() << "\n"
        << LogDump().toStdString();
    QElapsedTimer watched;
    watched.start();
    QRgb seen = 0;
    int screens = 0;
    // Until the next page stands alone (black), and a few seconds at most.
    while (watched.elapsed() < 15000 * tPlaynorRig::kLoadAllowance) {
        const QRgb pixel = ClipPixel();
        ++screens;
        if (Reddish(pixel)) {
            seen = pixel;
            break;
        }
        if (playnor_rig::StageNear(pixel, nextColour, 4) && rig.PagesShown().contains(QStringLiteral("NEXT")))
            break;
        QThread::msleep(2);
    }
    EXPECT_EQ(seen, QRgb(0)) << "the clip's area went back to its first picture " << StageColourText(seen).toStdString()
                             << " " << watched.elapsed() << " ms after its last showed";
    EXPECT_TRUE(rig.PagesShown().contains(QStringLiteral("NEXT"))) << LogDump().toStdString();
    EXPECT_GT(screens, 20);
}

// A clip that loops for ever on a page of a few seconds starts again from its first picture.
TEST_F(ClipEndE2E, ALoopingClipStillStartsAgain)
{
    MakeClipPages(0, 30);
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shows(ClipPixel(), 2); }, 30000, 2))
        << StageColourText(ClipPixel()).toStdString() << "\n" << LogDump().toStdString();
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return Shows(ClipPixel(), 0); }, 5000, 2))
        << "the clip did not start again: " << StageColourText(ClipPixel()).toStdString() << "\n"
        << LogDump().toStdString();
    EXPECT_TRUE(rig.PagesShown().filter(QStringLiteral("NEXT")).isEmpty());
}

}  // namespace
