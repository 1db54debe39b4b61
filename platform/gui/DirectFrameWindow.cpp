#include "platform/gui/DirectFrameWindow.h"

#include "platform/gui/XcbSupport.h"

#include <QGuiApplication>
#include <QSysInfo>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace {

xcb_connection_t* Connection(void* connection)
{
    return static_cast<xcb_connection_t*>(connection);
}

// Requests go out checked and their answers are dropped: the parent window may go at any moment
// (its form closed), and an error about it is no fault, nor worth a line from the toolkit, which
// reads the same connection.
void Drop(xcb_connection_t* c, xcb_void_cookie_t cookie)
{
    xcb_discard_reply(c, cookie.sequence);
}

std::uint16_t Extent(int length)
{
    // X has no empty windows or pixmaps.
    return std::uint16_t(std::clamp(length, 1, 0xFFFF));
}

}  // namespace

std::unique_ptr<DirectFrameWindow> DirectFrameWindow::Create(std::uintptr_t parentWindow, const QRect& geometry)
{
    xcb_connection_t* c = ApplicationXcbConnection();
    if (!c || parentWindow == 0)
        return nullptr;
    const auto parent = xcb_window_t(parentWindow);
    const XcbReply<xcb_get_geometry_reply_t> parentGeometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, parent), nullptr));
    const XcbReply<xcb_get_window_attributes_reply_t> parentAttributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, parent), nullptr));
    if (!parentGeometry || !parentAttributes || !TakesRgb32(c, parentAttributes->visual, parentGeometry->depth))
        return nullptr;
    // The parent's depth and visual, so that its pixels and ours are one format; no events: input
    // over the window goes on to the parent, as over the control it stands for.
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t black = 0;
    const xcb_void_cookie_t created = xcb_create_window_checked(
        c, XCB_COPY_FROM_PARENT, window, parent, std::int16_t(geometry.x()), std::int16_t(geometry.y()),
        Extent(geometry.width()), Extent(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
        XCB_CW_BACK_PIXEL, &black);
    if (XcbReply<xcb_generic_error_t> error(xcb_request_check(c, created)); error)
        return nullptr;
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const std::uint32_t noExposures = 0;
    Drop(c, xcb_create_gc_checked(c, gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures));
    std::unique_ptr<DirectFrameWindow> made(new DirectFrameWindow(c, window, gc, parentWindow, parentGeometry->depth));
    std::lock_guard l(made->lock_);
    made->geometry_ = geometry;
    made->RecreatePixmapLocked();
    xcb_flush(c);
    return made;
}

DirectFrameWindow::DirectFrameWindow(void* connection, std::uint32_t window, std::uint32_t gc, std::uintptr_t parent,
                                     int depth)
    : connection_(connection), window_(window), gc_(gc), parent_(parent), depth_(depth)
{
}

DirectFrameWindow::~DirectFrameWindow()
{
    std::lock_guard l(lock_);
    xcb_connection_t* c = Connection(connection_);
    if (xcb_connection_has_error(c))
        return;
    Drop(c, xcb_free_gc_checked(c, gc_));
    if (pixmap_)
        Drop(c, xcb_free_pixmap_checked(c, pixmap_));
    Drop(c, xcb_destroy_window_checked(c, window_));
    xcb_flush(c);
}

void DirectFrameWindow::RecreatePixmapLocked()
{
    // The server draws the window from this picture whenever it is uncovered; until the first
    // frame it is black.
    xcb_connection_t* c = Connection(connection_);
    if (pixmap_)
        Drop(c, xcb_free_pixmap_checked(c, pixmap_));
    pixmap_ = xcb_generate_id(c);
    const std::uint16_t width = Extent(geometry_.width());
    const std::uint16_t height = Extent(geometry_.height());
    Drop(c, xcb_create_pixmap_checked(c, std::uint8_t(depth_), pixmap_, window_, width, height));
    const xcb_rectangle_t all{0, 0, width, height};
    Drop(c, xcb_poly_fill_rectangle_checked(c, pixmap_, gc_, 1, &all));
    Drop(c, xcb_change_window_attributes_checked(c, window_, XCB_CW_BACK_PIXMAP, &pixmap_));
    Drop(c, xcb_clear_area_checked(c, 0, window_, 0, 0, 0, 0));
}

void DirectFrameWindow::SetGeometry(const QRect& geometry)
{
    std::lock_guard l(lock_);
    if (geometry == geometry_)
        return;
    xcb_connection_t* c = Connection(connection_);
    const bool resized = geometry.size() != geometry_.size();
    geometry_ = geometry;
    const std::uint32_t values[] = {std::uint32_t(std::int32_t(geometry.x())), std::uint32_t(std::int32_t(geometry.y())),
                                    Extent(geometry.width()), Extent(geometry.height())};
    Drop(c, xcb_configure_window_checked(c, window_,
                                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                                             XCB_CONFIG_WINDOW_HEIGHT,
                                         values));
    if (resized)
        RecreatePixmapLocked();
    xcb_flush(c);
}

void DirectFrameWindow::SetVisible(bool visible)
{
    std::lock_guard l(lock_);
    if (visible == visible_)
        return;
    visible_ = visible;
    xcb_connection_t* c = Connection(connection_);
    Drop(c, visible ? xcb_map_window_checked(c, window_) : xcb_unmap_window_checked(c, window_));
    xcb_flush(c);
}

bool DirectFrameWindow::Put(const QImage& frame)
{
    std::lock_guard l(lock_);
    xcb_connection_t* c = Connection(connection_);
    if (frame.isNull() || frame.size() != geometry_.size() || xcb_connection_has_error(c))
        return false;
    const QImage pixels = frame.format() == QImage::Format_RGB32 ? frame : frame.convertToFormat(QImage::Format_RGB32);
    const int width = pixels.width();
    const std::uint32_t lineBytes = std::uint32_t(width) * 4;
    // A request carries at most the server's limit (in 4-byte units, a header of 24 bytes
    // included): a tall picture goes in bands of whole lines.
    const std::uint64_t limit = std::uint64_t(xcb_get_maximum_request_length(c)) * 4;
    const int linesPerRequest = int(std::clamp<std::uint64_t>((limit - 24) / lineBytes, 1, std::uint64_t(pixels.height())));
    for (int y = 0; y < pixels.height(); y += linesPerRequest) {
        const int lines = std::min(linesPerRequest, pixels.height() - y);
        // QImage lines may carry padding; a band is sent line by line when they do.
        if (pixels.bytesPerLine() == qsizetype(lineBytes)) {
            Drop(c, xcb_put_image_checked(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc_, std::uint16_t(width),
                                          std::uint16_t(lines), 0, std::int16_t(y), 0, std::uint8_t(depth_),
                                          lineBytes * std::uint32_t(lines), pixels.constScanLine(y)));
        } else {
            for (int row = y; row < y + lines; ++row)
                Drop(c, xcb_put_image_checked(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc_, std::uint16_t(width), 1, 0,
                                              std::int16_t(row), 0, std::uint8_t(depth_), lineBytes,
                                              pixels.constScanLine(row)));
        }
    }
    Drop(c, xcb_copy_area_checked(c, pixmap_, window_, gc_, 0, 0, 0, 0, std::uint16_t(width),
                                  std::uint16_t(pixels.height())));
    return xcb_flush(c) > 0;
}

}  // namespace platform
