// A control's window region: where it gives way, what lies beneath shows again on the screen, a
// picture that paints every pixel of its own and the controls inside it included.
#include "core/controls/items/WindowRegion.h"

#include "core/controls/items/TransparentImagePanel.h"
#include "testsupport/env/TestEnv.h"
#include "testsupport/env/WaitUntil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace {

QWidget* Filled(QWidget* parent, const QColor& colour, const QRect& at)
{
    auto* widget = new QWidget(parent);
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, colour);
    widget->setPalette(p);
    widget->setGeometry(at);
    return widget;
}

// The window as the screen shows it: the pixels its backing store holds, not a fresh drawing.
QImage OnScreen(QWidget& window)
{
    QApplication::processEvents();
    return window.screen()->grabWindow(window.winId()).toImage();
}

TEST(WindowRegionTest, WhereALayerGivesWayEverythingBeneathShowsAgain)
{
    const QColor picture(20, 160, 40), inner(30, 40, 220), layerColour(192, 192, 192);
    // A page with a picture on it, a control inside the picture, and a layer over all of them whose
    // region first covers the whole page, then a one-pixel frame.
    QWidget window;
    window.resize(200, 200);
    auto* page = Filled(&window, Qt::black, QRect(0, 0, 200, 200));
    QImage image(200, 200, QImage::Format_RGB32);
    image.fill(picture);
    auto* background = new tTransparentImagePanel(page, std::make_unique<QImage>(image), false, true);
    background->setGeometry(0, 0, 200, 200);
    Filled(background, inner, QRect(100, 100, 60, 60));
    auto* layer = Filled(page, layerColour, QRect(0, 0, 200, 200));
    ApplyWindowRegion(*layer, QRegion(0, 0, 200, 200));
    window.show();
    ASSERT_TRUE(testsupport::WaitUnderLoad([&] { return OnScreen(window).pixelColor(50, 50) == layerColour; }, 2000));

    ApplyWindowRegion(*layer, QRegion(0, 0, 200, 200) - QRegion(1, 1, 198, 198));
    const QImage shown = OnScreen(window);
    const struct {
        const char* what;
        QPoint at;
        QColor wanted;
    } points[] = {
        {"the layer's frame", {0, 0}, layerColour},
        {"the picture", {50, 50}, picture},
        {"the control inside the picture", {130, 130}, inner},
    };
    for (const auto& point : points)
        EXPECT_EQ(shown.pixelColor(point.at).name(), point.wanted.name()) << point.what;
}

}  // namespace
