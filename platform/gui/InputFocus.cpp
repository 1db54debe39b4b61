/*
 * Asks the X server which window has the focus and looks for that id among the application's own
 * windows.
 */
#include "platform/gui/InputFocus.h"

#include "platform/gui/XcbSupport.h"

#include <QGuiApplication>
#include <QWindow>

namespace platform {

bool InputFocusIsOurs()
{
    xcb_connection_t* connection = ApplicationXcbConnection();
    if (!connection)
        return false;
    const XcbReply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!reply || reply->focus == XCB_NONE || reply->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return false;
    // The handle is tested first because winId() would create a native window where none exists
    // yet.
    for (QWindow* window : QGuiApplication::allWindows())
        if (window->handle() && xcb_window_t(window->winId()) == reply->focus)
            return true;
    return false;
}

}  // namespace platform
