#include "core/controls/forms/GradientPanel.h"

#include "testsupport/screen/DialogDriver.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace platform;

namespace {

QColor At(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

TEST(BlendColors, ChannelsRoundedAndSystemColoursResolved)
{
    struct Case { TColor c1, c2; int amount; TColor expected; };
    const Case cases[] = {
        {clBlack, clWhite, 0, clBlack},
        {clBlack, clWhite, 255, clWhite},
        {clBlack, clWhite, 128, RGB(128, 128, 128)},    // 255*128/255 = 128 exactly
        {RGB(10, 0, 0), RGB(0, 0, 0), 128, RGB(5, 0, 0)},  // 10*127/255 = 4.98 -> 5
        {RGB(255, 0, 0), RGB(0, 0, 255), 64, RGB(191, 0, 64)},
        {clBtnFace, clBlack, 0, RGB(240, 240, 240)},     // a system colour comes back as its value
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlendColors(c.c1, c.c2, c.amount), c.expected) << std::hex << c.c1 << " " << c.c2 << " " << c.amount;
}

TEST(GradientFill, EdgesCarryTheTwoColoursInBothDirections)
{
    QImage img(100, 50, QImage::Format_RGB32);
    img.fill(Qt::green);
    {
        QPainter p(&img);
        GradientFillVertical(p, 0, 0, 50, 50, clRed, clBlue);
        GradientFillHorizontal(p, 50, 0, 50, 50, clWhite, clBlack);
    }
    EXPECT_EQ(At(img, 10, 0), QColor(255, 0, 0));
    EXPECT_GT(At(img, 10, 49).blue(), 240);
    EXPECT_LT(At(img, 10, 49).red(), 10);
    EXPECT_EQ(At(img, 10, 0), At(img, 40, 0)) << "a vertical gradient is constant along a row";
    EXPECT_EQ(At(img, 50, 10), QColor(255, 255, 255));
    EXPECT_LT(At(img, 99, 10).red(), 10);
    EXPECT_EQ(At(img, 70, 0), At(img, 70, 49)) << "a horizontal gradient is constant down a column";
}

TEST(GradientFill, EllipseIsCentreColouredAndLeavesTheCornersAlone)
{
    QImage img(101, 61, QImage::Format_RGB32);
    img.fill(Qt::green);
    {
        QPainter p(&img);
        GradientFillElliptical(p, 0, 0, 101, 61, clWhite, clBlack);
    }
    const QColor centre = At(img, 50, 30);
    EXPECT_GT(centre.red(), 240);
    EXPECT_EQ(At(img, 0, 0), QColor(Qt::green));
    EXPECT_EQ(At(img, 100, 60), QColor(Qt::green));
    EXPECT_LT(At(img, 97, 30).red(), 60) << "dark towards the rim";
}

TEST(TGradientPanel, PaintsGradientInsideBevelAndFollowsSetters)
{
    TGradientPanel panel;
    panel.resize(200, 40);
    panel.SetColor(clRed);
    panel.SetColor2(clBlue);
    panel.SetCaption(QStringLiteral("Gradient"));
    QImage img = panel.grab().toImage();
    EXPECT_EQ(img.pixelColor(100, 0), ToQColor(clBtnHighlight)) << "raised bevel: light top edge";
    EXPECT_EQ(img.pixelColor(100, 39), ToQColor(clBtnShadow));
    EXPECT_EQ(img.pixelColor(2, 1), QColor(255, 0, 0)) << "the gradient starts under the bevel";
    EXPECT_GT(img.pixelColor(2, 38).blue(), 200);

    panel.SetVertical(false);
    img = panel.grab().toImage();
    EXPECT_EQ(img.pixelColor(1, 20), QColor(255, 0, 0));
    EXPECT_GT(img.pixelColor(198, 2).blue(), 200);
    testsupport::SaveScreenshot(&panel, QStringLiteral("GradientPanel"));
}

}  // namespace
