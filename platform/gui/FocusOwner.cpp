#include "platform/gui/FocusOwner.h"

#include "platform/gui/XcbSupport.h"

#include <QGuiApplication>
#include <QSet>
#include <QWindow>

namespace platform {

bool FocusWithAnotherProgram()
{
    xcb_connection_t* connection = ApplicationXcbConnection();
    if (!connection)
        return true;
    const XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus)
        return true;
    xcb_window_t window = focus->focus;
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT)
        return false;
    QSet<xcb_window_t> ours;
    for (QWindow* own : QGuiApplication::allWindows())
        if (own->handle())
            ours.insert(xcb_window_t(own->winId()));
    // The focused window or one of its ancestors below the screen's root is ours; the root itself is
    // nobody's.
    for (int depth = 0; depth < 64; ++depth) {
        if (ours.contains(window))
            return false;
        const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree)
            return true;
        if (window == tree->root)
            return false;
        if (tree->parent == XCB_NONE || tree->parent == tree->root)
            return true;
        window = tree->parent;
    }
    return true;
}

}  // namespace platform
