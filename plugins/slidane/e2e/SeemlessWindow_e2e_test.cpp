// The real Playnor on a virtual X display plays three pages in a row that hold the same seamless
// slide show: the show's overlay keeps drawing across both page changes, so the show's area never
// shows black or the page behind it while the pages change; on a desktop without a window manager
// and under one with its panel, which keeps the focused full-screen page above windows that only
// ask to stay on top unless they stand on that page.
#include "e2e/PlaynorRig.h"
#include "e2e/WindowManager.h"
#include "testsupport/screen/VirtualDisplay.h"

#include "core/plugins/PluginParams.h"
#include "plugins/slidane/Slides.h"

#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using playnor_rig::tPlaynorRig;
using testsupport::tVirtualDisplay;

bool SeamlessNear(quint32 rgb, QRgb colour)
{
    return std::abs(int((rgb >> 16) & 0xFF) - qRed(colour)) <= 24 && std::abs(int((rgb >> 8) & 0xFF) - qGreen(colour)) <= 24
           && std::abs(int(rgb & 0xFF) - qBlue(colour)) <= 24;
}

QString SeamlessText(quint32 rgb)
{
    return QStringLiteral("#%1").arg(rgb, 6, 16, QLatin1Char('0'));
}

// A colour as pages and slides store it: red in the low byte.
quint32 SeamlessStored(QRgb colour)
{
    return quint32(qRed(colour)) | (quint32(qGreen(colour)) << 8) | (quint32(qBlue(colour)) << 16);
}

// The player's program folder with the plug-in and the overlay's runner, a database, and a
// 1280 x 720 virtual display.
void StartSeamlessRig(tVirtualDisplay& display, tPlaynorRig& rig)
{
    ASSERT_TRUE(display.Start(1280, 720)) << "the virtual display did not start";
    QString error;
    ASSERT_TRUE(rig.StartDatabase(error)) << error.toStdString();
    rig.display = display.Display();
    rig.settings[QStringLiteral("logginglevel")] = QStringLiteral("3");
    rig.settings[QStringLiteral("MaxInstances")] = QStringLiteral("100");
    QDir().mkpath(rig.home + "/vln");
    ASSERT_TRUE(QFile::link(testsupport::BinFolder() + "/vln/Slidane.vln", rig.home + "/vln/Slidane.vln"));
    ASSERT_TRUE(QFile::link(testsupport::BinFolder() + "/vlnrun", rig.home + "/vlnrun"));
}

// The plug-in parameters of a seamless show of slides, saved as a slide list file of the media
// folder.
QByteArray SeamlessShow(tPlaynorRig& rig, const slidane::TSlideList& slides)
{
    slidane::TSlidaneParams block{};
    block.Seamless = 1;  // the file's own flag is the one that counts
    EXPECT_TRUE(slidane::SaveSlideFile(rig.home + "/media/", "seamless.slc", block, slides));
    block.UseSlideFile = 1;
    block.SetSlideFile(QStringLiteral("seamless.slc"));
    slidane::TSlideList none;
    return slidane::WriteParameterData(block, none);
}

// A 1280 x 720 page of that background whose show stands over area.
int SeamlessPage(tPlaynorRig& rig, int project, const QString& key, QRgb back, int seconds, const QByteArray& params,
                 const QRect& area)
{
    return rig.MakePage(project, key, SeamlessStored(back), seconds, [&](tVorlaneProduct& page) {
        page.width = 1280;
        page.height = 720;
        auto item = MediaItem(QStringLiteral("Slidane.vln"), area, 2);
        item->SetPluginParams(EncodePluginParams(params));
        item->name = QStringLiteral("slides");
        page.AddItem(std::move(item));
    });
}

enum class tSeamlessDesktop { None, IceWM, Openbox };

class SeamlessDesktopE2E : public ::testing::TestWithParam<tSeamlessDesktop> {};

