#include "platform/gui/DisplayAwake.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

namespace platform {

void KeepDisplayAwake()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return;
    // The server takes a reset as input from a person: the screen saver goes off and its timer,
    // with the power saving's, starts again. Sent at once, since a page's tick may be the last
    // request for a while.
    xcb_force_screen_saver(connection, XCB_SCREEN_SAVER_RESET);
    xcb_flush(connection);
}

}  // namespace platform
