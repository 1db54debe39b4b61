#include "platform/gui/Stacking.h"

#include "platform/gui/XcbSupport.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

namespace {

constexpr const char* kLayerProperty = "vlnStackLayer";
// A dialog over a page that the window manager does not manage (see SetStackLayer).
constexpr const char* kBypassProperty = "vlnStackBypass";
// How often such a dialog, with nothing of the program over it, takes the top again.
constexpr int kKeepDialogOnTopMs = 250;

tStackLayer LayerOf(const QWidget& window)
{
    bool ok = false;
    const int layer = window.property(kLayerProperty).toInt(&ok);
    return ok ? tStackLayer(layer) : tStackLayer(0);
}

// The layers that stand on the current page of this program.
bool StandsOnThePage(tStackLayer layer)
{
    return layer == tStackLayer::DebugWindow || layer == tStackLayer::PageControls;
}

bool Bypassing(const QWidget& window)
{
    return window.property(kBypassProperty).toBool();
}

// The atoms this unit speaks of, asked for once per connection.
struct tAtoms {
    xcb_atom_t state = XCB_ATOM_NONE, above = XCB_ATOM_NONE, wmState = XCB_ATOM_NONE;
};

const tAtoms& Atoms(xcb_connection_t* connection)
{
    static xcb_connection_t* askedOn = nullptr;
    static tAtoms atoms;
    if (askedOn != connection) {
        askedOn = connection;
        atoms.state = XcbAtom(connection, "_NET_WM_STATE", false);
        atoms.above = XcbAtom(connection, "_NET_WM_STATE_ABOVE", false);
        atoms.wmState = XcbAtom(connection, "WM_STATE", false);
    }
    return atoms;
}

xcb_window_t RootOf(xcb_connection_t* connection)
{
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    return screens.rem ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

// Tells the window manager that window is transient for owner, and has it weigh the window's
// layer again: a change of owner alone is not enough for every manager, but a repeated request
// to stay on top is, and leaves the window's state as it was. Errors are no fault: either window
// may go at any moment.
void MakeTransient(xcb_connection_t* connection, xcb_window_t window, xcb_window_t owner)
{
    const tAtoms& atoms = Atoms(connection);
    const xcb_void_cookie_t changed = xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, window,
                                                                  XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &owner);
    xcb_discard_reply(connection, changed.sequence);
    if (atoms.state != XCB_ATOM_NONE && atoms.above != XCB_ATOM_NONE) {
        xcb_client_message_event_t message;
        std::memset(&message, 0, sizeof message);
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atoms.state;
        message.data.data32[0] = 1;  // add
        message.data.data32[1] = atoms.above;
        message.data.data32[3] = 1;  // from an application
        xcb_send_event(connection, 0, RootOf(connection),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    }
    xcb_flush(connection);
}

// Whether a window manager has taken the window in (it gives every window it manages a WM_STATE).
bool Managed(xcb_connection_t* connection, xcb_window_t window)
{
    const xcb_atom_t wmState = Atoms(connection).wmState;
    if (wmState == XCB_ATOM_NONE)
        return false;
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, wmState, XCB_ATOM_ANY, 0, 2), nullptr));
    return reply && reply->type != XCB_ATOM_NONE;
}

class tStacking : public QObject, public QAbstractNativeEventFilter {
public:
    tStacking()
    {
        keepDialogsOnTop_.setInterval(kKeepDialogOnTopMs);
        connect(&keepDialogsOnTop_, &QTimer::timeout, this, [this] { KeepDialogsOnTop(); });
    }

    static tStacking& Instance()
    {
        static QPointer<tStacking> stacking;
        if (!stacking) {
            stacking = new tStacking;
            if (QCoreApplication* application = QCoreApplication::instance()) {
                stacking->setParent(application);
                application->installEventFilter(stacking);
                application->installNativeEventFilter(stacking);
            }
        }
        return *stacking;
    }

    ~tStacking() override
    {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeNativeEventFilter(this);
    }

    void Watch(QWidget* window)
    {
        if (std::find(watched_.begin(), watched_.end(), window) != watched_.end())
            return;
        watched_.emplace_back(window);
    }

