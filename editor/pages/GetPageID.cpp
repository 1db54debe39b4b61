/*
 * Asks the user for a page ID and closes with OK only once a database query has found no product
 * of the project using it. Each text change updates the OK button, and pressing it runs the query,
 * which ends in acceptance, a clash message or an error message; after either message the form
 * stays open. Session and ProjectId have to be set before OK is pressed, and the accepted ID is
 * left in the edit field.
 */
#include "editor/pages/GetPageID.h"

#include "core/controls/dialogs/DialogButtons.h"
#include "core/model/base/vorlanedb.h"
#include "core/net/sqlObjects.h"
#include "platform/gui/MessageBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmGetPageID::TfrmGetPageID(QWidget* owner) : TVorlaneForm(owner)
{
    setWindowTitle(QStringLiteral("Page Designer"));
    SetHeaderCaption(QStringLiteral("Enter Page ID"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    SetPosition(poScreenCenter);
    Explanation = new QLabel(QStringLiteral("The Page ID for this page has not yet been set.  All pages must have a unique "
                                            "Page ID.  Please enter a Page ID below:"),
                             Body());
    Explanation->setWordWrap(true);
    edPageID = new QLineEdit(Body());
    edPageID->setObjectName(QStringLiteral("edPageID"));
    auto* layout = new QVBoxLayout(Body());
    layout->setContentsMargins(12, 8, 12, 10);
    layout->addWidget(Explanation);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Page ID:"), Body()));
    row->addWidget(edPageID, 1);
    layout->addLayout(row);
    layout->addStretch(1);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    const tOkCancelButtons buttons = AddOkCancelButtons(bar, Body(), this, [this] { btnOkClick(); }, mrCancel);
    btnOk = buttons.ok;
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnCancel = buttons.cancel;
    layout->addLayout(bar);
    connect(edPageID, &QLineEdit::textChanged, this, &TfrmGetPageID::edPageIDChange);
    setFixedSize(400, 190);
}

void TfrmGetPageID::showEvent(QShowEvent* event)
{
    TVorlaneForm::showEvent(event);
    // An untouched empty field sends no textChanged signal, so the button state is worked out once
    // here too; otherwise OK would start out enabled.
    edPageIDChange();
}

void TfrmGetPageID::edPageIDChange()
{
    btnOk->setEnabled(edPageID->text().size() > 1);
}

void TfrmGetPageID::btnOkClick()
{
    // Repeats the button's length rule, so that a direct call cannot accept a one-character ID
    // either.
    if (edPageID->text().size() <= 1)
        return;
    QString escaped = edPageID->text();
    // EscapeString changes its argument in place, so it works on a copy and the edit field keeps
    // what was typed.
    tSQLSession::EscapeString(escaped);
    // A missing session or SQL session leaves rows null and so takes the same path as a failed
    // query.
    tSQLSession* sql = Session ? Session->GetSQLSession() : nullptr;
    const auto rows = sql ? sql->Query(QStringLiteral("select id from products where bar=\"") + escaped +
                                       QStringLiteral("\" and project=") + QString::number(ProjectId))
                          : nullptr;
    if (!rows) {
        // Unchecked, the ID might clash with another page's: it is not taken.
        platform::MessageBox(this, QStringLiteral("The Page ID could not be checked against the database. Please try again."),
                             QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    if (rows->RowCount() == 0) {
        accept();
        return;
    }
    // The dialog stays up under the message: hiding a modal dialog would end its run.
    platform::MessageBox(this, QStringLiteral("This Page ID is already in use. Please choose another one"),
                         QStringLiteral("Error"), platform::MB_OK | platform::MB_ICONWARNING);
}
