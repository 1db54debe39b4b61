/*
 * Sends the root window the request to minimise one shown window, and falls back on Qt's own
 * minimise when there is no X connection, native window, screen or atom to send it with.
 */
#include "platform/gui/WindowIconify.h"

#include "platform/gui/XcbSupport.h"

#include <QWidget>

namespace platform {

void IconifyWindow(QWidget* window)
{
    if (!window || !window->isVisible())
        return;
    xcb_connection_t* connection = ApplicationXcbConnection();
    if (!connection || !window->windowHandle()) {
        // The flag is added to the present state, so a maximised window keeps that flag as well.
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        return;
    }
    // The client message of the window-manager conventions for a minimise: WM_CHANGE_STATE with
    // IconicState, sent to the root window.
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_t* screen = setup ? xcb_setup_roots_iterator(setup).data : nullptr;
    const xcb_atom_t changeState = XcbAtom(connection, "WM_CHANGE_STATE", false);
    if (!screen || changeState == XCB_ATOM_NONE) {
        window->setWindowState(window->windowState() | Qt::WindowMinimized);
        return;
    }
    constexpr std::uint32_t kIconicState = 3;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = changeState;
    message.data.data32[0] = kIconicState;
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // xcb only queues the event; without the flush it could wait in the output buffer until other
    // traffic sends it.
    xcb_flush(connection);
}

}  // namespace platform
