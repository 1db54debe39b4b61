#include "platform/gui/KeptPlace.h"

#include "platform/gui/WindowPlacement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

QRect Work()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// A place kept comes back whole in the work area, moved by the least from where it was kept (a
// side too long for the work area keeps its top or left edge on it); what is kept stays the place
// chosen, and a move of the user's is the new choice.
TEST(KeptPlace, AKeptPlaceComesBackWholeMovedByTheLeastAndStaysKept)
{
    const QRect w = Work();
    const QSize size(300, 200);
    const struct {
        const char* what;
        QPoint kept;
        QPoint shown;
    } cases[] = {
        {"inside", w.topLeft() + QPoint(40, 30), w.topLeft() + QPoint(40, 30)},
        {"past the bottom", QPoint(w.left() + 40, w.bottom() - 20), QPoint(w.left() + 40, w.bottom() + 1 - size.height())},
        {"past the right and above the top", QPoint(w.right() - 10, w.top() - 50), QPoint(w.right() + 1 - size.width(), w.top())},
        {"off every screen", QPoint(-5000, -5000), w.topLeft()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Frameless: the offscreen platform gives framed windows a frame of its own.
        QWidget window(nullptr, Qt::FramelessWindowHint);
        platform::tKeptPlace& place = platform::tKeptPlace::Of(&window);
        EXPECT_EQ(&platform::tKeptPlace::Of(&window), &place) << "one keeper a window";
        place.Restore(QRect(c.kept, size));
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(window.geometry(), QRect(c.shown, size));
        EXPECT_EQ(place.Chosen(), c.kept);
        // The window system's report of the place given is not the user's move.
        EXPECT_FALSE(place.UsersMove(true));
        window.move(w.topLeft() + QPoint(7, 9));
        EXPECT_TRUE(place.LastMoveWasUsers());
        EXPECT_EQ(place.Chosen(), w.topLeft() + QPoint(7, 9));
    }

    // Larger than the work area: its top left corner on the work area's.
    QWidget large(nullptr, Qt::FramelessWindowHint);
    platform::tKeptPlace::Of(&large).Restore(QRect(w.topLeft() + QPoint(50, 60), w.size() + QSize(100, 80)));
    EXPECT_EQ(large.geometry().topLeft(), w.topLeft());
}

// A default place (a dialog centred over a window) stands whole in the work area; what is kept
// then is the place given, not one it stands at for now; the window's own moves from the program
// count as choices.
TEST(KeptPlace, ACentredWindowStandsWholeAndItsDefaultIsWhatIsKept)
{
    const QRect w = Work();
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(240, 160);
    platform::tKeptPlace& place = platform::tKeptPlace::Of(&window);
    place.Centre(w);
    EXPECT_EQ(window.geometry().center(), w.center());
    EXPECT_FALSE(place.HasChosen());
    EXPECT_EQ(place.Chosen(), window.geometry().topLeft());

    // Centred over a window near the bottom edge: lifted to stand whole, while the place given
    // stays what is kept.
    const QRect low(w.left() + 100, w.bottom() - 40, 200, 100);
    place.Centre(low);
    EXPECT_EQ(window.geometry().bottom(), w.bottom());
    EXPECT_EQ(window.geometry().center().x(), low.center().x());
    EXPECT_EQ(place.Chosen().x(), window.x());
    EXPECT_GT(place.Chosen().y(), window.y());
}

// Without a window manager the maximised state moves nothing: the window covers the work area
// itself.
TEST(KeptPlace, AMaximisedWindowCoversTheWorkAreaWithoutAWindowManager)
{
    QWidget window(nullptr, Qt::FramelessWindowHint);
    window.resize(400, 300);
    platform::MaximiseInWorkArea(&window);
    window.show();
    QApplication::processEvents();
    EXPECT_TRUE(window.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(window.geometry(), Work());
    platform::tKeptPlace::Of(&window).Fit();
    EXPECT_EQ(window.geometry(), Work());
}

TEST(WindowPlacement, WholeInMovesByTheLeast)
{
    const QRect work(0, 0, 1280, 690);
    const struct {
        QRect outer, whole;
    } cases[] = {
        {QRect(10, 10, 100, 100), QRect(10, 10, 100, 100)},
        {QRect(588, 300, 340, 424), QRect(588, 266, 340, 424)},
        {QRect(-30, 700, 100, 100), QRect(0, 590, 100, 100)},
        {QRect(5, 5, 1300, 800), QRect(0, 0, 1300, 800)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::WholeIn(c.outer, work), c.whole);
}

}  // namespace
