#include "core/controls/forms/HintPause.h"

#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

namespace {

class tHintPauseFilter : public QObject {
public:
    explicit tHintPauseFilter(QObject* parent) : QObject(parent) {}
    int Pause = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (Pause <= 0 || event->type() != QEvent::ToolTip || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // A widget without a hint of its own lets its parent answer; one with its own duration keeps it.
        if (widget->toolTip().isEmpty() || widget->toolTipDuration() > 0)
            return false;
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), widget->toolTip(), widget, QRect(), Pause);
        return true;
    }
};

QPointer<tHintPauseFilter> filter;

}  // namespace

void SetHintHidePause(int ms)
{
    if (!filter && qApp) {
        filter = new tHintPauseFilter(qApp);  // the application frees it
        qApp->installEventFilter(filter);
    }
    if (filter)
        filter->Pause = ms > 0 ? ms : 0;
}

int HintHidePause()
{
    return filter ? filter->Pause : 0;
}