TEST_P(SeamlessDesktopE2E, TheShowKeepsPlayingAcrossTwoPageChanges)
{
    if (!tVirtualDisplay::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    const tSeamlessDesktop desktop = GetParam();
    const playnor_rig::tWindowManagerKind kind =
        desktop == tSeamlessDesktop::Openbox ? playnor_rig::tWindowManagerKind::Openbox : playnor_rig::tWindowManagerKind::IceWM;
    if (desktop != tSeamlessDesktop::None && !playnor_rig::tWindowManager::Installed(kind))
        GTEST_SKIP() << playnor_rig::WindowManagerName(kind) << " is not installed";
    tVirtualDisplay display;
    tPlaynorRig rig;
    StartSeamlessRig(display, rig);
    if (HasFatalFailure())
        return;
    playnor_rig::tWindowManager windowManager;
    if (desktop != tSeamlessDesktop::None) {
        QString error;
        ASSERT_TRUE(windowManager.Start(kind, display.Display(), rig.home, rig.workingFolder, true, error)) << error.toStdString();
    }

    // The show: two colour slides of a second each, in a slide list file of the media folder.
    const QRgb red = qRgb(255, 0, 0), orange = qRgb(255, 160, 0), pageBack = qRgb(0, 0, 255);
    slidane::TSlideList slides;
    for (QRgb colour : {red, orange}) {
        slidane::TSlide slide;
        slide.FileName = QStringLiteral("<Blank>");
        slide.Schedule = 1;
        slide.DisplayTime = 1;
        slide.Colour = SeamlessStored(colour);
        slides.Add(slide);
    }
    const QByteArray params = SeamlessShow(rig, slides);

    const QRect area(320, 180, 640, 360);
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    for (const char* key : {"A", "B", "C"})
        ASSERT_GT(SeamlessPage(rig, project, QLatin1String(key), pageBack, 3, params, area), 0);
    ASSERT_GT(rig.MakePage(project, QStringLiteral("D"), 0x00FF00, 30,
                           [](tVorlaneProduct& page) {
                               page.width = 1280;
                               page.height = 720;
                           }),
              0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A B C D")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    // Watch the middle of the show's area, sample by sample, from its first slide to page D.
    const QPoint probe = area.center();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return SeamlessNear(display.Pixel(probe.x(), probe.y()), red); }, 30000))
        << rig.LogDump().toStdString();
    // The show was up while its first page was: both changes lie ahead. The player notes the
    // page in its log just after starting the page's media, so the show may be first.
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !rig.PagesShown().isEmpty(); }, 10000)) << rig.LogDump().toStdString();
    ASSERT_EQ(rig.PagesShown(), QStringList({"A"})) << rig.LogDump().toStdString();
    QStringList wrong;  // the first samples that showed neither slide
    int wrongCount = 0;
    QStringList changes;  // when the colour changed, to tell a late show from a black frame
    quint32 lastColour = 0xFFFFFFFFu;
    bool sawOrange = false;
    int samples = 0;
    qsizetype pagesSeen = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        const quint32 now = display.Pixel(probe.x(), probe.y());
        ++samples;
        if (now != lastColour && changes.size() < 80) {
            changes << QStringLiteral("%1:%2").arg(clock.elapsed()).arg(SeamlessText(now));
            lastColour = now;
        }
        sawOrange = sawOrange || SeamlessNear(now, orange);
        if (!SeamlessNear(now, red) && !SeamlessNear(now, orange)) {
            if (wrong.isEmpty())
                display.Screen().save(testsupport::BinFolder() + "/../screenshots/seamless-wrong-"
                                      + QString::number(int(desktop)) + ".png");
            if (wrong.size() < 20)
                wrong << QStringLiteral("%1 ms: %2").arg(clock.elapsed()).arg(SeamlessText(now));
            ++wrongCount;
        }
        const QStringList shown = rig.PagesShown();
        if (shown.size() != pagesSeen) {
            // A frame of every page change, for a person to look at.
            pagesSeen = shown.size();
            QImage screen = display.Screen();
            if (!screen.isNull() && !shown.isEmpty())
                screen.save(testsupport::BinFolder() + "/../screenshots/seamless-" + QString::number(int(desktop)) + '-'
                            + shown.last() + ".png");
            if (shown.contains(QStringLiteral("D")))
                break;
        }
        QThread::msleep(2);
    }
    const QStringList shown = rig.PagesShown();
    ASSERT_TRUE(shown.contains(QStringLiteral("D"))) << rig.LogDump().toStdString();
    EXPECT_EQ(shown.mid(0, 4), QStringList({"A", "B", "C", "D"}));
    EXPECT_GT(samples, 100);
    EXPECT_TRUE(wrong.isEmpty()) << wrongCount << " samples showed neither slide:\n" << wrong.join(u'\n').toStdString()
                                 << "\ncolour changes " << changes.join(u' ').toStdString() << "\n"
                                 << rig.LogDump().toStdString();
    EXPECT_TRUE(sawOrange) << "the show did not move on: " << changes.join(u' ').toStdString();
    // One overlay served the three pages.
    EXPECT_EQ(rig.RunningHere(QStringLiteral("vlnrun")).size(), 1);
    // Without a page that holds it, it goes.
    EXPECT_TRUE(tPlaynorRig::WaitFor([&] { return rig.RunningHere(QStringLiteral("vlnrun")).isEmpty(); }, 15000));
    rig.StopPlayers();
}

