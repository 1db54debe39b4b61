/*
 * Keeps two maps by window handle under one mutex: the widget tied to a handle, and the handle's
 * rectangle on the screen. BindWidget fills the first and creates a watcher, whose event filter
 * writes the widget's rectangle into the second through SetWindowScreenRect; a handle without a
 * widget can be given a rectangle directly. The coordinate conversions read just the second map,
 * so they touch no widget and can run on other threads.
 */
#include "platform/win/WidgetWindows.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <mutex>
#include <unordered_map>

namespace win {

namespace {

// Keeps a tied window's screen rectangle in step with its widget.
class PlaceWatcher : public QObject {
public:
    PlaceWatcher(HWND hwnd, QWidget* widget) : QObject(widget), m_hwnd(hwnd), m_widget(widget)
    {
        widget->installEventFilter(this);
        Update();
    }
    void Update()
    {
        if (m_widget)
            SetWindowScreenRect(m_hwnd, QRect(m_widget->mapToGlobal(QPoint(0, 0)), m_widget->size()));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::ParentChange:
            Update();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    HWND m_hwnd;
    QPointer<QWidget> m_widget;
};

struct Tie {
    QPointer<QWidget> widget;
    QPointer<PlaceWatcher> watcher;
};

std::mutex gLock;
std::unordered_map<HWND, Tie> gWidgets;
std::unordered_map<HWND, QRect> gRects;

}  // namespace

void BindWidget(HWND hwnd, QWidget* widget)
{
    if (!hwnd || !widget)
        return;
    // Without this the earlier watcher would go on writing its own widget's place under the same
    // handle.
    UnbindWidget(hwnd);
    {
        std::lock_guard l(gLock);
        gWidgets[hwnd].widget = widget;
    }
    // Created with gLock released: the constructor calls Update, which takes gLock in
    // SetWindowScreenRect, and a std::mutex must not be locked twice by one thread.
    auto* watcher = new PlaceWatcher(hwnd, widget);
    std::lock_guard l(gLock);
    gWidgets[hwnd].watcher = watcher;
}

void UnbindWidget(HWND hwnd)
{
    QPointer<PlaceWatcher> watcher;
    {
        std::lock_guard l(gLock);
        const auto it = gWidgets.find(hwnd);
        if (it == gWidgets.end())
            return;
        watcher = it->second.watcher;
        gWidgets.erase(it);
        gRects.erase(hwnd);
    }
    // The watcher is a child of the widget and may already be gone with it; the QPointer is then
    // null and the delete does nothing.
    delete watcher.data();
}

QWidget* WidgetFromHandle(HWND hwnd)
{
    std::lock_guard l(gLock);
    const auto it = gWidgets.find(hwnd);
    return it == gWidgets.end() ? nullptr : it->second.widget.data();
}

void SetWindowScreenRect(HWND hwnd, const QRect& rect)
{
    std::lock_guard l(gLock);
    gRects[hwnd] = rect;
}

QRect WindowScreenRect(HWND hwnd)
{
    std::lock_guard l(gLock);
    const auto it = gRects.find(hwnd);
    return it == gRects.end() ? QRect() : it->second;
}

void ForgetWindowScreenRect(HWND hwnd)
{
    std::lock_guard l(gLock);
    gRects.erase(hwnd);
}

bool ClientToScreen(HWND hwnd, QPoint& point)
{
    std::lock_guard l(gLock);
    const auto it = gRects.find(hwnd);
    if (it == gRects.end())
        return false;
    // A client point (5, 5) in a window whose client area starts at (100, 50) becomes (105, 55).
    point += it->second.topLeft();
    return true;
}

bool ScreenToClient(HWND hwnd, QPoint& point)
{
    std::lock_guard l(gLock);
    const auto it = gRects.find(hwnd);
    if (it == gRects.end())
        return false;
    point -= it->second.topLeft();
    return true;
}

}  // namespace win
