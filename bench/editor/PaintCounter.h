#pragma once
// Counts the paints a widget gets, so that a sample ends only once the widget was drawn.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

class tPaintCounter : public QObject {
public:
    tPaintCounter() = default;
    // Installed on the application: counts the paints of the widget and of every widget inside it.
    explicit tPaintCounter(QWidget* within) : within_(within) {}

    int paints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        if (!within_)
            ++paints;
        else if (watched->isWidgetType()
                 && (watched == within_ || within_->isAncestorOf(static_cast<QWidget*>(watched))))
            ++paints;
        return false;
    }

private:
    QPointer<QWidget> within_;
};

// Turns the event loop until the counter has seen a paint since it stood at before; false when
// none came within the time.
inline bool PaintedSince(const tPaintCounter& counter, int before, int timeoutMs = 5000)
{
    QElapsedTimer waited;
    waited.start();
    while (counter.paints == before && waited.elapsed() < timeoutMs)
        QApplication::processEvents();
    return counter.paints != before;
}
