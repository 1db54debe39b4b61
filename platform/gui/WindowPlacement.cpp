#include "platform/gui/WindowPlacement.h"

#include <QRect>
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

}  // namespace platform
