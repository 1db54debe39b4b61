#include "scripteditor/lines/MiniForm.h"

#include <QApplication>
#include <QEvent>

tMiniForm::tMiniForm(QWidget* owner) : QDialog(owner)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

void tMiniForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || following_)
        return;
    following_ = true;
    if (isMinimized()) {
        // The program's other windows go with this one, as the program's own minimise does.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window != this && window->isVisible() && !window->isMinimized()) {
                minimised_.append(window);
                window->showMinimized();
            }
        }
    } else if (!minimised_.isEmpty()) {
        // Restored: the windows that went with it come back, beneath it.
        for (const QPointer<QWidget>& window : std::as_const(minimised_)) {
            // Out of minimised only: a maximised window comes back maximised.
            if (window)
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        }
        minimised_.clear();
        raise();
        activateWindow();
    }
    following_ = false;
}
