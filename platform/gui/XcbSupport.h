#pragma once

// What the parts of this library that speak to the X server themselves share.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace platform {

// xcb hands replies over in memory of malloc.
struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <class T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// The application's connection to its X display; null off X, before the application or when the
// connection has failed.
xcb_connection_t* ApplicationXcbConnection();

// The atom of that name, XCB_ATOM_NONE when the server has none (onlyIfExists) or cannot answer.
xcb_atom_t XcbAtom(xcb_connection_t* connection, const char* name, bool onlyIfExists);

// The window a window's property of type WINDOW names, XCB_WINDOW_NONE when none.
xcb_window_t WindowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property);

// Whether pixels of that visual and depth are the 32-bit words of a QImage::Format_RGB32 as they
// lie in memory: red, green and blue in the low three bytes, 32 bits a pixel, the server reading
// them in this machine's byte order.
bool TakesRgb32(xcb_connection_t* connection, xcb_visualid_t visual, std::uint8_t depth);

}  // namespace platform
