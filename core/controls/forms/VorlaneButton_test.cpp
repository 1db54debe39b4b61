/*
 * Checks the button's faces, states, fades, groups, light sweep and keys by reading pixels and
 * state from real widgets. Enter and Leave send pointer events directly, and Face paints the
 * button into an image. The animation tests give the manager a clock held in a local variable, so
 * time moves only when the test changes it. Tests that need focus or exposure show a form and wait
 * for the window system first.
 */
#include "core/controls/forms/VorlaneButton.h"

#include "core/controls/forms/classVorlaneForm.h"
#include "testsupport/screen/DialogDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QEnterEvent>
#include <QTest>

using namespace platform;

namespace {

// Sends the event straight to the widget, so it turns hot without the real pointer moving.
void Enter(QWidget* w)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &e);
}

void Leave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// Paints one band's worth of the button as it looks now. PaintTo also moves the animation on, so
// in the fade test a call to Face is what ends a fade, and DisplayedState and IsFading are read
// after it.
QImage Face(TVorlaneButton& b)
{
    QImage img(b.StateStrip().width(), b.StateStrip().height() / 4, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    b.PaintTo(p);
    return img;
}

TEST(TVorlaneButton, PlainFacesWithoutBitmapAndStripFromResource)
{
    TVorlaneButton b;
    b.resize(80, 25);
    // A hidden widget gets its resize event only when shown, so the strip is rendered by hand.
    b.RenderStates();
    const QImage& strip = b.StateStrip();
    ASSERT_EQ(strip.size(), QSize(80, 100));
    // With bands 25 rows high, rows 1, 26, 51 and 76 are the second row of each band. There is no
    // caption to get in the way.
    EXPECT_EQ(strip.pixelColor(1, 1), QColor(192, 192, 192));
    EXPECT_EQ(strip.pixelColor(1, 26), QColor(255, 255, 255));
    EXPECT_EQ(strip.pixelColor(1, 51), QColor(255, 255, 255));
    EXPECT_EQ(strip.pixelColor(1, 76), QColor(128, 128, 128));

    b.SetBitmapResourceName("BTN_BLANK");
    // The strip takes the picture's size, not the button's 80 by 25: four bands of 48 rows.
    EXPECT_EQ(b.StateStrip().size(), QSize(128, 192));
    b.SetBitmapResourceName("NO_SUCH_BITMAP");
    EXPECT_EQ(b.StateStrip().size(), QSize(80, 100)) << "a missing bitmap falls back to the plain faces";
}

TEST(TVorlaneButton, CaptionRenderedIntoEveryBandInItsColours)
{
    TVorlaneButton b;
    b.resize(120, 30);
    // Dark faces, on which the default colours read as they are.
    QImage faces(120, 120, QImage::Format_RGB32);
    // Four bands of 30 rows with the same colour, to match the button's height.
    faces.fill(QColor(40, 40, 44));
    b.SetStateBitmap(faces);
    b.SetCaption("&OK");
    const QImage strip = b.StateStrip();
    const QColor expected[4] = {QColor(Qt::white), QColor(255, 255, 0), QColor(Qt::white), QColor(Qt::black)};
    for (int k = 0; k < 4; ++k) {
        bool found = false;
        // One pixel of the exact colour is enough, since smoothed letters have mixed colours at
        // their edges.
        for (int y = k * 30; y < (k + 1) * 30 && !found; ++y)
            for (int x = 0; x < 120 && !found; ++x)
                found = strip.pixelColor(x, y) == expected[k];
        EXPECT_TRUE(found) << "band " << k;
        const QRect r = b.TextRect(TVorlaneButton::State(k));
        EXPECT_TRUE(QRect(0, 0, 120, 30).contains(r.center())) << k;
    }
    // The pressed band's text sits one pixel lower and to the right of the normal one.
    EXPECT_EQ(b.TextRect(TVorlaneButton::Pressed).topLeft() - b.TextRect(TVorlaneButton::Normal).topLeft(), QPoint(1, 1));
}

// A caption colour too close to its face (white on the plain silver face, a pale hot colour) is
// taken towards black or white until it reads; disabled captions stay as set.
TEST(TVorlaneButton, CaptionsThatWouldNotReadOnTheirFaceAreMadeToRead)
{
    // The normal and pressed captions keep their default white, which does not read on silver or
    // white, so all three bands examined need a darker colour.
    TVorlaneButton b;
    b.resize(120, 30);
    b.SetCaption("Wide caption");
    b.SetHotFontColor(platform::RGB(250, 250, 250));  // on the plain white hot face
    // Shadows the colour of their faces, so that only the captions' own pixels are dark.
    b.SetFontShadowColor(platform::clSilver);
    b.SetHotFontShadowColor(platform::clWhite);
    b.SetActiveFontColorShadow(platform::clWhite);
    const QImage strip = b.StateStrip();
    const auto luminance = [](const QColor& c) {
        const auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    // The disabled band is left out because its caption colour is not adjusted.
    for (int k = 0; k < 3; ++k) {
        // A pixel near the band's corner, clear of the centred caption, gives the bare face.
        const QColor face = strip.pixelColor(2, k * 30 + 2);
        // The letters' darkest pixel against the face.
        double darkest = 1;
        for (int y = k * 30; y < (k + 1) * 30; ++y)
            for (int x = 0; x < 120; ++x)
                darkest = std::min(darkest, luminance(strip.pixelColor(x, y)));
        // The faces are the lighter side here, so they go on top of the ratio. The bound is 4.5, a
        // little under the 4.8 the button aims for, as smoothing can leave even the darkest pixel
        // lighter than the pen.
        EXPECT_GE((luminance(face) + 0.05) / (darkest + 0.05), 4.5) << "band " << k;
    }
}

TEST(TVorlaneButton, StateFollowsEnabledDownHotAndPressed)
{
    // The form is declared before the button so that the button is destroyed first. The other way
    // round, the form would delete a child that lives on the stack.
    QWidget form;
    form.resize(200, 100);
    TVorlaneButton b(&form);
    b.move(100, 50);  // away from where the pointer rests
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Showing the form may have sent an enter event of its own, so the test starts from a known
    // state.
    Leave(&b);
    EXPECT_EQ(b.CurrentState(), TVorlaneButton::Normal);
    Enter(&b);
    EXPECT_EQ(b.CurrentState(), TVorlaneButton::Hot);
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b.CurrentState(), TVorlaneButton::Pressed);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(5, 5));
    // The release is inside the button and so clicks it, but without CanStayDown it does not stay
    // down and returns to hot.
    EXPECT_EQ(b.CurrentState(), TVorlaneButton::Hot);
    Leave(&b);
    EXPECT_EQ(b.CurrentState(), TVorlaneButton::Normal);
    b.SetDown(true);
    // Down shows the pressed face though the pointer has left.
    EXPECT_EQ(b.CurrentState(), TVorlaneButton::Pressed);
    b.setEnabled(false);
    // The button is still down here, so this also shows that disabled goes before down.
    EXPECT_EQ(b.CurrentState(), TVorlaneButton::Disabled);
    const QImage disabled = Face(b);
    EXPECT_EQ(disabled.pixelColor(1, 1), QColor(128, 128, 128));
}