    QWidget* Current()
    {
        Prune();
        for (auto page = pages_.rbegin(); page != pages_.rend(); ++page)
            if ((*page)->isVisible())
                return *page;
        return nullptr;
    }

    void Raise(QWidget* page)
    {
        Prune();
        pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
        pages_.emplace_back(page);
        StandOnCurrentPage();
        page->raise();
        page->activateWindow();
    }

    void StandOver(QWidget* window, std::uint32_t below)
    {
        foreign_.erase(std::remove_if(foreign_.begin(), foreign_.end(), [&](const tForeign& f) { return !f.window || f.window == window; }),
                       foreign_.end());
        if (!window || below == 0)
            return;
        foreign_.push_back({window, below});
        if (xcb_connection_t* connection = ApplicationXcbConnection()) {
            // The window manager's taking it in shows as its WM_STATE appearing.
            const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            const xcb_void_cookie_t selected = xcb_change_window_attributes_checked(connection, below, XCB_CW_EVENT_MASK, &mask);
            xcb_discard_reply(connection, selected.sequence);
            xcb_flush(connection);
        }
        StandOverIfTakenIn(foreign_.back());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // The window system gives a dialog it does not manage no focus on a click; it takes it.
        if (event->type() == QEvent::MouseButtonPress) {
            QWidget* window = widget->window();
            if (window && Bypassing(*window) && !window->isActiveWindow())
                window->activateWindow();
            return false;
        }
        if (!widget->isWindow())
            return false;
        switch (event->type()) {
        case QEvent::Show:
            Shown(widget);
            if (Bypassing(*widget) && !keepDialogsOnTop_.isActive())
                keepDialogsOnTop_.start();
            break;
        case QEvent::Hide:
            if (LayerOf(*widget) == tStackLayer::Page)
                QTimer::singleShot(0, this, [this] { PageWent(); });
            else if (!Bypassing(*widget))
                QTimer::singleShot(0, this, [this] { RefocusDialog(); });
            break;
        default:
            break;
        }
        return false;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || foreign_.empty())
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        xcb_connection_t* connection = ApplicationXcbConnection();
        if (!connection || notify->atom != Atoms(connection).wmState || notify->state != XCB_PROPERTY_NEW_VALUE)
            return false;
        for (const tForeign& f : foreign_)
            if (f.below == notify->window)
                StandOverIfTakenIn(f);
        return false;
    }

