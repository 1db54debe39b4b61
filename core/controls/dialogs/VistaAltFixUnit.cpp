#include "core/controls/dialogs/VistaAltFixUnit.h"

#include "platform/gui/MessageBox.h"

int TaskDialogMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned type)
{
    using namespace platform;
    const unsigned buttons = type & 7;
    // Stop and exclamation show the error icon, everything else the information icon.
    const unsigned icon = type & 0x70;
    const unsigned shownIcon = (icon == MB_ICONHAND || icon == MB_ICONEXCLAMATION) ? MB_ICONERROR : MB_ICONINFORMATION;
    const unsigned shownButtons = buttons <= MB_RETRYCANCEL ? buttons : MB_OK;
    const QString content = caption.isEmpty() ? text : caption + QStringLiteral("\n\n") + text;
    const int answer = MessageBox(owner, content, caption, shownButtons | shownIcon | (type & MB_DEFMASK));
    return buttons <= MB_RETRYCANCEL ? answer : 0;
}

void InstallVistaAltFix() {}
