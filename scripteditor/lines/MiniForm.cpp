#include "scripteditor/lines/MiniForm.h"

#include "core/controls/forms/ProgramMinimise.h"

#include <QEvent>
#include <QWindowStateChangeEvent>

tMiniForm::tMiniForm(QWidget* owner) : QDialog(owner)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
}

void tMiniForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange)
        return;
    const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
    if (isMinimized() && !(old & Qt::WindowMinimized))
        MinimiseProgram(this, old);
}