private:
    struct tForeign {
        QPointer<QWidget> window;
        std::uint32_t below = 0;
    };

    void Prune()
    {
        pages_.erase(std::remove(pages_.begin(), pages_.end(), nullptr), pages_.end());
        watched_.erase(std::remove(watched_.begin(), watched_.end(), nullptr), watched_.end());
    }

    // A window about to be mapped: one that stands on the page gets the page as its owner now, so
    // that the window manager takes it in as the page's from the start.
    void Shown(QWidget* window)
    {
        const tStackLayer layer = LayerOf(*window);
        if (layer == tStackLayer::Page)
            return;
        for (const tForeign& f : foreign_)
            if (f.window == window)
                QTimer::singleShot(0, this, [this, w = QPointer<QWidget>(window)] {
                    // Mapped with the owner Qt gives it: the other program's page again.
                    for (const tForeign& g : foreign_)
                        if (w && g.window == w)
                            StandOverIfTakenIn(g);
                });
        const bool ownerless = !window->parentWidget();
        const Qt::WindowType type = window->windowType();
        const bool dialog = layer == tStackLayer::PageDialog ||
                            (layer == tStackLayer(0) && (type == Qt::Dialog || window->isModal()));
        if (!ownerless || !(StandsOnThePage(layer) || dialog))
            return;
        QWidget* page = Current();
        if (!page || page == window || !page->windowHandle())
            return;
        window->winId();
        if (QWindow* handle = window->windowHandle())
            handle->setTransientParent(page->windowHandle());
    }

    // The windows that stand on the page, made transient for the current page and weighed again,
    // from the lowest layer up.
    void StandOnCurrentPage()
    {
        QWidget* page = Current();
        if (!page)
            return;
        std::vector<QWidget*> standing;
        for (QWidget* window : watched_)
            if (window && window->isVisible() && StandsOnThePage(LayerOf(*window)))
                standing.push_back(window);
        if (standing.empty())
            return;
        std::stable_sort(standing.begin(), standing.end(),
                         [](QWidget* a, QWidget* b) { return int(LayerOf(*a)) < int(LayerOf(*b)); });
        page->winId();
        xcb_connection_t* connection = ApplicationXcbConnection();
        for (QWidget* window : standing) {
            window->winId();
            if (QWindow* handle = window->windowHandle())
                handle->setTransientParent(page->windowHandle());
            if (connection)
                MakeTransient(connection, xcb_window_t(window->winId()), xcb_window_t(page->winId()));
            window->raise();
        }
    }

    // A page went: the windows above stand on the one under it now, which takes the focus back
    // when nothing else asks for it (a window manager hands it to the last window that had it,
    // a window standing on the page, which would take the page's keys).
    void PageWent()
    {
        QWidget* page = Current();
        if (!page)
            return;
        StandOnCurrentPage();
        if (!QGuiApplication::modalWindow() && QApplication::activeModalWidget() == nullptr)
            page->activateWindow();
    }

    // The dialog over a page, unmanaged, that no window of the program stands over (a message
    // box of its own, a chooser): the keys go back to it once the window over it has gone.
    QWidget* OpenDialog()
    {
        QWidget* modal = QApplication::activeModalWidget();
        return modal && Bypassing(*modal) && modal->isVisible() ? modal : nullptr;
    }

    void RefocusDialog()
    {
        if (QWidget* dialog = OpenDialog())
            dialog->activateWindow();
    }

    // Nothing keeps an unmanaged window on top but itself: a window manager that starts anew
    // maps the frames it makes above it.
    void KeepDialogsOnTop()
    {
        Prune();
        bool any = false;
        for (QWidget* window : watched_)
            any = any || (Bypassing(*window) && window->isVisible());
        if (!any) {
            keepDialogsOnTop_.stop();
            return;
        }
        if (QWidget* dialog = OpenDialog())
            dialog->raise();
    }

    void StandOverIfTakenIn(const tForeign& f)
    {
        xcb_connection_t* connection = ApplicationXcbConnection();
        if (!connection || !f.window || !f.window->isVisible() || !Managed(connection, f.below))
            return;
        MakeTransient(connection, xcb_window_t(f.window->winId()), f.below);
        f.window->raise();
    }

    std::vector<QPointer<QWidget>> pages_;
    std::vector<QPointer<QWidget>> watched_;
    std::vector<tForeign> foreign_;
    QTimer keepDialogsOnTop_;
};

}  // namespace

void SetStackLayer(QWidget* window, tStackLayer layer)
{
    if (!window)
        return;
    window->setProperty(kLayerProperty, int(layer));
    if (layer == tStackLayer::Page)
        return;
    // Flags are set before the window is shown: a change of flags takes a shown window down.
    Qt::WindowFlags flags = window->windowFlags() | Qt::WindowStaysOnTopHint;
    // Windows that give the page its keys back: the page keeps the focus, and with it the layer
    // above the panels.
    if (layer == tStackLayer::DebugWindow || layer == tStackLayer::SeamlessOverlay)
        flags |= Qt::WindowDoesNotAcceptFocus;
    // A dialog over a page takes the keys. A window manager that hands it the focus lets the
    // full-screen page under it fall to the layer of ordinary windows, under the panels (not
    // every manager keeps a full-screen window up for its dialogs). Unmanaged, the dialog gets
    // the focus straight from the program, and the page stays the manager's focused window.
    QWidget* page = tStacking::Instance().Current();
    if (layer == tStackLayer::PageDialog && page && page != window) {
        flags |= Qt::X11BypassWindowManagerHint;
        window->setProperty(kBypassProperty, true);
    }
    if (flags != window->windowFlags())
        window->setWindowFlags(flags);
    tStacking::Instance().Watch(window);
}

void RaisePage(QWidget* page)
{
    if (!page)
        return;
    if (LayerOf(*page) != tStackLayer::Page)
        SetStackLayer(page, tStackLayer::Page);
    tStacking::Instance().Raise(page);
}

QWidget* CurrentPage()
{
    return tStacking::Instance().Current();
}

void StandOver(QWidget* window, std::uint32_t below)
{
    tStacking::Instance().StandOver(window, below);
}

}  // namespace platform
