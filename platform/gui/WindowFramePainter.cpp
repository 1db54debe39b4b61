#include "platform/gui/WindowFramePainter.h"

#include "platform/gui/XcbSupport.h"
#include "platform/machine/RealTimeThreads.h"

#include <QGuiApplication>
#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A block of memory the display server reads the frames from.
struct SharedFrame {
    xcb_shm_seg_t segment = 0;
    uchar* memory = nullptr;
    size_t size = 0;
};

}  // namespace

namespace platform {

// The frames travel through shared memory: a request is a few bytes however large the frame,
// so putting one never waits for the display server to read a socket. Frames take turns in
// three blocks, so the server has two frames' time to copy one before its block is written again.
struct WindowFramePainter::Impl {
    xcb_connection_t* connection = nullptr;
    QPointer<QWidget> widget;
    QPointer<QWidget> host; // the widget itself when it has a window of its own, else the ancestor that has
    xcb_window_t window = XCB_WINDOW_NONE;
    xcb_gcontext_t gc = 0;
    uint8_t depth = 24;
    std::array<SharedFrame, 3> frames;
    size_t next = 0;

    // Where the widget lies in the window and the part of it that shows (GUI thread to Put).
    PriorityInheritMutex placeLock;
    QPoint at;
    QRegion shows;
    bool showsChanged = false;

    // Blocks of at least size bytes, attached to the server; false, with none left, when that failed.
    bool Allocate(size_t size)
    {
        Free();
        for (SharedFrame& frame : frames) {
            const int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
            void* memory = id < 0 ? reinterpret_cast<void*>(-1) : shmat(id, nullptr, 0);
            if (memory == reinterpret_cast<void*>(-1)) {
                if (id >= 0)
                    shmctl(id, IPC_RMID, nullptr);
                Free();
                return false;
            }
            frame.segment = xcb_generate_id(connection);
            const platform::XcbReply<xcb_generic_error_t> refused(
                xcb_request_check(connection, xcb_shm_attach_checked(connection, frame.segment, uint32_t(id), 1)));
            // Once both sides hold it, the block goes when the last of them lets go.
            shmctl(id, IPC_RMID, nullptr);
            if (refused) {
                shmdt(memory);
                frame = SharedFrame();
                Free();
                return false;
            }
            frame.memory = static_cast<uchar*>(memory);
            frame.size = size;
        }
        return true;
    }

    void Free()
    {
        for (SharedFrame& frame : frames) {
            if (frame.memory) {
                if (!xcb_connection_has_error(connection))
                    xcb_shm_detach(connection, frame.segment);
                shmdt(frame.memory);
            }
            frame = SharedFrame();
        }
        if (!xcb_connection_has_error(connection))
            xcb_flush(connection);
    }
};

std::unique_ptr<WindowFramePainter> WindowFramePainter::Create(QWidget* widget)
{
    xcb_connection_t* connection = platform::ApplicationXcbConnection();
    if (!widget || !connection)
        return nullptr;
    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(connection, &xcb_shm_id);
    if (!shm || !shm->present)
        return nullptr;
    QWidget* host = widget->internalWinId() ? widget : widget->nativeParentWidget();
    if (!host)
        host = widget->window();
    const auto window = xcb_window_t(host->winId());
    const platform::XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr));
    const platform::XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    if (!attributes || !geometry || !platform::TakesRgb32(connection, attributes->visual, geometry->depth))
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->connection = connection;
    impl->widget = widget;
    impl->host = host;
    impl->window = window;
    impl->depth = geometry->depth;
    if (!impl->Allocate(size_t(std::max(1, widget->width())) * size_t(std::max(1, widget->height())) * 4))
        return nullptr;
    impl->gc = xcb_generate_id(connection);
    const uint32_t noExposures = 0;
    xcb_create_gc(connection, impl->gc, window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    xcb_flush(connection);
    return std::unique_ptr<WindowFramePainter>(new WindowFramePainter(std::move(impl)));
}

WindowFramePainter::WindowFramePainter(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WindowFramePainter::~WindowFramePainter()
{
    if (!xcb_connection_has_error(impl_->connection))
        xcb_free_gc(impl_->connection, impl_->gc);
    impl_->Free();
}

void WindowFramePainter::Follow()
{
    QWidget* widget = impl_->widget;
    QWidget* host = impl_->host;
    QPoint at;
    QRegion shows;
    if (widget && host && widget->isVisible()) {
        at = widget->mapTo(host, QPoint(0, 0));
        // Less what the widget's parents cut off and what siblings raised over it cover.
        shows = widget->visibleRegion().translated(at);
    }
    std::lock_guard lock(impl_->placeLock);
    if (at != impl_->at || shows != impl_->shows) {
        impl_->at = at;
        impl_->shows = shows;
        impl_->showsChanged = true;
    }
}

bool WindowFramePainter::Put(const QImage& frame)
{
    xcb_connection_t* c = impl_->connection;
    if (xcb_connection_has_error(c))
        return false;
    QPoint at;
    std::vector<xcb_rectangle_t> clip;
    bool clipChanged = false;
    {
        std::lock_guard lock(impl_->placeLock);
        at = impl_->at;
        if (impl_->shows.isEmpty())
            return true; // nothing of the widget shows
        clipChanged = impl_->showsChanged;
        impl_->showsChanged = false;
        if (clipChanged)
            for (const QRect& r : impl_->shows)
                clip.push_back({int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()), uint16_t(r.height())});
    }
    if (clipChanged)
        xcb_set_clip_rectangles(c, XCB_CLIP_ORDERING_UNSORTED, impl_->gc, 0, 0, uint32_t(clip.size()), clip.data());
    if (frame.isNull())
        return true;
    const QImage rgb = frame.format() == QImage::Format_RGB32 ? frame : frame.convertToFormat(QImage::Format_RGB32);
    const auto size = size_t(rgb.sizeInBytes());
    if (size > impl_->frames[0].size && !impl_->Allocate(size))
        return false;
    SharedFrame& shared = impl_->frames[impl_->next];
    if (!shared.memory)
        return false;
    impl_->next = (impl_->next + 1) % impl_->frames.size();
    std::memcpy(shared.memory, rgb.constBits(), size);
    // RGB32 lines are whole 32-bit words, as the server's 32-bit pixels are padded.
    const auto width = uint16_t(rgb.bytesPerLine() / 4), height = uint16_t(rgb.height());
    xcb_shm_put_image(c, impl_->window, impl_->gc, width, height, 0, 0, uint16_t(rgb.width()), height, int16_t(at.x()),
                      int16_t(at.y()), impl_->depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0, shared.segment, 0);
    return xcb_flush(c) > 0;
}

}  // namespace platform
