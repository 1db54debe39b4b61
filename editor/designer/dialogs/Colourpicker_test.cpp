// The colour picker: its size for a picture on a screen, and what it samples.
#include "editor/designer/dialogs/Colourpicker.h"

#include "testsupport/screen/DialogDriver.h"
#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>

namespace {

// The expected sizes follow from the limits of 1180 and 924 that a 1280 x 1024 screen gives. The
// 400 x 3000 picture passes the width test, then its height goes to 1500 and 750 while the width
// shrinks along to 100; a quarter of that, 25, is raised to the minimum of 100.
TEST(ColourPicker, WindowSizeForPictureAndScreen)
{
    const struct {
        QSize picture, screen, client, minimum, maximum;
    } cases[] = {
        {{4000, 3000}, {1280, 1024}, {1000, 750}, {250, 187}, {4000, 3000}},  // halved twice
        {{800, 600}, {1280, 1024}, {800, 600}, {200, 150}, {800, 600}},
        {{60, 30}, {1280, 1024}, {100, 50}, {100, 80}, {60, 30}},
        {{400, 3000}, {1280, 1024}, {100, 750}, {100, 187}, {400, 3000}},  // by its height
        {{3000, 400}, {1280, 1024}, {750, 100}, {187, 80}, {3000, 400}},
    };
    for (const auto& c : cases) {
        const tPickerGeometry g = PickerGeometry(c.picture, c.screen);
        EXPECT_EQ(g.client, c.client) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(g.minimum, c.minimum) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(g.maximum, c.maximum) << c.picture.width() << "x" << c.picture.height();
    }
}

class ColourPickerRun : public ::testing::Test {
protected:
    // Writes a picture whose colour tells the quadrant it was sampled from. PNG loses nothing, so
    // the tests can compare exact colours.
    void SetUp() override
    {
        // Four quadrants: red, green / blue, white.
        QImage picture(400, 300, QImage::Format_RGB32);
        picture.fill(Qt::white);
        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                picture.setPixel(x, y, y < 150 ? (x < 200 ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                                               : (x < 200 ? qRgb(0, 0, 255) : qRgb(255, 255, 255)));
        file = testsupport::MakeTempFolder("picker") + "/quadrants.png";
        ASSERT_TRUE(picture.save(file));
    }
    // Sends the move straight to the widget; the handler has run when this returns, so the sample
    // can be read at once without moving the real pointer.
    static void MoveOver(QWidget* widget, QPoint at)
    {
        QMouseEvent move(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(widget, &move);
    }
    QString file;
};

TEST_F(ColourPickerRun, AClickTakesTheColourUnderThePointer)
{
    TTransColorPicker picker;
    // A colour that none of the quadrants has, so that a write to it shows.
    platform::COLORREF colour = 0x123456;
    QSize client;
    QList<QPoint> samplePlaces;
    QList<platform::COLORREF> sampled;
    // Execute blocks until the dialog closes, so the checks on the open dialog are registered
    // beforehand.
    testsupport::WhenModalOpens([&](QWidget* modal) {
        auto* p = static_cast<TTransColorPicker*>(modal);
        client = p->size();
        QWidget* img = p->Img();
        EXPECT_FALSE(p->ColOver()->isVisible());
        MoveOver(img, QPoint(img->width() * 3 / 4, img->height() / 4));  // green
        sampled << p->ChosenColour();
        samplePlaces << p->ColOver()->pos();
        MoveOver(img, QPoint(10, 10));  // red, near the top: the sample goes below the pointer
        sampled << p->ChosenColour();
        samplePlaces << p->ColOver()->pos();
        EXPECT_TRUE(p->ColOver()->isVisible());
        EXPECT_FALSE(testsupport::SaveScreenshot(p, "colour_picker").isEmpty());
        MoveOver(img, QPoint(img->width() / 4, img->height() * 3 / 4));  // blue
        sampled << p->ChosenColour();
        // Clicks where the last move sampled: the press itself just accepts, so the answer is the
        // blue taken above.
        QTest::mouseClick(img, Qt::LeftButton, Qt::NoModifier, QPoint(img->width() / 4, img->height() * 3 / 4));
    });
    ASSERT_TRUE(picker.Execute("Pick the transparent colour", file, colour));
    EXPECT_EQ(picker.windowTitle(), "Pick the transparent colour");
    const QSize screen = QGuiApplication::primaryScreen()->size();
    EXPECT_EQ(client, PickerGeometry(QSize(400, 300), screen).client);
    // Colour values keep red in the low byte.
    EXPECT_EQ(sampled, (QList<platform::COLORREF>{0x00FF00, 0x0000FF, 0xFF0000}));
    EXPECT_EQ(colour, 0xFF0000u) << "blue";
    ASSERT_EQ(samplePlaces.size(), 2);
    const int w = client.width();
    const QPoint first(w * 3 / 4, 300 / 4);
    // With a client 400 wide the pointer is at 300, and 300 + 20 + 32 is under 400, so the sample
    // sits at (332, 43); in a client 200 wide, 150 + 52 does not fit and it flips to the left.
    EXPECT_EQ(samplePlaces[0], first.x() + 20 + 32 < w ? QPoint(first.x() + 32, first.y() - 32)
                                                       : QPoint(first.x() - 25, first.y() - 32));
    // 10 + 32 gives 42; 10 - 32 would lie above the picture, so the top is 10 + 5.
    EXPECT_EQ(samplePlaces[1], QPoint(42, 15));
}

TEST_F(ColourPickerRun, CancelKeepsTheColourAndAPictureThatDoesNotLoadShowsNothing)
{
    TTransColorPicker picker;
    platform::COLORREF colour = 0x123456;
    testsupport::WhenModalOpens([](QWidget* modal) { static_cast<QDialog*>(modal)->reject(); });
    EXPECT_FALSE(picker.Execute("x", file, colour));
    EXPECT_EQ(colour, 0x123456u);

    const QString broken = testsupport::MakeTempFolder("picker") + "/broken.png";
    QFile f(broken);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a picture");
    // Closing flushes the text to the file before the picker reads it.
    f.close();
    TTransColorPicker second;
    // Nothing is registered to close a dialog this time: Execute has to return before it reaches
    // exec().
    EXPECT_FALSE(second.Execute("x", broken, colour));
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(colour, 0x123456u);
}

}  // namespace
