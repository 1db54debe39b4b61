// The real player on a virtual X display: a clip that has ended holds its last picture on the
// screen until its page has gone, whatever kind plays it (a plain video, a video through the
// media-player kind, a QuickTime movie, an FLV video), and a looping one starts again.
#include "e2e/PlaynorXvfbFixture.h"
#include "e2e/StageWatch.h"

#include "testsupport/fixtures/TestMedia.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QElapsedTimer>

#include <ostream>
#include <string>

namespace {

using playnor_rig::StageColourText;
using playnor_rig::tPlaynorRig;
using testsupport::TestMediaKind;

// Stored colours keep red in the low byte.
constexpr quint32 StoredColour(QRgb rgb)
{
    return quint32(qRed(rgb)) | (quint32(qGreen(rgb)) << 8) | (quint32(qBlue(rgb)) << 16);
}

// A clip of a kind: the file made, the video setting the player runs with, how long its page is
// (0: it ends with the clip), and whether the page change only pauses the old page's media
// ("UseFastBlanking") instead of stopping them.
struct tClipCase {
    const char* name;
    TestMediaKind kind;
    const char* file;
    int dshowVMR;
    int pageSeconds;
    bool fastBlanking = false;
};

// Named in the test's output by its case.
void PrintTo(const tClipCase& clip, std::ostream* out)
{
    *out << clip.name;
}

template <class Base = ::testing::Test>
class tClipFixture : public playnor_rig::tPlaynorXvfbFixture<Base> {
protected:
    const QRect clipAt{400, 200, 640, 360};
    const QRgb pageColour = qRgb(40, 40, 40);
    const QRgb nextColour = qRgb(0, 0, 0);

    // A clip of three seconds: red, then green, then blue (one colour a second); the page of its
    // item, ending when the clip has played loops times (for ever with 0) or after seconds, then
    // a black page that blends in over the first.
    void MakeClipPages(int loops, int seconds, TestMediaKind kind = TestMediaKind::WebM,
                       const QString& file = QStringLiteral("clip.webm"))
    {
        tPlaynorRig& rig = this->rig;
        testsupport::TestMediaSpec spec;
        spec.kind = kind;
        spec.seconds = 3;
        ASSERT_FALSE(testsupport::MakeTestMedia(rig.home + QStringLiteral("/media"), file, spec).isEmpty());
        const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
        ASSERT_GT(project, 0);
        auto fullScreen = [](tVorlaneProduct& page) {
            page.width = 1920;
            page.height = 1080;
        };
        ASSERT_GT(rig.MakePage(project, QStringLiteral("CLIP"), StoredColour(pageColour), seconds,
                               [&](tVorlaneProduct& page) {
                                   fullScreen(page);
                                   auto clip = MediaItem(file, clipAt, 2);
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

    QRgb ClipPixel() { return QRgb(this->display.Pixel(clipAt.center().x(), clipAt.center().y())); }
    static bool Shows(QRgb pixel, int second) { return testsupport::CloseColour(QColor(pixel), testsupport::TestMediaColour(second)); }
    // The clip's first colour, or a blend of it with a page: red well above the rest.
    static bool Reddish(QRgb pixel) { return qRed(pixel) > 60 && qRed(pixel) > qBlue(pixel) + 40 && qRed(pixel) > qGreen(pixel) + 40; }
};

class ClipEndE2E : public tClipFixture<::testing::TestWithParam<tClipCase>> {};

// From the clip's last picture until the next page has come in, the clip's area shows that last
// picture (or its blend into the next page), never the first again; on a page that outlasts its
// clip the last picture stands there for the rest of the page.
TEST_P(ClipEndE2E, AnEndedClipHoldsItsLastPictureUntilItsPageHasGone)
{
    const tClipCase& clip = GetParam();
    MakeClipPages(1, clip.pageSeconds, clip.kind, QString::fromLatin1(clip.file));
    rig.settings[QStringLiteral("dshowVMR")] = QString::number(clip.dshowVMR);
    rig.settings[QStringLiteral("UseFastBlanking")] = clip.fastBlanking ? QStringLiteral("1") : QStringLiteral("0");
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return Shows(ClipPixel(), 2); }, 30000, 2))
        << "the clip's last second never showed: " << StageColourText(ClipPixel()).toStdString() << "\n"
        << LogDump().toStdString();
    QElapsedTimer watched;
    watched.start();
    QRgb seen = 0;
    qint64 seenAt = -1;
    qint64 lastLeftAt = -1;
    QRgb leftFor = 0;
    int screens = 0;
    // Until the next page stands alone (black), and some seconds past the page's end at most.
    while (watched.elapsed() < (15000 + clip.pageSeconds * 1000) * tPlaynorRig::kLoadAllowance) {
        const QRgb pixel = ClipPixel();
        // A screen that could not be read says nothing.
        if (pixel == QRgb(0xFFFFFFFFu)) {
            QThread::msleep(2);
            continue;
        }
        ++screens;
        if (lastLeftAt < 0 && !Shows(pixel, 2)) {
            lastLeftAt = watched.elapsed();
            leftFor = pixel;
        }
        if (Reddish(pixel)) {
            seen = pixel;
            seenAt = watched.elapsed();
            break;
        }
        if (playnor_rig::StageNear(pixel, nextColour, 4) && rig.PagesShown().contains(QStringLiteral("NEXT")))
            break;
        QThread::msleep(2);
    }
    EXPECT_EQ(seen, QRgb(0)) << "the clip's area went back to its first picture " << StageColourText(seen).toStdString()
                             << " " << seenAt << " ms after its last showed\n"
                             << LogDump().toStdString();
    EXPECT_TRUE(rig.PagesShown().contains(QStringLiteral("NEXT"))) << LogDump().toStdString();
    EXPECT_GT(screens, 20);
    // The last second shows from 2 s into the clip until the page ends: on a page of 7 s about
    // 5 s; a picture lost at the clip's end (3 s) would have stood 1 s.
    if (clip.pageSeconds >= 7) {
        EXPECT_GE(lastLeftAt, 2500) << "the last picture gave way to " << StageColourText(leftFor).toStdString() << " after "
                                    << lastLeftAt << " ms, before its page ended\n"
                                    << LogDump().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    , ClipEndE2E,
    ::testing::Values(tClipCase{"Video", TestMediaKind::WebM, "clip.webm", 0, 0},
                      tClipCase{"VideoOnALongerPage", TestMediaKind::WebM, "clip.webm", 1, 7},
                      tClipCase{"MediaPlayerVideo", TestMediaKind::WebM, "clip.webm", 2, 0},
                      tClipCase{"MediaPlayerVideoOnALongerPage", TestMediaKind::WebM, "clip.webm", 2, 7},
                      tClipCase{"MediaPlayerVideoWithFastBlanking", TestMediaKind::WebM, "clip.webm", 2, 7, true},
                      tClipCase{"QuickTimeMovOnALongerPage", TestMediaKind::QuickTime, "clip.mov", 0, 7},
                      tClipCase{"QuickTimeM4v", TestMediaKind::QuickTime, "clip.m4v", 0, 0},
                      tClipCase{"Flv", TestMediaKind::Flv, "clip.flv", 0, 0},
                      tClipCase{"FlvOnALongerPage", TestMediaKind::Flv, "clip.flv", 0, 7}),
    [](const ::testing::TestParamInfo<tClipCase>& info) { return std::string(info.param.name); });

class ClipLoopE2E : public tClipFixture<> {};

// A clip that loops for ever on a page of a few seconds starts again from its first picture.
TEST_F(ClipLoopE2E, ALoopingClipStillStartsAgain)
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
