#include "core/controls/items/TransparentImagePanel.h"

#include "testsupport/env/TestEnv.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// Four quadrants, so stretching, cropping and centring each show.
QImage Quadrants(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    p.fillRect(0, 0, w / 2, h / 2, Qt::red);
    p.fillRect(w / 2, 0, w - w / 2, h / 2, Qt::green);
    p.fillRect(0, h / 2, w / 2, h - h / 2, Qt::blue);
    p.fillRect(w / 2, h / 2, w - w / 2, h - h / 2, Qt::yellow);
    return img;
}

QImage Grab(QWidget& w)
{
    QImage img(w.size(), QImage::Format_RGB32);
    img.fill(Qt::magenta);
    w.render(&img);
    return img;
}

TEST(TransparentImagePanelTest, StretchesCropsOrCentresThePicture)
{
    struct Case {
        const char* name;
        QSize picture;
        bool centred;
        tCropRecord crop;
        std::vector<std::pair<QPoint, QRgb>> expected;
    };
    const QRgb red = qRgb(255, 0, 0), yellow = qRgb(255, 255, 0), black = qRgb(0, 0, 0),
               silver = qRgb(192, 192, 192), blue = qRgb(0, 0, 255);
    const Case cases[] = {
        {"stretched", {10, 10}, false, {}, {{{0, 0}, red}, {{99, 49}, yellow}, {{10, 40}, blue}}},
        {"cropped to the yellow quarter", {10, 10}, false, {5, 5, 0, 0, 0}, {{{0, 0}, yellow}, {{99, 49}, yellow}}},
        {"same size ignores the crop", {100, 50}, false, {50, 25, 0, 0, 1}, {{{0, 0}, red}, {{99, 49}, yellow}}},
        {"centred with black margins and silver diagonals", {20, 10}, true, {},
         {{{40, 20}, red}, {{59, 29}, yellow}, {{0, 0}, silver}, {{10, 40}, black}, {{90, 40}, black}}},
        {"centred larger than the panel", {200, 100}, true, {}, {{{0, 0}, red}, {{99, 49}, yellow}}},
    };
    for (const Case& c : cases) {
        for (bool buffered : {false, true}) {
            tTransparentImagePanel panel(nullptr, nullptr, false, buffered);
            panel.resize(100, 50);
            if (c.centred)
                panel.SetGraphicCentred(Quadrants(c.picture.width(), c.picture.height()));
            else
                panel.SetGraphic(Quadrants(c.picture.width(), c.picture.height()));
            panel.SetCropping(c.crop);
            const QImage shown = Grab(panel);
            for (const auto& [at, colour] : c.expected)
                EXPECT_EQ(shown.pixel(at), colour) << c.name << " at " << at.x() << "," << at.y() << " buffered "
                                                   << buffered;
        }
    }
}

TEST(TransparentImagePanelTest, OwnsItsPictureAndShowsBlackWithout)
{
    auto picture = std::make_unique<QImage>(Quadrants(4, 4));
    const QImage* handedOver = picture.get();
    tTransparentImagePanel panel(nullptr, std::move(picture), true, false);
    EXPECT_EQ(&panel.Picture(), handedOver);
    panel.resize(8, 8);
    EXPECT_EQ(Grab(panel).pixel(7, 7), qRgb(255, 255, 0));

    const QString folder = testsupport::MakeTempFolder("panel");
    ASSERT_TRUE(Quadrants(6, 6).save(folder + "/pic.bmp"));
    panel.SetGraphicCentred(Quadrants(2, 2));
    panel.LoadFromFile(folder + "/pic.bmp");
    EXPECT_TRUE(panel.Stretch());
    EXPECT_EQ(Grab(panel).pixel(0, 0), qRgb(255, 0, 0));
    panel.LoadFromFile(folder + "/missing.bmp");
    EXPECT_EQ(Grab(panel).pixel(4, 4), qRgb(0, 0, 0));
}

TEST(TransparentImagePanelTest, CallbackPanelLeavesPaintingToItsOwner)
{
    tCallbackPaintPanel panel;
    panel.resize(30, 20);
    std::vector<std::string> calls;
    panel.SetEraseCallback([&](QPainter& p, int w, int h) {
        calls.push_back("erase " + std::to_string(w) + "x" + std::to_string(h));
        p.fillRect(0, 0, w, h, Qt::blue);
    });
    panel.SetPaintCallback([&](QPainter& p, int w, int h) {
        calls.push_back("paint");
        p.fillRect(0, 0, w / 2, h, Qt::green);
    });
    QImage shown = Grab(panel);
    EXPECT_EQ(calls, (std::vector<std::string>{"erase 30x20", "paint"}));
    EXPECT_EQ(shown.pixel(1, 1), qRgb(0, 255, 0));
    EXPECT_EQ(shown.pixel(28, 1), qRgb(0, 0, 255));
    // A failing owner does not take the event loop down.
    panel.SetPaintCallback([](QPainter&, int, int) { throw std::runtime_error("owner failed"); });
    EXPECT_NO_THROW(Grab(panel));
}

}  // namespace
