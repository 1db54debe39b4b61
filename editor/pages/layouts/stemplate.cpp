/*
 * Builds a small fixed-size form with a single name field, and accepts it from OKClick once the
 * name is long enough. The constructor lays out the controls and hands OKClick to the button
 * helper; the typed name stays in Edit1, where a caller can read it after the dialog has closed.
 */
#include "editor/pages/layouts/stemplate.h"

#include "core/controls/dialogs/DialogButtons.h"
#include "platform/gui/MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tstemplate::Tstemplate(QWidget* owner) : TVorlaneForm(owner)
{
    setWindowTitle(QStringLiteral("Save template as..."));
    SetHeaderCaption(QStringLiteral("Save Template"));
    SetPosition(poScreenCenter);
    Edit1 = new QLineEdit(Body());
    Edit1->setObjectName(QStringLiteral("Edit1"));
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(12, 8, 12, 10);
    layout->addWidget(new QLabel(QStringLiteral("Save layout as template:"), Body()));
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("Name:"), Body()));
    nameRow->addWidget(Edit1, 1);
    layout->addLayout(nameRow);
    layout->addStretch(1);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    const tOkCancelButtons buttons = AddOkCancelButtons(bar, Body(), this, [this] { OKClick(); }, mrCancel);
    btnOK = buttons.ok;
    btnCancel = buttons.cancel;
    layout->addLayout(bar);
    setFixedSize(340, 170);
}

void Tstemplate::OKClick()
{
    // The text is counted as typed, without trimming: "A" has size 1 and is refused, "AB" has size
    // 2 and passes. After a refusal the dialog stays open with the text still in the field.
    if (Edit1->text().size() > 1) {
        accept();
        return;
    }
    platform::MessageBox(this, QStringLiteral("The template name you have entered is not long enough"),
                         QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONINFORMATION);
}
