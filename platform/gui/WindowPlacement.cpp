#include "platform/gui/WindowPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace platform {

void PlaceClientArea(QWidget* window, const QRect& client)
{
    if (!window)
        return;
    window->setGeometry(client);
    if (!window->isWindow())
        return;
    window->winId();
    if (QWindow* handle = window->windowHandle())
        handle->setGeometry(client);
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
    if (wholeScreen && !(state & Qt::WindowFullScreen) && window->isWindow())
        window->setWindowState(state | Qt::WindowFullScreen);
}

}  // namespace platform
