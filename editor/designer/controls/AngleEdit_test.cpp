// The angle dial driven with synthetic mouse events offscreen; what it reports is counted after the
// event loop ran, since reports are queued.
#include "editor/designer/controls/AngleEdit.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QSpinBox>
#include <gtest/gtest.h>

#include <cmath>

namespace {

class AngleEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dial.resize(150, 60);  // dial circle: centre (35, 29), radius 29
        dial.show();           // a hidden widget gets its resize events only when shown
        dial.OnChange = [this](TAngleEdit& sender) {
            EXPECT_EQ(&sender, &dial);
            ++changes;
        };
        QApplication::processEvents();
        changes = 0;
    }
    void Send(QEvent::Type type, QPointF at)
    {
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                      : type == QEvent::MouseMove        ? (dial.Dragging() ? Qt::LeftButton : Qt::NoButton)
                                                                         : Qt::LeftButton;
        QMouseEvent e(type, at, dial.mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(&dial, &e);
    }
    // A point at distance r from the centre, in the direction of degrees (0 right, 90 down).
    QPointF Polar(double degrees, double r = 20) const
    {
        const double a = degrees * 3.141592653589793 / 180;
        const QPoint c = dial.DialCentre();
        return QPointF(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
    }
    int Reported()
    {
        QApplication::processEvents();
        const int n = changes;
        changes = 0;
        return n;
    }

    TAngleEdit dial;
    int changes = 0;
};

TEST_F(AngleEditTest, GeometryFollowsTheSizeLeftOfTheSpinEdit)
{
    EXPECT_EQ(dial.DialCentre(), QPoint(35, 29));
    EXPECT_EQ(dial.DialRadius(), 29);
    dial.resize(300, 40);  // right 220, bottom 38: the height limits the circle
    EXPECT_EQ(dial.DialCentre(), QPoint(110, 19));
    EXPECT_EQ(dial.DialRadius(), 19);
    // The spin edit keeps its width at the right edge, centred vertically.
    EXPECT_EQ(dial.SpinEdit()->width(), TAngleEdit::kSpinWidth);
    EXPECT_LE(dial.SpinEdit()->geometry().right(), 299);
    EXPECT_EQ(dial.SpinEdit()->y(), 40 / 2 - dial.SpinEdit()->height() / 2);
}

TEST_F(AngleEditTest, APressPointsTheNeedleAtThePointer)
{
    struct {
        QPointF offset;  // from the centre
        int angle;       // -1: unchanged
    } cases[] = {
        {{20, 0}, 0},       {{0.2, 20}, 89},    {{-20, 0}, 180},  {{-0.2, -20}, 269},
        {{-0.1, 20}, 90},   {{0.1, -20}, 270},  {{10, 10}, 45},   {{-10, 10}, 135},
        {{-10, -10}, 225},  {{10, -10}, 315},   {{20, -0.1}, 0},  {{20, 0.2}, 1},
        {{0, 20}, -1},      {{0, -20}, -1},     {{0, 0}, -1},
    };
    for (const auto& c : cases) {
        dial.SetAngle(123);
        Reported();
        const QPointF at = QPointF(dial.DialCentre()) + c.offset;
        Send(QEvent::MouseButtonPress, at);
        Send(QEvent::MouseButtonRelease, at);
        EXPECT_EQ(dial.Angle(), c.angle < 0 ? 123 : c.angle) << c.offset.x() << "," << c.offset.y();
        EXPECT_FALSE(dial.Dragging());
    }
}

TEST_F(AngleEditTest, DraggingAcrossTheRightAxisWrapsToZeroNeverTo360)
{
    dial.SetAngle(350);
    Reported();
    Send(QEvent::MouseButtonPress, Polar(350));
    EXPECT_TRUE(dial.Dragging());
    struct {
        double degrees;
        int angle;
    } path[] = {{355, 355}, {359.4, 359}, {359.6, 0}, {0, 0}, {0.4, 0}, {3, 3}, {357, 357}, {10, 10}};
    for (const auto& step : path) {
        Send(QEvent::MouseMove, Polar(step.degrees));
        EXPECT_EQ(dial.Angle(), step.angle) << step.degrees;
        EXPECT_LT(dial.Angle(), 360);
    }
    Send(QEvent::MouseButtonRelease, Polar(10));
    EXPECT_EQ(dial.Angle(), 10);
}

TEST_F(AngleEditTest, ReportsOfADragDependOnTracking)
{
    struct {
        bool tracking;
        QList<double> path;   // press, moves..., release (degrees; 90 would be straight below)
        int duringDrag;       // reports before the release
        int atRelease;
    } cases[] = {
        // Without tracking nothing is reported until the release, which reports twice for a change.
        {false, {80, 100, 120, 150}, 0, 2},
        // A click that leaves the angle where it was reports once.
        {false, {30, 30}, 0, 1},
        // With tracking every step reports; the press reports from the spin and from the press.
        {true, {80, 100, 120, 150}, 2 + 1 + 1, 1 + 1 + 1},
        {true, {30, 30}, 1, 1},
    };
    for (const auto& c : cases) {
        dial.AngleTracking = c.tracking;
        dial.SetAngle(30);
        Reported();
        Send(QEvent::MouseButtonPress, Polar(c.path.front()));
        for (int i = 1; i + 1 < c.path.size(); ++i)
            Send(QEvent::MouseMove, Polar(c.path[i]));
        EXPECT_EQ(Reported(), c.duringDrag) << c.tracking << " " << c.path.size();
        Send(QEvent::MouseButtonRelease, Polar(c.path.back()));
        EXPECT_EQ(Reported(), c.atRelease) << c.tracking << " " << c.path.size();
        EXPECT_EQ(dial.Angle(), int(c.path.back()));
    }
}

TEST_F(AngleEditTest, PressesOutsideTheCircleDoNothing)
{
    dial.SetAngle(200);
    Reported();
    // Inside the dial's rectangle but outside its circle, and right of the dial.
    for (QPointF at : {QPointF(1, 1), QPointF(68, 57), QPointF(65, 29), QPointF(80, 29)}) {
        Send(QEvent::MouseButtonPress, at);
        EXPECT_FALSE(dial.Dragging());
        Send(QEvent::MouseMove, QPointF(dial.DialCentre()) + QPointF(10, 0));
        Send(QEvent::MouseButtonRelease, QPointF(dial.DialCentre()) + QPointF(10, 0));
        EXPECT_EQ(dial.Angle(), 200);
    }
    EXPECT_EQ(Reported(), 0);
    // The edge of the circle (rounded distance equal to the radius) still counts.
    Send(QEvent::MouseButtonPress, QPointF(dial.DialCentre()) + QPointF(29.4, 0));
    EXPECT_TRUE(dial.Dragging());
    Send(QEvent::MouseButtonRelease, QPointF(dial.DialCentre()) + QPointF(29.4, 0));
    EXPECT_EQ(dial.Angle(), 0);
}

TEST_F(AngleEditTest, SettingFromCodeClampsAndReportsOnlyRealChanges)
{
    struct {
        int set;
        int angle;
        int reports;
    } cases[] = {{45, 45, 1}, {45, 45, 0}, {400, 359, 1}, {360, 359, 0}, {-5, 0, 1}, {0, 0, 0}, {359, 359, 1}};
    for (const auto& c : cases) {
        dial.SetAngle(c.set);
        EXPECT_EQ(changes, 0) << "reported before the event loop ran";
        EXPECT_EQ(dial.Angle(), c.angle) << c.set;
        EXPECT_EQ(Reported(), c.reports) << c.set;
    }
    // Typing into the spin edit is a change too.
    dial.SpinEdit()->setValue(12);
    EXPECT_EQ(dial.Angle(), 12);
    EXPECT_EQ(Reported(), 1);
}

TEST_F(AngleEditTest, TheNeedlePointsAtTheAngleInItsColour)
{
    dial.SetFaceColor(platform::clWhite);
    dial.SetNeedleColor(platform::clRed);
    dial.SetActiveNeedleColor(platform::clBlue);
    const QPoint c = dial.DialCentre();
    // The needle is 21 pixels long here (radius 29 less 8); sample it halfway and a quarter turn on.
    struct {
        int angle;
        QPoint onNeedle, offNeedle;
    } cases[] = {{0, c + QPoint(12, 0), c + QPoint(0, 12)},
                 {90, c + QPoint(0, 12), c + QPoint(-12, 0)},
                 {180, c + QPoint(-12, 0), c + QPoint(0, -12)},
                 {270, c + QPoint(0, -12), c + QPoint(12, 0)}};
    for (const auto& k : cases) {
        dial.SetAngle(k.angle);
        const QImage picture = dial.grab().toImage();
        EXPECT_EQ(QColor(picture.pixel(k.onNeedle)), QColor(Qt::red)) << k.angle;
        const QColor off(picture.pixel(k.offNeedle));
        EXPECT_GT(off.red() + off.green() + off.blue(), 3 * 150) << k.angle << " face is light";
        EXPECT_NE(off, QColor(Qt::red));
    }
    // While dragging the needle takes the active colour.
    Send(QEvent::MouseButtonPress, QPointF(c) + QPointF(20, 0));
    EXPECT_EQ(QColor(dial.grab().toImage().pixel(c + QPoint(12, 0))), QColor(Qt::blue));
    Send(QEvent::MouseButtonRelease, QPointF(c) + QPointF(20, 0));
    EXPECT_EQ(QColor(dial.grab().toImage().pixel(c + QPoint(12, 0))), QColor(Qt::red));
}

}  // namespace
