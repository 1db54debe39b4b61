/*
 * Follows how a window manager puts frames around watched windows and takes them off, and reads
 * the size of those frames. A native event filter, installed on first use and so needing the
 * application object, notes reparenting and frame extent changes in one record per window. Each
 * change restarts that window's timer, and the callback runs once the changes have stopped.
 * BeingFramed and FrameExtents read the same records, while WindowManagerRunning asks the display
 * server on its own.
 */
#include "platform/gui/WindowFraming.h"

#include "platform/gui/XcbSupport.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

namespace {

// How long a frame stays as it is before it counts as settled: a window manager that takes a
// window over reparents it, maps it, states its frame extents and moves it within this, on a
// loaded machine too.
constexpr int kSettleMs = 600;

// framedOnce stays set from the first reparenting into a window other than a root; unframed tells
// whether the latest reparenting was to a root. Both are needed to tell a window that lost its
// frame from one that never had any.
struct tWatched {
    QPointer<QWidget> window;
    std::function<void()> onFramed;
    QPointer<QTimer> settle;
    bool framedOnce = false;
    bool unframed = false;
};

class tFramingFilter : public QAbstractNativeEventFilter {
public:
    static tFramingFilter& Instance()
    {
        // Built once and never deleted, so the filter stays valid for as long as events arrive.
        static tFramingFilter* filter = [] {
            auto* f = new tFramingFilter;
            QCoreApplication::instance()->installNativeEventFilter(f);
            return f;
        }();
        return *filter;
    }

    // Watching a window again replaces its callback but keeps its timer and frame state. The
    // callback does not run from here, only after a later change has settled.
    void Watch(QWidget* window, std::function<void()> onFramed)
    {
        Sweep();
        tWatched* entry = Find(window);
        if (!entry) {
            watched_.push_back({window, {}, nullptr, false, false});
            entry = &watched_.back();
        }
        entry->onFramed = std::move(onFramed);
        if (!entry->settle) {
            auto* timer = new QTimer(window);
            timer->setSingleShot(true);
            timer->setInterval(kSettleMs);
            // The record is looked up again at each timeout because the vector may move its
            // records as it grows or is swept. The timer is a child of the window and goes with
            // it.
            QObject::connect(timer, &QTimer::timeout, window, [this, window] {
                if (tWatched* w = Find(window); w && w->onFramed)
                    w->onFramed();
            });
            entry->settle = timer;
        }
    }

    // The pointer returned holds only until the next Watch, which may move or erase records.
    const tWatched* Of(const QWidget* window) const
    {
        const auto it = std::find_if(watched_.begin(), watched_.end(), [window](const tWatched& w) { return w.window == window; });
        return it == watched_.end() ? nullptr : &*it;
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t" || watched_.empty())
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit only marks an event sent by another client, so it is masked off before the
        // type is compared.
        switch (event->response_type & 0x7F) {
        case XCB_REPARENT_NOTIFY: {
            const auto* reparent = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            if (tWatched* w = FindNative(reparent->window)) {
                const bool toRoot = IsRoot(reparent->parent);
                w->framedOnce = w->framedOnce || !toRoot;
                w->unframed = toRoot;
                Changed(*w);
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // Other properties change for reasons unrelated to the frame and must not restart the
            // timer.
            if (property->atom != FrameExtentsAtom())
                break;
            if (tWatched* w = FindNative(property->window))
                Changed(*w);
            break;
        }
        default:
            break;
        }
        // The event is only observed; returning false lets the toolkit handle it as well.
        return false;
    }

    xcb_atom_t FrameExtentsAtom()
    {
        if (frameExtents_ == XCB_ATOM_NONE)
            if (xcb_connection_t* connection = ApplicationXcbConnection())
                frameExtents_ = XcbAtom(connection, "_NET_FRAME_EXTENTS", false);
        return frameExtents_;
    }

private:
    tFramingFilter() = default;

    // Starting a running timer begins its interval anew. A reparenting at 0 ms and new extents at
    // 200 ms give one callback, at about 800 ms.
    void Changed(tWatched& w)
    {
        if (w.settle)
            w.settle->start();
    }

    bool IsRoot(xcb_window_t window) const
    {
        xcb_connection_t* connection = ApplicationXcbConnection();
        if (!connection)
            return false;
        for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection)); screens.rem; xcb_screen_next(&screens))
            if (screens.data->root == window)
                return true;
        return false;
    }

    tWatched* Find(const QWidget* window) { return const_cast<tWatched*>(std::as_const(*this).Of(window)); }

    // By the native window, without making one for a widget that has none.
    tWatched* FindNative(xcb_window_t id)
    {
        for (tWatched& w : watched_)
            if (w.window && w.window->internalWinId() == id)
                return &w;
        return nullptr;
    }

    // Records of destroyed windows stay until the next Watch, so lookups by native id test the
    // pointer first.
    void Sweep()
    {
        std::erase_if(watched_, [](const tWatched& w) { return w.window.isNull(); });
    }

    std::vector<tWatched> watched_;
    xcb_atom_t frameExtents_ = XCB_ATOM_NONE;
};

}  // namespace

void WatchFraming(QWidget* window, std::function<void()> onFramed)
{
    if (!window || !ApplicationXcbConnection())
        return;
    tFramingFilter::Instance().Watch(window, std::move(onFramed));
}

bool BeingFramed(const QWidget* window)
{
    if (!window || !ApplicationXcbConnection())
        return false;
    const tWatched* w = tFramingFilter::Instance().Of(window);
    // True while changes are still settling, and also after that for as long as a window that once
    // had a frame is back on the root. An unwatched window gives false.
    return w && ((w->settle && w->settle->isActive()) || (w->framedOnce && w->unframed));
}

bool WindowManagerRunning()
{
    xcb_connection_t* connection = ApplicationXcbConnection();
    if (!connection)
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t check = XcbAtom(connection, "_NET_SUPPORTING_WM_CHECK", true);
    if (!screen || check == XCB_ATOM_NONE)
        return false;
    // A running manager names its check window on the root window, and the check window names
    // itself; a manager that has ended leaves the first without the second.
    const xcb_window_t manager = WindowProperty(connection, screen->root, check);
    return manager != XCB_WINDOW_NONE && WindowProperty(connection, manager, check) == manager;
}

QMargins FrameExtents(const QWidget* window)
{
    if (!window)
        return {};
    xcb_connection_t* connection = ApplicationXcbConnection();
    if (connection && window->internalWinId()) {
        // A window that a window manager let go has no frame, whatever the property still says.
        if (const tWatched* w = tFramingFilter::Instance().Of(window); w && w->unframed)
            return {};
        const xcb_atom_t atom = tFramingFilter::Instance().FrameExtentsAtom();
        const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, xcb_window_t(window->internalWinId()), atom, XCB_ATOM_CARDINAL, 0, 4),
            nullptr));
        // Anything but four 32-bit values, 16 bytes, counts as no answer and falls through to the
        // toolkit's own margins.
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 16) {
            const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
            // The property lists left, right, top, bottom, while QMargins takes left, top, right,
            // bottom. Values 4, 4, 28, 6 become QMargins(4, 28, 4, 6).
            return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
        }
    }
    return window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
}

}  // namespace platform
