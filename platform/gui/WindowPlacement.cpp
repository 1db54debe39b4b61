/*
 * Computes and sets the places of top-level windows on the screen. WorkAreaAt picks the usable
 * area of a screen, WholeIn shifts an outer rectangle into it, and ExpectedFrame gives the margins
 * between outer and client rectangle. PlaceClientArea takes the client rectangle alone, so those
 * margins have to come off first. CoverArea works apart from these and switches the full-screen
 * state along with the geometry.
 */
#include "platform/gui/WindowPlacement.h"

#include "platform/gui/WindowFraming.h"

#include <QApplication>
#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace platform {

void PlaceClientArea(QWidget* window, const QRect& client)
{
    if (!window)
        return;
    window->setGeometry(client);
    if (!window->isWindow())
        return;
    // winId() creates the native window when there is none yet, so windowHandle() has something to
    // return.
    window->winId();
    if (QWindow* handle = window->windowHandle())
        handle->setGeometry(client);
}

QRect WorkAreaAt(const QRect& outer)
{
    QScreen* screen = QGuiApplication::screenAt(outer.center());
    qint64 most = 0;
    for (QScreen* s : QGuiApplication::screens()) {
        if (screen)
            break;
        // Screens that do not touch outer give an empty rectangle of area 0, which never beats
        // most, so screen stays null and the primary screen is taken.
        const QRect common = s->geometry() & outer;
        const qint64 area = qint64(common.width()) * common.height();
        if (area > most) {
            most = area;
            screen = s;
        }
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QRect WholeIn(QRect outer, const QRect& work)
{
    // A window 300 wide at 900 in a work area from 0 to 1000 goes to 700. The size test also keeps
    // std::clamp's lower bound from passing its upper one, which would be undefined.
    const auto within = [](int at, int size, int from, int length) {
        return size >= length ? from : std::clamp(at, from, from + length - size);
    };
    outer.moveLeft(within(outer.left(), outer.width(), work.left(), work.width()));
    outer.moveTop(within(outer.top(), outer.height(), work.top(), work.height()));
    return outer;
}

QMargins ExpectedFrame(const QWidget* window)
{
    // Room for a frame that no window shows yet: windows placed whole or clear of one another with
    // it stay so once framed.
    static const QMargins allowance(8, 32, 8, 8);
    if (!window || !window->isWindow() || (window->windowFlags() & Qt::FramelessWindowHint))
        return {};
    // internalWinId() is tested because winId() would create a native window just for the
    // question.
    const auto frameOf = [](const QWidget* w) { return w && w->internalWinId() ? FrameExtents(w) : QMargins(); };
    if (const QMargins own = frameOf(window); !own.isNull())
        return own;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->windowType() == window->windowType() && other->isVisible() &&
            !(other->windowFlags() & Qt::FramelessWindowHint))
            if (const QMargins frame = frameOf(other); !frame.isNull())
                return frame;
    if (const QMargins owners = frameOf(window->parentWidget() ? window->parentWidget()->window() : nullptr); !owners.isNull())
        return owners;
    return WindowManagerRunning() ? allowance : QMargins();
}

void CoverArea(QWidget* window, const QRect& area)
{
    if (!window)
        return;
    bool wholeScreen = false;
    for (const QScreen* screen : QGuiApplication::screens())
        wholeScreen = wholeScreen || screen->geometry() == area;
    const Qt::WindowStates state = window->windowState();
    // Out of the full-screen state first: a window manager gives a window that leaves it back the
    // place it had before, and the area set next must be the last word.
    if (!wholeScreen && (state & Qt::WindowFullScreen))
        window->setWindowState(state & ~Qt::WindowFullScreen);
    window->setGeometry(area);
    // Asked for after the geometry, so that the window already lies on the screen it is to fill.
    if (wholeScreen && !(state & Qt::WindowFullScreen) && window->isWindow())
        window->setWindowState(state | Qt::WindowFullScreen);
}

}  // namespace platform
