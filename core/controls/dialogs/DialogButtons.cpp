/*
 * Creates the two buttons, places them in the caller's row and connects their clicks with dialog
 * as the context object, so neither handler runs once the dialog is gone. The returned pointers do
 * not own the buttons; parent does.
 */
#include "core/controls/dialogs/DialogButtons.h"

#include "core/controls/forms/classVorlaneForm.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

tOkCancelButtons AddOkCancelButtons(QBoxLayout* row, QWidget* parent, QDialog* dialog, std::function<void()> onOk,
                                    int cancelResult, const QString& okCaption, const QString& cancelCaption)
{
    tOkCancelButtons buttons;
    buttons.ok = new QPushButton(okCaption, parent);
    buttons.ok->setDefault(true);
    buttons.cancel = new QPushButton(cancelCaption, parent);
    row->addWidget(buttons.ok);
    row->addWidget(buttons.cancel);
    QObject::connect(buttons.ok, &QPushButton::clicked, dialog, std::move(onOk));
    // Captured by value, because the click comes after this function has returned.
    QObject::connect(buttons.cancel, &QPushButton::clicked, dialog, [dialog, cancelResult] { dialog->done(cancelResult); });
    // Escape clicks Cancel.
    if (auto* form = qobject_cast<TVorlaneForm*>(dialog))
        form->SetCancelButton(buttons.cancel);
    return buttons;
}