TEST(TVorlaneButton, FadesInAndOutOverTheManagersTimes)
{
    QWidget form;
    TVorlaneButtonAnimationManager manager(&form);
    qint64 now = 1000;
    // The lambda reads now by reference, so later additions to it move the manager's time.
    manager.SetClock([&] { return now; });
    // Keeps the light sweep from changing the colours that are measured.
    manager.FlashEnabled = false;
    TVorlaneButton b(&form);
    b.resize(80, 25);
    b.SetAnimationManager(&manager);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    Enter(&b);
    EXPECT_TRUE(manager.IsFading(&b));
    // No time has passed since the enter event, so the normal face has full opacity: silver.
    EXPECT_EQ(Face(b).pixelColor(1, 1), QColor(192, 192, 192)) << "at the start the normal face still shows";
    now += 125;  // half of FadeTime
    // Progress is 125 * 255 / 250 = 127, so silver lies over white at opacity 128 and the mix is
    // about 223, between the two bounds.
    const QColor half = Face(b).pixelColor(1, 1);
    EXPECT_GT(half.red(), 200);
    EXPECT_LT(half.red(), 250);
    // Now 255 ms after entering: 255 * 255 / 250 = 260 is past the last blend, so this paint
    // settles on the hot face and stops the fade.
    now += 130;
    EXPECT_EQ(Face(b).pixelColor(1, 1), QColor(255, 255, 255));
    EXPECT_FALSE(manager.IsFading(&b));
    EXPECT_EQ(b.DisplayedState(), TVorlaneButton::Hot);

    Leave(&b);
    now += 125;
    // The same midpoint on the way back, with the normal face growing over the hot one.
    const QColor out = Face(b).pixelColor(1, 1);
    EXPECT_GT(out.red(), 200);
    EXPECT_LT(out.red(), 250);
    now += 130;
    EXPECT_EQ(Face(b).pixelColor(1, 1), QColor(192, 192, 192));
    EXPECT_EQ(b.DisplayedState(), TVorlaneButton::Normal);
}

