#include "core/controls/forms/DialogPlacement.h"

#include "platform/gui/KeptPlace.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

QWidget* DialogOwnerWindow(const QWidget* dialog)
{
    QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    // A tool window stands over the window that owns it; a dialog opened from it belongs there,
    // not at the edge of the screen where the tool window stands.
    while (owner && owner->windowType() == Qt::Tool && owner->parentWidget())
        owner = owner->parentWidget()->window();
    if (!owner || !owner->isVisible() || owner->isMinimized())
        return nullptr;
    return owner;
}

void PlaceDialog(QWidget* dialog, TPosition position)
{
    if (position == poDesigned || (dialog->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    QWidget* owner = position == poScreenCenter ? nullptr : DialogOwnerWindow(dialog);
    QScreen* screen = owner ? owner->screen() : nullptr;
    if (!screen && dialog->parentWidget())
        screen = dialog->parentWidget()->window()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The size it opens at: a form that set none takes the size its layout asks for, and none is
    // smaller than its layout lets it be.
    dialog->ensurePolished();
    if (!dialog->testAttribute(Qt::WA_Resized))
        dialog->adjustSize();
    if (QLayout* layout = dialog->layout())
        layout->activate();
    // With its frame, as the window manager gives it, whole in the work area.
    platform::CentreWhole(dialog, owner ? owner->frameGeometry() : screen->availableGeometry());
}
