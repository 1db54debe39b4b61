// The real player on a virtual 1920x1080 X display against a real vlndb, read back from the
// screen itself: what a viewer sees half way through a transition and how shapes are drawn.
// Skipped where no Xvfb is installed.
#include "e2e/PlaynorXvfbFixture.h"
#include "e2e/StageWatch.h"

#include "core/model/items/ShapeSettings.h"
#include "platform/imaging/GifWriter.h"
#include "platform/win/Messages.h"
#include "testsupport/fixtures/SwfWriter.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <csignal>

#include <sys/stat.h>

namespace {

using playnor_rig::StageColourText;
using playnor_rig::StageNear;
using playnor_rig::tPlaynorRig;

// Stored colours keep red in the low byte.
constexpr quint32 StoredColour(QRgb rgb)
{
    return quint32(qRed(rgb)) | (quint32(qGreen(rgb)) << 8) | (quint32(qBlue(rgb)) << 16);
}

// A GIF that animates between two near shades of one colour, so that it repaints all the time.
QByteArray ScreenGif(QRgb colour)
{
    const QRgb shade = qRgb(std::max(0, qRed(colour) - 6), std::max(0, qGreen(colour) - 6), std::max(0, qBlue(colour) - 6));
    const QRect all(0, 0, 20, 20);
    return platform::MakeGif(QSize(20, 20), {colour, shade},
                             {platform::SolidGifFrame(all, 0, 4), platform::SolidGifFrame(all, 1, 4)}, 0);
}

std::unique_ptr<tDisplayItem> ScreenShape(const QRect& at, QRgb colour, int depth, bool shadow = false,
                                          int kind = tShapeSettings::Rectangle)
{
    auto item = std::make_unique<tDisplayItem>();
    item->SetItemType(itMedia);
    item->SetShapeMode();
    tShapeSettings s;
    s.kind = uint8_t(kind);
    s.fillColour1 = s.fillColour2 = StoredColour(colour);
    s.shadowOn = shadow;
    s.shadowDistance = 40;
    s.shadowAngle = 45;
    s.shadowColour = StoredColour(qRgb(255, 255, 255));
    item->SetShape(s);
    item->x = at.x();
    item->y = at.y();
    item->w = at.width();
    item->h = at.height();
    item->depth = depth;
    return item;
}

class PlaynorScreen : public playnor_rig::tPlaynorXvfbFixture<> {
protected:
    bool WriteMedia(const QString& name, const QByteArray& bytes)
    {
        QFile file(rig.home + QStringLiteral("/media/") + name);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // A full-screen page of one colour (its key's text lies in the top left corner).
    int MakeScreenPage(int project, const QString& key, QRgb background, int seconds,
                       const std::function<void(tVorlaneProduct&)>& items)
    {
        return rig.MakePage(project, key, StoredColour(background), seconds, [&](tVorlaneProduct& page) {
            page.width = 1920;
            page.height = 1080;
            items(page);
        });
    }

    // "stage.swf": three seconds of a red square moving along the bottom of a green stage
    // (kStage), 400 x 225.
    static constexpr QRgb kStage = qRgb(0, 160, 0);
    bool WriteStageMovie()
    {
        testsupport::SwfWriter movie(QSize(400, 225), 20);
        movie.Background(QColor(kStage)).RectangleShape(1, QSize(40, 40), QColor(255, 0, 0)).Place(1, 1, QPoint(0, 150));
        movie.ShowFrame();
        for (int frame = 1; frame < 60; ++frame)
            movie.Place(1, 0, QPoint(frame * 6, 150)).ShowFrame();
        return WriteMedia(QStringLiteral("stage.swf"), movie.Bytes());
    }

    // The screen once the condition holds on it (bounded); null when it never did.
    QImage ScreenWhen(const std::function<bool(const QImage&)>& condition, int timeoutMs)
    {
        QImage seen;
        tPlaynorRig::WaitFor(
            [&] {
                QImage now = display.Screen();
                if (!now.isNull() && condition(now)) {
                    seen = now;
                    return true;
                }
                return false;
            },
            timeoutMs, 20);
        return seen;
    }
};

// Half way through a blend every point of the screen is the mix of the two pages' pictures: no
// shape or GIF of the page going nor of the page coming lies on top of the frames.
TEST_F(PlaynorScreen, HalfWayThroughATransitionNoItemOfEitherPageLiesOnTop)
{
    const QRgb oldBack = qRgb(0, 0, 0), newBack = qRgb(0, 0, 255);
    const QRgb oldShape = qRgb(255, 0, 0), oldGif = qRgb(0, 255, 0);
    const QRgb newShape = qRgb(255, 255, 0), newGif = qRgb(255, 0, 255);
    const QRect oldShapeAt(200, 300, 300, 200), oldGifAt(700, 300, 200, 200);
    const QRect newShapeAt(1100, 300, 300, 200), newGifAt(1500, 300, 200, 200);
    const QRect sharedAt(200, 650, 400, 200);  // a shape of each page at the same place
    ASSERT_TRUE(WriteMedia(QStringLiteral("old.gif"), ScreenGif(oldGif)));
    ASSERT_TRUE(WriteMedia(QStringLiteral("new.gif"), ScreenGif(newGif)));
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(MakeScreenPage(project, QStringLiteral("A"), oldBack, 2,
                             [&](tVorlaneProduct& page) {
                                 page.AddItem(ScreenShape(oldShapeAt, oldShape, 2));
                                 page.AddItem(MediaItem(QStringLiteral("old.gif"), oldGifAt, 3));
                                 page.AddItem(ScreenShape(sharedAt, oldShape, 4));
                             }),
              0);
    ASSERT_GT(MakeScreenPage(project, QStringLiteral("B"), newBack, 30,
                             [&](tVorlaneProduct& page) {
                                 page.transin = 1;  // a blend
                                 page.transtime = 6000;
                                 page.AddItem(ScreenShape(newShapeAt, newShape, 2));
                                 page.AddItem(MediaItem(QStringLiteral("new.gif"), newGifAt, 3));
                                 page.AddItem(ScreenShape(sharedAt, newShape, 4, false, tShapeSettings::Ellipse));
                             }),
              0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A B")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);

    const QPoint probe(960, 1000);
    // Page A in full first, its GIF running.
    ASSERT_FALSE(ScreenWhen([&](const QImage& s) { return StageNear(s.pixel(oldGifAt.center()), oldGif, 10); }, 20000)
                     .isNull())
        << LogDump().toStdString();
    // Then the blend's middle: the background between black and blue.
    const QImage half = ScreenWhen(
        [&](const QImage& s) {
            const int blue = qBlue(s.pixel(probe));
            return blue >= 100 && blue <= 155;
        },
        20000);
    ASSERT_FALSE(half.isNull()) << LogDump().toStdString();
    const QString png = rig.home + QStringLiteral("/half-way.png");
    half.save(png);
    const double progress = qBlue(half.pixel(probe)) / 255.0;
    auto mix = [&](QRgb a, QRgb b) {
        auto m = [&](int x, int y) { return int(x + (y - x) * progress + 0.5); };
        return qRgb(m(qRed(a), qRed(b)), m(qGreen(a), qGreen(b)), m(qBlue(a), qBlue(b)));
    };
    struct Point {
        QPoint at;
        QRgb expected;
        const char* what;
    } points[] = {
        {oldShapeAt.center(), mix(oldShape, newBack), "the old page's shape"},
        {oldGifAt.center(), mix(oldGif, newBack), "the old page's GIF"},
        {newShapeAt.center(), mix(oldBack, newShape), "the new page's shape"},
        {newGifAt.center(), mix(oldBack, newGif), "the new page's GIF"},
        {sharedAt.center(), mix(oldShape, newShape), "two shapes at one place"},
        {sharedAt.topLeft() + QPoint(3, 3), mix(oldShape, newBack), "the old shape beside the new ellipse"},
    };
    for (const Point& p : points)
        EXPECT_TRUE(StageNear(half.pixel(p.at), p.expected, 30))
            << p.what << ": " << StageColourText(half.pixel(p.at)).toStdString() << " where the blend gives "
            << StageColourText(p.expected).toStdString() << " (see " << png.toStdString() << ")";
}

// A shape's drop shadow shows whole on screen: the figure gives way to it inside the item's box,
// and nothing of it is cut away.
TEST_F(PlaynorScreen, AShapesShadowShowsWhole)
{
    const QRgb back = qRgb(0, 0, 128), fill = qRgb(255, 0, 0), shadow = qRgb(255, 255, 255);
    const QRect rectangleAt(200, 200, 400, 300), ellipseAt(900, 200, 400, 300);
    const int project = rig.MakeProject(1, QStringLiteral("S"));
    ASSERT_GT(project, 0);
    ASSERT_GT(MakeScreenPage(project, QStringLiteral("S"), back, -1,
                             [&](tVorlaneProduct& page) {
                                 page.AddItem(ScreenShape(rectangleAt, fill, 2, true));
                                 page.AddItem(ScreenShape(ellipseAt, fill, 3, true, tShapeSettings::Ellipse));
                             }),
              0);
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    // At 45 degrees a shadow of 40 pixels lies 28 pixels right of and below the figure.
    const int offset = 28;
    struct Point {
        QPoint at;
        QRgb expected;
        const char* what;
    } points[] = {
        {rectangleAt.topLeft() + QPoint(5, 5), fill, "the rectangle's top left"},
        {QPoint(rectangleAt.right() - offset / 2, rectangleAt.center().y()), shadow, "the shadow right of the rectangle"},
        {QPoint(rectangleAt.center().x(), rectangleAt.bottom() - offset / 2), shadow, "the shadow below the rectangle"},
        {QPoint(rectangleAt.right() - 3, rectangleAt.bottom() - 3), shadow, "the shadow's far corner"},
        {QPoint(rectangleAt.right() - offset / 2, rectangleAt.top() + 5), back, "the page above the shadow"},
        {QPoint(rectangleAt.left() + 5, rectangleAt.bottom() - offset / 2), back, "the page left of the shadow"},
        {QPoint(rectangleAt.right() + 5, rectangleAt.center().y()), back, "the page beside the item"},
        {ellipseAt.center(), fill, "the ellipse"},
        // The ellipse's shadow is the same ellipse moved by the offset, its centre inside the box.
        {QPoint(ellipseAt.right() - offset / 2 - 2, ellipseAt.top() + (ellipseAt.height() - offset) / 2 + offset),
         shadow, "the shadow right of the ellipse"},
        {QPoint(ellipseAt.left() + (ellipseAt.width() - offset) / 2 + offset, ellipseAt.bottom() - offset / 2 - 2),
         shadow, "the shadow below the ellipse"},
        {ellipseAt.topLeft() + QPoint(5, 5), back, "the page outside the ellipse"},
    };
    // A loaded machine may show the page half drawn for a while: the whole picture is waited for,
    // and the last screen is the one reported when it never comes.
    auto whole = [&](const QImage& s) {
        return std::all_of(std::begin(points), std::end(points),
                           [&](const Point& p) { return StageNear(s.pixel(p.at), p.expected, 10); });
    };
    QImage screen = ScreenWhen(whole, 20000);
    if (screen.isNull())
        screen = ScreenWhen([&](const QImage& s) { return StageNear(s.pixel(rectangleAt.center()), fill, 10); }, 5000);
    ASSERT_FALSE(screen.isNull()) << LogDump().toStdString();
    const QString png = rig.home + QStringLiteral("/shadows.png");
    screen.save(png);
    for (const Point& p : points)
        EXPECT_TRUE(StageNear(screen.pixel(p.at), p.expected, 10))
            << p.what << ": " << StageColourText(screen.pixel(p.at)).toStdString() << " where "
            << StageColourText(p.expected).toStdString() << " belongs (see " << png.toStdString() << ")";
}

// The relative luminance of a colour as the contrast rules for text define it (0 black, 1 white).
double Luminance(QRgb c)
{
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The brightest pixel of a band of the screen: the text's colour where the band holds lettering.
QRgb Brightest(const QImage& screen, const QRect& band)
{
    QRgb best = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = band.left(); x <= band.right(); ++x)
            if (Luminance(screen.pixel(x, y)) > Luminance(best))
                best = screen.pixel(x, y);
    return best;
}

// The default out-of-order screen (the project names no picture of its own) can be read: its
// two lines of lettering stand out from the ground beside them.
TEST_F(PlaynorScreen, TheDefaultOutOfOrderScreensLetteringStandsOutFromItsGround)
{
    const int project = rig.MakeProject(1, QStringLiteral("A"));
    ASSERT_GT(project, 0);
    ASSERT_GT(MakeScreenPage(project, QStringLiteral("A"), qRgb(0, 0, 128), -1, [](tVorlaneProduct&) {}), 0);
    rig.settings[QStringLiteral("OOORestart")] = QStringLiteral("0");
    const qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(tPlaynorRig::WaitFor([&] { return !rig.PagesShown().isEmpty(); }, 20000)) << LogDump().toStdString();
    const win::HWND control = tPlaynorRig::ControlOf(pid);
    ASSERT_NE(control, 0u);
    ASSERT_TRUE(win::PostMessage(control, 0x0400 + 12, 0, 0));   // out of order
    // "OUT OF ORDER" stands just above the middle of the screen, the second line just below it;
    // the ground is read beside them, at the same heights.
    const QRect line1(560, 400, 800, 130), line2(560, 560, 800, 80);
    const QPoint ground1(150, 470), ground2(150, 600), corner(20, 20);
    // The screen once the page has gone from it (its navy no longer in the corner) and the first
    // line is drawn.
    const QImage screen = ScreenWhen(
        [&](const QImage& s) { return !StageNear(s.pixel(corner), qRgb(0, 0, 128), 10) && Luminance(Brightest(s, line1)) > 0.5; },
        20000);
    if (screen.isNull()) {
        const QString png = rig.home + QStringLiteral("/ooo-never.png");
        display.Screen().save(png);
        FAIL() << "the out-of-order screen never showed (see " << png.toStdString() << ")\n" << LogDump().toStdString();
    }
    const QString folder = testsupport::BinFolder() + QStringLiteral("/../screenshots/");
    QDir().mkpath(folder);
    const QString png = folder + QStringLiteral("out_of_order.png");
    screen.save(png);
    EXPECT_GE(Contrast(Brightest(screen, line1), screen.pixel(ground1)), 7.0)
        << "\"OUT OF ORDER\" " << StageColourText(Brightest(screen, line1)).toStdString() << " on "
        << StageColourText(screen.pixel(ground1)).toStdString() << " (see " << png.toStdString() << ")";
    EXPECT_GE(Contrast(Brightest(screen, line2), screen.pixel(ground2)), 4.5)
        << "the second line " << StageColourText(Brightest(screen, line2)).toStdString() << " on "
        << StageColourText(screen.pixel(ground2)).toStdString() << " (see " << png.toStdString() << ")";
}

// An out-of-order picture that is a pipe is refused at once rather than read for ever: the player
// shows its own out-of-order screen, names the file in its log, still restarts when OOORestart
// says, and ends when it is told to.
TEST_F(PlaynorScreen, AnOutOfOrderPictureThatIsAPipeLeavesTheDefaultScreen)
{
    const QString pipe = rig.home + QStringLiteral("/media/closed.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QRgb page = qRgb(0, 0, 128);
    const int project = rig.MakeProject(1, QStringLiteral("A"), [](tVorlaneProject& p) { p.ooostr = QStringLiteral("closed.png"); });
    ASSERT_GT(project, 0);
    ASSERT_GT(MakeScreenPage(project, QStringLiteral("A"), page, -1, [](tVorlaneProduct&) {}), 0);
    const auto outOfOrder = [&](qint64 pid) {
        if (!tPlaynorRig::WaitFor([&] { return !rig.PagesShown().isEmpty(); }, 20000))
            return false;
        const win::HWND control = tPlaynorRig::ControlOf(pid);
        return control != 0 && win::PostMessage(control, 0x0400 + 12, 0, 0);
    };

    // Without a timed restart the out-of-order screen stays: the default one, its lettering drawn.
    rig.settings[QStringLiteral("OOORestart")] = QStringLiteral("0");
    qint64 pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(outOfOrder(pid)) << LogDump().toStdString();
    const QRect line1(560, 400, 800, 130);
    const QImage screen = ScreenWhen(
        [&](const QImage& s) { return !StageNear(s.pixel(20, 20), page, 10) && Luminance(Brightest(s, line1)) > 0.5; }, 20000);
    if (screen.isNull()) {
        const QString png = rig.home + QStringLiteral("/ooo-pipe.png");
        display.Screen().save(png);
        FAIL() << "the out-of-order screen never showed (see " << png.toStdString() << ")\n" << LogDump().toStdString();
    }
    const QStringList refused = rig.Texts(0).filter(QStringLiteral("Out-of-order picture not shown"));
    ASSERT_EQ(refused.size(), 1) << LogDump().toStdString();
    EXPECT_TRUE(refused.first().contains(pipe) && refused.first().contains(QStringLiteral("a pipe"))) << refused.first().toStdString();
    // Told to end, it ends: nothing holds its event loop.
    ASSERT_EQ(::kill(pid_t(pid), SIGTERM), 0);
    EXPECT_NE(tPlaynorRig::WaitExit(pid, 10000), -1) << LogDump().toStdString();
    rig.StopPlayers();
    QDir(rig.home + QStringLiteral("/logs")).removeRecursively();

    // With a timed restart (and no relaunch allowed) the timer fires and the player ends itself.
    rig.settings[QStringLiteral("OOORestart")] = QStringLiteral("2");
    rig.settings[QStringLiteral("NoRestart")] = QStringLiteral("1");
    pid = rig.Start({QStringLiteral("-SILENTSTART")});
    ASSERT_NE(pid, 0);
    ASSERT_TRUE(outOfOrder(pid)) << LogDump().toStdString();
    EXPECT_EQ(tPlaynorRig::WaitExit(pid, 15000), 0) << LogDump().toStdString();
    EXPECT_EQ(rig.Texts(0).filter(QStringLiteral("Out-of-order picture not shown")).size(), 1) << LogDump().toStdString();
}

// The x of the red pixels' middle on one row of the screen, or -1 without red there.
int ScreenRedMiddle(const QImage& screen, int y, int from, int to)
{
    int first = -1, last = -1;
    for (int x = from; x < to; ++x) {
        if (StageNear(screen.pixel(x, y), qRgb(255, 0, 0), 40)) {
            if (first < 0)
                first = x;
            last = x;
        }
    }
    return first < 0 ? -1 : (first + last) / 2;
}

// A page with a Flash movie and a web page: the movie is drawn and moves, the page is drawn.
TEST_F(PlaynorScreen, AFlashMovieMovesAndAWebPageShowsOnAPage)
{
    // Without Ruffle beside the player the movie can never show: say so at once.
    ASSERT_TRUE(QFileInfo::exists(testsupport::BinFolder() + QStringLiteral("/ruffle/ruffle.js")))
        << "Ruffle is not beside the programs (./build.sh deps fetches it)";
    // A 400 x 225 movie of 60 frames at 20 per second: a red square crosses a green stage.
    testsupport::SwfWriter movie(QSize(400, 225), 20);
    movie.Background(QColor(0, 160, 0)).RectangleShape(1, QSize(40, 40), QColor(255, 0, 0)).Place(1, 1, QPoint(0, 90));
    movie.ShowFrame();
    for (int frame = 1; frame < 60; ++frame)
        movie.Place(1, 0, QPoint(frame * 6, 90)).ShowFrame();
    ASSERT_TRUE(WriteMedia(QStringLiteral("moving.swf"), movie.Bytes()));
    ASSERT_TRUE(WriteMedia(QStringLiteral("page.html"), "<html><body style='margin:0;background:#ff00ff'></body></html>"));
    const QRect movieAt(100, 200, 800, 450), webAt(1100, 200, 600, 400);
    const int project = rig.MakeProject(1, QStringLiteral("W"));
    ASSERT_GT(project, 0);
    ASSERT_GT(MakeScreenPage(project, QStringLiteral("W"), qRgb(0, 0, 80), -1,
                             [&](tVorlaneProduct& page) {
                                 page.AddItem(MediaItem(QStringLiteral("moving.swf"), movieAt, 2));
                                 page.AddItem(MediaItem(QStringLiteral("page.html"), webAt, 3));
                             }),
              0);
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    // The square's row: stage y 90..130 stretched by 2 onto the item. The waits (stretched by the
    // rig's allowance for a loaded machine) end well within the test's time limit, so that a movie
    // that never shows fails here with the player's log rather than being killed.
    const int row = movieAt.top() + 110 * 2;
    QStringList itemErrors;
    const QImage first = ScreenWhen(
        [&](const QImage& s) {
            // A movie the player refused (its Flash player missing, say) never shows: say so now.
            itemErrors = rig.Texts(885);
            if (!itemErrors.isEmpty())
                return true;
            return StageNear(s.pixel(webAt.center()), qRgb(255, 0, 255), 10) &&
                   StageNear(s.pixel(movieAt.left() + 5, movieAt.top() + 5), qRgb(0, 160, 0), 30) &&
                   ScreenRedMiddle(s, row, movieAt.left(), movieAt.right()) >= 0;
        },
        16000);
    ASSERT_TRUE(itemErrors.isEmpty()) << itemErrors.join(u'\n').toStdString();
    if (first.isNull()) {
        const QString png = rig.home + QStringLiteral("/flash-never.png");
        display.Screen().save(png);
        FAIL() << "the movie and the page never showed (see " << png.toStdString() << ")\n" << LogDump().toStdString();
    }
    first.save(rig.home + QStringLiteral("/flash-first.png"));
    const int firstX = ScreenRedMiddle(first, row, movieAt.left(), movieAt.right());
    const QImage later = ScreenWhen(
        [&](const QImage& s) {
            const int x = ScreenRedMiddle(s, row, movieAt.left(), movieAt.right());
            return x >= 0 && x > firstX + 40;
        },
        3000);
    ASSERT_FALSE(later.isNull()) << "the movie's square stayed at " << firstX;
    later.save(rig.home + QStringLiteral("/flash-later.png"));
    // Outside the items the page's own colour shows.
    EXPECT_TRUE(StageNear(later.pixel(1000, 900), qRgb(0, 0, 80), 10)) << StageColourText(later.pixel(1000, 900)).toStdString();
}

// A page with a Flash movie comes in with the movie drawn: through its transition and after it
// the movie's area shows the movie's stage (blended in with the page going), never the empty dark
// box of a movie that has not drawn yet. The warm Ruffle page has the first page's time to start.
TEST_F(PlaynorScreen, AFlashPageComesInWithItsMovieDrawn)
{
    ASSERT_TRUE(QFileInfo::exists(testsupport::BinFolder() + QStringLiteral("/ruffle/ruffle.js")))
        << "Ruffle is not beside the programs (./build.sh deps fetches it)";
    const QRgb back = qRgb(0, 0, 200);
    ASSERT_TRUE(WriteStageMovie());
    // The page before it shows a web page, as the demo's does: its window has drawn the engine's
    // pages already, the new page's window has not.
    ASSERT_TRUE(WriteMedia(QStringLiteral("before.html"), "<html><body style='margin:0;background:#0000c8'></body></html>"));
    const QRect movieAt(400, 200, 800, 450);
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(MakeScreenPage(project, QStringLiteral("A"), back, 10,
                             [&](tVorlaneProduct& page) { page.AddItem(MediaItem(QStringLiteral("before.html"), movieAt, 2)); }),
              0);
    ASSERT_GT(MakeScreenPage(project, QStringLiteral("F"), back, 30,
                             [&](tVorlaneProduct& page) {
                                 page.transin = 1;  // a blend
                                 page.transtime = 900;
                                 page.AddItem(MediaItem(QStringLiteral("stage.swf"), movieAt, 2));
                             }),
              0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A F")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    // The stage above the square's path, in the middle of the item.
    const QPoint probe(movieAt.center().x(), movieAt.top() + 40);
    ASSERT_FALSE(ScreenWhen([&](const QImage& s) { return StageNear(s.pixel(probe), back, 10); }, 20000).isNull())
        << LogDump().toStdString();
    // From 300 ms into the change the blend is about a third done (less on a loaded machine): the
    // stage's green shows by then, where a movie not drawn yet blends the page into black.
    const playnor_rig::tStageWatch watch = playnor_rig::WatchStageFromPageChange(
        display, probe, back, 30000, 300, 3000, [](QRgb p) { return qGreen(p) > 16; });
    ASSERT_TRUE(watch.started) << "the page never changed\n" << LogDump().toStdString();
    EXPECT_GT(watch.screens, 20);
    EXPECT_LT(watch.failedAtMs, 0) << "the movie's area showed " << StageColourText(watch.failedColour).toStdString()
                                   << " " << watch.failedAtMs << " ms into the page change";
    ASSERT_TRUE(rig.Texts(885).isEmpty()) << rig.Texts(885).join(u'\n').toStdString();
}

// A page with a web page comes in with the page drawn: through its transition and after it the
// page's area shows the web page's own colour (blended in with the page going), or the page's
// background until the web page has drawn, never the browser's empty white box.
TEST_F(PlaynorScreen, AWebPageComesInDrawnNeverAsAWhiteBox)
{
    const QRgb back = qRgb(0, 0, 200), web = qRgb(0, 160, 0);
    ASSERT_TRUE(WriteMedia(QStringLiteral("green.html"), "<html><body style='margin:0;background:#00a000'></body></html>"));
    const QRect webAt(400, 200, 800, 450);
    const int project = rig.MakeProject(2, QStringLiteral("main.vls"));
    ASSERT_GT(project, 0);
    ASSERT_GT(MakeScreenPage(project, QStringLiteral("A"), back, 3, [](tVorlaneProduct&) {}), 0);
    ASSERT_GT(MakeScreenPage(project, QStringLiteral("W"), back, 3,
                             [&](tVorlaneProduct& page) {
                                 page.transin = 1;  // a blend
                                 page.transtime = 900;
                                 page.AddItem(MediaItem(QStringLiteral("green.html"), webAt, 2));
                             }),
              0);
    ASSERT_TRUE(rig.WriteScript(QStringLiteral("main.vls"), QStringLiteral("A W")));
    ASSERT_NE(rig.Start({QStringLiteral("-SILENTSTART")}), 0);
    const QPoint probe = webAt.center();
    // Blue, green and their blends have no red; white, and any blend with it, has.
    auto drawn = [](QRgb p) { return qRed(p) < 40; };
    // Twice: the web page's first showing and its second, each from the page before it.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_FALSE(ScreenWhen([&](const QImage& s) { return StageNear(s.pixel(probe), back, 10); }, 30000).isNull())
            << LogDump().toStdString();
        const playnor_rig::tStageWatch watch =
            playnor_rig::WatchStageFromPageChange(display, probe, back, 30000, 0, 2500, drawn);
        ASSERT_TRUE(watch.started) << "the page never changed\n" << LogDump().toStdString();
        EXPECT_GT(watch.screens, 20);
        EXPECT_LT(watch.failedAtMs, 0) << "the web page's area showed " << StageColourText(watch.failedColour).toStdString()
                                       << " " << watch.failedAtMs << " ms into the page change";
        // And it is the web page that comes.
        EXPECT_FALSE(ScreenWhen([&](const QImage& s) { return StageNear(s.pixel(probe), web, 10); }, 5000).isNull())
            << StageColourText(display.Screen().pixel(probe)).toStdString();
    }
    ASSERT_TRUE(rig.Texts(885).isEmpty()) << rig.Texts(885).join(u'\n').toStdString();
}

// A project whose first page holds a Flash movie: the movie's player starts during the splash,
// and the page comes in with the movie drawn, as later pages do. From the first screen that shows
// the page to seconds later, the movie's area shows its stage, never an empty black or white box.
TEST_F(PlaynorScreen, AFlashMovieOnTheFirstPageIsDrawnFromThePagesFirstScreen)
{
    ASSERT_TRUE(QFileInfo::exists(testsupport::BinFolder() + QStringLiteral("/ruffle/ruffle.js")))
        << "Ruffle is not beside the programs (./build.sh deps fetches it)";
    const QRgb back = qRgb(0, 0, 200);
    ASSERT_TRUE(WriteStageMovie());
    // Clear of the splash, which lies in the middle of the screen.
    const QRect movieAt(60, 700, 560, 315);
    const int project = rig.MakeProject(1, QStringLiteral("F"));
    ASSERT_GT(project, 0);
    ASSERT_GT(MakeScreenPage(project, QStringLiteral("F"), back, 30,
                             [&](tVorlaneProduct& page) { page.AddItem(MediaItem(QStringLiteral("stage.swf"), movieAt, 2)); }),
              0);
    ASSERT_NE(rig.Start({}), 0);
    // The page's first screen: the page at its top and at its bottom (a screen read while a
    // window is being drawn holds a part of it), the movie's area between them.
    const QPoint pageTop(1850, 40), pageBottom(1850, 1040), movieProbe(movieAt.center().x(), movieAt.top() + 40);
    auto drawn = [](QRgb p) { return StageNear(p, kStage, 24); };
    const QImage first = ScreenWhen(
        [&](const QImage& s) { return StageNear(s.pixel(pageTop), back, 10) && StageNear(s.pixel(pageBottom), back, 10); },
        60000);
    ASSERT_FALSE(first.isNull()) << "the page never showed\n" << LogDump().toStdString();
    EXPECT_TRUE(drawn(first.pixel(movieProbe))) << "the page's first screen showed the movie's area "
                                                << StageColourText(first.pixel(movieProbe)).toStdString();
    const playnor_rig::tStageWatch watch = playnor_rig::WatchStage(display, movieProbe, 0, 3000, drawn);
    EXPECT_GT(watch.screens, 20);
    EXPECT_LT(watch.failedAtMs, 0) << "the movie's area showed " << StageColourText(watch.failedColour).toStdString()
                                   << " " << watch.failedAtMs << " ms after the page's first screen";
    EXPECT_TRUE(rig.Texts(885).isEmpty()) << rig.Texts(885).join(u'\n').toStdString();
}

}  // namespace
