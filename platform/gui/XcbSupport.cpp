/*
 * Wraps the few X requests and lookups that the windowing code shares. ApplicationXcbConnection
 * gives the connection that the other functions take, and they use it unchecked, so a null result
 * must be handled before calling them. XcbAtom and WindowProperty each wait for a server reply;
 * TakesRgb32 reads only the setup data received on connecting.
 */
#include "platform/gui/XcbSupport.h"

#include <QGuiApplication>
#include <QSysInfo>

#include <cstring>

namespace platform {

namespace {

// The visual's description among the screen's, or null.
const xcb_visualtype_t* FindVisual(const xcb_setup_t* setup, xcb_visualid_t id)
{
    // The setup nests visuals under depths under screens, so all three levels are walked. The
    // pointer returned lies inside the setup data and is not to be freed.
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem; xcb_depth_next(&depths))
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem; xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == id)
                    return visuals.data;
    return nullptr;
}

}  // namespace

xcb_connection_t* ApplicationXcbConnection()
{
    // The cast gives null both without an application and for a plain QCoreApplication, which has
    // no display.
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && !xcb_connection_has_error(connection) ? connection : nullptr;
}

xcb_window_t WindowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property)
{
    if (property == XCB_ATOM_NONE)
        return XCB_WINDOW_NONE;
    // The length counts 32-bit units, so 1 asks for a single window id.
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_WINDOW, 0, 1), nullptr));
    // A property that is not set still gets a reply, with type and format 0, so a reply alone
    // proves nothing.
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return XCB_WINDOW_NONE;
    xcb_window_t named = XCB_WINDOW_NONE;
    std::memcpy(&named, xcb_get_property_value(reply.get()), sizeof named);
    return named;
}

xcb_atom_t XcbAtom(xcb_connection_t* connection, const char* name, bool onlyIfExists)
{
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, onlyIfExists ? 1 : 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
}

bool TakesRgb32(xcb_connection_t* connection, xcb_visualid_t visualId, std::uint8_t depth)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_visualtype_t* visual = FindVisual(setup, visualId);
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visual->red_mask != 0xFF0000u
        || visual->green_mask != 0xFF00u || visual->blue_mask != 0xFFu)
        return false;
    const std::uint8_t order =
        QSysInfo::ByteOrder == QSysInfo::LittleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST;
    if (setup->image_byte_order != order)
        return false;
    // Depth 24 is commonly stored in 32 bits a pixel, but a server may pack it into 24, which
    // fails here.
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats))
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    return false;
}

}  // namespace platform