INSTANTIATE_TEST_SUITE_P(Desktops, SeamlessDesktopE2E,
                         ::testing::Values(tSeamlessDesktop::None, tSeamlessDesktop::IceWM, tSeamlessDesktop::Openbox),
                         [](const ::testing::TestParamInfo<tSeamlessDesktop>& info) {
                             return std::string(info.param == tSeamlessDesktop::None    ? "WithoutAWindowManager"
                                                : info.param == tSeamlessDesktop::IceWM ? "UnderIceWM"
                                                                                        : "UnderOpenbox");
                         });

TEST(SeamlessE2E, ATransparentSlideShowsThePageBehindTheShow)
{
    if (!tVirtualDisplay::Available())
        GTEST_SKIP() << "Xvfb is not installed";
    tVirtualDisplay display;
    tPlaynorRig rig;
    StartSeamlessRig(display, rig);
    if (HasFatalFailure())
        return;
    // A see-through slide, then a coloured one: where the first shows, the page's own background
    // must show, not the panel the show's item stands on.
    const QRgb pageBack = qRgb(0, 160, 80), orange = qRgb(255, 160, 0);
    slidane::TSlideList slides;
    slidane::TSlide clear;
    clear.FileName = QStringLiteral("<Blank>");
    clear.Schedule = 1;
    clear.DisplayTime = 4;
    clear.Transparent = 1;
    slides.Add(clear);
    slidane::TSlide coloured = clear;
    coloured.Transparent = 0;
    coloured.Colour = SeamlessStored(orange);
    slides.Add(coloured);
    const QByteArray params = SeamlessShow(rig, slides);
    const QRect area(320, 180, 640, 360);
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(SeamlessPage(rig, project, QStringLiteral("A"), pageBack, 30, params, area), 0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    // The page is up, its show attached: the overlay runs.
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !rig.PagesShown().isEmpty(); }, 30000)) << rig.LogDump().toStdString();
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !rig.RunningHere(QStringLiteral("vlnrun")).isEmpty(); }, 15000));
    // The show's area and a point outside it both show the page's colour while the clear slide
    // is up; the coloured slide then proves that the overlay was there all along.
    const QPoint inside = area.center(), outside(100, 100);
    bool clearSeen = false;
    QStringList seen;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        const quint32 now = display.Pixel(inside.x(), inside.y());
        if (seen.isEmpty() || seen.last() != SeamlessText(now))
            seen << SeamlessText(now);
        if (SeamlessNear(now, pageBack) && SeamlessNear(display.Pixel(outside.x(), outside.y()), pageBack))
            clearSeen = true;
        if (clearSeen && SeamlessNear(now, orange))
            break;
        QThread::msleep(20);
    }
    if (!clearSeen)
        display.Screen().save(testsupport::BinFolder() + "/../screenshots/seamless-clear-wrong.png");
    EXPECT_TRUE(clearSeen) << "the show's area never showed the page: " << seen.join(u' ').toStdString() << "\n"
                           << rig.LogDump().toStdString();
    EXPECT_TRUE(SeamlessNear(display.Pixel(inside.x(), inside.y()), orange)) << "the next slide did not show: "
                                                                            << seen.join(u' ').toStdString();
}

}  // namespace
