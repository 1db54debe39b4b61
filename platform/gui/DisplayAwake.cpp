#include "platform/gui/DisplayAwake.h"

#include "platform/gui/XcbSupport.h"

namespace platform {

void KeepDisplayAwake()
{
    xcb_connection_t* connection = ApplicationXcbConnection();
    if (!connection)
        return;
    // The server takes a reset as input from a person: the screen saver goes off and its timer,
    // with the power saving's, starts again. Sent at once, since a page's tick may be the last
    // request for a while.
    xcb_force_screen_saver(connection, XCB_SCREEN_SAVER_RESET);
    xcb_flush(connection);
}

}  // namespace platform
