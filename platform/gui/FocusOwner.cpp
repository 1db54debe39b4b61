#include "platform/gui/FocusOwner.h"

#include "platform/gui/XcbSupport.h"

#include <QGuiApplication>
#include <QSet>
#include <QWindow>


namespace platform {

namespace {

enum class Owner { Ours, Nobody, Another };

// Whose a window is: one of this program's windows or below one, nobody's (none, the screen's
// root), or another program's (a window the display cannot tell about counts as another's).
Owner OwnerOf(xcb_connection_t* connection, xcb_window_t window, const QSet<xcb_window_t>& ours)
{
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT)
        return Owner::Nobody;
    for (int depth = 0; depth < 64; ++depth) {
        if (ours.contains(window))
            return Owner::Ours;
        const XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree)
            return Owner::Another;
        if (window == tree->root)
            return Owner::Nobody;
        if (tree->parent == XCB_NONE || tree->parent == tree->root)
            return Owner::Another;
        window = tree->parent;
    }
    return Owner::Another;
}

}  // namespace

bool FocusWithAnotherProgram()
{
    xcb_connection_t* connection = ApplicationXcbConnection();
    if (!connection)
        return true;
    const XcbReply<xcb_get_input_focus_reply_t> focus(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus)
        return true;
    QSet<xcb_window_t> ours;
    for (QWindow* own : QGuiApplication::allWindows())
        if (own->handle())
            ours.insert(xcb_window_t(own->winId()));
    // The keyboard still on one of our windows: a window manager moving one of them by its title
    // bar holds the keyboard and may call a window of its own active meanwhile.
    if (OwnerOf(connection, focus->focus, ours) == Owner::Ours)
        return false;
    xcb_window_t window = focus->focus;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen) {
        // A window manager that runs (its check window names itself) says which window is
        // active: none while it keeps the focus on a window of its own, between two programs' or
        // while it starts a window.
        const xcb_atom_t check = XcbAtom(connection, "_NET_SUPPORTING_WM_CHECK", true);
        const xcb_window_t manager = WindowProperty(connection, screen->root, check);
        if (manager != XCB_NONE && WindowProperty(connection, manager, check) == manager)
            window = WindowProperty(connection, screen->root, XcbAtom(connection, "_NET_ACTIVE_WINDOW", true));
    }
    return OwnerOf(connection, window, ours) == Owner::Another;
}

}  // namespace platform
