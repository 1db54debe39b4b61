/*
 * Hides the pointer by pushing a blank override cursor for the whole application and watches
 * events through an application-wide filter; a right press or destruction pops that cursor.
 */
#include "player/machine/PlayerCursor.h"

#include <QApplication>
#include <QMouseEvent>

tPlayerCursor::tPlayerCursor(bool hide)
{
    if (hide) {
        QApplication::setOverrideCursor(Qt::BlankCursor);
        hidden_ = true;
    }
    qApp->installEventFilter(this);
}

tPlayerCursor::~tPlayerCursor()
{
    Show();
}

void tPlayerCursor::Show()
{
    // Qt stacks override cursors, so a second restore could pop one that was set elsewhere.
    if (!hidden_)
        return;
    hidden_ = false;
    QApplication::restoreOverrideCursor();
}

bool tPlayerCursor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        Show();
        return true;  // a right click only brings the pointer back
    }
    return QObject::eventFilter(watched, event);
}