// Runs the same clicks with and without a manager, as group release is its work: without it both
// buttons of group 1 stay down.
TEST(TVorlaneButton, StayDownGroupsReleaseEachOtherOnlyThroughTheManager)
{
    for (bool managed : {true, false}) {
        QWidget form;
        TVorlaneButtonAnimationManager manager(&form);
        TVorlaneButton a(&form), b(&form), other(&form);
        for (TVorlaneButton* x : {&a, &b, &other}) {
            x->SetCanStayDown(true);
            x->SetGroupIndex(1);
            if (managed)
                x->SetAnimationManager(&manager);
        }
        // Moved to a group of its own and pressed first, so the later clicks in group 1 would show
        // if they reached it.
        other.SetGroupIndex(2);
        other.Click();
        a.Click();
        EXPECT_TRUE(a.Down());
        b.Click();
        EXPECT_TRUE(b.Down());
        EXPECT_EQ(a.Down(), !managed) << managed;
        EXPECT_TRUE(other.Down()) << "another group is left alone";
        b.Click();
        EXPECT_FALSE(b.Down()) << "clicking a down button toggles it up";
    }
}

TEST(TVorlaneButton, LightSweepsAcrossAfterTheIdleTime)
{
    QWidget form;
    form.resize(400, 100);
    TVorlaneButtonAnimationManager manager(&form);
    qint64 now = 0;
    manager.SetClock([&] { return now; });
    manager.SetCursorSource([] { return QPoint(10, 10); });
    // The manager's constructor took its idle start from the real clock; this sets it again from
    // the test's clock.
    manager.RestartIdle();
    TVorlaneButton b(&form);
    b.setGeometry(100, 10, 80, 25);
    b.SetAnimationManager(&manager);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    now = 9990;
    manager.Tick();
    EXPECT_EQ(b.FlashAlpha(), 0) << "nothing before the idle time";
    // The sweep crosses D = 912 pixels in 500 ms starting 256 left of the form: it reaches the
    // button's right edge (x 180) after (180 + 256) * 500 / 912 = 239 ms.
    now = 10000 + 239;
    // 239 * 912 / 500 = 435, less 256 is 179, one pixel before the edge at 180. That gives 254 *
    // 255 / 256 = 253.
    manager.Tick();
    EXPECT_GT(b.FlashAlpha(), 240);
    // Time may go back, because the position is worked out from now alone. The light is at 182 -
    // 256 = -74, 254 pixels from the edge, and the remaining 1 * 255 / 256 rounds down to 0.
    now = 10000 + 100;
    manager.Tick();
    EXPECT_EQ(b.FlashAlpha(), 0) << "the band has not reached it yet";
    now = 10000 + 600;  // the band is past the button but not yet past the form (256 + 912 pixels)
    // The light is at 1094 - 256 = 838, far to the right of the button, while the sweep ends only
    // beyond 912.
    manager.Tick();
    EXPECT_EQ(b.FlashAlpha(), 0);
    now = 10000 + 641;  // past: every button goes dark and the idle time starts again
    // 641 ms is the first whole millisecond past the end: 1169 - 256 = 913 is greater than 912.
    manager.Tick();
    EXPECT_EQ(b.FlashAlpha(), 0);
    now = 20641 - 1;  // the next sweep is 10 s away
    // The wait began again at 10641, so 20640 is 9999 ms later, one short of the interval.
    manager.Tick();
    EXPECT_EQ(b.FlashAlpha(), 0);
    now = 20641 + 239;
    manager.Tick();
    EXPECT_GT(b.FlashAlpha(), 240);
    now = 20641 + 700;
    // Ends the second sweep, so the idle wait starts from 21341 for the next part.
    manager.Tick();

    // A moving mouse keeps it from starting.
    int x = 0;
    // Each reading of the pointer is 5 pixels further on, above the 2 pixels taken as rest, so
    // each Tick in the loop starts the wait again.
    manager.SetCursorSource([&] { return QPoint(x += 5, 0); });
    for (now = 21400; now < 40000; now += 1000)
        manager.Tick();
    EXPECT_EQ(b.FlashAlpha(), 0);
}

