#include "player/machine/MouseMonitor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QInputEvent>

tMouseMonitor::tMouseMonitor(std::function<void()> activity, tCursorPos cursor)
    : activity_(std::move(activity)), cursor_(std::move(cursor))
{
    if (!cursor_)
        cursor_ = [] { return QCursor::pos(); };
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

tMouseMonitor::~tMouseMonitor()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void tMouseMonitor::SetMonitoring(bool on)
{
    on_ = on;
    last_ = cursor_();
    // In front of the program's other input filters, which were installed after this one: one
    // that swallows an event (the pointer keeper takes right clicks) must not hide it from here.
    if (QCoreApplication* app = QCoreApplication::instance(); on && app)
        app->installEventFilter(this);
}

void tMouseMonitor::Activity(bool moved)
{
    if (!on_)
        return;
    if (moved) {
        const QPoint now = cursor_();
        if (now == last_)
            return;
        last_ = now;
    }
    if (activity_)
        activity_();
}

bool tMouseMonitor::eventFilter(QObject* watched, QEvent* event)
{
    if (!on_ || !watched->isWidgetType())
        return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyRelease && type != QEvent::MouseMove && type != QEvent::MouseButtonPress &&
        type != QEvent::MouseButtonRelease)
        return false;
    // One event travels up the parent chain of widgets; it counts once.
    const quint64 stamp = static_cast<QInputEvent*>(event)->timestamp();
    if (event == lastEvent_ && stamp == lastStamp_ && int(type) == lastType_)
        return false;
    lastEvent_ = event;
    lastStamp_ = stamp;
    lastType_ = int(type);
    Activity(type == QEvent::MouseMove);
    return false;
}