TEST(TVorlaneButton, KeysAndModalResult)
{
    // Each case tells whether the key must click the button; the plain ones leave the form open.
    struct Case { const char* name; Qt::Key key; bool isDefault, isCancel; bool clicks; };
    const Case cases[] = {
        {"enter default", Qt::Key_Return, true, false, true},
        {"enter plain", Qt::Key_Return, false, false, false},
        {"escape cancel", Qt::Key_Escape, false, true, true},
        {"escape plain", Qt::Key_Escape, false, false, false},
    };
    for (const auto& c : cases) {
        TVorlaneForm form;
        TVorlaneButton edit(form.Body());  // something else to hold the focus
        edit.hide();
        TVorlaneButton b(form.Body());
        b.SetDefault(c.isDefault);
        b.SetCancel(c.isCancel);
        b.SetModalResult(mrOk);
        int clicks = 0;
        QObject::connect(&b, &TVorlaneButton::clicked, [&] { ++clicks; });
        int result = -1;
        // Set up before ShowModal, which returns only when the form has closed.
        testsupport::WhenModalOpens([&](QWidget* modal) {
            QTest::keyClick(modal, c.key);
            QApplication::processEvents();
            // Still open means that no button took the key. The form is then closed with 99, a
            // result the button does not give, so ShowModal returns and the two outcomes can be
            // told apart.
            if (modal->isVisible())
                static_cast<QDialog*>(modal)->done(99);
        });
        result = form.ShowModal();
        EXPECT_EQ(clicks, c.clicks ? 1 : 0) << c.name;
        EXPECT_EQ(result, c.clicks ? mrOk : 99) << c.name;
    }
}

TEST(TVorlaneButton, SpaceClicksOnReleaseAndMnemonicClicks)
{
    QWidget form;
    TVorlaneButton b(&form);
    b.SetCaption("&Login");
    int clicks = 0;
    QObject::connect(&b, &TVorlaneButton::clicked, [&] { ++clicks; });
    form.show();
    // Focus and window shortcuts both need an active window, so the test waits for it before
    // sending keys.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    b.setFocus();
    QTest::keyPress(&b, Qt::Key_Space);
    EXPECT_EQ(clicks, 0);
    // The pointer is not needed for this: the held space key alone shows the pressed face.
    EXPECT_EQ(b.CurrentState(), TVorlaneButton::Pressed);
    QTest::keyRelease(&b, Qt::Key_Space);
    EXPECT_EQ(clicks, 1);
    // Sent to the form, not the button, to show that the mnemonic of "&Login" works across the
    // window.
    QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(clicks, 2);
    testsupport::SaveScreenshot(&form, "VorlaneButton");
}

}  // namespace

TEST(TVorlaneButton, AFocusedButtonDestroyedWithItsWindowHearsNoFocusChangeOnTheWay)
{
    // ~QWidget moves the focus away from a dying focused button and reports the change; the
    // report must not reach the button's own handler, which would read a half-destroyed object.
    QWidget form;
    auto* focused = new TVorlaneButton(&form);
    auto* other = new TVorlaneButton(&form);
    other->move(0, 40);
    // Default but not active once the first button takes the focus. The focus change on its
    // deletion has to reach this button for Enter to work at the end.
    other->SetDefault(true);
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    focused->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return focused->hasFocus(); }, 5000));
    int changes = 0;
    // Counts only changes in which the dying button loses the focus. The pointer is compared and
    // not followed, so it does not matter that the object is being destroyed.
    QObject::connect(qApp, &QApplication::focusChanged, &form, [&](QWidget* old, QWidget*) { changes += old == focused; });
    delete focused;
    EXPECT_EQ(changes, 1) << "the focus left the dying button";
    // The default button still answers Enter once no other button holds the focus.
    int clicks = 0;
    QObject::connect(other, &TVorlaneButton::clicked, [&] { ++clicks; });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    EXPECT_TRUE(TVorlaneButton::DialogKey(&form, &enter));
    EXPECT_EQ(clicks, 1);
}

// The faces' rounded corners are see-through: what lies behind the button shows there, not
// black squares.
TEST(TVorlaneButton, RoundedCornersShowWhatLiesBehind)
{
    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette grey = panel.palette();
    // A colour unlike black and unlike the button's face, so that a corner pixel tells which of
    // them was drawn.
    grey.setColor(QPalette::Window, QColor(36, 120, 36));
    panel.setPalette(grey);
    panel.resize(200, 100);
    auto* button = new TVorlaneButton(&panel);
    button->SetBitmapResourceName(QStringLiteral("BTN_BLANK"));
    // The width is that of the strip, so the picture's right corners fall on the button's right
    // edge.
    button->setGeometry(20, 20, 128, 47);
    panel.show();
    const QImage picture = panel.grab().toImage();
    // The top left pixel of the button, then the bottom right one at 127 and 46 from it, and last
    // one near the middle.
    EXPECT_EQ(QColor(picture.pixel(20, 20)), QColor(36, 120, 36));
    EXPECT_EQ(QColor(picture.pixel(20 + 127, 20 + 46)), QColor(36, 120, 36));
    EXPECT_NE(QColor(picture.pixel(20 + 64, 20 + 23)), QColor(36, 120, 36)) << "the face itself is drawn";
}
